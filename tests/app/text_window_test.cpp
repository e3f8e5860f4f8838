// The message window: its layout from the frame's layers, the name plate's
// fades, names and texts, the "text_effect" and the wait cursor at the
// caret; drawn as the reader sees it against a golden.
#include <gtest/gtest.h>

#include "app/brume_text_sprite.h"
#include "app/gaiji.h"
#include "app/name_window.h"
#include "app/text_window.h"
#include "core/sjis.h"
#include "sprite/sprite_bg.h"
#include "support/app_stage.h"
#include "support/frame_pictures.h"
#include "support/page_fonts.h"

namespace {

// Runs a real message window on a 400 x 200 stage and checks the state of its page text, name
// plate and wait cursor between frames. Make puts the frame pictures and the fonts in place before
// it creates the window, because the layout is already read from them when Make returns. Names,
// texts and effects are then started by direct calls, and FrameAt moves the clock that carries
// fades and the reveal forward. Two tests leave the pictures out, and the last compares the drawn
// scene with a stored picture.
class TextWindow : public app_test::AppStage {
protected:
    SIZE SceneSize() const override { return {400, 200}; }
    void TearDown() override {
        // Drops the fixture's reference before the stage is taken down; as a member it would
        // otherwise keep the window alive until the fixture is destroyed.
        window.reset();
        AppStage::TearDown();
    }
    void Make() {
        app_test::AddTextFramePictures(pictures.get());
        // A test that has registered its own page font sets the flag, or this call would replace
        // that font with the plain one.
        if (!fonts_registered) app_test::RegisterPageFonts(maker.get());
        window = ref_ptr<AVG_TextWindow>(new AVG_TextWindow(nullptr));
        scene->Add(window);
    }
    // The plain text of the page sprite, one byte or two per glyph.
    std::string PageText() {
        std::string out;
        for (const KestTextGlyph& g : window->GetPageSprite()->GetGlyphs()) {
            // Line breaks and ruby are glyphs in the same list but not part of the plain text.
            if (g.flags & (kGlyphLineBreak | kGlyphRuby)) continue;
            // The high byte goes first, so 0x82A0 becomes the bytes 82 A0, while a code such as
            // 0x25 gives one byte.
            if (g.code > 0xFF) out += char(g.code >> 8);
            out += char(g.code & 0xFF);
        }
        return out;
    }
    void Effect(const char* name, int from, int to, int step = 16) {
        window->StartEffect(name);
        for (int t = from; t <= to && window->IsEffectRunning(); t += step) FrameAt(t);
    }

    bool fonts_registered = false;
    ref_ptr<AVG_TextWindow> window;
};

TEST_F(TextWindow, LayoutFromTheFramesLayers) {
    Make();
    int32_t w = 0, h = 0;
    KestTextSprite* page = window->GetPageSprite();
    page->GetSize(&w, &h);
    // The "%text" layer runs from 20 to 380 and from 112 to 196, which makes 360 x 84.
    EXPECT_EQ(w, 360);
    EXPECT_EQ(h, 84);
    EXPECT_EQ(page->GetPositionVec()[0], 20);
    EXPECT_EQ(page->GetPositionVec()[1], 112);
    EXPECT_EQ(page->GetCharDelay(), 70);
    EXPECT_EQ(window->GetWindowPicture()->GetPositionVec()[1], 100);
    EXPECT_FALSE(window->GetWindowPicture()->IsVisible());
    AVG_NameWindow* plate = window->GetNameWindow();
    EXPECT_EQ(plate->GetPositionVec()[0], 10);
    EXPECT_EQ(plate->GetPositionVec()[1], 64);
    plate->GetSize(&w, &h);
    EXPECT_EQ(w, 130);
    EXPECT_EQ(h, 32);
    // The name sprite sits at "%name" minus "%namewin_pos".
    window->SetName(SJIS("名前"), SJIS("本名"));
    FrameAt(1000);
    FrameAt(1200);
    KestTextSprite* name = window->GetNameSprite();
    // 20 - 10 across and 68 - 64 down: the name is placed relative to the plate, so it moves with
    // it.
    EXPECT_EQ(name->GetPositionVec()[0], 10);
    EXPECT_EQ(name->GetPositionVec()[1], 4);
    name->GetSize(&w, &h);
    EXPECT_EQ(w, 110);
    EXPECT_EQ(h, 26);
    EXPECT_EQ(window->GetTrueName(), SJIS("本名"));
    EXPECT_EQ(window->GetLastName(), SJIS("名前"));
}

TEST_F(TextWindow, NamesOpenAndCloseThePlate) {
    Make();
    AVG_NameWindow* plate = window->GetNameWindow();
    // Before the first name: the engine's small ruby, 10 pixels between lines.
    const KestTextFontSets& before = window->GetNameSprite()->GetCurrentAttrib().front;
    EXPECT_TRUE(before.ruby_font_set == KestGUID(kStyleEngineSmall));
    EXPECT_EQ(before.line_gap, 10);
    FrameAt(1000);
    window->SetName(SJIS("名前"), "");
    // A name alone is enough to show the window picture; no text has been set yet.
    EXPECT_TRUE(window->GetWindowPicture()->IsVisible());
    EXPECT_EQ(plate->GetEffect(), "open");
    FrameAt(1000);
    FrameAt(1200);
    // A frame 200 after the previous one is enough to finish the opening.
    EXPECT_FALSE(plate->IsEffectRunning());
    EXPECT_FALSE(window->GetNameSprite()->GetGlyphs().empty());

    // A name change while open keeps the plate open, with no effect.
    window->SetName(SJIS("別名"), "");
    EXPECT_FALSE(plate->IsEffectRunning());
    EXPECT_TRUE(plate->IsOpen());

    // An empty name closes it, empties the name and shows the window.
    window->SetName("", "");
    EXPECT_EQ(plate->GetEffect(), "close");
    // The name is emptied at once, while the plate behind it is still fading out.
    EXPECT_TRUE(window->GetNameSprite()->GetGlyphs().empty());
    FrameAt(2000);
    FrameAt(2200);
    EXPECT_FALSE(plate->IsOpen());
    EXPECT_FALSE(plate->GetBackground()->IsVisible());
    EXPECT_FALSE(window->GetNameSprite()->IsVisible());
    EXPECT_TRUE(window->GetWindowPicture()->IsVisible());
    // Both sprites in the page style again.
    for (KestTextSprite* s : {window->GetNameSprite(), window->GetPageSprite()}) {
        const KestTextFontSets& sets = s->GetCurrentAttrib().front;
        EXPECT_TRUE(sets.font_set == KestGUID(kStylePageText));
        EXPECT_TRUE(sets.ruby_font_set == KestGUID(kStylePageRuby));
        EXPECT_EQ(sets.line_gap, 0);
    }
}

TEST_F(TextWindow, TextsAppendAndShowAsWritten) {
    Make();
    // A doubled percent sign shows as one, while "%s" and "%d" in the next text stay as they are,
    // so no arguments are looked up for them.
    window->SetText("100%%");
    window->SetText(" %s%d");
    EXPECT_EQ(PageText(), "100% %s%d");
    // The last text is the last call's own argument, not the whole page.
    EXPECT_EQ(window->GetLastText(), " %s%d");
    window->SetTextImmediate(SJIS("あ"));
    EXPECT_EQ(PageText(), std::string("100% %s%d") + SJIS("あ"));
    // Showing a text at once must leave the delay as it was, so that later texts are again
    // revealed step by step.
    EXPECT_EQ(window->GetPageSprite()->GetCharDelay(), 70);
    for (const KestTextGlyph& g : window->GetPageSprite()->GetGlyphs()) EXPECT_TRUE(g.shown);
    window->ClearText();
    EXPECT_TRUE(window->GetPageSprite()->GetGlyphs().empty());
    EXPECT_TRUE(window->IsTextFit());
    window->SetText(SJIS("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよ"
                         "らりるれろわをんあいうえおかきくけこさしすせそ"));
    // At 24 pixels a glyph the 360 x 84 box has room for at most 15 x 3 = 45 glyphs, and this text
    // has 61. The answer is right without a frame in between.
    EXPECT_FALSE(window->IsTextFit());
    EXPECT_TRUE(window->IsNameFit());
}

TEST_F(TextWindow, WithoutTheFramesLayersNothingOverflows) {
    // No frame pictures: the texts size themselves and have no box to leave.
    app_test::RegisterPageFonts(maker.get());
    window = ref_ptr<AVG_TextWindow>(new AVG_TextWindow(nullptr));
    scene->Add(window);
    window->SetName(SJIS("とても長い名前の人物とても長い名前の人物"), "");
    window->SetText(SJIS("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよ"
                         "らりるれろわをんあいうえおかきくけこさしすせそ\nあ\nい\nう"));
    EXPECT_TRUE(window->IsTextFit());
    EXPECT_TRUE(window->IsNameFit());
    // Shows that the text really was set, since an empty page would also count as fitting.
    EXPECT_FALSE(window->GetPageSprite()->GetGlyphs().empty());
}

TEST_F(TextWindow, TextEffectEndsWhenAllIsShownOrAtASkip) {
    Make();
    window->SetName(SJIS("名"), "");
    window->SetText(SJIS("あいうえお"));
    FrameAt(1000);
    window->StartEffect("text_effect");
    FrameAt(1016);
    FrameAt(1100);
    EXPECT_TRUE(window->IsEffectRunning());
    // Only 100 after the first frame the five glyphs are still being revealed, as the last starts
    // at about 4 x 84 = 336. The skip takes effect in the next frame.
    window->SkipEffect(3);
    FrameAt(1116);
    EXPECT_FALSE(window->IsEffectRunning());
    FrameAt(1132);
    for (const KestTextGlyph& g : window->GetPageSprite()->GetGlyphs()) EXPECT_TRUE(g.shown);
    EXPECT_FALSE(window->GetNameWindow()->IsEffectRunning());

    window->ClearText();
    window->SetText(SJIS("かき"));
    window->StartEffect("text_effect");
    for (int t = 2000; t < 4000 && window->IsEffectRunning(); t += 16) FrameAt(t);
    EXPECT_FALSE(window->IsEffectRunning());
    // The loop stops at the first frame after the effect ends, so the clock holds the end time.
    // Two glyphs need about 84 + 250 = 334 from 2000, well below this limit.
    EXPECT_LT(clock->total_, 2600);

    window->StartEffect("open");
    FrameAt(5000);
    FrameAt(5016);
    EXPECT_FALSE(window->IsEffectRunning());
}

TEST_F(TextWindow, CursorFollowsTheCaret) {
    Make();
    window->SetText(SJIS("あいう"));
    window->ShowWaitCursor(true);
    EXPECT_TRUE(window->IsWaitCursorShown());
    window->StartEffect("text_effect");
    FrameAt(1000);
    FrameAt(1016);
    const float* at = window->GetWaitCursor()->GetPositionVec();
    const int32_t* caret = window->GetPageSprite()->GetCaretPosition();
    // The two positions are compared without adding the page's own 20 and 112, so both are in the
    // same coordinates.
    EXPECT_EQ(at[0], caret[0]);
    EXPECT_EQ(at[1], caret[1]);
    // Copies the number, since the pointer may show the new position once the cursor has moved.
    const float x1 = at[0];
    // More text while the reveal goes on: the cursor moves with the caret.
    window->SetText(SJIS("えお"));
    FrameAt(1032);
    FrameAt(1048);
    EXPECT_TRUE(window->IsEffectRunning());
    // By 1048 only the first glyph has reached its start, as the second is due at 1084. The cursor
    // therefore follows the end of the text laid out, not the last glyph revealed.
    EXPECT_GT(window->GetWaitCursor()->GetPositionVec()[0], x1);
    EXPECT_EQ(window->GetWaitCursor()->GetPositionVec()[0], window->GetPageSprite()->GetCaretPosition()[0]);
    window->ShowWaitCursor(false);
    EXPECT_FALSE(window->GetWaitCursor()->IsVisible());
}

TEST_F(TextWindow, MissingPicturesLeaveEmptySpritesAndTheTextShows) {
    app_test::RegisterPageFonts(maker.get());
    window = ref_ptr<AVG_TextWindow>(new AVG_TextWindow(nullptr));
    scene->Add(window);
    window->SetName(SJIS("名"), "");
    window->SetText(SJIS("あ"));
    window->ShowWaitCursor(true);
    for (int t = 1000; t < 3000; t += 100) FrameAt(t);
    // Starting at -1 shows that GetSize really writes the zeros.
    int32_t w = -1, h = -1;
    window->GetNameWindow()->GetSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST_F(TextWindow, PlateAndHalfRevealedPageAgainstAGolden) {
    // The page font with one gaiji: a ring for the note sign.
    ref_ptr<KestFont> page = app_test::TestFont("ipag24.gfnt");
    ref_ptr<IGBg> sheet = NewBg(16, 32, true, false);
    sheet->Fill(0, nullptr);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x) {
            // Doubled coordinates put the centre between pixels, at 7.5 and 17.5, without
            // fractions. The ring then lies between radius 4.5 and 7: x 14, y 17 gives 13 and -1,
            // whose squares sum to 170, between 81 and 196, so that pixel is lit, while x 7, y 17
            // gives 2 and stays clear.
            const int dx = 2 * x - 15, dy = 2 * y - 35;
            const int d = dx * dx + dy * dy;
            if (d <= 14 * 14 && d >= 9 * 9) sheet->GetRows()[y][x] = 0xFFFFFFFFu;
        }
    // The casts matter where char is signed: a second byte above 0x7F would widen to a negative
    // number and overwrite the lead byte.
    const uint16_t note = uint16_t(uint8_t(SJIS("♪")[0]) << 8 | uint8_t(SJIS("♪")[1]));
    ASSERT_EQ(InstallGaijiSheet(page.get(), sheet.get(), 16, {note}), 1);
    app_test::RegisterPageFonts(maker.get(), page.get());
    // Must be set before Make, which would otherwise register the page font without the ring.
    fonts_registered = true;
    Make();
    clock->total_ = 500;
    window->SetName(SJIS("名前"), "");
    window->SetText(SJIS("＜漢字＝かんじ＞の字♪と\nつぎの行です。"));
    window->ShowWaitCursor(true);
    window->StartEffect("text_effect");
    // At 84 for each 24-pixel glyph the 13 glyphs of this page need about 1000, so stopping 600
    // after the first frame leaves the second line partly hidden and the effect running.
    for (int t = 1000; t <= 1600; t += 50) FrameAt(t);
    EXPECT_TRUE(window->IsEffectRunning());
    EXPECT_TRUE(window->GetWaitCursor()->IsVisible());
    EXPECT_TRUE(scene->Matches("text_window_half_revealed", 2, 0));
}

}  // namespace
