/*
 * Feeds tag text to the parser's two entry points and compares names, attributes and error codes.
 * ParseTagAttributes hands back tags alone and is expected to be empty on a fault, while
 * ParseTagList returns an error code and leaves the tags closed before the fault in the caller's
 * vector. Attributes are compared as maps, so their order in the text does not count.
 */
#include "sprite/tag_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Attributes = std::map<std::string, std::string>;

struct Expected {
    std::string name;
    Attributes attributes;
};

void ExpectTags(const std::vector<TagInfo>& tags, const std::vector<Expected>& want, const char* text) {
    // Leaves this helper on a size mismatch, so the loop cannot index past the end of tags; the
    // calling test still goes on to its next case.
    ASSERT_EQ(tags.size(), want.size()) << text;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(tags[i].name, want[i].name) << text;
        EXPECT_EQ(tags[i].attributes, want[i].attributes) << text;
    }
}

}  // namespace

// An attribute with no value reads as "true", and a repeated one keeps its last value. A backslash
// makes the next character literal, even a space or closing bracket. Were the 0x5C in 0x83 0x5C
// taken for a backslash, it would escape the closing bracket and the tag would not end.
TEST(TagAttributes, WellFormedLists) {
    struct Case {
        const char* text;
        std::vector<Expected> tags;
    } cases[] = {
        {"", {}},
        {" \t\r\n", {}},
        {"<font color=FFFFFFFF>", {{"font", {{"color", "FFFFFFFF"}}}}},
        {"<a x y=1>", {{"a", {{"x", "true"}, {"y", "1"}}}}},
        {"<a x=\"1 2\">", {{"a", {{"x", "1 2"}}}}},
        {"<a x='say \\'hi\\''>", {{"a", {{"x", "say 'hi'"}}}}},
        {"<a x=\"<'>\" y='\"'>", {{"a", {{"x", "<'>"}, {"y", "\""}}}}},
        {"<a x=1><b>", {{"a", {{"x", "1"}}}, {"b", {}}}},
        {" < a  x = 1 >\r\n <b>  ", {{"a", {{"x", "1"}}}, {"b", {}}}},
        {"<a x=1 x=2>", {{"a", {{"x", "2"}}}}},
        {"<a x=100>", {{"a", {{"x", "100"}}}}},
        {"<a x=a\\ b\\>c>", {{"a", {{"x", "a b>c"}}}}},
        {"<a =v>", {{"a", {{"", "v"}}}}},
        {"<a\tb c>", {{"a\tb", {{"c", "true"}}}}},          // only a space ends the name
        {"<Font Color=1>", {{"Font", {{"Color", "1"}}}}},
        // A trail byte equal to a delimiter's code is part of its character.
        {"<a x=\x83\x5C>", {{"a", {{"x", "\x83\x5C"}}}}},
        {"<a x=\"\x83\x5C\">", {{"a", {{"x", "\x83\x5C"}}}}},
        {"<\x95\x5C b=\x95\x5C>", {{"\x95\x5C", {{"b", "\x95\x5C"}}}}},
    };
    for (const Case& c : cases) ExpectTags(ParseTagAttributes(c.text), c.tags, c.text);
}

TEST(TagAttributes, ErrorsAtEachPlace) {
    struct Case {
        const char* text;
        KestTagError error;
        size_t kept;  // tags closed before the fault
    } cases[] = {
        {"x<a>", KEST_TAG_NOT_A_TAG, 0},
        {"<a x=1> trailing", KEST_TAG_NOT_A_TAG, 1},
        {"<a>>", KEST_TAG_NOT_A_TAG, 1},
        {"<>", KEST_TAG_NO_NAME, 0},
        {"< \t>", KEST_TAG_NO_NAME, 0},
        {"<abc", KEST_TAG_END_IN_NAME, 0},
        {"<", KEST_TAG_END_IN_NAME, 0},
        {"<a ", KEST_TAG_END_IN_ATTRIBUTE, 0},
        {"<a x=\"1\"", KEST_TAG_END_IN_ATTRIBUTE, 0},
        {"<a><b xy", KEST_TAG_END_IN_ATTRIBUTE, 1},
        {"<a x ", KEST_TAG_END_AFTER_ATTRIBUTE, 0},
        {"<a x=\"1>", KEST_TAG_END_IN_DQUOTE, 0},
        {"<a x=\"1\\", KEST_TAG_END_AFTER_DQUOTE_ESC, 0},
        {"<a x='1", KEST_TAG_END_IN_SQUOTE, 0},
        {"<a x='\\", KEST_TAG_END_AFTER_SQUOTE_ESC, 0},
        {"<a x=1", KEST_TAG_END_IN_VALUE, 0},
        {"<a x= ", KEST_TAG_END_IN_VALUE, 0},
        {"<a x=\\", KEST_TAG_END_AFTER_VALUE_ESC, 0},
        {"<a x=\x83", KEST_TAG_END_IN_VALUE, 0},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so the size checked against kept counts this text's tags alone.
        std::vector<TagInfo> tags;
        EXPECT_EQ(ParseTagList(c.text, tags), c.error) << c.text;
        EXPECT_EQ(tags.size(), c.kept) << c.text;
        // Blank text gives an empty result too, so emptiness alone does not show a fault; the
        // error code does.
        EXPECT_TRUE(ParseTagAttributes(c.text).empty()) << c.text;
    }
}
