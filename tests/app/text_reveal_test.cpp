// The page text's reveal: each glyph appears whole at its reveal start and
// ticks the text sound when its fade time has passed, at most once a frame,
// never for full-width spaces or for glyphs shown by RevealAll; a size
// change lays the text out again before the next reveal.
#include <gtest/gtest.h>

#include "app/brume_text_sprite.h"
#include "core/sjis.h"
#include "support/app_stage.h"
#include "support/page_fonts.h"

namespace {

// Drives one page sprite on a 400 x 120 scene through frames at chosen clock times, then reads
// back its glyphs and the ids that the stage's sound manager recorded. SetUp builds the sprite
// with a character delay of 70 and an effector with a fade time of 250. The first frame after
// AddText makes the layout and starts the reveal, so glyph times count from that frame and not
// from the call.
class TextReveal : public app_test::AppStage {
protected:
    SIZE SceneSize() const override { return {400, 120}; }
    void SetUp() override {
        AppStage::SetUp();
        app_test::RegisterPageFonts(maker.get());
        page = ref_ptr<BrumeTextSprite>(new BrumeTextSprite);
        KestTextFontSets sets;
        sets.Set(kStylePageText, kStylePageRuby, 0, 0);
        page->SetAttrib(sets);
        page->SetMargins(0, 0, 0, 0);
        page->SetSize(360, 100);
        page->SetCharDelay(70);
        ref_ptr<KestTextSpriteEffector> effector(new BrumeTextSpriteEffector);
        page->SetEffector(effector.get(), 250);
        page->SetDefaultAttrib();
        scene->Add(page);
    }
    KestTextSpriteContainer* Container(size_t i) { return page->GetGlyphs()[i].container.get(); }

    ref_ptr<BrumeTextSprite> page;
};

TEST_F(TextReveal, RegistersTheTickWithOneVoice) {
    ASSERT_EQ(se->registered.size(), 1u);
    EXPECT_EQ(se->registered[0].id, 0);
    EXPECT_EQ(se->registered[0].file, "se/text.wav");
    EXPECT_EQ(se->registered[0].voices, 1);
}

TEST_F(TextReveal, GlyphAppearsWholeAtItsStartAndTicksAfterItsFade) {
    page->AddText(SJIS("あい"), nullptr);
    FrameAt(1000);  // lays out, starts the reveal clock
    ASSERT_TRUE(page->GetGlyphs()[0].placed);
    const int second = page->GetGlyphs()[1].reveal_start;
    // With 24-pixel glyphs and a delay of 70 this is 84, so the second glyph is due at 1084 and
    // its tick at 1334.
    EXPECT_EQ(second, 24 * 70 / 20);
    FrameAt(1001);
    EXPECT_TRUE(Container(0)->IsVisible());
    EXPECT_FALSE(Container(1)->IsVisible());
    KestSprite* glyph = Container(0)->GetGlyphSprite();
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->GetAlpha(), 255);  // no fade in
    EXPECT_TRUE(glyph->IsVisible());
    FrameAt(1249);
    EXPECT_TRUE(se->played.empty());
    FrameAt(1250);
    // The first glyph starts at 1000, so its fade time of 250 ends exactly here; one millisecond
    // earlier nothing had sounded.
    EXPECT_EQ(se->played, std::vector<int>{0});
    FrameAt(1000 + second);
    EXPECT_TRUE(Container(1)->IsVisible());
    EXPECT_EQ(se->played.size(), 1u);
    FrameAt(1000 + second + 250);
    EXPECT_EQ(se->played.size(), 2u);
    FrameAt(5000);
    EXPECT_EQ(se->played.size(), 2u);
}

TEST_F(TextReveal, TenGlyphsDoneInOneLongFrameTickOnce) {
    page->AddText(SJIS("あいうえおかきくけこ"), nullptr);
    FrameAt(1000);
    // The last of the ten glyphs is due at about 9 x 84 + 250 = 1006 after the start, so this
    // single frame finishes them all.
    FrameAt(9000);
    for (const KestTextGlyph& g : page->GetGlyphs()) EXPECT_TRUE(g.shown);
    EXPECT_EQ(se->played.size(), 1u);
}

TEST_F(TextReveal, SpacesAndRevealAllNeverTick) {
    page->AddText(SJIS("　　　"), nullptr);
    FrameAt(1000);
    FrameAt(3000);
    FrameAt(6000);
    for (const KestTextGlyph& g : page->GetGlyphs()) EXPECT_TRUE(g.shown);
    EXPECT_TRUE(se->played.empty());

    page->Clear();
    page->AddText(SJIS("あいう"), nullptr);
    FrameAt(7000);
    page->RevealAll();
    FrameAt(7016);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(page->GetGlyphs()[i].shown);
        EXPECT_TRUE(Container(i)->IsVisible());
        EXPECT_EQ(Container(i)->GetGlyphAlpha(), 255);
    }
    // By now the fades of a normal reveal would have ended long ago, so the silence shows that
    // RevealAll drops the ticks and does not merely delay them.
    FrameAt(9000);
    EXPECT_TRUE(se->played.empty());
}

TEST_F(TextReveal, SizeChangeLaysOutAgainNextFrame) {
    page->AddText(SJIS("あいうえおかきくけこ"), nullptr);
    FrameAt(1000);
    ASSERT_EQ(page->GetLines().size(), 1u);
    // Ten 24-pixel glyphs take 240 pixels and fit the old width of 360; a width of 100 holds only
    // four to a line. SetSize just marks the layout as pending, and the next frame rebuilds it.
    page->SetSize(100, 100);
    EXPECT_TRUE(page->IsLayoutPending());
    FrameAt(1016);
    EXPECT_FALSE(page->IsLayoutPending());
    EXPECT_GT(page->GetLines().size(), 1u);
}

}  // namespace
