#include "platform/large_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>

namespace {

// Frame-sized blocks round up to whole 2 MB pages, others keep their size;
// every block is zero, aligned and writable to its end.
TEST(LargeBlock, BlocksAreZeroAlignedAndSizedByTheirWaste) {
    struct Case {
        size_t bytes;
        size_t mapped;
    } cases[] = {
        {800u * 600u * 4u, size_t(2) << 20},         // 4 % more: whole pages
        {811u * 611u * 4u, size_t(2) << 20},
        {1600u * 1200u * 4u, size_t(8) << 20},       // 4 % more
        {size_t(1) << 20, size_t(1) << 20},          // a page would double it
        {(size_t(3) << 20) + 10, (size_t(3) << 20) + 4096},
    };
    for (const Case& c : cases) {
        for (bool huge : {true, false}) {
            size_t mapped = 0;
            auto* block = static_cast<uint8_t*>(platform::AllocLargeBlock(c.bytes, &mapped, huge));
            ASSERT_NE(block, nullptr) << c.bytes;
            EXPECT_EQ(mapped, c.mapped) << c.bytes;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
            // Touching the pages ahead leaves the block as new memory reads.
            if (!huge) platform::TouchPages(block + 1, mapped - 1);
            EXPECT_EQ(block[0], 0);
            EXPECT_EQ(block[c.bytes / 2], 0);
            EXPECT_EQ(block[mapped - 1], 0);
            std::memset(block, 0xAB, mapped);
            EXPECT_EQ(block[mapped - 1], 0xAB);
            platform::FreeLargeBlock(block, mapped);
        }
    }
    size_t mapped = 7;
    EXPECT_EQ(platform::AllocLargeBlock(platform::kLargeBlockMin - 1, &mapped), nullptr);
    EXPECT_EQ(mapped, 7u);
}

// The buffer is zero and writable at every size; a new size lets the old
// buffer go.
TEST(LargeBuffer, ResetGivesAZeroBufferOfEachSize) {
    platform::LargeBuffer buffer;
    EXPECT_EQ(buffer.data(), nullptr);
    for (size_t bytes : {size_t(16), platform::kLargeBlockMin, size_t(800 * 600 * 4), size_t(100)}) {
        ASSERT_TRUE(buffer.Reset(bytes)) << bytes;
        ASSERT_NE(buffer.data(), nullptr);
        EXPECT_EQ(buffer.size(), bytes);
        auto* p = static_cast<uint8_t*>(buffer.data());
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[bytes - 1], 0);
        std::memset(p, 0xCD, bytes);
    }
    ASSERT_TRUE(buffer.Reset(0));
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.size(), 0u);
}

// A stretch of one thread's heap is touched and freed on another; nothing
// asked, nothing taken.
TEST(LargeBlock, HeapStretchIsTakenHereAndWarmedElsewhere) {
    constexpr size_t kStretch = size_t(1) << 20;
    void* stretch = platform::TakeHeapStretch(kStretch);
    ASSERT_NE(stretch, nullptr);
    std::thread([stretch] { platform::WarmHeapStretch(stretch, kStretch); }).join();
    EXPECT_EQ(platform::TakeHeapStretch(0), nullptr);
    platform::WarmHeapStretch(nullptr, kStretch);
}

}  // namespace
