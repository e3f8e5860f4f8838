// Emotion marks and the message markup fed into a text sprite.
#include <gtest/gtest.h>

#include "core/sjis.h"
#include "platform/text_codec.h"
#include "scenario/message_text.h"
#include "scenario/scenario.h"
#include "sprite/text_sink.h"
#include "support/scenario_fixture.h"

namespace {

// The functions under test work on Shift-JIS bytes, so literals written here in UTF-8 are
// converted first.
std::string S(std::string_view utf8) { return platform::Utf8ToSjis(utf8); }

// Calls as "text" or "text{ruby}", joined by "|".
class RecordingSprite final : public KestTextSink {
public:
    // A null ruby adds no braces, while an empty one would show as {}. The separators make the
    // cuts between calls part of what is compared, not only the text.
    void AddText(const char* text, const char* ruby) override {
        if (!calls.empty()) calls += "|";
        calls += text;
        if (ruby) calls += std::string("{") + ruby + "}";
    }
    std::string calls;
};

struct MarkupCase {
    std::string text;   // Shift-JIS
    HRESULT result;
    std::string calls;  // Shift-JIS
};

// The calls are compared for failing cases too, which fixes what the sprite has received before
// the error: "ab≪cd" has already sent a and b, while an unclosed ＜ after x has sent nothing. A
// null player means no name replacement.
void RunCases(const std::vector<MarkupCase>& cases, IGScPlayer* player) {
    for (const MarkupCase& c : cases) {
        RecordingSprite sprite;
        EXPECT_EQ(AddMessageText(&sprite, c.text.c_str(), player), c.result) << platform::SjisToUtf8(c.text);
        EXPECT_EQ(sprite.calls, c.calls) << platform::SjisToUtf8(c.text) << " gave " << platform::SjisToUtf8(sprite.calls);
    }
}

TEST(EmotionMarks, BecomeSingleGaijiCodes) {
    // The marks as code page 932 spells them; a look-alike would not match.
    ASSERT_EQ(std::string(SJIS("（驚）")), "\x81\x69\x8B\xC1\x81\x6A");
    // This mark is two dashes long, and matching runs from the left without overlap: four dashes
    // give two codes, three give one code and a dash left over.
    ASSERT_EQ(std::string(SJIS("――")), "\x81\x5C\x81\x5C");
    struct Case {
        std::string text;
        std::string filtered;
    } cases[] = {
        {S("（驚）"), "\x98\x80"},
        {S("（怒）（汗）（泣）"), "\x98\x81\x98\x82\x98\x83"},
        {S("あ（照）い（笑）（俯）"), S("あ") + "\x98\x84" + S("い") + "\x98\x85\x98\x86"},
        {"\x81\x5C\x81\x5C\x81\x5C\x81\x5C", "\x98\x87\x98\x87"},
        {"\x81\x5C\x81\x5C\x81\x5C", "\x98\x87\x81\x5C"},
        {S("（驚"), S("（驚")},
        {S("（あ）"), S("（あ）")},
        {S("（（驚）"), S("（") + "\x98\x80"},
        // 0x89 0x81 is one character: no mark starts at its trail byte.
        {"\x89\x81\x69\x8B\xC1\x81\x6A", "\x89\x81\x69\x8B\xC1\x81\x6A"},
        {"", ""},
    };
    // The filter edits its argument in place, so each case works on a copy and keeps the source
    // text for the failure message.
    for (Case& c : cases) {
        std::string text = c.text;
        FilterEmotionMarks(text);
        EXPECT_EQ(text, c.filtered) << platform::SjisToUtf8(c.text);
    }
}

// The splits depend on the kind of character: half-width letters go in pairs (abc gives ab and c),
// a run of kanji stays whole, and hiragana goes one at a time. Ruby without ＝ belongs to the piece
// just before it.
TEST(MessageText, MarkupWithoutNames) {
    RunCases(
        {
            {"abc", S_OK, "ab|c"},
            {S("漢字＜かんじ＞です"), S_OK, S("漢字{かんじ}|で|す")},
            {S("あ漢＜かん＞"), S_OK, S("あ|漢{かん}")},
            {S("かな＜ルビ＞"), S_OK, S("か|な{ルビ}")},
            {S("＜ルビ＞"), S_OK, S("{ルビ}")},
            {S("字＜漢字＝かんじ＞"), S_OK, S("字|漢字{かんじ}")},
            {S("a＜山田健＠姓名＞b"), S_OK, S("a|山田健|b")},
            {"a\\nb", S_OK, "a\n|b"},
            {"\\nn", S_OK, "\n|n"},
            {S("\\＜x"), S_OK, S("＜|x")},
            {S("前≪強調≫"), S_OK, S("前|強{●}|調{●}")},
            {S("（驚）あ"), S_OK, "\x98\x80|" + S("あ")},
            {S("漢（驚）字"), S_OK, S("漢") + "\x98\x80" + S("字")},  // the gaiji codes are of the kanji class
            {S("表示ソa"), S_OK, S("表示ソ|a")},                     // trail bytes 0x5C are no escape
            {"abc\\", E_FAIL, ""},
            {S("x＜abc"), E_FAIL, ""},
            {S("ab≪cd"), E_FAIL, "a|b"},
            {"", S_OK, ""},
        },
        nullptr);
}

class NameReplacement : public ScenarioTest {
protected:
    // If Initialize fails, the assertion leaves before local_ is set, and gtest then skips the
    // test body, so no test uses the null pointer.
    void SetUp() override {
        ScenarioTest::SetUp();
        player_ = NewPlayer();
        ASSERT_EQ(player_->Initialize(Settings(SampleProject()).get(), true), S_OK);
        local_ = player_->GetLocalCDB();
    }
    void TearDown() override {
        player_->Terminate();
        ScenarioTest::TearDown();
    }
    // Writes all five values each time, so a second call within one test leaves nothing of the
    // first set of names.
    void Names(int enable, const char* first, const char* last, const char* chosenFirst, const char* chosenLast) {
        local_->GetLong("namemod/enable")->SetValue(enable);
        local_->GetString("namemod/default/first")->SetValue(S(first).c_str());
        local_->GetString("namemod/default/last")->SetValue(S(last).c_str());
        local_->GetString("namemod/current/first")->SetValue(S(chosenFirst).c_str());
        local_->GetString("namemod/current/last")->SetValue(S(chosenLast).c_str());
    }

    ref_ptr<KestScenario> player_;
    // A plain pointer into the data of player_, usable only while the player lives.
    IGCDBNode* local_ = nullptr;
};

TEST_F(NameReplacement, ChosenNamesReplaceTheDefaultOnes) {
    Names(1, "健", "山田", "健一", "佐藤");
    // In plain text both names are replaced within one word, giving one call. With ＠ the pattern
    // decides: 姓 and 名 each become a call of their own, and another character such as ・ is sent as
    // it stands.
    RunCases(
        {
            {S("健は"), S_OK, S("健一|は")},
            {S("山田健"), S_OK, S("佐藤健一")},
            // Once per word: the chosen name holds the default one.
            {S("健太"), S_OK, S("健一太")},
            {S("健健"), S_OK, S("健一健一")},
            {S("健＜けん＞"), S_OK, S("健一{けん}")},
            {S("＜山田健＠姓名＞"), S_OK, S("佐藤|健一")},
            {S("＜山田健＠姓・名＞"), S_OK, S("佐藤|・|健一")},
            {S("\\健"), S_OK, S("健")},  // an escaped character is shown as written
        },
        player_.get());
}

// Without replacement the ＠ pattern is not followed either: the text before ＠ goes out as one
// piece, 山田健, not as a last and a first name.
TEST_F(NameReplacement, OffWhenDisabledOrUnchanged) {
    Names(0, "健", "山田", "健一", "佐藤");
    RunCases({{S("健＜山田健＠姓名＞"), S_OK, S("健|山田健")}}, player_.get());
    Names(1, "健", "山田", "健", "山田");
    RunCases({{S("健＜山田健＠姓名＞"), S_OK, S("健|山田健")}}, player_.get());
}

TEST_F(NameReplacement, EmptyOrKanaDefaultNamesReplaceNothing) {
    Names(1, "", "山田", "太", "山田");
    RunCases({{S("あ健"), S_OK, S("あ|健")}, {S("山田"), S_OK, S("山田")}}, player_.get());
    // A default name mixing in kana never stands inside one word.
    Names(1, "ケン", "", "健一", "");
    RunCases({{S("ケンは"), S_OK, S("ケン|は")}}, player_.get());
    // A default name of a single kana does match inside a word: ケ becomes 健一 and the ン after it
    // stays.
    Names(1, "ケ", "", "健一", "");
    RunCases({{S("ケンは"), S_OK, S("健一ン|は")}}, player_.get());
}

}  // namespace
