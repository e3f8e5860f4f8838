// Sprite states from arbitrary positions, pivots, sizes, clips, matrices and
// builder settings: the state pass, the hit test, screen-to-local and the
// dirty area must never turn a non-finite or huge float into an int, nor
// mark or hit anything for a state that is not finite.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "display/multi_rects.h"
#include "fuzz_bytes.h"
#include "sprite/sprite.h"

namespace {

// Two sprites, a parent and a child, take their settings from FuzzSprite::Read; the rest of the
// input then picks operations on them. These update a draw state, hit-test a point, map a screen
// point to local space, add a draw area to a gridded rectangle set, or read new settings. Settings
// and draw states change in separate operations, so queries also run between a change and the next
// update. Traps fire when a hit or an area is reported for a non-finite state.
struct Reader : FuzzBytes {
    int32_t I32() { return I32Near(1200, -200); }
    float F() { return FloatNear(20000, 8.0f); }
};

class FuzzSprite final : public KestSprite {
public:
    void Read(Reader& r) {
        const uint8_t what = r.U8();
        const float pos[3] = {r.F(), r.F(), r.F()};
        const float pivot[3] = {r.F(), r.F(), r.F()};
        SetPositionVec(pos);
        SetPivotVec(pivot);
        SetSize(r.I32(), r.I32());
        SetAlpha(r.U8());
        SetVisible(what & 1);
        // Either -1, which has all bits set, or a single byte from 0 to 255.
        SetInheritFlags((what & 2) ? -1 : r.U8());
        // The mode is set on both sides of SetOriginFloat, so the origin is given under one mode
        // and then meets a change to another.
        SetOriginMode(r.U8());
        SetOriginFloat(r.F(), r.F(), r.F());
        SetOriginMode(r.U8());
        if (what & 4) {
            const int32_t clip[4] = {r.I32(), r.I32(), r.I32(), r.I32()};
            SetClipRect(clip);
        }
        // A direct matrix takes precedence: with both bits set, as in 24, the builder branch is
        // skipped.
        if (what & 8) {
            float m[16];
            for (float& v : m) v = (r.U8() & 1) ? r.F() : 0.0f;
            SetMatrix(m);
        } else if (what & 16) {
            KestSpriteMatrix::Params& p = builder.params;
            p.scale[0] = r.F() / 256;
            p.scale[1] = r.F() / 256;
            p.scale2[0] = r.F() / 256;
            p.scale2[1] = r.F() / 256;
            p.skew[0] = r.F() / 1024;
            p.skew[1] = r.F() / 1024;
            for (float& a : p.angles) a = r.F() / 128;
            p.perspective = r.U8() % 3;
            const char letters[] = "xyzq";
            // The params outlast a call, so the old order is cleared first. The new one has 0 to 4
            // letters, repeats allowed.
            p.order.clear();
            for (int i = r.U8() % 5; i > 0; --i) p.order += letters[r.U8() % 4];
            builder.Build(this);
        }
        if (what & 32) MarkDirty(0);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{{data, size}};
    ref_ptr<KestMultiRects> set;
    set.create();
    const RECT area = {0, 0, 800, 600};
    const int32_t cell[2] = {16, 32};
    set->SetGrid(&area, cell);

    ref_ptr<FuzzSprite> parent(new FuzzSprite), child(new FuzzSprite);
    parent->Read(r);
    child->Read(r);
    while (r.n) {
        const uint8_t op = r.U8();
        switch (op % 6) {
            case 0: parent->UpdateDrawState(nullptr, nullptr); break;
            // Op 7 updates the child under the parent's current draw state, which may predate the
            // parent's latest settings; op 13 has bit 3 set and updates it with no parent.
            case 1: child->UpdateDrawState((op & 8) ? nullptr : parent->GetDrawState(), nullptr); break;
            case 2: {
                const POINT pt = {r.I32(), r.I32()};
                KestSprite* s = (op & 8) ? child.get() : parent.get();
                const bool hit = s->HitTest(&pt);
                if (hit && !KestDrawStateIsFinite(*s->GetDrawState())) __builtin_trap();
                break;
            }
            case 3: {
                const float in[3] = {r.F(), r.F(), r.F()};
                float out[3];
                ((op & 8) ? child.get() : parent.get())->ScreenToLocal(out, in);
                break;
            }
            case 4: {
                const KestSprite::DrawState* s = ((op & 8) ? child.get() : parent.get())->GetDrawState();
                RECT out;
                if (KestMultiRects::DrawAreaOf(*s, &out) && !KestDrawStateIsFinite(*s)) __builtin_trap();
                // Added whatever DrawAreaOf answered, so the set itself also has to cope with
                // non-finite states.
                set->AddDrawArea(s);
                set->GetCount();
                break;
            }
            default: ((op & 8) ? child.get() : parent.get())->Read(r); break;
        }
    }
    return 0;
}
