// UI sprites: input-blocking bits, navigation links, the user text, object
// and level, and focus through the real root job.
#include <gtest/gtest.h>

#include "core/support/root_doubles.h"
#include "sprite/ui_sprite.h"
#include "support/root_scene.h"

namespace {

class PlainUI : public KestUISprite {
public:
    PlainUI() { SetSize(20, 20); }
    const Navigation& Links() const { return links; }
    int32_t OwnBlock() const { return props.inputBlock; }
    void OnFocusIn() override { ++focus_in; }
    void OnFocusOut() override { ++focus_out; }
    int focus_in = 0, focus_out = 0;
};

TEST(UISprite, ConstructionBlockingBitsAndLinks) {
    PlainUI ui;
    EXPECT_EQ(ui.GetFlags(), 0x1001);
    EXPECT_EQ(ui.GetNavigation(), nullptr);  // no record published
    EXPECT_EQ(ui.Links().left, -1);
    EXPECT_EQ(ui.Links().down, -1);
    EXPECT_EQ(ui.Links().extra, 0);
    EXPECT_TRUE(ui.IsEnabled());
    EXPECT_EQ(ui.IsLocked(), 0);

    ui.SetLocked(true);
    ui.SetEnabled(false);
    EXPECT_EQ(ui.OwnBlock(), KEST_INPUT_LOCKED | KEST_INPUT_DISABLED);
    EXPECT_EQ(ui.IsLocked(), 1);
    EXPECT_FALSE(ui.IsEnabled());
    ui.SetLocked(false);
    EXPECT_EQ(ui.OwnBlock(), KEST_INPUT_DISABLED);
    // A child with no bits of its own takes its parent's.
    ui.UpdateDrawState(nullptr, nullptr);
    PlainUI child;
    child.UpdateDrawState(ui.GetDrawState(), nullptr);
    EXPECT_EQ(child.GetDrawState()->inputBlock, KEST_INPUT_DISABLED);
    ui.SetEnabled(true);
    EXPECT_EQ(ui.OwnBlock(), 0);

    PlainUI other;
    const KestUISprite::Navigation links = {KestUISprite::NavLink(&other), 0, KestUISprite::kNavNearestUp, -1, 7};
    ui.SetNavigation(&links);
    ASSERT_NE(ui.GetNavigation(), nullptr);
    EXPECT_EQ(ui.GetNavigation()->left, KestUISprite::NavLink(&other));
    EXPECT_EQ(ui.GetNavigation()->extra, 7);
    // Withdrawn, the links stay stored.
    ui.SetNavigation(nullptr);
    EXPECT_EQ(ui.GetNavigation(), nullptr);
    EXPECT_EQ(ui.Links().up, KestUISprite::kNavNearestUp);
}

TEST(UISprite, UserTextObjectAndLevel) {
    PlainUI ui;
    EXPECT_EQ(ui.GetUserText(0), nullptr);
    ui.SetUserText("name");
    EXPECT_STREQ(ui.GetUserText(0), "name");
    EXPECT_EQ(ui.GetUserText(1), nullptr);  // level 0 is below 1
    ui.SetUserLevel(2);
    EXPECT_EQ(ui.GetUserLevel(), 2);
    EXPECT_STREQ(ui.GetUserText(1), "name");
    EXPECT_EQ(ui.GetUserText(3), nullptr);
    ui.SetUserText("");
    EXPECT_STREQ(ui.GetUserText(0), "");
    ui.SetUserText(nullptr);
    EXPECT_EQ(ui.GetUserText(0), nullptr);

    ref_ptr<PlainUI> object(new PlainUI);
    ui.SetUserObject(object.get());
    EXPECT_EQ(object->RefCount(), 2);
    EXPECT_EQ(ui.GetUserObject(2), object.get());
    EXPECT_EQ(ui.GetUserObject(3), nullptr);
    ui.SetUserObject(nullptr);
    EXPECT_EQ(object->RefCount(), 1);
    EXPECT_EQ(ui.GetUserObject(0), nullptr);
}

TEST(UISprite, FocusThroughTheRoot) {
    golden::RootScene scene(80, 60);
    ref_ptr<PlainUI> a(new PlainUI), b(new PlainUI);
    // Detached: nothing happens.
    EXPECT_EQ(a->SetFocus(), S_OK);
    EXPECT_FALSE(a->HasFocus());
    scene.Add(a);
    scene.Add(b, 1);
    b->SetPosition(30, 0, 0);
    scene.Frames(1);
    a->SetFocus();
    EXPECT_TRUE(a->HasFocus());
    EXPECT_EQ(scene.root->GetFocus(), a.get());
    b->KillFocus();  // not b's to give up
    EXPECT_TRUE(a->HasFocus());
    a->KillFocus();
    EXPECT_EQ(scene.root->GetFocus(), nullptr);
    EXPECT_EQ(a->focus_out, 1);

    // A disabled sprite is refused the focus once its state says so.
    b->SetEnabled(false);
    scene.Frames(1);
    b->SetFocus();
    EXPECT_FALSE(b->HasFocus());

    // Invalidate with reset gives the focus up first.
    a->SetFocus();
    a->Invalidate(true);
    EXPECT_EQ(scene.root->GetFocus(), nullptr);
    EXPECT_EQ(a->focus_out, 2);
    // Without reset the focus stays.
    a->SetFocus();
    a->Invalidate(false);
    EXPECT_TRUE(a->HasFocus());
}

}  // namespace
