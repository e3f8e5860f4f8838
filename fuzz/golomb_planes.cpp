// Residual planes from outside: the bounded decoders must stay inside the
// stream and the plane, write every value, and read one stream the same way
// as a first plane and as a further plane.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pixel/golomb_planes.h"
#include "pixel/kernel_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool tables = (BuildPixelTables(), true);
    (void)tables;
    if (size < 2) return 0;
    // Two bytes give the count; the rest, copied to its exact size, is the
    // stream.
    const int32_t count = int32_t((data[0] | data[1] << 8) & 0x3FFF);
    const std::vector<uint8_t> stream(data + 2, data + size);
    std::vector<uint32_t> words(count, 0xA5A5A5A5u);
    const bool whole = DecodeGolombFirstPlaneBounded(words.data(), count, stream.data(), stream.size());
    for (uint32_t w : words)
        if (w > 0xFF) std::abort();
    uint8_t* green = count ? reinterpret_cast<uint8_t*>(words.data()) + 1 : nullptr;
    const bool again = DecodeGolombPlaneBounded(green, count, stream.data(), stream.size());
    if (whole != again) std::abort();
    for (uint32_t w : words)
        if ((w & 0xFF) != ((w >> 8) & 0xFF) || w > 0xFFFF) std::abort();
    return 0;
}
