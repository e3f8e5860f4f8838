#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "store/stream.h"

namespace {
ref_ptr<KestMemStream> NewMem() { return ref_ptr<KestMemStream>(new KestMemStream); }
}  // namespace

TEST(KestMemStream, NewStreamIsEmpty) {
    auto s = NewMem();
    uint8_t b[4];
    EXPECT_EQ(s->GetSize(), 0u);
    EXPECT_EQ(s->Read(b, 4), 0u);
}

TEST(KestMemStream, WriteBeyondGapFillsZeros) {
    auto s = NewMem();
    EXPECT_EQ(s->Seek(20000), 0u);
    ASSERT_EQ(s->Write("hello", 5), 5u);
    EXPECT_EQ(s->GetSize(), 20005u);
    s->Seek(0);
    std::vector<uint8_t> all(20010, 0xAA);
    ASSERT_EQ(s->Read(all.data(), 20010), 20005u);
    for (size_t i = 0; i < 20000; ++i) ASSERT_EQ(all[i], 0) << i;
    EXPECT_EQ(0, std::memcmp(all.data() + 20000, "hello", 5));
    EXPECT_EQ(s->GetPos(), 20005u);
}
