// The focus-out filter's sliding sums on small fuzzed pictures and radii,
// checked pixel for pixel against the full disk sum of its definition.
#include <cstdint>

#include "core/class_ids.h"
#include "display/bg.h"
#include "fuzz_bytes.h"
#include "fuzz_registry.h"
#include "staging/focus_out_filter.h"

namespace {

// The creation result is dropped here, so callers must test the returned holder for null before
// use.
ref_ptr<IGBg> NewPicture() {
    ref_ptr<IGBg> bg;
    GetInterfaceManager()->CreateInstance(CLSID_KestBg, bg.out_ptr());
    return bg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzRegistryReady()) return 0;
    FuzzBytes r{data, size};
    const uint8_t flags = r.U8();
    const int w = 1 + r.U8() % 24, h = 1 + r.U8() % 24;
    // With flag 0x80 the radius is any 32-bit value; otherwise the remainder keeps the signed
    // byte's sign, giving -12 to 12: 0xF1 is -15, so the radius is -2.
    const int32_t radius = (flags & 0x80) ? static_cast<int32_t>(r.U32()) : static_cast<int8_t>(r.U8()) % 13;
    ref_ptr<IGBg> source = NewPicture();
    if (!source || FAILED(source->Create(w, h, flags & 1, false))) return 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) source->GetRows()[y][x] = r.U32();
    ref_ptr<IGBg> fast = NewPicture(), slow = NewPicture();
    if (!fast || !slow) return 0;
    BgFocusOutFilter(source.get(), radius).Apply(fast.get());
    ApplyFocusOutDirect(source.get(), radius, slow.get());
    // Equality is exact over the source's size, with no tolerance: a difference of one in a single
    // channel already traps.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (fast->GetRows()[y][x] != slow->GetRows()[y][x]) __builtin_trap();
    return 0;
}
