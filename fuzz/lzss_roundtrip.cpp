// Any input packs and unpacks back to itself, and the measured sizes agree.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "store/lzss.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The 1 MiB cap lets the size narrow to 32 bits without loss.
    if (size == 0 || size > (1u << 20)) return 0;
    uint32_t n = static_cast<uint32_t>(size);
    KestLZSS lz;
    uint8_t* packed = nullptr;
    uint32_t packed_size = 0;
    int rc = lz.Encode(data, &packed, n, &packed_size, true);
    // Encode may refuse a single byte; from two bytes up a refusal aborts.
    if (n > 1 && rc != 0) std::abort();
    if (rc == 0) {
        if (lz.GetEncodedSize(data, n) != packed_size) std::abort();
        if (lz.GetDecodedSize(packed, packed_size) != n) std::abort();
        uint8_t* back = nullptr;
        uint32_t consumed = 0;
        if (lz.Decode(packed, packed_size, &back, n, &consumed, true) != 0) std::abort();
        // Decoding must also use up the packed block exactly, so a stray trailing byte aborts even
        // when the data matches.
        if (consumed != packed_size || std::memcmp(back, data, n) != 0) std::abort();
        delete[] back;
    }
    delete[] packed;
    return 0;
}
