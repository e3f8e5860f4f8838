/*
 * Draws a source picture into a new, larger one with an optional shadow, edge and fill. Apply
 * first works out the output size from the edge width and shadow offset, then builds one outline
 * mask that serves both shadow and edge. Layers follow from back to front, and the new picture is
 * handed over only at the end.
 */
#include "sprite/image_effector.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/builtin_factories.h"
#include "core/creation.h"
#include "display/bg.h"
#include "sprite/alpha_fill.h"
#include "sprite/font_maker.h"

KEST_BUILTIN_FACTORY(KestImageEffector);

namespace {

bool Draws(int32_t mode) { return mode == 1 || mode == 2; }
// Any mode but 2 repeats the first colour, so one gradient call also draws the solid form.
KestColorRGBA Second(int32_t mode, KestColorRGBA c1, KestColorRGBA c2) { return mode == 2 ? c2 : c1; }

}  // namespace

HRESULT KestImageEffector::Apply(const KestImageEffect* effect, IGBg* source, IGBg** out) {
    if (!effect || !source || !out) return E_FAIL;
    const KestImageEffect& f = *effect;
    const int32_t w = source->GetBits() ? source->GetRect()->right : 0;
    const int32_t h = source->GetBits() ? source->GetRect()->bottom : 0;
    // A negative width would undersize the mask; it counts as none. Widths
    // and offsets are held as a glyph's decoration is.
    const int32_t e = f.edge_mode != 0 ? BoundDecorationWidth(f.edge_width) : 0;
    const int64_t dx = f.shadow_mode != 0 ? BoundDecorationOffset(f.shadow_dx) : 0;
    const int64_t dy = f.shadow_mode != 0 ? BoundDecorationOffset(f.shadow_dy) : 0;
    // The shadow widens the picture on one side only. With w = 10, e = 1 and dx = -3, W is 10 + 2
    // + 3 = 15.
    const int64_t W = int64_t(w) + 2 * int64_t(e) + std::llabs(dx);
    const int64_t H = int64_t(h) + 2 * int64_t(e) + std::llabs(dy);
    // An empty source with no edge or shadow offset gives a size of 0 and fails here.
    if (W < 1 || H < 1 || W > kMaxBgSide || H > kMaxBgSide) return KEST_E_EFFECT_OUTPUT;
    ref_ptr<IGBg> bg = NewBg(int32_t(W), int32_t(H), true, false);
    if (!bg || !bg->GetBits()) return KEST_E_EFFECT_OUTPUT;
    // A shadow to the left or above takes the picture's origin and pushes the rest away from it.
    // With dx = -3 and e = 1, the shadow starts at 0, the edge at 3 and the source at 4.
    const int32_t sx = int32_t(std::max<int64_t>(-dx, 0)), sy = int32_t(std::max<int64_t>(-dy, 0));
    const int32_t ox = e + sx, oy = e + sy;

    if (w > 0 && h > 0) {
        const std::vector<uint8_t> mask = EdgeMask(source, w, h, e, true);
        const int32_t mw = w + 2 * e, mh = h + 2 * e;
        if (Draws(f.shadow_mode))
            FillAlphaGradient(bg.get(), int32_t(std::max<int64_t>(dx, 0)), int32_t(std::max<int64_t>(dy, 0)),
                              mask.data(), mw, mh, f.shadow_color1,
                              Second(f.shadow_mode, f.shadow_color1, f.shadow_color2));
        if (Draws(f.edge_mode))
            FillAlphaGradient(bg.get(), sx, sy, mask.data(), mw, mh, f.edge_color1,
                              Second(f.edge_mode, f.edge_color1, f.edge_color2));
        const KestColorRGBA fill2 = Second(f.fill_mode, f.fill_color1, f.fill_color2);
        // The source has to lie under a translucent fill, which lets it show through. The copy is
        // skipped when a fill mode is set and both colours have alpha 255.
        if (f.fill_mode == 0 || f.fill_color1.alpha != 255 || fill2.alpha != 255)
            bg->Blt(source, ox, oy, 255, nullptr, nullptr, nullptr, 0);
        if (Draws(f.fill_mode)) {
            if (source->HasAlpha())
                FillPictureAlpha(bg.get(), ox, oy, source, f.fill_color1, fill2);
            else
                FillAlphaSolid(bg.get(), ox, oy, w, h, f.fill_color1, fill2);
        }
    }
    bg.copy_to(out);
    return S_OK;
}
