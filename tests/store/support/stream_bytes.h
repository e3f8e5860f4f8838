// Test helpers shared by the store tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "store/stream.h"

namespace store_test {

using Bytes = std::vector<uint8_t>;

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
