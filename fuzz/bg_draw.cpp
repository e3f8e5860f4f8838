// Quadrilateral and rectangle blits, fills, alpha fills and blurs with arbitrary
// corners, clips, source rects, sizes and modes: nothing may be written outside the destination or read outside
// the source, and far corners must not stall the walk.
#include <cstdint>
#include <cstring>

#include "core/class_ids.h"
#include "display/bg.h"
#include "fuzz_bytes.h"
#include "fuzz_registry.h"

namespace {

// Builds a small destination and source from the first bytes, then turns the rest into drawing
// calls until the bytes run out. Reader supplies the coordinates, points and rectangles, and NewBg
// makes both surfaces. The two live through the whole input, so each call meets the pixels and
// flags that earlier ones left.
struct Reader : FuzzBytes {
    int32_t I32() { return I32Near(160, -48); }
    // Braces evaluate left to right, so x is read before y on any compiler; Rect relies on the
    // same order.
    POINT Pt() { return {I32(), I32()}; }
    RECT Rect() { return {I32(), I32(), I32(), I32()}; }
};

// Null when no instance comes back for the class id, which the caller must check before drawing.
ref_ptr<IGBg> NewBg(int w, int h, bool alpha) {
    ref_ptr<IGBg> bg;
    GetInterfaceManager()->CreateInstance(CLSID_KestBg, bg.out_ptr());
    if (bg) bg->Create(w, h, alpha, false);
    return bg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzRegistryReady()) return 0;
    Reader r{{data, size}};
    const uint8_t shape = r.U8();
    ref_ptr<IGBg> dst = NewBg(1 + (r.U8() & 63), 1 + (r.U8() & 63), shape & 1);
    ref_ptr<IGBg> src = NewBg((r.U8() & 63), 1 + (r.U8() & 63), shape & 2);  // width 0: empty source
    if (!dst || !src) return 0;
    // Pixels take four bytes each; a source without bits is left unfilled.
    if (int w = 0, h = 0; SUCCEEDED(src->GetSize(&w, &h)) && src->GetBits())
        std::memset(src->GetBits(), 0x5A, size_t(w) * size_t(h) * 4);
    while (r.n) {
        const uint8_t op = r.U8();
        // Without 0x80 the OR makes this 255 whatever the byte; with 0x80 the byte stands as read,
        // 0 to 255.
        const int32_t opacity = r.U8() | ((op & 0x80) ? 0 : 0xFF);
        const int32_t mode = r.U8() % 4;
        // Read even when 0x40 is clear and it goes unused, so the flag doesn't shift the bytes
        // that follow; the optional rects and sizes below are read the same way.
        const RECT clip = r.Rect();
        const RECT* clip_arg = (op & 0x40) ? &clip : nullptr;
        // The low three bits pick the call and the higher ones its options: 0x6D gives 5, a Blt
        // with clip, source rect, alpha flip and opacity 255, but no size.
        switch (op % 8) {
            case 0: {
                POINT s[4], d[4];
                for (POINT& p : s) p = r.Pt();
                for (POINT& p : d) p = r.Pt();
                dst->BltQuad(src.get(), s, d, opacity, clip_arg, op & 0x20, mode);
                break;
            }
            case 1: {
                POINT d[3];
                for (POINT& p : d) p = r.Pt();
                const RECT sr = r.Rect();
                dst->BltRectToQuad(src.get(), (op & 0x20) ? &sr : nullptr, d, opacity, clip_arg, mode);
                break;
            }
            case 2: {
                POINT d[4];
                for (POINT& p : d) p = r.Pt();
                dst->FillQuad(d, 0x123456, opacity, clip_arg, mode);
                break;
            }
            case 3: {
                const RECT rect = r.Rect();
                dst->FillRect(0x654321, opacity, (op & 0x20) ? &rect : nullptr, clip_arg, mode);
                break;
            }
            case 5: {
                const RECT sr = r.Rect();
                const SIZE sz{r.I32(), r.I32()};
                const int32_t x = r.I32(), y = r.I32();
                // Modes 0, 1, 2 and 14 draw; others take the nothing path.
                static constexpr int32_t kModes[] = {0, 1, 2, 14, 3, 21};
                const int32_t blt_mode = kModes[r.U8() % 6];
                // The flip stays on src, so later ops draw from it in the new state until another
                // flip.
                if (op & 0x08) src->SetAlpha(!src->HasAlpha());
                dst->Blt(src.get(), x, y, opacity, (op & 0x20) ? &sr : nullptr, (op & 0x10) ? &sz : nullptr, clip_arg,
                         blt_mode);
                break;
            }
            case 6: {
                const RECT sr = r.Rect();
                const SIZE sz{r.I32(), r.I32()};
                const int32_t x = r.I32(), y = r.I32();
                src->SetTag((op & 0x08) ? -1 : 0);
                dst->FillAlpha(src.get(), x, y, 0xA0B0C0, opacity, (op & 0x20) ? &sr : nullptr,
                               (op & 0x10) ? &sz : nullptr, clip_arg);
                break;
            }
            case 7: {
                // Any extents, negative and huge among them, with or without a rect.
                const int32_t l = r.I32(), u = r.I32(), rt = r.I32(), d = r.I32();
                dst->Blur(l, u, rt, d, clip_arg);
                break;
            }
            // Only 4 comes here.
            default:
                dst->Fill(0x11223344, clip_arg);
                break;
        }
    }
    return 0;
}
