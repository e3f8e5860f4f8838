// The effect cell of a page row: records, and the format errors reported
// with the row's position.
#include <gtest/gtest.h>

#include "core/sjis.h"
#include "scenario/scenario.h"
#include "store/stream.h"
#include "store/support/stream_bytes.h"
#include "support/scenario_fixture.h"

namespace {

using EffectCell = ScenarioTest;

std::string LoggedText(KestMemStream* s) {
    store_test::Bytes bytes = store_test::StreamBytes(s);
    return std::string(bytes.begin(), bytes.end());
}

// One cell covers the forms an attribute can take: bare, quoted with blanks around the equals
// sign, and without a value, where "loop" reads as "true".
TEST_F(EffectCell, WellFormedCellsGiveRecordsInOrder) {
    ref_ptr<KestScenario> player = NewPlayer();
    ref_ptr<KestMemStream> log(new KestMemStream());
    player->SetMessageOutput(log.get(), false);

    std::vector<TagInfo> out;
    EXPECT_EQ(player->ParseEffectCell("", out), S_OK);
    EXPECT_EQ(player->ParseEffectCell(" \r\n\t", out), S_OK);
    EXPECT_TRUE(out.empty());

    // In the last tag the first 0x5C is the second byte of a two-byte character. The backslash
    // after it escapes the blank, which would otherwise end the unquoted value, so the name
    // becomes the character, a blank and "x".
    const char* cell = "<shake time=100 power = \"2 3\" loop>\r\n<fade  type='a\"b'><se  name=\x95\x5C\\ x>";
    ASSERT_EQ(player->ParseEffectCell(cell, out), S_OK);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].name, "shake");
    EXPECT_EQ(out[0].attributes,
              (std::map<std::string, std::string>{{"loop", "true"}, {"power", "2 3"}, {"time", "100"}}));
    EXPECT_EQ(out[1].name, "fade");
    EXPECT_EQ(out[1].attributes.at("type"), "a\"b");
    EXPECT_EQ(out[2].attributes.at("name"), "\x95\x5C x");  // 0x95 0x5C is one character
    EXPECT_EQ(LoggedText(log.get()), "");
}

// The number tells where the cell broke off: "<a x" gives 4, "<a x " gives 12 and "<a x=" gives
// 10. Records completed before the error stay in the output, so "<a x=1> <b" keeps one.
TEST_F(EffectCell, FormatErrorsAreReportedWithTheirNumber) {
    ref_ptr<KestScenario> player = NewPlayer();
    struct Case {
        const char* cell;
        int error;
        size_t kept;
    } cases[] = {
        {"comment <a>", 0, 0}, {"<a x=1> <b", 2, 1}, {"< >", 1, 0},         {"<a x=\"1\"", 4, 0},
        {"<a x ", 12, 0},      {"<a x", 4, 0},       {"<a x=\"1", 6, 0},   {"<a x=\"\\", 7, 0},  {"<a x='1", 8, 0},
        {"<a x='\\", 9, 0},    {"<a x=", 10, 0},     {"<a x=1\\", 11, 0},
    };
    for (const Case& c : cases) {
        // A new stream for each case, so that the comparison below sees the message of this cell
        // alone.
        ref_ptr<KestMemStream> log(new KestMemStream());
        player->SetMessageOutput(log.get(), false);
        std::vector<TagInfo> out;
        EXPECT_EQ(player->ParseEffectCell(c.cell, out), E_FAIL) << c.cell;
        EXPECT_EQ(out.size(), c.kept) << c.cell;
        // No run has been started on this player, and the expected text accordingly has no table
        // and row in front.
        std::string want = std::string(SJIS("コマンド書式エラー(")) + std::to_string(c.error) + ")\r\n";
        EXPECT_EQ(LoggedText(log.get()), want) << c.cell;
    }
}

}  // namespace
