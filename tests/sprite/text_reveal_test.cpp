// The reveal of a text sprite on a clock moved by hand (started above 0: a
// reveal start of 0 means "not started"), and the glyph containers that
// realise each glyph as picture sprites under the real root job.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/bg.h"
#include "sprite/sprite_bg.h"
#include "sprite/text_container.h"
#include "support/root_scene.h"
#include "support/text_fixture.h"

namespace {

// Drives the sprite without a root: a test moves the clock and calls OnUpdate itself, so a level
// changes only where the test says so. The sprite is declared last and so released first, while
// the fonts and the registry it was built with still exist.
class TextReveal : public ::testing::Test {
protected:
    KestInterfaceMng registry_;
    textfix::TextFonts fonts_;
    ref_ptr<KestTextSprite> s_{new KestTextSprite};

    // The clock leaves 0 before a test can add text, so the start taken by the first update is 10
    // and can be told from "not started".
    void SetUp() override {
        s_->SetSize(300, 100);
        Advance(10);
    }
    void Advance(int ms) { fonts_.clock->total_ += ms; }
    // Level of each placed glyph's container, -1 when hidden.
    std::vector<int> Levels() {
        // Glyphs without a container, such as line breaks, are skipped, so an index here can
        // differ from the index in GetGlyphs.
        std::vector<int> out;
        for (KestTextGlyph& g : s_->GetGlyphs())
            if (g.container) out.push_back(g.container->IsVisible() ? g.container->GetGlyphAlpha() : -1);
        return out;
    }
};

// Level is elapsed * 255 / fade time, cut to a whole number and counted from each glyph's own
// start. The second glyph starts at 40: at 39 it is still hidden (-1), at 125 it has run 85 ms,
// and at 250 it has run 210 ms, giving 214. The reveal is done only at 290, when that glyph has
// its full 250 ms too.
TEST_F(TextReveal, EachGlyphFadesInFromItsOwnStart) {
    s_->SetEffector(nullptr, 250);
    s_->SetCharDelay(50);  // 40 ms a glyph of 16 pixels
    s_->AddText(SJIS("あい"), nullptr);
    const struct {
        int at;
        std::vector<int> levels;
    } steps[] = {
        {0, {0, -1}},          // the start is taken from the stopwatch now
        {39, {39, -1}},        // 39 * 255 / 250
        {125, {127, 86}},      // 127.5 and 85 * 255 / 250, truncated
        {249, {253, 213}},
        {250, {255, 214}},
        {290, {255, 255}},
    };
    int now = 0;
    for (const auto& step : steps) {
        // The steps hold times since the start, so the clock moves by the difference from the step
        // before.
        Advance(step.at - now);
        now = step.at;
        s_->OnUpdate();
        EXPECT_EQ(Levels(), step.levels) << step.at;
        if (step.at == 0) {
            EXPECT_EQ(s_->GetRevealStart(), 10);
        }
    }
    EXPECT_TRUE(s_->IsRevealDone());
    // All shown: the next text starts a reveal of its own.
    EXPECT_EQ(s_->GetRevealStart(), 0);
    Advance(1000);
    s_->AddText(SJIS("う"), nullptr);
    s_->OnUpdate();
    EXPECT_EQ(Levels(), (std::vector<int>{255, 255, 0}));
    // A glyph's start counts from the start of its reveal, not from the stopwatch: it is 0 here
    // although the clock stands at 1300. The two older glyphs keep 255 and do not fade again.
    EXPECT_EQ(s_->GetGlyphs()[2].reveal_start, 0);
    Advance(250);
    s_->OnUpdate();
    EXPECT_EQ(Levels(), (std::vector<int>{255, 255, 255}));
}

// With no fade time and no delay there is nothing to wait for, yet it still takes one update to
// mark the glyphs as shown; before that the reveal is not done.
TEST_F(TextReveal, WithoutFadeOrDelayAllIsShownOnTheFirstFrame) {
    s_->AddText(SJIS("あいう"), nullptr);
    EXPECT_FALSE(s_->IsRevealDone());
    s_->OnUpdate();
    EXPECT_EQ(Levels(), (std::vector<int>{255, 255, 255}));
    EXPECT_TRUE(s_->IsRevealDone());
    EXPECT_EQ(s_->GetRevealStart(), 0);
}

// Indices 0 to 2 are the base and 3 to 5 its ruby. The last base glyph starts at 80 and fades for
// 100 ms, so 180 is the first moment at which all are full; the ruby, started at 40, was full at
// 140.
TEST_F(TextReveal, RevealDoneCountsBodyGlyphsAndRubyIsShownByItsBaseEnd) {
    s_->SetEffector(nullptr, 100);
    s_->SetCharDelay(50);
    s_->AddText(SJIS("今日は"), SJIS("きょう"));
    s_->OnUpdate();
    auto& g = s_->GetGlyphs();
    // Ruby starts half-way: base 0, 40, 80; ruby 40.
    for (size_t r = 3; r < 6; ++r) EXPECT_EQ(g[r].reveal_start, 40);
    Advance(180);
    s_->OnUpdate();
    EXPECT_TRUE(s_->IsRevealDone());
    for (const KestTextGlyph& e : g) EXPECT_TRUE(e.shown);
    // Clearing the mark by hand shows which glyphs count: a ruby glyph that is not shown leaves
    // the reveal done, a base glyph does not.
    g[3].shown = false;
    EXPECT_TRUE(s_->IsRevealDone());
    g[1].shown = false;
    EXPECT_FALSE(s_->IsRevealDone());
}

// The clock never moves, so time cannot have shown these glyphs. The line break is marked as shown
// too but has no container, hence five levels for four base glyphs and one ruby.
TEST_F(TextReveal, RevealAllShowsEveryGlyphAtOnce) {
    s_->SetEffector(nullptr, 250);
    s_->SetCharDelay(500);
    s_->AddText(SJIS("あいう\nえ"), SJIS("か"));
    s_->OnUpdate();
    s_->RevealAll();
    for (const KestTextGlyph& g : s_->GetGlyphs()) EXPECT_TRUE(g.shown);
    EXPECT_TRUE(s_->IsRevealDone());
    s_->OnUpdate();
    EXPECT_EQ(Levels(), (std::vector<int>(5, 255)));
}

// An effector that records what it is given.
class RecordingEffector final : public KestTextSpriteEffector {
public:
    void Apply(KestTextSpriteContainer* container, float level) override {
        levels.push_back(level);
        last = container;
    }
    // One entry for each Apply call, so the size also tells how often the effector ran.
    std::vector<float> levels;
    // Not owned; kept only to be compared with a glyph's container.
    KestTextSpriteContainer* last = nullptr;
};

// Here the scene's frames run the updates, and the fonts' clock is still moved by hand.
class TextRealize : public ::testing::Test {
protected:
    golden::RootScene scene_{320, 120};
    textfix::TextFonts fonts_;
    ref_ptr<KestTextSprite> s_{new KestTextSprite};

    void SetUp() override {
        s_->SetSize(300, 100);
        s_->SetPosition(10, 20, 0);
        fonts_.clock->total_ = 10;
    }
    // The glyph sprites (not containers) under the text sprite, by priority.
    std::vector<std::pair<int, KestSprite*>> GlyphSprites() {
        // The pointers are borrowed from the sprite's children: take a new list after frames or a
        // Clear that may remove them. Each BeginEnum is paired with EndEnum.
        std::vector<std::pair<int, KestSprite*>> out;
        KestJobEnumHandle* h = s_->BeginEnum();
        while (KestJob* j = s_->EnumNext(h))
            if (!dynamic_cast<KestTextSpriteContainer*>(j)) out.emplace_back(j->GetPriority(), dynamic_cast<KestSprite*>(j));
        s_->EndEnum(h);
        return out;
    }
};

TEST_F(TextRealize, ContainersRealiseTheirGlyphsAsPictureSpritesOnTheirFirstUpdate) {
    s_->AddText(SJIS("あ"), nullptr);
    scene_.Add(s_);
    // Two frames are needed: a container joins in the first and its picture sprite comes with the
    // next.
    scene_.Frames(2);
    auto sprites = GlyphSprites();
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0].first, 2);
    KestTextGlyph& g = s_->GetGlyphs()[0];
    KestSprite* front = g.container->GetGlyphSprite();
    ASSERT_EQ(front, sprites[0].second);
    ASSERT_TRUE(dynamic_cast<KestSpriteBg*>(front));
    // The pivot is the undecorated glyph's corner in the decorated picture.
    ref_ptr<IGBg> picture;
    int32_t r[4] = {};
    // Renders the same glyph again to get a picture and offsets to compare with; r[0] and r[1] are
    // where the plain glyph begins inside it. With that point as pivot, the sprite can sit at the
    // glyph's own rectangle whatever the decoration adds around it.
    ASSERT_EQ(s_->RealizeBg(&g, picture.out_ptr(), r, nullptr), S_OK);
    EXPECT_EQ(front->GetPivotVec()[0], float(r[0]));
    EXPECT_EQ(front->GetPivotVec()[1], float(r[1]));
    EXPECT_EQ(front->GetPositionVec()[0], float(g.rect[0]));
    EXPECT_EQ(front->GetPositionVec()[1], float(g.rect[1]));
    EXPECT_EQ(front->GetAlpha(), 255);
    EXPECT_TRUE(front->IsVisible());
    EXPECT_EQ(front->GetSizePtr()[0], picture->GetExtent()->cx);
    // Nothing is realised twice.
    scene_.Frames(2);
    EXPECT_EQ(GlyphSprites().size(), 1u);
}

TEST_F(TextRealize, AGlyphThatCannotBeRenderedShowsAnEmptyPicture) {
    // Set before the text is added, so that the ruby glyph, index 1 after its base, takes this
    // font set. The failure still yields a sprite, of size 0 by 0, rather than a null pointer.
    s_->GetCurrentAttrib().front.ruby_font_set = KestGUID(MakeGUID("{00000000-0000-0000-0000-000000000003}"));
    s_->AddText("a", "b");
    scene_.Add(s_);
    scene_.Frames(2);
    KestSprite* ruby = s_->GetGlyphs()[1].container->GetGlyphSprite();
    ASSERT_TRUE(ruby);
    EXPECT_EQ(ruby->GetSizePtr()[0], 0);
    EXPECT_EQ(ruby->GetSizePtr()[1], 0);
}

TEST_F(TextRealize, AnEffectorAloneMovesAndFadesTheGlyphs) {
    ref_ptr<RecordingEffector> effector(new RecordingEffector);
    s_->SetEffector(effector.get(), 100);
    s_->AddText(SJIS("あ"), nullptr);
    scene_.Add(s_);
    scene_.Frames(1);
    fonts_.clock->total_ += 50;
    scene_.Frames(1);
    ASSERT_EQ(effector->levels.size(), 2u);
    EXPECT_EQ(effector->levels[0], 0.0f);
    // Half of the 100 ms fade is 127.5, cut to 127 before it is scaled to the range 0 to 1; an
    // exact 0.5 would not match.
    EXPECT_FLOAT_EQ(effector->levels[1], 127.0f / 255.0f);
    EXPECT_EQ(effector->last, s_->GetGlyphs()[0].container.get());
    // The base effector leaves the sprites where they were added.
    s_->SetEffector(new KestTextSpriteEffector, 0);
    s_->AddText(SJIS("い"), nullptr);
    scene_.Frames(3);
    KestSprite* front = s_->GetGlyphs()[1].container->GetGlyphSprite();
    ASSERT_TRUE(front);
    // Without an effector the sprite would be put at the glyph's rectangle; with one, placing it
    // is left to Apply, and the base class does not move it from 0.
    EXPECT_EQ(front->GetPositionVec()[0], 0.0f);
    EXPECT_EQ(front->GetAlpha(), 255);
}

TEST_F(TextRealize, TheBackLayerDrawsBelowTheFrontGlyphs) {
    // The back layer takes no part in the attribute's equality: it comes
    // with the default attribute.
    s_->GetCurrentAttrib().back_layer = true;
    // Order matters: the current attribute becomes the default first, then Clear goes back to that
    // default, and the text added after it carries the back layer.
    s_->SetDefaultAttrib();
    s_->Clear();
    s_->AddText(SJIS("あい"), nullptr);
    scene_.Add(s_);
    scene_.Frames(2);
    auto sprites = GlyphSprites();
    ASSERT_EQ(sprites.size(), 4u);
    EXPECT_EQ(sprites[0].first, 1);
    EXPECT_EQ(sprites[1].first, 1);
    EXPECT_EQ(sprites[2].first, 2);
    EXPECT_EQ(s_->GetGlyphs()[0].container->GetBackSprite(), sprites[0].second);
    EXPECT_EQ(sprites[0].second->GetPositionVec()[0], float(s_->GetGlyphs()[0].rect[0]));
}

TEST_F(TextRealize, ABackLayerThatFailsIsToldOnceAndLeftOut) {
    textfix::BoxCatcher boxes;
    KestTextAttrib& a = s_->GetCurrentAttrib();
    a.back_layer = true;
    // As the back layer is not compared, the colour flag is what sets this attribute apart from
    // the default one.
    a.flags = kTextAttribFrontColor;
    a.back.font_set = KestGUID(MakeGUID("{00000000-0000-0000-0000-000000000004}"));
    s_->AddText(SJIS("あいう"), nullptr);
    scene_.Add(s_);
    scene_.Frames(2);
    EXPECT_EQ(GlyphSprites().size(), 3u);
    // Three glyphs fail on the same font set but one message is caught, and the front sprites
    // still appear.
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"KestTextSprite::RealizeBg 定義されていないフォントセットです(1)"}));
    // Without the flag nothing is tried or told.
    KestTextGlyph plain = s_->GetGlyphs()[0];
    ref_ptr<KestTextAttrib> off(new KestTextAttrib);
    // Only the copy gets the new attribute; the sprite's own glyph keeps its own.
    plain.attrib = off;
    ref_ptr<IGBg> picture;
    EXPECT_EQ(s_->RealizeBackBg(&plain, picture.out_ptr(), nullptr, nullptr), E_FAIL);
    EXPECT_EQ(boxes.texts.size(), 1u);
}

TEST_F(TextRealize, ClearTakesTheOldGlyphsOffAtOnce) {
    s_->AddText(SJIS("あいう"), nullptr);
    scene_.Add(s_);
    scene_.Frames(2);
    ASSERT_EQ(GlyphSprites().size(), 3u);
    s_->Clear();
    s_->AddText(SJIS("え"), nullptr);
    // A single frame on purpose: a second would already bring the new glyph's sprite and hide
    // whether the old ones had left.
    scene_.Frames(1);
    // The old glyphs' sprites left with their containers; the new one's
    // sprite comes with the next frame.
    EXPECT_EQ(GlyphSprites().size(), 0u);
    EXPECT_EQ(s_->GetChildCount(), 1u);
    scene_.Frames(1);
    EXPECT_EQ(GlyphSprites().size(), 1u);
}

}  // namespace
