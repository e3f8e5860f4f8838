// Marked-up text with ruby and a colour tag in the default style of the
// committed GFNT fonts, revealed glyph by glyph under the real root job:
// frames at 0, 125 and 250 ms after the reveal began and fully revealed,
// against goldens.
#include <gtest/gtest.h>

#include "support/root_scene.h"
#include "support/solid_sprite.h"
#include "support/text_fixture.h"

namespace {

TEST(TextRevealGolden, MarkupAndRubyAppearGlyphByGlyph) {
    golden::RootScene scene(360, 110);
    textfix::TextFonts fonts("ipag24.gfnt", "ipag16.gfnt");
    ref_ptr<SolidSprite> page(new SolidSprite(0x203048));
    page->SetSize(360, 110);
    scene.Add(page, 0);
    ref_ptr<KestTextSprite> s(new KestTextSprite);
    s->SetSize(340, 84);
    s->SetPosition(10, 20, 0);
    s->SetEffector(nullptr, 250);
    s->SetCharDelay(100);
    ASSERT_EQ(s->AddMarkup(SJIS("「今日は、<天気=てんき>ですね。」\n<#FFA040>彼女<#FFFFFF>は言った。")), S_OK);
    fonts.clock->total_ = 10;
    scene.Add(s, 1);
    const struct {
        int at;
        const char* golden;
    } frames[] = {{0, "text_reveal_0ms"}, {125, "text_reveal_125ms"}, {250, "text_reveal_250ms"}};
    for (const auto& f : frames) {
        fonts.clock->total_ = 10 + f.at;
        scene.Frames(1);
        EXPECT_TRUE(scene.Matches(f.golden)) << f.at;
    }
    EXPECT_FALSE(s->IsRevealDone());
    s->RevealAll();
    scene.Frames(1);
    EXPECT_TRUE(scene.Matches("text_reveal_all"));
    EXPECT_TRUE(s->IsRevealDone());
}

}  // namespace
