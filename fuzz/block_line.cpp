// Block-coded rows from outside: the bounded decoder must refuse whatever
// would leave its arrays, and on whole blocks every form must build the
// same row.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_bytes.h"
#include "pixel/block_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in{data, size};
    const int32_t width = in.U8() % 80;
    const int32_t start = int32_t(in.U8() % 13) - 1;
    const int32_t limit = int32_t(in.U8() % 13) - 1;
    const int32_t stride = int8_t(in.U8());
    const int32_t oddSkip = int8_t(in.U8()) % 4;
    const int32_t dir = in.U8();
    const uint32_t initial = in.U32();
    std::vector<uint32_t> prev(in.U8() % 90), cur(in.U8() % 90), res(in.U8() * 2);
    std::vector<uint8_t> types(in.U8() % 13);
    for (auto& t : types) t = in.U8() % 40;
    for (auto& p : prev) p = in.U32();
    for (auto& r : res) r = in.U32();
    for (auto& c : cur) c = 0x5A5A5A5A;
    const BlockLineArrays arrays{prev.data(), prev.size(), cur.data(), cur.size(),
                                 types.data(), types.size(), res.data(), res.size()};
    const bool ok = DecodeBlockLineBounded(arrays, width, start, limit, stride, initial, oddSkip, dir);
    if (!ok) {
        for (uint32_t c : cur)
            if (c != 0x5A5A5A5A) std::abort();
        return 0;
    }
    // Whole blocks from block 0: the twins build the plain row.
    if (start == 0 && limit > 0 && 8 * limit <= width) {
        std::vector<uint32_t> twin(cur.size(), 0x5A5A5A5A);
        for (auto fn : {DecodeBlockLineMmx, DecodeBlockLineSse}) {
            fn(prev.data(), twin.data(), width, limit, types.data(), stride, res.data(), initial, oddSkip, dir);
            if (twin != cur) std::abort();
        }
    }
    return 0;
}
