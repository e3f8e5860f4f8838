// Text shown as written: "%%" is one '%', any other '%' stays.
#include <gtest/gtest.h>

#include "app/percent_text.h"
#include "core/sjis.h"

namespace {

// Runs UnescapePercents over a table; pairs are taken from the left, so "%%%" gives "%%".
TEST(PercentText, ShownAsWritten) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"100%%", "100%"},
        {"%s%d", "%s%d"},
        {"%%%", "%%"},
        {"%%%%", "%%"},
        {"%", "%"},
        {"a%n%x%p", "a%n%x%p"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UnescapePercents(c.in), c.out) << c.in;
    EXPECT_EQ(UnescapePercents(nullptr), "");
    // Both characters end in byte 0x5C in Shift-JIS, the backslash's code, and must come through
    // whole beside the pair.
    const std::string kana = std::string(SJIS("ソ")) + "%%" + SJIS("表");
    EXPECT_EQ(UnescapePercents(kana.c_str()), std::string(SJIS("ソ")) + "%" + SJIS("表"));
}

}  // namespace
