/*
 * Checks the memory stream in its two forms, one that grows as it is written and one laid over a
 * caller's buffer of fixed size. Reads and writes share one position, so a test seeks back before
 * it reads what it wrote. Sizes such as 20000 and 40000 make the data span more than one storage
 * block, whose seams must not show in the result.
 */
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

TEST(KestMemStream, ReadAcrossBlocks) {
    auto s = NewMem();
    std::vector<uint8_t> data(40000);
    // i * 13 repeats every 256 bytes; adding i >> 8 makes neighbouring stretches differ, so a read
    // that is off by a whole stretch is noticed.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
    ASSERT_EQ(s->Write(data.data(), 40000), 40000u);
    s->Seek(5000);
    std::vector<uint8_t> part(30000);
    ASSERT_EQ(s->Read(part.data(), 30000), 30000u);
    EXPECT_EQ(s->GetPos(), 35000u);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), data.begin() + 5000));
    // Reads are cut at the size.
    s->Seek(39990);
    EXPECT_EQ(s->Read(part.data(), 100), 10u);
}

TEST(KestMemStream, SeekBeyondSizeThenRead) {
    auto s = NewMem();
    s->Write("abc", 3);
    EXPECT_EQ(s->Seek(50000), 0u);
    uint8_t b[4];
    EXPECT_EQ(s->Read(b, 4), 0u);
    EXPECT_EQ(s->GetSize(), 3u);
    EXPECT_EQ(s->GetPos(), 50000u);
}

TEST(KestMemStream, FixedStreamNeverGrows) {
    std::vector<uint8_t> mem(15000, 0x11);
    ref_ptr<KestMemStream> s(new KestMemStream(mem.data(), 15000));
    EXPECT_TRUE(s->IsFixed());
    EXPECT_EQ(s->GetSize(), 15000u);
    std::vector<uint8_t> src(100, 0x77);
    s->Seek(14950);
    // 14950 + 100 would pass the end at 15000, so only the 50 bytes that fit are taken and the
    // short count tells the caller.
    EXPECT_EQ(s->Write(src.data(), 100), 50u);
    EXPECT_EQ(s->GetSize(), 15000u);
    EXPECT_EQ(mem[14950], 0x77);
    EXPECT_EQ(mem[14999], 0x77);
    EXPECT_EQ(s->Write(src.data(), 100), 0u);  // at the end
    // Writes go straight into the caller's memory across the block seam.
    s->Seek(10238);
    EXPECT_EQ(s->Write("wxyz", 4), 4u);
    EXPECT_EQ(0, std::memcmp(mem.data() + 10238, "wxyz", 4));
    s->Seek(10238);
    char back[4];
    EXPECT_EQ(s->Read(back, 4), 4u);
    EXPECT_EQ(0, std::memcmp(back, "wxyz", 4));
}

TEST(KestMemStream, ClearTurnsFixedIntoGrowable) {
    std::vector<uint8_t> mem(20, 0x33);
    ref_ptr<KestMemStream> s(new KestMemStream(mem.data(), 20));
    s->Clear();
    EXPECT_FALSE(s->IsFixed());
    EXPECT_EQ(s->GetSize(), 0u);
    EXPECT_EQ(s->GetPos(), 0u);
    // 23 bytes would not fit the caller's 20. After Clear the stream uses other memory, which is
    // why mem must still hold 0x33 throughout.
    EXPECT_EQ(s->Write("grow past twenty bytes!", 23), 23u);
    EXPECT_EQ(s->GetSize(), 23u);
    EXPECT_EQ(mem, std::vector<uint8_t>(20, 0x33));
}

TEST(KestMemStream, PositionNeverWraps) {
    auto s = NewMem();
    s->Seek(0xFFFFFFF0u);
    std::vector<uint8_t> src(100, 1);
    // 0xFFFFFFFF - 0xFFFFFFF0 is 15, so the write stops after 15 of the 100 bytes instead of
    // carrying the 32-bit position past zero.
    EXPECT_EQ(s->Write(src.data(), 100), 15u);
    EXPECT_EQ(s->GetPos(), 0xFFFFFFFFu);
    EXPECT_EQ(s->GetSize(), 0xFFFFFFFFu);
    EXPECT_EQ(s->Write(src.data(), 100), 0u);
    s->Seek(0xFFFFFFF0u);
    std::vector<uint8_t> back(100, 0);
    EXPECT_EQ(s->Read(back.data(), 100), 15u);
    EXPECT_EQ(back[14], 1);
}
