// The layout of a text sprite over the 16-pixel test font (full-width
// glyphs advance 16, half-width 8, ascent 14): breaks by width and the
// line-break classes, ruby groups kept whole, justification and alignment,
// ruby placement, reveal starts, the caret, overflow and auto size, and
// layouts that must end where a literal reading would go round for ever.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "display/bg.h"
#include "sprite/text_container.h"
#include "support/text_fixture.h"

namespace {

using textfix::LineOf;

class TextLayout : public ::testing::Test {
protected:
    KestInterfaceMng registry_;
    textfix::TextFonts fonts_;
    ref_ptr<KestTextSprite> s_{new KestTextSprite};

    // Pieces of UTF-8 text, each "base" or "base=reading".
    void Add(const std::vector<std::string>& pieces) {
        for (const std::string& p : pieces) {
            const size_t eq = p.find('=');
            if (eq == std::string::npos) {
                s_->AddText(platform::Utf8ToSjis(p).c_str(), nullptr);
            } else {
                s_->AddText(platform::Utf8ToSjis(p.substr(0, eq)).c_str(),
                            platform::Utf8ToSjis(p.substr(eq + 1)).c_str());
            }
        }
    }
    std::vector<int32_t> Lefts() {
        std::vector<int32_t> out;
        for (const KestTextGlyph& g : s_->GetGlyphs())
            if (g.IsBody()) out.push_back(g.rect[0]);
        return out;
    }
    std::vector<int32_t> Starts() {
        std::vector<int32_t> out;
        for (const KestTextGlyph& g : s_->GetGlyphs())
            if (!(g.flags & kGlyphLineBreak)) out.push_back(g.reveal_start);
        return out;
    }
    // The first glyph index of each line.
    std::vector<size_t> Firsts() {
        std::vector<size_t> out;
        for (const KestTextLine& l : s_->GetLines()) out.push_back(l.first);
        return out;
    }
};

TEST_F(TextLayout, BreaksHonourTheLineBreakClasses) {
    struct Case {
        std::vector<std::string> pieces;
        int32_t width;
        std::vector<size_t> firsts;
        std::vector<int32_t> counts;
    } cases[] = {
        // A full line breaks before the glyph that reaches the width.
        {{"あいうえおかき"}, 81, {0, 5}, {5, 2}},
        // 。 may not start a line: お goes with it.
        {{"あいうえお。か"}, 81, {0, 4}, {4, 3}},
        // 「 may not end a line.
        {{"あいうえ「お"}, 81, {0, 4}, {4, 2}},
        // A ruby base moves whole; its reading goes with it.
        {{"あいう", "今日は=きょうは"}, 81, {0, 3}, {3, 3}},
        // Line breaks start lines of their own.
        {{"あ\nいう\n"}, 81, {0, 1, 4}, {1, 2, 0}},
        // A glyph wider than the line leaves an empty line, then stands alone.
        {{"あい"}, 10, {0, 0, 1}, {0, 1, 1}},
        // Runs with no break point: each line takes what fits.
        {{"ーーーーー"}, 40, {0, 2, 4}, {2, 2, 1}},
        {{"「「「「「"}, 40, {0, 2, 4}, {2, 2, 1}},
        // A ruby base wider than the line is broken where it overflows.
        {{"今日は=きょうは"}, 40, {0, 2}, {2, 1}},
        // A glyph wider than the line before 。.
        {{"あ\x01", "い。"}, 10, {0, 0, 1, 2}, {0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        s_->Clear();
        s_->SetSize(c.width, 200);
        Add(c.pieces);
        ASSERT_EQ(s_->Layout(), S_OK) << c.pieces[0];
        EXPECT_EQ(Firsts(), c.firsts) << c.pieces[0];
        std::vector<int32_t> counts;
        for (const KestTextLine& l : s_->GetLines()) counts.push_back(l.count);
        EXPECT_EQ(counts, c.counts) << c.pieces[0];
        for (const KestTextGlyph& g : s_->GetGlyphs()) {
            if (!(g.flags & kGlyphLineBreak)) {
                EXPECT_TRUE(g.placed) << c.pieces[0];
            }
        }
    }
}

TEST_F(TextLayout, NeitherTheClosingMarkStartsNorTheOpeningBracketEndsALine) {
    s_->SetSize(81, 200);
    Add({"あいうえお。か「きくけこさ"});
    ASSERT_EQ(s_->Layout(), S_OK);
    const auto& g = s_->GetGlyphs();
    for (size_t k = 0; k < s_->GetLines().size(); ++k) {
        const KestTextLine& l = s_->GetLines()[k];
        EXPECT_NE(g[l.first].code, 0x8142u) << k;
        EXPECT_NE(g[l.last].code, 0x8175u) << k;
    }
}

TEST_F(TextLayout, JustifiesLinesBrokenByWidthOnly) {
    s_->SetSize(93, 200);
    s_->SetJustify(true);
    Add({"あいうえおかきくけこ"});
    ASSERT_EQ(s_->Layout(), S_OK);
    // Free width 13 over 5 glyphs: q 2, r 3.
    EXPECT_EQ(Lefts(), (std::vector<int32_t>{0, 19, 38, 57, 75, 0, 16, 32, 48, 64}));

    // A line ended by a line break is not justified.
    s_->Clear();
    Add({"あい\nう"});
    ASSERT_EQ(s_->Layout(), S_OK);
    EXPECT_EQ(Lefts(), (std::vector<int32_t>{0, 16, 0}));
}

TEST_F(TextLayout, AlignmentShiftsBodyGlyphsAndRubyFollows) {
    s_->SetSize(100, 200);
    s_->SetMargins(4, 0, 0, 0);
    const struct {
        int32_t alignment;
        std::vector<int32_t> lefts;
    } cases[] = {{kTextAlignLeft, {4, 20, 36, 52}}, {kTextAlignCenter, {20, 36, 52, 68}}, {kTextAlignRight, {36, 52, 68, 84}}};
    for (const auto& c : cases) {
        s_->Clear();
        s_->GetCurrentAttrib().alignment = c.alignment;
        Add({"あいう", "日=にち"});
        ASSERT_EQ(s_->Layout(), S_OK);
        EXPECT_EQ(Lefts(), c.lefts) << c.alignment;
        // The reading (32 wide) centred over its base, wider on both sides.
        const KestTextGlyph& base = s_->GetGlyphs()[3];
        const KestTextGlyph& first_ruby = s_->GetGlyphs()[4];
        EXPECT_EQ(first_ruby.rect[0], base.rect[0] - 8) << c.alignment;
        EXPECT_EQ(s_->GetGlyphs()[5].rect[2], base.rect[2] + 8);
    }
}

TEST_F(TextLayout, RubySitsOnTheLineTopAndRevealsHalfWayThroughItsBase) {
    s_->SetSize(200, 200);
    s_->SetMargins(5, 20, 0, 0);
    s_->SetCharDelay(50);
    Add({"あ", "今日は=きょ", "い"});
    ASSERT_EQ(s_->Layout(), S_OK);
    const auto& g = s_->GetGlyphs();
    // Base: 21..69; reading 32 wide: x0 = (69 + 21) / 2 - 16.
    EXPECT_EQ(g[4].rect[0], 29);
    EXPECT_EQ(g[5].rect[0], 45);
    for (size_t r : {4u, 5u}) {
        EXPECT_EQ(g[r].rect[1], 20 - 14);
        EXPECT_EQ(g[r].rect[3], 20 - 14 + 16);
    }
    EXPECT_EQ(g[1].rect[1], 20);
    // 16 pixels at 50 ms per 20: 40 ms a glyph; ruby adds nothing.
    EXPECT_EQ(Starts(), (std::vector<int32_t>{0, 40, 80, 120, 80, 80, 160}));
}

TEST_F(TextLayout, RevealStartsFollowTheAdvanceGlyphByGlyph) {
    struct Case {
        int32_t pitch;
        int32_t delay;
        const char* text;
        std::vector<int32_t> starts;
    } cases[] = {
        {20, 50, "あいう", {0, 50, 100}},
        {20, 50, "ab", {0, 25}},
        // 7 pixels at 50 ms: 17 ms each, truncated per glyph.
        {14, 50, "abcd", {0, 17, 34, 51}},
        {0, 0, "あい", {0, 0}},
    };
    for (const Case& c : cases) {
        s_->Clear();
        s_->SetSize(200, 200);
        KestTextFontSets sets;
        sets.fixed_pitch = c.pitch;
        s_->SetAttrib(sets);
        s_->SetCharDelay(c.delay);
        Add({c.text});
        ASSERT_EQ(s_->Layout(), S_OK);
        EXPECT_EQ(Starts(), c.starts) << c.text;
        for (const KestTextGlyph& g : s_->GetGlyphs()) {
            EXPECT_EQ(g.shown, c.delay == 0) << c.text;
            EXPECT_EQ(g.container->IsVisible(), c.delay == 0) << c.text;
        }
    }
}

TEST_F(TextLayout, ShownGlyphsAddNothingAndTheSpriteAttributeTimesTheReveal) {
    s_->SetSize(200, 200);
    Add({"あいう"});
    // Appended with no delay; the sprite's attribute at layout time counts.
    s_->SetCharDelay(50);
    ASSERT_EQ(s_->Layout(), S_OK);
    EXPECT_EQ(Starts(), (std::vector<int32_t>{0, 40, 80}));
    s_->GetGlyphs()[0].shown = true;
    s_->GetGlyphs()[1].shown = true;
    Add({"え"});
    ASSERT_EQ(s_->Layout(), S_OK);
    EXPECT_EQ(Starts(), (std::vector<int32_t>{0, 0, 0, 40}));
    for (const KestTextGlyph& g : s_->GetGlyphs()) EXPECT_EQ(g.fade_time, 0);
}

TEST_F(TextLayout, ContainersTakeTheGlyphRectangles) {
    s_->SetSize(40, 200);
    Add({"あいう"});
    ASSERT_EQ(s_->Layout(), S_OK);
    for (const KestTextGlyph& g : s_->GetGlyphs())
        for (int i = 0; i < 4; ++i) EXPECT_EQ(g.container->GetGlyphRect()[i], g.rect[i]);
    // Line 1 starts below line 0 and its gap of 10.
    EXPECT_EQ(s_->GetGlyphs()[2].rect[1], 26);
}

TEST_F(TextLayout, TheCaretFollowsTheLastGlyphOrStartsTheNextLine) {
    struct Case {
        std::vector<std::string> pieces;
        int32_t width;
        int32_t margins[4];
        int32_t caret[2];
    } cases[] = {
        {{"あい"}, 100, {0, 0, 0, 0}, {32, 0}},
        // One more glyph would not fit: the next line's start.
        {{"あいうえお"}, 90, {0, 0, 0, 0}, {0, 26}},
        // The right margin counts once: 80 + 16 fits in 100.
        {{"あいうえお"}, 115, {5, 7, 10, 0}, {85, 7}},
        // After a final line break, the start of the empty last line.
        {{"あ\n"}, 100, {3, 4, 0, 0}, {3, 30}},
        {{"あ\n\n"}, 100, {0, 0, 0, 0}, {0, 26}},
        // A line that ends in ruby: the caret follows the base, on the
        // line, not the reading above it.
        {{"あ", "日=にち"}, 100, {0, 0, 0, 0}, {32, 0}},
        {{"あ\nい", "日=にち"}, 100, {2, 3, 0, 0}, {34, 29}},
        // The base's advance decides the next line, not the narrower
        // reading's: 80 + 16 does not fit in 90, 80 + 8 would.
        {{"あいう", "今日=ab"}, 90, {0, 0, 0, 0}, {0, 26}},
    };
    for (const Case& c : cases) {
        s_->SetMargins(c.margins[0], c.margins[1], c.margins[2], c.margins[3]);
        s_->Clear();
        s_->SetSize(c.width, 200);
        Add(c.pieces);
        ASSERT_EQ(s_->Layout(), S_OK) << c.pieces.back();
        EXPECT_EQ(s_->GetCaretPosition()[0], c.caret[0]) << c.pieces.back();
        EXPECT_EQ(s_->GetCaretPosition()[1], c.caret[1]) << c.pieces.back();
    }
}

TEST_F(TextLayout, OverflowAndAutoSize) {
    s_->SetSize(100, 20);
    Add({"あ\nい"});
    ASSERT_EQ(s_->Layout(), S_OK);
    EXPECT_TRUE(s_->IsOverflow());
    EXPECT_TRUE(s_->GetGlyphs()[2].placed);
    EXPECT_EQ(s_->GetSizePtr()[1], 20);

    // Auto height grows to the text.
    s_->SetAutoSize(false, true);
    s_->SetMargins(0, 2, 0, 3);
    ASSERT_EQ(s_->Layout(), S_OK);
    EXPECT_EQ(s_->GetSizePtr()[1], 2 + 26 + 16 + 3);

    // Auto width never breaks and grows to the widest line.
    s_->Clear();
    s_->SetAutoSize(true, false);
    s_->SetMargins(1, 0, 2, 0);
    s_->SetSize(10, 100);
    Add({"あいう\nあ"});
    ASSERT_EQ(s_->Layout(), S_OK);
    EXPECT_EQ(s_->GetLines().size(), 2u);
    EXPECT_EQ(s_->GetSizePtr()[0], 48 + 1 + 2);
    EXPECT_EQ(s_->GetSizePtr()[1], 100);
    EXPECT_FALSE(s_->IsOverflow());
}

TEST_F(TextLayout, TheStepLaysOutOnceAndTheLayoutsOwnResizeDoesNotAskAgain) {
    s_->SetAutoSize(true, true);
    Add({"あい"});
    EXPECT_TRUE(s_->IsLayoutPending());
    s_->OnUpdate();
    EXPECT_FALSE(s_->IsLayoutPending());
    EXPECT_EQ(s_->GetSizePtr()[0], 32);
    EXPECT_EQ(s_->GetSizePtr()[1], 16);
    s_->SetSize(32, 16);
    EXPECT_FALSE(s_->IsLayoutPending());
    s_->SetSize(33, 16);
    EXPECT_TRUE(s_->IsLayoutPending());
}

TEST_F(TextLayout, AZeroWidthIsReportedAndKeepsTheLinesSoFar) {
    textfix::BoxCatcher boxes;
    s_->SetMargins(5, 6, 5, 0);
    s_->Clear();
    s_->SetSize(10, 100);
    Add({"\nあ"});
    EXPECT_EQ(s_->Layout(), E_FAIL);
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"テキストスプライトの幅が設定されていません"}));
    EXPECT_EQ(s_->GetLines().size(), 2u);
    EXPECT_EQ(s_->GetCaretPosition()[0], 5);
    EXPECT_EQ(s_->GetCaretPosition()[1], 6);
    EXPECT_EQ(s_->GetSizePtr()[0], 10);
    EXPECT_FALSE(s_->GetGlyphs()[1].placed);
}

}  // namespace
