// A picture sprite over a picture whose information node is arbitrary CDBD
// bytes, with arbitrary frames, layers, source rectangles, sizes, matrices,
// clips and blend modes, drawn into a small picture after every change:
// strips and layer rectangles reaching outside the picture, negative frames
// and huge values must neither read outside the source nor write outside
// the target.
#include <cstdint>
#include <cstring>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "display/bg.h"
#include "display/multi_rects.h"
#include "fuzz_bytes.h"
#include "fuzz_registry.h"
#include "sprite/sprite_bg.h"
#include "store/buffer.h"

namespace {

// The first bytes fix the size and format of a source picture and its information node; the rest
// of the input is a list of operations on one sprite. Each operation changes a group of
// properties, after which the draw state is rebuilt and, if visible and finite, drawn. The sprite
// is never reset between operations, so a draw sees the combined effect of the earlier ones.
// Reader supplies the integers, floats and rectangles they use.
struct Reader : FuzzBytes {
    int32_t I32() { return I32Near(200, -60); }
    float F() { return FloatNear(4000, 16.0f); }
    RECT Rect() { return {I32(), I32(), I32(), I32()}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzRegistryReady()) return 0;
    Reader r{{data, size}};
    const uint8_t shape = r.U8();
    ref_ptr<IGBg> picture = NewById<IGBg>(CLSID_KestBg);
    ref_ptr<IGBg> target = NewById<IGBg>(CLSID_KestBg);
    ref_ptr<KestSpriteBg> sprite = NewById<KestSpriteBg>(CLSID_KestSpriteBg);
    if (!picture || !target || !sprite) return 0;
    // The masks give widths of 1 to 128 and heights of 1 to 64, so neither side can be zero.
    picture->Create(1 + (r.U8() & 127), 1 + (r.U8() & 63), shape & 1, false);
    target->Create(64, 48, shape & 2, false);
    if (uint32_t* bits = picture->GetBits()) {
        int32_t w = 0, h = 0;
        picture->GetSize(&w, &h);
        // The product wraps modulo 2^32 and differs for each pixel of a picture this small: pixel
        // 0 holds 0x80402010, pixel 1 holds 0x00804020.
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i) bits[i] = 0x80402010u * uint32_t(i + 1);
    }
    // The information node: CDBD bytes as a picture file would carry them.
    uint32_t info_size = r.U8();
    // The size is two bytes, low byte first: 0x10 then 0x01 make 0x0110, or 272.
    info_size |= uint32_t{r.U8()} << 8;
    // Without this limit the copy below would read past the input; with 40 bytes left, 272 becomes
    // 40.
    if (info_size > r.n) info_size = uint32_t(r.n);
    if (info_size) {
        ref_ptr<IGBuffer> info = NewById<IGBuffer>(CLSID_KestBuffer);
        if (info && SUCCEEDED(info->Alloc(info_size))) {
            std::memcpy(info->GetData(), r.p, info_size);
            picture->SetInfo("info", info.get());
        }
        // The bytes are consumed even if the buffer could not be allocated, so the operations
        // start at the same place either way.
        r.p += info_size;
        r.n -= info_size;
    }
    sprite->SetBg(picture.get());

    const RECT whole = {0, 0, 64, 48};
    static const char* const kNames[] = {"face", "body", "", "\x95\x5C"};
    while (r.n) {
        const uint8_t op = r.U8();
        // The low three bits choose the operation, which leaves bit 7 free to ask for a null
        // argument: 0x02 sets a source rectangle, 0x82 passes null.
        switch (op % 8) {
            case 0: sprite->SetFrame(r.I32()); break;
            case 1: sprite->SetLayer(kNames[r.U8() % 4], r.I32()); break;
            case 2: {
                const RECT rect = r.Rect();
                sprite->SetSourceRect((op & 0x80) ? nullptr : &rect);
                break;
            }
            case 3: {
                float m[16];
                for (float& v : m) v = (r.U8() & 1) ? r.F() : 0.0f;
                // Added after the random fill, so with every switch bit clear the matrix still
                // keeps x, y and w as they are instead of being all zero.
                m[0] += 1;
                m[5] += 1;
                m[15] += 1;
                sprite->SetMatrix((op & 0x80) ? nullptr : m);
                break;
            }
            case 4: {
                const RECT rect = r.Rect();
                sprite->SetClipRect((op & 0x80) ? nullptr : &rect.left);
                break;
            }
            case 5: {
                const float pos[3] = {r.F(), r.F(), r.F()};
                const float pivot[3] = {r.F(), r.F(), 0};
                sprite->SetPositionVec(pos);
                sprite->SetPivotVec(pivot);
                sprite->SetSize(r.I32(), r.I32());
                break;
            }
            case 6:
                sprite->SetAlpha(r.U8());
                sprite->SetBlendMode(r.U8() % 24);
                break;
            case 7: {
                // The params live in the sprite's builder, so fields not assigned here keep their
                // values from one operation to the next.
                KestSpriteMatrix::Params& p = sprite->builder.params;
                p.angles[0] = r.F() / 64;
                p.angles[1] = r.F() / 64;
                p.angles[2] = r.F() / 64;
                p.scale[0] = r.F() / 32;
                p.scale[1] = r.F() / 32;
                p.skew[0] = r.F() / 256;
                p.perspective = r.U8() % 3;
                sprite->builder.Build(sprite.get());
                break;
            }
        }
        sprite->UpdateDrawState(nullptr, nullptr);
        const KestSpriteBg::DrawState* s = sprite->GetDrawState();
        if (s->visible && KestDrawStateIsFinite(*s)) sprite->Draw(target.get(), s, &whole);
    }
    return 0;
}
