// Dictionary-coded planes from outside: the bounded decoder must stop at a
// cut item or a full output, and where it expands the whole input both raw
// forms must give its bytes, window and position.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pixel/ring_window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // Three bytes give the output size and the start position; the rest,
    // copied to its exact size, is the stream.
    const size_t outSize = (data[0] | data[1] << 8) & 0x3FFF;
    const int32_t r = int32_t(data[2]) * 16;
    const std::vector<uint8_t> stream(data + 3, data + size);
    std::vector<uint8_t> window(kRingWindowSize);
    for (int i = 0; i < kRingWindowSize; ++i) window[i] = uint8_t(i * 13);
    std::vector<uint8_t> bounded = window, out(outSize);
    const RingWindowResult res =
        RingWindowDecompressBounded(out.data(), out.size(), stream.data(), stream.size(), bounded.data(), r);
    if (res.written > outSize || res.r < 0 || res.r >= kRingWindowSize) std::abort();
    if (!res.complete) return 0;
    for (auto fn : {RingWindowDecompress, RingWindowDecompressWord}) {
        std::vector<uint8_t> raw = window, rawOut(res.written);
        const int32_t rr = fn(rawOut.data(), stream.data(), int32_t(stream.size()), raw.data(), r);
        if (rr != res.r || raw != bounded || !std::equal(rawOut.begin(), rawOut.end(), out.begin())) std::abort();
    }
    return 0;
}
