#include "platform/sdl_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/large_block.h"

namespace {

namespace mem = platform::sdl_memory;

void Fill(void* block, size_t bytes) {
    auto* p = static_cast<uint8_t*>(block);
    for (size_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(i * 7 + 3);
}

bool Holds(const void* block, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i < bytes; ++i)
        if (p[i] != static_cast<uint8_t>(i * 7 + 3)) return false;
    return true;
}

// Growing and shrinking across the large-block threshold keeps what the
// block held, and every large block goes back.
TEST(SdlMemory, ReallocKeepsTheContentAcrossTheThreshold) {
    const size_t small = 4000, large = platform::kLargeBlockMin + 12345, larger = 3 * platform::kLargeBlockMin;
    struct Case {
        size_t from, to;
    } cases[] = {{small, large}, {large, small}, {large, larger}, {larger, large}, {small, small * 2}};
    const size_t held = mem::LargeBlocksHeld();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        void* block = mem::Malloc(c.from);
        ASSERT_NE(block, nullptr);
        Fill(block, c.from);
        void* moved = mem::Realloc(block, c.to);
        ASSERT_NE(moved, nullptr);
        EXPECT_TRUE(Holds(moved, std::min(c.from, c.to)));
        std::memset(moved, 0x5A, c.to);  // the whole new size is writable
        mem::Free(moved);
        EXPECT_EQ(mem::LargeBlocksHeld(), held);
    }
}

TEST(SdlMemory, LargeCallocIsZeroAndOverflowingCountsFail) {
    const size_t held = mem::LargeBlocksHeld();
    auto* block = static_cast<uint8_t*>(mem::Calloc(800 * 600, 4));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[800 * 600 * 4 - 1], 0);
    mem::Free(block);
    EXPECT_EQ(mem::Calloc(SIZE_MAX / 2, 4), nullptr);
    EXPECT_EQ(mem::LargeBlocksHeld(), held);
}

// SDL may have taken memory from the C heap before its routines changed:
// such a block is freed and grown as a heap block.
TEST(SdlMemory, HeapBlocksFromBeforeTheRouteStayValid) {
    void* early = std::malloc(64);
    Fill(early, 64);
    void* grown = mem::Realloc(early, platform::kLargeBlockMin * 2);
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(Holds(grown, 64));
    mem::Free(grown);
    mem::Free(std::malloc(32));
    mem::Free(nullptr);
    void* fresh = mem::Realloc(nullptr, 100);
    ASSERT_NE(fresh, nullptr);
    mem::Free(fresh);
}

}  // namespace
