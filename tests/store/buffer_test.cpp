/*
 * Checks the byte block behind the store in two forms: KestBuffer, held through ref_ptr and
 * answering with result codes, and KestData, a plain object that carries two extra numbers beside
 * its block. Both are driven through Alloc, Resize and Free, and size and pointer are read back. A
 * null pointer means there is no block, which differs from a block of size 0.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/builtin_factories.h"
#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "store/buffer.h"

TEST(KestBuffer, NewBufferIsEmpty) {
    ref_ptr<KestBuffer> b(new KestBuffer);
    EXPECT_EQ(b->GetSize(), 0u);
    EXPECT_EQ(b->GetData(), nullptr);
}

TEST(KestBuffer, ResizeKeepsLeadingBytes) {
    ref_ptr<KestBuffer> b(new KestBuffer);
    ASSERT_EQ(b->Alloc(10), S_OK);
    for (int i = 0; i < 10; ++i) b->GetData()[i] = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(b->Resize(4), S_OK);
    ASSERT_EQ(b->GetSize(), 4u);
    EXPECT_EQ(0, std::memcmp(b->GetData(), "\x01\x02\x03\x04", 4));
    // Growing from 4 back to 10 must carry over the four bytes that survived the shrink; bytes 4
    // to 9 are left unchecked.
    ASSERT_EQ(b->Resize(10), S_OK);
    ASSERT_EQ(b->GetSize(), 10u);
    EXPECT_EQ(0, std::memcmp(b->GetData(), "\x01\x02\x03\x04", 4));
}

TEST(KestBuffer, ResizeWithoutBlockAndFree) {
    ref_ptr<KestBuffer> b(new KestBuffer);
    ASSERT_EQ(b->Resize(7), S_OK);
    EXPECT_EQ(b->GetSize(), 7u);
    EXPECT_NE(b->GetData(), nullptr);
    ASSERT_EQ(b->Alloc(0), S_OK);
    EXPECT_EQ(b->GetSize(), 0u);
    EXPECT_NE(b->GetData(), nullptr);  // an empty block still counts as allocated
    ASSERT_EQ(b->Free(), S_OK);
    EXPECT_EQ(b->GetSize(), 0u);
    EXPECT_EQ(b->GetData(), nullptr);
}

TEST(KestBuffer, InStartUpTable) { EXPECT_NE(GetBuiltinFactoryMaker(kBuiltin_KestBuffer), nullptr); }

TEST(KestData, CopyFromAndFree) {
    KestData a;
    a.Alloc(3);
    std::memcpy(a.GetData(), "abc", 3);
    a.extra0 = 5;
    a.extra1 = 6;
    KestData b;
    b.CopyFrom(a);
    ASSERT_EQ(b.GetSize(), 3u);
    EXPECT_NE(b.GetData(), a.GetData());
    EXPECT_EQ(0, std::memcmp(b.GetData(), "abc", 3));
    EXPECT_EQ(b.extra0, 5u);
    EXPECT_EQ(b.extra1, 6u);

    KestData empty;
    empty.extra0 = 9;
    // Copying an empty source drops the old block and still overwrites both extras, so extra1 goes
    // from 6 to 0.
    b.CopyFrom(empty);
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_EQ(b.extra0, 9u);
    EXPECT_EQ(b.extra1, 0u);

    a.Free();
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetSize(), 0u);
    EXPECT_EQ(a.extra0, 0u);
    EXPECT_EQ(a.extra1, 0u);
}

TEST(KestData, ResizeKeepsBytesAndExtras) {
    KestData d;
    d.extra0 = 4;
    d.Resize(2);  // no block yet
    ASSERT_EQ(d.GetSize(), 2u);
    std::memcpy(d.GetData(), "xy", 2);
    d.Resize(5);
    EXPECT_EQ(0, std::memcmp(d.GetData(), "xy", 2));
    // Unlike Free, Alloc replaces the block but leaves the extras as they were.
    d.Alloc(1);
    EXPECT_EQ(d.GetSize(), 1u);
    EXPECT_EQ(d.extra0, 4u);
}
