// The tone overlay with fuzzed tone-picture, target, dirty and clip
// rectangles: it may only write inside the target, whatever it is handed.
#include <cstdint>

#include "core/class_ids.h"
#include "display/bg.h"
#include "fuzz_bytes.h"
#include "fuzz_registry.h"
#include "staging/sepia_sprite.h"

namespace {

// The result is null when no instance could be made. Create's own result is not looked at, so a
// non-null picture may still have no rows.
ref_ptr<IGBg> NewPicture(int w, int h, bool alpha) {
    ref_ptr<IGBg> bg;
    GetInterfaceManager()->CreateInstance(CLSID_KestBg, bg.out_ptr());
    if (bg) bg->Create(w, h, alpha, false);
    return bg;
}

// Values whose top two bits are both set pass through unchanged and, read as signed, run from
// -1073741824 to -1. The others fold into -60 to 139: 250 gives 50 - 60 = -10.
int32_t Coord(FuzzBytes& r) {
    const uint32_t v = r.U32();
    if ((v & 0xC0000000u) != 0xC0000000u) return static_cast<int32_t>(v % 200) - 60;
    return static_cast<int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzRegistryReady()) return 0;
    FuzzBytes r{data, size};
    const uint8_t flags = r.U8();
    ref_ptr<IGBg> tone = NewPicture(r.U8() % 40, r.U8() % 40, flags & 1);  // may be empty
    ref_ptr<IGBg> target = NewPicture(1 + r.U8() % 64, 1 + r.U8() % 64, flags & 2);
    if (!tone || !target) return 0;
    if (uint32_t** rows = tone->GetRows()) {
        const SIZE* e = tone->GetExtent();
        for (int y = 0; y < e->cy; ++y)
            for (int x = 0; x < e->cx; ++x) rows[y][x] = r.U32();
    }
    ref_ptr<KestScSepiaSprite> overlay(new KestScSepiaSprite((flags & 4) ? nullptr : tone.get()));
    KestSprite::DrawState state;
    while (r.n) {
        // The braces fix the reading order as left, top, right, bottom. Nothing sorts the edges,
        // so right may lie left of left.
        const RECT dirty = {Coord(r), Coord(r), Coord(r), Coord(r)};
        state.hasClip = r.U8() & 1;
        for (int32_t& c : state.clip) c = Coord(r);
        // About one draw in eight sets the flag, and the matrix stays as DrawState made it.
        state.hasMatrix = (r.U8() & 7) == 0;
        overlay->Draw(target.get(), &state, &dirty);
        if (r.U8() & 1) overlay->SetToneMap(tone.get());
    }
    return 0;
}
