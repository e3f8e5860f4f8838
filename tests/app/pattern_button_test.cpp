// Pattern buttons: the six button states show cells 0-5 of the sheet's
// pattern at the cell's own size; the button's user text, navigation and
// type; a missing sheet leaves an empty button.
#include <gtest/gtest.h>

#include "app/pattern_button.h"
#include "support/app_stage.h"

namespace {

using app_test::AppStage;

// Builds a six-frame sheet whose frames each have their own colour, so a single pixel tells which
// cell was drawn. The tests put it through AvgPatternSprite directly, by state string, and through
// PatternButton, which holds such a sprite as its parts. The last one passes no sheet at all.
constexpr uint32_t kFace[] = {0xFFC03030u, 0xFF30C030u, 0xFF3030C0u, 0xFFC0C030u, 0xFF30C0C0u, 0xFFC030C0u};

// Six frames of 40 x 20; pattern 5 is the part {4, 3, 36, 17}, pattern 0
// the whole frame. Around pattern 5 a grey margin that must never show.
ref_ptr<IGBg> MarginedButtonSheet() {
    ref_ptr<IGBg> bg = NewBg(240, 20, true, false);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 240; ++x) {
            // Column inside the frame: x = 47 is frame 1, column 7, so at y = 10 it gets kFace[1].
            const int fx = x % 40;
            const bool inside = fx >= 4 && fx < 36 && y >= 3 && y < 17;
            // A dark edge two pixels wide just inside the part: columns 4 and 5 are ring, 6 is
            // face. A cut that is off by a pixel loses some of it or shows grey.
            const bool ring = inside && (fx < 6 || fx >= 34 || y < 5 || y >= 15);
            bg->GetRows()[y][x] = !inside ? 0xFF808080u : ring ? 0xFF101010u : kFace[x / 40];
        }
    app_test::SetStrip(bg.get(), 40, 20, 6);
    app_test::SetLayer(bg.get(), "%parts", 0, {0, 0, 40, 20});
    // Patterns 1 to 4 measure 38 x 18, so taking the wrong pattern shows up in the size.
    for (int i = 1; i < 5; ++i) app_test::SetLayer(bg.get(), "%parts", i, {1, 1, 39, 19});
    app_test::SetLayer(bg.get(), "%parts", 5, {4, 3, 36, 17});
    return bg;
}

class PatternButtons : public AppStage {
protected:
    SIZE SceneSize() const override { return {120, 60}; }
};

TEST_F(PatternButtons, SixStatesShowSixCells) {
    ref_ptr<IGBg> sheet = MarginedButtonSheet();
    // The order is that of the cells: off before on, first plain, then focus, then disable.
    const char* states[] = {"off", "on", "off|focus", "on|focus", "off|disable", "on|disable"};
    for (int i = 0; i < 6; ++i) {
        ref_ptr<AvgPatternSprite> p(new AvgPatternSprite(sheet.get(), 5, true));
        int32_t w = 0, h = 0;
        p->GetSize(&w, &h);
        // Pattern 5 spans 36 - 4 by 17 - 3, the part's size and not the frame's 40 x 20.
        EXPECT_EQ(w, 32);
        EXPECT_EQ(h, 14);
        p->SetPosition(4 + (i % 3) * 38, 8 + (i / 3) * 24, 0);
        p->SetState(states[i]);
        scene->Add(p);
    }
    scene->Frames(2);
    // Samples each sprite's middle, 16 and 7 in from its corner: sprite 4 stands at (42, 32) and
    // is read at (58, 39). The mask drops the face's alpha, which the scene's pixel does not
    // carry.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(scene->At(4 + (i % 3) * 38 + 16, 8 + (i / 3) * 24 + 7), kFace[i] & 0xFFFFFFu) << states[i];
    EXPECT_TRUE(scene->Matches("pattern_button_states"));
}

TEST_F(PatternButtons, ButtonOverItsPatternSprite) {
    ref_ptr<IGBg> sheet = MarginedButtonSheet();
    ref_ptr<PatternButton> b(new PatternButton(sheet.get(), 5, KEST_BUTTON_ONE_SHOT, true));
    auto* parts = dynamic_cast<AvgPatternSprite*>(b->GetParts());
    ASSERT_NE(parts, nullptr);
    const int32_t want[6] = {0, 1, 2, 3, 4, 5};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(parts->GetCells()[i], want[i]);
    int32_t w = 0, h = 0;
    b->GetSize(&w, &h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 14);
    int32_t type = -1;
    bool release = false;
    b->GetButtonType(&type, &release);
    EXPECT_EQ(type, KEST_BUTTON_ONE_SHOT);
    EXPECT_TRUE(release);
    const KestUISprite::Navigation* nav = b->GetNavigation();
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->left, KestUISprite::kNavNearest);
    EXPECT_EQ(nav->down, KestUISprite::kNavNearest);
    EXPECT_EQ(nav->extra, 0);

    EXPECT_EQ(b->GetUserText(0), nullptr);
    b->SetUserText("yes");
    EXPECT_STREQ(b->GetUserText(0), "yes");
    EXPECT_STREQ(b->GetUserText(99), "yes");  // the level is not consulted
    b->SetUserText(nullptr);
    EXPECT_EQ(b->GetUserText(0), nullptr);
    // An empty text counts as none and reads back as null.
    b->SetUserText("");
    EXPECT_EQ(b->GetUserText(0), nullptr);
}

TEST_F(PatternButtons, MissingSheetGivesAnEmptyButton) {
    ref_ptr<PatternButton> b(new PatternButton(nullptr, 5, KEST_BUTTON_ONE_SHOT, true));
    scene->Add(b);
    // Even without a sheet the button has its parts sprite, and that takes a state.
    b->GetParts()->SetState("on|focus");
    scene->Frames(2);
    int32_t w = -1, h = -1;
    b->GetSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(scene->At(5, 5), 0u);
}

}  // namespace
