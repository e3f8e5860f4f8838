// Keyboard and mouse driven by real window messages, frame by frame, on a
// clock advanced by hand.
#include <SDL2/SDL_scancode.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/builtin_factories.h"
#include "core/counter.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/mouse.h"
#include "core/root_job.h"
#include "core/support/job_recorder.h"
#include "core/window.h"
#include "platform/clock.h"
#include "platform/window_system.h"

using ::testing::ElementsAre;

namespace {

// Builds the whole input chain for each test: clock, counter, job tree, window, mouse, keyboard.
// The order matters, as the mouse's cursor job looks for a registered root job and the keyboard
// reports mouse buttons as keys. Tests inject events and then call Frame, which is the one place
// where time passes.
class InputRig : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(platform::InitWindowSystem());
        platform::ClearKeyStates();
        platform::SetScreenSizeOverride(1920, 1080);
        clock = std::make_unique<platform::ManualClock>(5000);
        ASSERT_EQ(CreateInterfaceManager(), S_OK);
        counter = ref_ptr<KestCounter>(new KestCounter);
        GetInterfaceManager()->SetInterface(KEY_Counter, counter.get());
        // The same counter stands under both keys, so the time that Now() returns is also the time
        // the input code measures by.
        KestIfSingleton<IGCounter>::SetSingleton(KEY_InputCounter, counter.get());
        counter->Reset(0);
        counter->Update();

        root = ref_ptr<KestRootJob>(new KestRootJob);
        KestIfSingleton<KestRootJob>::SetSingleton(KEY_RootJob, root.get());

        window = ref_ptr<KestWindow>(new KestWindow);
        window->CreateEx(0, "input", WS_VISIBLE | WS_CAPTION, 100, 50, 800, 600, nullptr, nullptr, nullptr, nullptr);
        hwnd = window->GetHWND();
        ASSERT_NE(hwnd, nullptr);
        platform::SetForegroundWindow(hwnd);

        mouse = ref_ptr<KestMouse>(new KestMouse);
        KestIfSingleton<IGMouse>::SetSingleton(KEY_Mouse, mouse.get());
        mouse->AttachWindow(window.get());
        input = ref_ptr<KestInput>(new KestInput);
        KestIfSingleton<IGInput>::SetSingleton(KEY_Input, input.get());
        // Handles the messages left by creating and activating the window, so that a test's first
        // frame sees only what the test injected.
        Drain();
    }
    void TearDown() override {
        KestIfSingleton<IGInput>::SetSingleton(KEY_Input, nullptr);
        KestIfSingleton<IGMouse>::SetSingleton(KEY_Mouse, nullptr);
        input.reset();
        mouse.reset();
        // Walked once more after the mouse is gone and before the root goes, so that the mouse's
        // cursor job can leave the tree.
        WalkFrame(root.get());
        window.reset();
        KestIfSingleton<KestRootJob>::SetSingleton(KEY_RootJob, nullptr);
        root.reset();
        KestIfSingleton<IGCounter>::SetSingleton(KEY_InputCounter, nullptr);
        GetInterfaceManager()->SetInterface(KEY_Counter, nullptr);
        counter.reset();
        ReleaseInterfaceManager();
        // The clock goes after the counter that is driven by it.
        clock.reset();
        // Undoes the fixed screen size set in SetUp, which made cursor coordinates independent of
        // the machine's display.
        platform::SetScreenSizeOverride(0, 0);
        platform::ShutdownWindowSystem();
    }

    static void Drain() {
        MSG m;
        while (platform::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            // A quit message ends the loop undispatched, and messages queued behind it stay for
            // the next call.
            if (m.message == WM_QUIT) break;
            platform::TranslateMessage(&m);
            platform::DispatchMessageA(&m);
        }
    }
    // One frame after ms: the messages of the time past, the clock's tick,
    // mouse, keyboard and the job tree.
    void Frame(int ms, bool active = true) {
        Drain();
        clock->Advance(uint32_t(ms));
        counter->Update();
        // The mouse goes before the keyboard, which takes buttons and wheel from it; a click
        // therefore shows in both within the same frame.
        mouse->Update(active);
        input->Update(active);
        WalkFrame(root.get());
    }
    // The clock's total of the time base.
    int Now() { return counter->GetTotal(); }
    void Key(int scancode, bool down) { platform::InjectKey(hwnd, scancode, down); }
    void Button(int button, bool down) { platform::InjectMouseButton(hwnd, button, down, 10, 10); }
    // Client to screen coordinates, because GetCursorPos answers in screen coordinates.
    POINT Screen(int x, int y) {
        POINT p = {x, y};
        platform::ClientToScreen(hwnd, &p);
        return p;
    }
    bool CursorShown() {
        // ShowCursor returns its display counter after the change, so subtracting 1 gives the
        // value before this call, and the second call restores it. With a hidden cursor at -1 the
        // first call returns 0, c is -1 and the answer is false.
        int c = platform::ShowCursor(true) - 1;
        platform::ShowCursor(false);
        return c >= 0;
    }

    std::unique_ptr<platform::ManualClock> clock;
    ref_ptr<KestCounter> counter;
    ref_ptr<KestRootJob> root;
    ref_ptr<KestWindow> window;
    HWND hwnd = nullptr;
    ref_ptr<KestMouse> mouse;
    ref_ptr<KestInput> input;
};

// Gets the rig past the start-up blackout.
class Keyboard : public InputRig {
protected:
    void SetUp() override {
        InputRig::SetUp();
        // 250 ms is more than the 200 ms during which keys are ignored after the counter's zero.
        Frame(250);
    }
};

TEST_F(Keyboard, TapBetweenTwoUpdatesIsOnePressThenARelease) {
    Key(SDL_SCANCODE_RETURN, true);
    Key(SDL_SCANCODE_RETURN, false);
    Frame(16);
    // The state is a set of bits: 0x100 for down, 0x10 for a trigger (first press or repeat), 0x1
    // for the press itself and 0x2 for the release. A fresh press has the first three, 0x111.
    EXPECT_EQ(input->GetState(VK_RETURN), 0x111);
    EXPECT_EQ(input->GetState(KEST_VB_DECIDE), 0x111);  // same key, same sample
    EXPECT_TRUE(input->IsAnyKeyPressed());
    EXPECT_TRUE(input->IsAnyKeyActive());
    EXPECT_TRUE(input->IsTriggered(KEST_VB_DECIDE));
    Frame(16);
    // No message arrived in this frame. The release was already seen with the press and is held
    // back one update, so that a short tap is not lost.
    EXPECT_EQ(input->GetState(VK_RETURN), 0x2);
    EXPECT_EQ(input->GetState(KEST_VB_DECIDE), 0x2);
    EXPECT_FALSE(input->IsAnyKeyPressed());
    // Active includes the frame of the release, pressed does not.
    EXPECT_TRUE(input->IsAnyKeyActive());
    Frame(16);
    EXPECT_EQ(input->GetState(KEST_VB_DECIDE), 0);
    EXPECT_FALSE(input->IsAnyKeyActive());
}

TEST_F(Keyboard, HeldKeyRepeatsAfter400ThenEvery150) {
    Key(SDL_SCANCODE_UP, true);
    Frame(16);
    // Held time counts from the update that reported the press, not from the injection.
    const int start = Now();
    EXPECT_EQ(input->GetState(KEST_VB_UP), 0x111);
    std::vector<int> triggers;
    for (int i = 0; i < 50; ++i) {
        Frame(16);
        int s = input->GetState(KEST_VB_UP);
        ASSERT_TRUE(s == 0x100 || s == 0x110) << s;
        if (s == 0x110) triggers.push_back(Now() - start);
        EXPECT_EQ(input->GetHeldTime(KEST_VB_UP), Now() - start);
    }
    // Repeats are due at 400, 550 and 700 ms and fire in the first frame strictly past them.
    // Frames fall on multiples of 16, so the one at exactly 400 does not fire and 416 does; 560
    // and 704 follow. The next step, 850, lies beyond the 800 ms run.
    EXPECT_THAT(triggers, ElementsAre(416, 560, 704));
    Key(SDL_SCANCODE_UP, false);
    Frame(16);
    EXPECT_EQ(input->GetState(KEST_VB_UP), 0x2);
}

TEST_F(Keyboard, LongFramesGiveOneTriggerPerUpdatePastAStep) {
    Key(SDL_SCANCODE_DOWN, true);
    Frame(16);
    std::vector<int> states;
    for (int i = 0; i < 6; ++i) {
        Frame(200);
        states.push_back(input->GetState(KEST_VB_DOWN));
    }
    // Held 200, 400, 600, 800, 1000, 1200 ms.
    EXPECT_THAT(states, ElementsAre(0x100, 0x100, 0x110, 0x110, 0x110, 0x110));
}

TEST_F(Keyboard, NumpadAndArrowBothDriveTheDirectionButton) {
    Key(SDL_SCANCODE_KP_4, true);
    Frame(16);
    EXPECT_EQ(input->GetState(KEST_VB_LEFT), 0x111);
    Key(SDL_SCANCODE_LEFT, true);
    Key(SDL_SCANCODE_KP_4, false);
    Frame(16);
    // One key takes over from the other within a frame, and the button counts as held throughout:
    // neither a release nor a second press.
    EXPECT_EQ(input->GetState(KEST_VB_LEFT), 0x100);
}

TEST_F(Keyboard, InactivityBlanksKeysFor200Milliseconds) {
    Key(SDL_SCANCODE_SPACE, true);
    Frame(16);
    EXPECT_EQ(input->GetState(VK_SPACE), 0x111);
    Frame(16, false);
    // Going inactive looks like a release, reported once; the next frame reads 0 although the key
    // is still physically down.
    EXPECT_EQ(input->GetState(VK_SPACE), 0x2);  // held, but inactive
    Frame(16, false);
    EXPECT_EQ(input->GetState(VK_SPACE), 0);
    // A tap during the blackout is consumed, not reported later.
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_A, false);
    // The blackout is measured from the last inactive update. 100 + 99 ms leaves the keys blank
    // and one more millisecond, 200 in all, brings them back.
    const int last_inactive = Now();
    Frame(100);
    EXPECT_EQ(input->GetState('A'), 0);
    EXPECT_EQ(input->GetState(VK_SPACE), 0);
    Frame(99);
    EXPECT_EQ(Now() - last_inactive, 199);
    EXPECT_EQ(input->GetState(VK_SPACE), 0);
    Frame(1);
    EXPECT_EQ(input->GetState(VK_SPACE), 0x111);  // still held: a new press
    EXPECT_EQ(input->GetState('A'), 0);
}

// Uses the plain rig, without the 250 ms lead of Keyboard, so the counter still stands at 0 here.
// The key is down all the time and becomes a press at 200, not at 199.
TEST_F(InputRig, KeysAreIgnoredFor200MillisecondsAfterTheClocksZero) {
    Key(SDL_SCANCODE_Z, true);
    Frame(100);
    EXPECT_EQ(input->GetState('Z'), 0);
    Frame(99);
    EXPECT_EQ(input->GetState('Z'), 0);
    Frame(1);
    EXPECT_EQ(input->GetState('Z'), 0x111);
}

TEST_F(Keyboard, BindingsShareSamplesAndDoubleBindingsDetectTheSame) {
    input->SetDefaultBindings();  // every key bound twice now
    input->SetRepeatEnabled(0x10000010, true);
    // Either of two keys drives this button; the test presses only the first.
    input->AddKey(0x10000010, VK_RETURN);
    input->AddKey(0x10000010, VK_SPACE);
    input->AddKey(0x10000011, 300);    // beyond the key table
    input->AddKey(0x10000012, 0x07);   // not an allowed key
    Key(SDL_SCANCODE_RETURN, true);
    Key(SDL_SCANCODE_RETURN, false);
    Frame(16);
    EXPECT_EQ(input->GetState(VK_RETURN), 0x111);
    EXPECT_EQ(input->GetState(0x10000010), 0x111);
    EXPECT_EQ(input->GetState(0x10000011), 0);
    EXPECT_EQ(input->GetState(0x10000012), 0);
    // An unknown button reads as 0 in each query, so callers need not check that it exists.
    EXPECT_EQ(input->GetState(0x12345), 0);  // no such button
    EXPECT_FALSE(input->IsTriggered(0x12345));
    EXPECT_EQ(input->GetHeldTime(0x12345), 0);
    Frame(16);
    EXPECT_EQ(input->GetState(0x10000010), 0x2);
    input->RemoveButton(0x10000010);
    // The button read 0x2 a moment ago; removal takes effect at once, without waiting for an
    // update.
    EXPECT_EQ(input->GetState(0x10000010), 0);
    input->ClearBindings();
    EXPECT_EQ(input->GetState(VK_RETURN), 0);
}

TEST_F(Keyboard, SetStateAndDisableThisFrameLastUntilTheNextUpdate) {
    Key(SDL_SCANCODE_ESCAPE, true);
    platform::InjectMouseMove(hwnd, 40, 30);
    Frame(16);
    EXPECT_EQ(input->GetState(KEST_VB_CANCEL), 0x111);
    input->SetState(KEST_VB_CANCEL, 0);  // consumed
    EXPECT_EQ(input->GetState(KEST_VB_CANCEL), 0);
    input->SetState(0x777, 5);  // no such button: ignored
    EXPECT_EQ(input->GetState(0x777), 0);
    // Key queries answer 0 or false until the next update, while the mouse position and its moved
    // flag stay readable.
    input->DisableThisFrame();
    EXPECT_TRUE(input->IsDisabled());
    EXPECT_EQ(input->GetState(VK_ESCAPE), 0);
    EXPECT_FALSE(input->IsTriggered(VK_ESCAPE));
    EXPECT_EQ(input->GetHeldTime(VK_ESCAPE), 0);
    EXPECT_FALSE(input->IsAnyKeyPressed());
    EXPECT_FALSE(input->IsAnyKeyActive());
    EXPECT_EQ(input->GetMousePosition()->x, 40);
    EXPECT_EQ(input->GetMousePosition()->y, 30);
    EXPECT_TRUE(input->IsMouseMoved());
    Frame(16);
    EXPECT_FALSE(input->IsDisabled());
    // The update derives the state from the key again and undoes the 0 set above. The key has been
    // down since the last frame, so it is held, not newly pressed.
    EXPECT_EQ(input->GetState(KEST_VB_CANCEL), 0x100);
    EXPECT_FALSE(input->IsMouseMoved());
}

TEST_F(Keyboard, AClickWithinOneFrameCountsAsPressed) {
    Button(1, true);
    Button(1, false);
    Frame(16);
    // Mouse bits differ from key bits: 0x1 is down, 0x2 up, 0x8 held and 0x10 cancelled. Down and
    // up in the same frame give 0x3.
    EXPECT_EQ(mouse->GetButton(0), 0x3);
    EXPECT_EQ(input->GetState(VK_LBUTTON), 0x111);
    Frame(16);
    EXPECT_EQ(mouse->GetButton(0), 0);
    // The mouse is already back at 0, but its key still reports the release one update later, as
    // with a tapped key.
    EXPECT_EQ(input->GetState(VK_LBUTTON), 0x2);
}

TEST_F(Keyboard, WheelNotchesArePseudoKeys) {
    platform::InjectMouseWheel(hwnd, 1);
    Frame(16);
    // One notch is 120, so the two notches back below give -240.
    EXPECT_EQ(mouse->GetWheel(), 120);
    EXPECT_EQ(input->GetState(KEST_VB_WHEEL_UP), 0x111);
    EXPECT_EQ(input->GetState(KEST_VB_WHEEL_DOWN), 0);
    platform::InjectMouseWheel(hwnd, -2);
    Frame(16);
    EXPECT_EQ(mouse->GetWheel(), -240);
    EXPECT_EQ(input->GetState(KEST_VB_WHEEL_UP), 0x2);
    // Two notches in one frame still make a single press; the amount is only in GetWheel.
    EXPECT_EQ(input->GetState(KEST_VB_WHEEL_DOWN), 0x111);
    Frame(16);
    EXPECT_EQ(mouse->GetWheel(), 0);
}

TEST_F(Keyboard, InputAndMouseAreInTheStartUpTable) {
    for (KestBuiltinClass slot : {kBuiltin_KestInput, kBuiltin_KestMouse}) {
        KestFactoryMaker make = GetBuiltinFactoryMaker(slot);
        ASSERT_NE(make, nullptr);
        // Each slot must yield a maker whose factory builds a working object on its own, apart
        // from the mouse and keyboard of the rig.
        ref_ptr<IGFactory> factory(make());
        IUnknown* made = factory->CreateInstance();
        ASSERT_NE(made, nullptr);
        ref_ptr<IUnknown> hold(made);
        if (slot == kBuiltin_KestMouse) {
            auto* m = dynamic_cast<KestMouse*>(made);
            ASSERT_NE(m, nullptr);
            // No window: the position reads (0, 0) and placement does nothing.
            EXPECT_EQ(m->GetCursorPosition()->x, 0);
            m->SetScaling(RECT{10, 10, 20, 20}, RECT{100, 100, 300, 300});
            m->SetCursorPosition(5, 5, false);
            EXPECT_EQ(m->GetCursorPosition()->x, 0);
            EXPECT_EQ(m->GetCursorPosition()->y, 0);
            EXPECT_TRUE(m->GetUserFlag());
            EXPECT_FALSE(m->GetSecondUserFlag());
        }
    }
    // The mouse made in the loop is gone by now; the walk lets its cursor job leave the tree
    // before TearDown.
    WalkFrame(root.get());
}

using Mouse = Keyboard;

TEST_F(Mouse, HoldingGivesDownThenHeldAndALostCaptureCancels) {
    Button(1, true);
    Frame(16);
    EXPECT_EQ(mouse->GetButton(0), 0x9);
    Frame(16);
    EXPECT_EQ(mouse->GetButton(0), 0x8);
    EXPECT_EQ(input->GetState(VK_LBUTTON), 0x100);
    platform::InjectFocus(hwnd, false);  // the window loses the capture
    Frame(16);
    // A cancelled hold is neither held nor released by the mouse: 0x10 stands for one frame in
    // place of the up bit.
    EXPECT_EQ(mouse->GetButton(0), 0x10);
    Button(1, false);  // an up without its down is not recorded
    Frame(16);
    EXPECT_EQ(mouse->GetButton(0), 0);
    // Valid indices are 0 to 2; those outside read as 0.
    EXPECT_EQ(mouse->GetButton(3), 0);
    EXPECT_EQ(mouse->GetButton(-1), 0);
}

TEST_F(Mouse, ARightClickWhileLeftIsHeldCancelsTheLeft) {
    Button(1, true);
    Frame(16);
    EXPECT_EQ(mouse->GetButton(0), 0x9);
    Button(3, true);
    Button(3, false);
    Frame(16);
    EXPECT_EQ(mouse->GetButton(1), 0x3);
    // The injected numbers are SDL's (1 left, 2 middle, 3 right), whereas GetButton counts left 0,
    // right 1, middle 2.
    EXPECT_EQ(mouse->GetButton(0), 0x10);
    EXPECT_EQ(input->GetState(VK_RBUTTON), 0x111);
    // The key state has no cancel bit, so a cancelled button appears there as a release.
    EXPECT_EQ(input->GetState(VK_LBUTTON), 0x2);
    Button(1, false);
    Frame(16);
    EXPECT_EQ(mouse->GetButton(0), 0);
    EXPECT_EQ(mouse->GetButton(1), 0);
}

TEST_F(Mouse, TheWindowNeverProducesDoubleClicks) {
    platform::InjectMouseButton(hwnd, 2, true, 5, 5, 2);
    Frame(16);
    EXPECT_EQ(mouse->GetButton(2), 0x9);
    mouse->DisableThisFrame();
    EXPECT_EQ(mouse->GetButton(2), 0);
    Frame(16);
    // Disabling hid the button for one frame only. The hold underneath went on, so it returns as
    // held and not as a new down.
    EXPECT_EQ(mouse->GetButton(2), 0x8);
}

TEST_F(Mouse, PositionIsScaledFromTheFrameToTheLogicalScreen) {
    platform::InjectMouseMove(hwnd, 400, 300);
    Frame(16);
    EXPECT_TRUE(mouse->IsMoved());
    EXPECT_EQ(mouse->GetCursorPosition()->x, 400);
    mouse->SetScaling(RECT{0, 0, 800, 600}, RECT{0, 0, 1600, 1200});
    // Scaling is applied when the position is read, without a new frame: 400 of 800 becomes 800 of
    // 1600, and 300 of 600 becomes 600 of 1200.
    EXPECT_EQ(mouse->GetCursorPosition()->x, 800);
    EXPECT_EQ(mouse->GetCursorPosition()->y, 600);
    mouse->SetScaling(RECT{100, 0, 100, 600}, RECT{0, 0, 1600, 1200});  // no width
    // Left and right are both 100, so there is no width to divide by and x passes through
    // unscaled, while y is still scaled.
    EXPECT_EQ(mouse->GetCursorPosition()->x, 400);
    EXPECT_EQ(mouse->GetCursorPosition()->y, 600);
    mouse->DisableScaling();
    EXPECT_EQ(mouse->GetCursorPosition()->y, 300);
    Frame(16);
    EXPECT_FALSE(mouse->IsMoved());
    // Takes effect in the next update and lasts for that one frame.
    mouse->MarkMoved();
    Frame(16);
    EXPECT_TRUE(mouse->IsMoved());
    Frame(16);
    EXPECT_FALSE(mouse->IsMoved());
}

TEST_F(Mouse, PlacementMapsBackAndIgnoresAnAxisWithoutExtent) {
    mouse->SetScaling(RECT{0, 0, 800, 600}, RECT{0, 0, 400, 300});
    mouse->SetCursorPosition(100, 50, false);
    POINT p = {};
    platform::GetCursorPos(&p);
    // The mapping runs backwards here: logical 100, 50 on a 400 x 300 screen is client 200, 100 in
    // an 800 x 600 frame.
    EXPECT_EQ(p.x, Screen(200, 100).x);
    EXPECT_EQ(p.y, Screen(200, 100).y);
    Frame(16);
    EXPECT_FALSE(mouse->IsMoved());  // a placement is not a user move
    EXPECT_EQ(mouse->GetCursorPosition()->x, 100);
    // A logical screen with no height: y is taken as it is.
    mouse->SetScaling(RECT{0, 0, 800, 600}, RECT{0, 0, 400, 0});
    mouse->SetCursorPosition(50, 30, false);
    platform::GetCursorPos(&p);
    EXPECT_EQ(p.x, Screen(100, 30).x);
    EXPECT_EQ(p.y, Screen(100, 30).y);
    // Outside the client area: ignored.
    mouse->DisableScaling();
    // The client area is 800 wide, so the last valid x is 799; the cursor stays where the previous
    // placement left it.
    mouse->SetCursorPosition(800, 10, false);
    mouse->SetCursorPosition(-1, 10, false);
    platform::GetCursorPos(&p);
    EXPECT_EQ(p.x, Screen(100, 30).x);
}

TEST_F(Mouse, GlideLandsAt200MillisecondsAndStopsWhenTheUserMoves) {
    platform::InjectMouseMove(hwnd, 10, 10);
    Frame(20);
    // A second frame without a move, so that the injected one is not taken for the user stepping
    // in once the glide starts.
    Frame(20);
    const POINT from = Screen(10, 10), to = Screen(410, 210);
    mouse->SetCursorPosition(410, 210, true);
    EXPECT_TRUE(mouse->IsGliding());
    POINT p = {}, last = from;
    for (int i = 1; i <= 9; ++i) {
        Frame(20);
        platform::GetCursorPos(&p);
        EXPECT_GE(p.x, last.x);
        // The nine frames reach 180 ms of 200: x may not go back and may not arrive early.
        EXPECT_LT(p.x, to.x) << "frame " << i;
        EXPECT_FALSE(mouse->IsMoved());
        last = p;
    }
    Frame(20);  // 200 ms
    platform::GetCursorPos(&p);
    EXPECT_EQ(p.x, to.x);
    EXPECT_EQ(p.y, to.y);
    EXPECT_FALSE(mouse->IsGliding());
    // The eased curve: after 100 of 200 ms three quarters of the way.
    mouse->SetCursorPosition(10, 10, true);
    for (int i = 0; i < 5; ++i) Frame(20);
    platform::GetCursorPos(&p);
    // The curve is 1 - (1 - t) squared: at t = 0.5 this gives 0.75, so x has gone from 410 to 110
    // on its way to 10. One pixel is allowed for rounding.
    EXPECT_NEAR(p.x, to.x + 0.75 * (from.x - to.x), 1.0);
    EXPECT_NEAR(p.y, to.y + 0.75 * (from.y - to.y), 1.0);
    // The user moves: the glide stops where it is.
    platform::InjectMouseMove(hwnd, 600, 500);
    Frame(20);
    EXPECT_FALSE(mouse->IsGliding());
    Frame(20);
    platform::GetCursorPos(&p);
    EXPECT_EQ(p.x, Screen(600, 500).x);
    EXPECT_TRUE(mouse->IsMoved());
    EXPECT_EQ(mouse->GetCursorPosition()->x, 600);
}

TEST_F(Mouse, CursorHidesAfterIdleTimeWithABlink) {
    platform::InjectMouseMove(hwnd, 20, 20);
    Frame(50);  // moved: the idle clock starts again here
    const int start = Now();
    struct Mark {
        int at;
        bool shown;
    };
    // Times since the last move. The cursor is shown up to 5100, gone at 5150 and 5250, back at
    // 5300 and 5400, and hidden for good from 5450, which makes one blink before it stays away.
    const Mark marks[] = {{5000, true},  {5100, true},  {5150, false}, {5250, false}, {5300, true},
                          {5400, true},  {5450, false}, {5550, false}, {5600, false}, {7000, false}};
    for (const Mark& m : marks) {
        // Advances by the difference, so that each mark is hit exactly however the earlier ones
        // were spaced.
        Frame(m.at - (Now() - start));
        EXPECT_EQ(mouse->GetCursorJob()->cursor_shown, m.shown) << m.at;
        EXPECT_EQ(CursorShown(), m.shown) << m.at;
    }
    platform::InjectMouseMove(hwnd, 30, 20);
    Frame(50);
    EXPECT_TRUE(CursorShown());
    // The same time again does not restart the idle clock; another does.
    Frame(4000);
    mouse->SetAutoHideTime(5000);
    // 4000 + 1200 is 5200 ms idle, inside the hidden part of the blink. Had the call restarted the
    // clock, only 1200 would have passed and the cursor would still show.
    Frame(1200);
    EXPECT_FALSE(CursorShown());
    mouse->SetAutoHideTime(2000);
    Frame(50);
    EXPECT_TRUE(CursorShown());
    mouse->SetAutoHideTime(0);  // never
    Frame(10000);
    EXPECT_TRUE(CursorShown());
    mouse->SetAutoHideTime(100);
    // Well past the 100 ms limit plus the roughly 450 ms in which the blink runs out.
    Frame(1000);
    EXPECT_FALSE(CursorShown());
    mouse->ResetIdleTime();
    Frame(16);
    EXPECT_TRUE(CursorShown());
}

TEST_F(Mouse, ConstructionWithoutARootJobWaitsForOne) {
    KestIfSingleton<KestRootJob>::SetSingleton(KEY_RootJob, nullptr);
    ref_ptr<KestMouse> m(new KestMouse);
    // Without a registered root job the constructor still succeeds and leaves the cursor job
    // unattached.
    EXPECT_FALSE(m->GetCursorJob()->HasParent());
    KestIfSingleton<KestRootJob>::SetSingleton(KEY_RootJob, root.get());
    m->AttachWindow(window.get());
    WalkFrame(root.get());
    // Attaching the window and one walk, with the root job registered again, are enough to bring
    // the waiting job into the tree.
    EXPECT_EQ(m->GetCursorJob()->GetParent(), root.get());
    m.reset();
    WalkFrame(root.get());  // the cursor job leaves with its mouse
}

}  // namespace
