// Test helpers shared by the store tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "store/stream.h"

namespace store_test {

using Bytes = std::vector<uint8_t>;

// A little-endian 32-bit field at the end.
inline void PutU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// The whole content of a stream, read from its start.
inline Bytes StreamBytes(IGStream* s) {
    Bytes out(s->GetSize());
    s->Seek(0);
    if (!out.empty()) {
        EXPECT_EQ(s->Read(out.data(), uint32_t(out.size())), out.size());
    }
    return out;
}

}  // namespace store_test
