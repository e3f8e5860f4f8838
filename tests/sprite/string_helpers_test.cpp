/*
 * Checks trimming, printf-style formatting and the string buffer class against literal results.
 * The buffer tests set the length through Alloc, then read size, terminator and bytes back to see
 * what resizing keeps.
 */
#include "sprite/string_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(StringHelpers, TrimString) {
    struct Case {
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"\t text\r\n", "text"},
        {" \t\r\n\f", ""},
        {"", ""},
        {"\va b\v", "\va b\v"},  // vertical tab stays
        {" a \t b ", "a \t b"},
        {std::string("\x81\x40\x82\xA0 ", 5), std::string("\x81\x40\x82\xA0", 4)},
    };
    for (const Case& c : cases) EXPECT_EQ(TrimString(c.text), c.trimmed) << c.text;
}

TEST(StringHelpers, FormatString) {
    EXPECT_EQ(FormatString("plain"), "plain");
    EXPECT_EQ(FormatString("%s/%d", "flags", -3), "flags/-3");
    std::string longText(5000, 'x');
    EXPECT_EQ(FormatString("[%s]", longText.c_str()), "[" + longText + "]");
}

TEST(StringHelpers, KestStringGrowsInPowersOfTwo) {
    struct Case {
        uint32_t length;
        // The smallest power of two above length, and at least 2, so the terminator has room: 7
        // needs 8 bytes, while 8 needs 9 and goes to 16.
        uint32_t capacity;
    } cases[] = {{0, 2}, {1, 2}, {2, 4}, {3, 4}, {4, 8}, {6, 8}, {7, 8}, {8, 16}, {1000, 1024}};
    for (const Case& c : cases) {
        KestString s;
        s.Alloc(c.length);
        EXPECT_EQ(s.GetSize(), c.capacity) << c.length;
        EXPECT_EQ(s.Length(), c.length);
        EXPECT_EQ(s.GetData()[c.length], 0);
    }
}

TEST(StringHelpers, KestStringKeepsItsBytesWhenItGrows) {
    KestString s("abc");
    EXPECT_STREQ(s.CStr(), "abc");
    s.Alloc(10);
    // Compares three bytes only, as nothing is claimed here about those that growth added after
    // them.
    EXPECT_EQ(std::memcmp(s.CStr(), "abc", 3), 0);
    EXPECT_EQ(s.Length(), 10u);
    s.Alloc(2);  // shrinks the block and terminates at the new length
    EXPECT_STREQ(s.CStr(), "ab");
    // The source lies in the block being assigned to, so its bytes must outlive any reallocation:
    // "ab" from index 1 gives "b".
    s.Assign(s.CStr() + 1);  // from its own block
    EXPECT_STREQ(s.CStr(), "b");
    KestString copy = s;
    EXPECT_STREQ(copy.CStr(), "b");
    EXPECT_EQ(copy.Length(), 1u);
    KestString empty;
    EXPECT_STREQ(empty.CStr(), "");
}
