// Buttons under the real root job with the mouse and keyboard doubles: the
// events of each input pass, activation, capture, cancelling, and the state
// names a basic button gives its parts sprite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sjis.h"
#include "platform/window_system.h"
#include "core/support/root_doubles.h"
#include "sprite/sprite_parts.h"
#include "sprite/ui_button.h"
#include "support/root_scene.h"

namespace {

class RecordingButton : public KestBasicButton {
public:
    RecordingButton(KestSpriteParts* parts, int32_t type, bool release) : KestBasicButton(parts, type, release) {
        SetSize(40, 20);
        SetPosition(10, 10, 0);
    }
    void OnPress() override { calls.push_back("press"); }
    void OnRelease(bool cancelled) override { calls.push_back(cancelled ? "cancel" : "release"); }
    void OnStateChange() override { calls.push_back("change"); }
    void OnFocusEnter() override { calls.push_back("enter"); }
    void OnFocusLeave() override { calls.push_back("leave"); }
    std::vector<std::string> calls;
};

class Button : public ::testing::Test {
protected:
    void SetUp() override {
        mouse = ref_ptr<FakeMouse>(new FakeMouse);
        input = ref_ptr<FakeInput>(new FakeInput);
        scene.root->SetInputDevices(mouse.get(), input.get());
        mouse->pos = {20, 15};  // over the button, not a move
    }
    void TearDown() override { scene.root->SetInputDevices(nullptr, nullptr); }

    // A focused button after one quiet pass.
    RecordingButton* Make(int32_t type, bool release, KestSpriteParts* parts = nullptr) {
        ref_ptr<RecordingButton> b(new RecordingButton(parts, type, release));
        scene.Add(b);
        scene.Frames(1);
        b->SetFocus();
        EXPECT_TRUE(b->HasFocus());
        scene.Frames(1);
        b->calls.clear();
        return b.get();
    }
    // One pass with the mouse button bits given.
    int32_t Pass(RecordingButton* b, int mouse_bits) {
        mouse->buttons = mouse_bits;
        input->states.clear();
        scene.Frames(1);
        mouse->buttons = 0;
        return b->GetEvents();
    }
    int32_t KeyPass(RecordingButton* b, int code, int bits) {
        input->states.clear();
        input->states[code] = bits;
        scene.Frames(1);
        input->states.clear();
        return b->GetEvents();
    }

    golden::RootScene scene{80, 60};
    ref_ptr<FakeMouse> mouse;
    ref_ptr<FakeInput> input;
};

TEST_F(Button, PushActivatedOnReleaseInside) {
    RecordingButton* b = Make(KEST_BUTTON_PUSH, true);
    EXPECT_EQ(b->GetEvents(), 0x1010);  // the first focused pass
    EXPECT_EQ(Pass(b, 0x1), 0x112);
    EXPECT_EQ(scene.root->GetCapture(), b);
    EXPECT_EQ(Pass(b, 0), 0x12);  // held
    EXPECT_EQ(Pass(b, 0x2), 0x4211);
    EXPECT_EQ(scene.root->GetCapture(), nullptr);
    EXPECT_EQ(b->IsOn(), 1);
    EXPECT_EQ(b->calls, (std::vector<std::string>{"press", "release", "change"}));
    EXPECT_EQ(Pass(b, 0), 0x11);
    // A push button activated again reports no second switch.
    EXPECT_EQ(Pass(b, 0x1), 0x113);
    EXPECT_EQ(Pass(b, 0x2), 0x211);
}

TEST_F(Button, OneShotIsOnForOnePass) {
    RecordingButton* b = Make(KEST_BUTTON_ONE_SHOT, true);
    EXPECT_EQ(Pass(b, 0x1), 0x112);
    // The press ends at the next pass, whatever the mouse says.
    EXPECT_EQ(Pass(b, 0), 0x4211);
    EXPECT_EQ(Pass(b, 0), 0x10);
    EXPECT_EQ(b->IsOn(), 0);
}

TEST_F(Button, ReleaseOutsideCancels) {
    RecordingButton* b = Make(KEST_BUTTON_PUSH, true);
    EXPECT_EQ(Pass(b, 0x1), 0x112);
    mouse->pos = {70, 50};
    EXPECT_EQ(Pass(b, 0x2), 0x610);
    EXPECT_EQ(b->IsOn(), 0);
    EXPECT_EQ(scene.root->GetCapture(), nullptr);
    EXPECT_EQ(b->calls, (std::vector<std::string>{"press", "cancel"}));
}

TEST_F(Button, ActivationAtPressSurvivesACancel) {
    RecordingButton* b = Make(KEST_BUTTON_PUSH, false);
    EXPECT_EQ(Pass(b, 0x1), 0x4113);
    EXPECT_EQ(Pass(b, 0x10), 0x611);  // the mouse reports the press cancelled
    EXPECT_EQ(b->IsOn(), 1);
    EXPECT_EQ(b->calls, (std::vector<std::string>{"press", "change", "cancel"}));
}

TEST_F(Button, ToggleSwitchesEachTime) {
    RecordingButton* b = Make(KEST_BUTTON_TOGGLE, true);
    Pass(b, 0x1);
    EXPECT_EQ(Pass(b, 0x2), 0x4211);
    Pass(b, 0x1);
    EXPECT_EQ(Pass(b, 0x2), 0x4210);
    EXPECT_EQ(b->IsOn(), 0);
}

TEST_F(Button, DetachMidPressFreesTheCapture) {
    RecordingButton* b = Make(KEST_BUTTON_PUSH, true);
    ref_ptr<RecordingButton> hold(b);
    Pass(b, 0x1);
    ASSERT_EQ(scene.root->GetCapture(), b);
    b->Detach();
    scene.Frames(1);
    EXPECT_EQ(scene.root->GetCapture(), nullptr);
    EXPECT_FALSE(b->IsPressed());
    EXPECT_EQ(b->GetEvents(), 0);
}

// A key press whose button stops being a keyboard target (no input device
// any more) ends as a release inside.
TEST_F(Button, KeyPressEndsInsideWhenTheNavigationGoes) {
    RecordingButton* b = Make(KEST_BUTTON_PUSH, true);
    const KestUISprite::Navigation links{};
    b->SetNavigation(&links);
    EXPECT_EQ(KeyPass(b, KEST_BUTTON_DECIDE, 0x11), 0x112);
    EXPECT_EQ(KeyPass(b, KEST_BUTTON_DECIDE, 0x1), 0x12);
    b->SetNavigation(nullptr);
    EXPECT_EQ(KeyPass(b, KEST_BUTTON_DECIDE, 0x1), 0x4211);
    // By key, the cancel button cancels.
    b->SetNavigation(&links);
    b->SetButtonType(KEST_BUTTON_TOGGLE, true);
    EXPECT_EQ(KeyPass(b, KEST_BUTTON_DECIDE, 0x11), 0x113);
    EXPECT_EQ(KeyPass(b, KEST_BUTTON_CANCEL, 0x10), 0x611);
    EXPECT_EQ(KeyPass(b, KEST_BUTTON_DECIDE, 0x11), 0x113);
    EXPECT_EQ(KeyPass(b, KEST_BUTTON_DECIDE, 0x2), 0x4210);
}

TEST_F(Button, BlockingBitsShowInEventsAndStateNames) {
    ref_ptr<KestSpriteParts> parts(new KestSpriteParts);
    RecordingButton* b = Make(KEST_BUTTON_PUSH, true, parts.get());
    EXPECT_EQ(b->GetParts(), parts.get());
    EXPECT_TRUE(parts->HasParent());
    EXPECT_STREQ(parts->GetStateName(0), "focus");
    EXPECT_STREQ(parts->GetStateName(1), "off");
    // A keyboard target keeps the focus where the mouse no longer hits it.
    const KestUISprite::Navigation links{};
    b->SetNavigation(&links);
    b->SetLocked(true);
    EXPECT_EQ(Pass(b, 0), 0x18);
    EXPECT_FALSE(parts->HasState("disable"));
    b->SetEnabled(false);
    EXPECT_EQ(Pass(b, 0), 0x1C);
    EXPECT_TRUE(parts->HasState("disable"));
    EXPECT_FALSE(parts->HasState("focus"));
}

// The six sets of names, one at a time.
TEST_F(Button, BasicButtonShowsOneOfSixStates) {
    ref_ptr<KestSpriteParts> parts(new KestSpriteParts);
    parts->SetSize(40, 20);
    ref_ptr<RecordingButton> b(new RecordingButton(parts.get(), KEST_BUTTON_TOGGLE, true));
    int32_t w = 0, h = 0;
    b->GetSize(&w, &h);
    EXPECT_EQ(w, 40);
    EXPECT_STREQ(parts->GetStateName(0), "off");
    auto names = [&] {
        std::string s;
        for (int i = 0; const char* n = parts->GetStateName(i); ++i) s += std::string(i ? "|" : "") + n;
        return s;
    };
    scene.Add(b);
    scene.Frames(1);
    EXPECT_EQ(names(), "off");
    b->SetFocus();
    scene.Frames(1);
    EXPECT_EQ(names(), "focus|off");
    Pass(b.get(), 0x1);
    EXPECT_EQ(names(), "focus|on");  // pressed shows as on
    Pass(b.get(), 0x2);
    EXPECT_EQ(names(), "focus|on");
    b->SetEnabled(false);
    Pass(b.get(), 0);
    EXPECT_EQ(names(), "disable|on");
    b->SetEnabled(true);
    b->KillFocus();
    Pass(b.get(), 0);
    EXPECT_EQ(names(), "on");
    b->SetFocus();
    Pass(b.get(), 0x1);
    Pass(b.get(), 0x2);
    b->SetEnabled(false);
    Pass(b.get(), 0);
    EXPECT_EQ(names(), "disable|off");
    // Replacing the parts detaches the old ones.
    ref_ptr<KestSpriteParts> other(new KestSpriteParts);
    b->SetParts(other.get());
    scene.Frames(1);
    EXPECT_FALSE(parts->HasParent());
    EXPECT_TRUE(other->HasParent());
}

// An unknown type is reported once per button and leaves on alone.
TEST_F(Button, UnknownTypeIsReportedOnce) {
    std::vector<platform::MessageBoxRequest> boxes;
    platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& r) {
        boxes.push_back(r);
        return IDOK;
    });
    RecordingButton* b = Make(7, true);
    Pass(b, 0x1);
    Pass(b, 0x2);
    Pass(b, 0);
    b->Activate();
    platform::SetMessageBoxHandler(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, SJIS("ボタンタイプが異常"));
    EXPECT_EQ(b->IsOn(), 0);
    EXPECT_EQ(b->GetEvents(), 0x10);
}

TEST(SpriteParts, NamesSplitByWholeCharacters) {
    KestSpriteParts p;
    EXPECT_EQ(p.GetFlags(), 0x1);
    p.SetState("on|focus");
    EXPECT_STREQ(p.GetStateName(0), "focus");
    EXPECT_STREQ(p.GetStateName(1), "on");
    EXPECT_EQ(p.GetStateName(2), nullptr);
    EXPECT_EQ(p.GetStateName(-1), nullptr);
    p.AddState("on");
    p.AddState("||on|");
    EXPECT_EQ(p.GetStateName(2), nullptr);
    p.RemoveState("x|on");
    EXPECT_FALSE(p.HasState("on"));
    EXPECT_TRUE(p.HasState("focus"));
    EXPECT_FALSE(p.HasState("Focus"));
    EXPECT_FALSE(p.HasState(nullptr));
    // "－" is 81 7C: its trail byte is no separator.
    const std::string dash = SJIS("a－b");
    ASSERT_EQ(dash.size(), 4u);
    ASSERT_EQ(dash[2], '|');
    p.SetState(dash.c_str());
    EXPECT_EQ(std::string(p.GetStateName(0)), dash);
    EXPECT_EQ(p.GetStateName(1), nullptr);
    p.SetState(nullptr);
    EXPECT_EQ(p.GetStateName(0), nullptr);
    // Byte order: bytes above 0x7F after ASCII.
    p.SetState((std::string(SJIS("表")) + "|z|A").c_str());
    EXPECT_STREQ(p.GetStateName(0), "A");
    EXPECT_STREQ(p.GetStateName(1), "z");
    EXPECT_EQ(p.GetNameListSize(), 0);
    EXPECT_FALSE(p.GetNameListFlag());
}

}  // namespace
