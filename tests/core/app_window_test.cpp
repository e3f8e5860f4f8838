/*
 * Runs a window message handler against a real platform window and checks what it asks of its
 * host. Each test starts with a fresh window whose hooks only record: quit and input-off requests
 * are counted, mode requests are stored, and message boxes are logged and given a preset answer.
 * Messages reach the handler through the queue and Drain, straight through Send, or by calling
 * OnWindowMessage directly when the test needs to read the handled flag.
 */
#include "core/app_window.h"

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <vector>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "core/sjis.h"
#include "platform/window_system.h"

namespace {

struct Mode {
    int w, h, depth;
    bool full;
    // Lets EXPECT_EQ compare whole vectors, so the number and order of mode requests are checked
    // along with their values.
    bool operator==(const Mode& o) const { return w == o.w && h == o.h && depth == o.depth && full == o.full; }
};

class AppWindow : public ::testing::Test {
protected:
    // The interface manager must exist before the window can be created from it. The callback is
    // added after Create, and the closing Drain empties the queue so that leftovers from creation
    // don't reach a test's own checks.
    void SetUp() override {
        ASSERT_EQ(CreateInterfaceManager(), S_OK);
        ASSERT_EQ(GetInterfaceManager()->CreateInstance(CLSID_KestWindow, window_.out_ptr()), S_OK);
        window_->Create("game", 0x12CB0000, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
        hwnd_ = window_->GetHWND();
        ASSERT_TRUE(hwnd_);
        handler_.title = SJIS("ブリュム");
        handler_.hooks.request_quit = [this]() { ++quits_; };
        handler_.hooks.disable_input_this_frame = [this]() { ++disabled_; };
        WithDisplay();
        callback_ = MakeWindowCallback(&handler_, &KestAppWindowHandler::OnWindowMessage);
        window_->AddCallback(callback_.get());
        platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            boxes_.push_back(r);
            return answer_;
        });
        Drain();
    }
    // The message box handler captures this fixture, so it is removed first. The window reference
    // is dropped before the manager and the window system go away.
    void TearDown() override {
        platform::SetMessageBoxHandler(nullptr);
        callback_.reset();
        window_.reset();
        ReleaseInterfaceManager();
        platform::ShutdownWindowSystem();
    }
    // Recording a mode also flips full_ at once, so the next is_full_screen call sees the result
    // of the previous request. The toggle tests depend on this.
    void WithDisplay() {
        handler_.hooks.is_full_screen = [this]() { return full_; };
        handler_.hooks.set_mode = [this](int w, int h, int d, bool f) {
            modes_.push_back({w, h, d, f});
            full_ = f;  // a display applies it at its next presentation
        };
    }
    // Bypasses the queue: the handler has already run when this returns, so no Drain is needed for
    // the message itself.
    LRESULT Send(UINT msg, WPARAM w, LPARAM l) { return platform::SendMessageA(hwnd_, msg, w, l); }
    // Dispatches the queue the way the frame does, accelerator first.
    void Drain(HACCEL accel = nullptr) {
        MSG m;
        while (platform::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            // A keystroke that matches the table has already become a command, so it is skipped
            // here and not dispatched as a key too.
            if (accel && platform::TranslateAcceleratorA(m.hwnd, accel, &m)) continue;
            platform::TranslateMessage(&m);
            platform::DispatchMessageA(&m);
        }
    }

    ref_ptr<IGWindow> window_;
    HWND hwnd_ = nullptr;
    KestAppWindowHandler handler_;
    ref_ptr<IGWindowCallback> callback_;
    int quits_ = 0;
    int disabled_ = 0;
    bool full_ = false;
    std::vector<Mode> modes_;
    std::vector<platform::MessageBoxRequest> boxes_;
    // Read when a box is shown, so a test must set it before sending the message that opens the
    // box.
    int answer_ = IDOK;
};

TEST_F(AppWindow, CloseQuitsAtOnceUnlessAskedToConfirm) {
    platform::InjectCloseRequest(hwnd_);
    Drain();
    EXPECT_EQ(quits_, 1);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(platform::IsWindow(hwnd_));  // taken: the default would destroy it

    handler_.ask_before_closing = true;
    answer_ = IDCANCEL;
    Send(WM_CLOSE, 0, 0);
    EXPECT_EQ(quits_, 1);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, SJIS("終了してもよろしいですか？"));
    EXPECT_EQ(boxes_[0].caption, SJIS("ブリュム"));
    EXPECT_EQ(boxes_[0].type, MB_OKCANCEL);
    EXPECT_EQ(boxes_[0].owner, hwnd_);
    EXPECT_TRUE(platform::IsWindow(hwnd_));

    answer_ = IDOK;
    Send(WM_CLOSE, 0, 0);
    // One quit comes from the unconfirmed close and one from OK; the cancelled close added none.
    EXPECT_EQ(quits_, 2);
}

TEST_F(AppWindow, HeadlessConfirmationAnswersOkAndQuits) {
    platform::SetMessageBoxHandler(nullptr);
    handler_.ask_before_closing = true;
    // The capture only keeps the test output quiet; the text is dropped unchecked.
    testing::internal::CaptureStderr();
    Send(WM_CLOSE, 0, 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(quits_, 1);
}

TEST_F(AppWindow, DestroyRequestsTheQuit) {
    // Taking the callback off and putting it back must leave it registered exactly once, or the
    // count below would not be 1.
    window_->RemoveCallback(callback_.get());
    window_->AddCallback(callback_.get());
    platform::DestroyWindow(hwnd_);
    EXPECT_EQ(quits_, 1);
}

TEST_F(AppWindow, F10IsSwallowedSoNoMenuOpens) {
    std::vector<WPARAM> syscommands;
    // Default handling of F10 would produce a WM_SYSCOMMAND, so this second callback listens for
    // one. It never touches the info argument and so claims no message itself.
    struct Spy {
        std::vector<WPARAM>* out;
        LRESULT On(HWND, UINT m, WPARAM w, LPARAM, KestWindowCallbackInfo&) {
            if (m == WM_SYSCOMMAND) out->push_back(w);
            return 0;
        }
    } spy{&syscommands};
    auto spy_cb = MakeWindowCallback(&spy, &Spy::On);
    window_->AddCallback(spy_cb.get());
    platform::InjectKey(hwnd_, SDL_SCANCODE_F10, true);
    platform::InjectKey(hwnd_, SDL_SCANCODE_F10, false);
    Drain();
    EXPECT_TRUE(syscommands.empty());
    // F9 is the control: it shows that the handler takes these messages because of the key and not
    // because of their type.
    for (UINT msg : {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP}) {
        KestWindowCallbackInfo info;
        handler_.OnWindowMessage(hwnd_, msg, VK_F10, 0, info);
        EXPECT_TRUE(info.handled) << msg;
        KestWindowCallbackInfo other;
        handler_.OnWindowMessage(hwnd_, msg, VK_F9, 0, other);
        EXPECT_FALSE(other.handled) << msg;
    }
    // The spy and its callback are locals, while the window lives on until TearDown.
    window_->RemoveCallback(spy_cb.get());
}

TEST_F(AppWindow, ScreenCommandsSetTheDisplayMode) {
    struct Case {
        int command;
        bool full_before;
        std::vector<Mode> expected;
    };
    // 10004 is the only command listed with both starting states, because it toggles: windowed
    // gives full screen and full screen gives windowed. 10001 requests no mode but still has to
    // silence input.
    const Case cases[] = {
        {10000, false, {{800, 600, 16, true}}},
        {10001, false, {}},
        {10002, false, {{800, 600, 32, true}}},
        {10003, true, {{800, 600, 32, false}}},
        {10004, false, {{800, 600, 32, true}}},
        {10004, true, {{800, 600, 32, false}}},
    };
    for (const Case& c : cases) {
        modes_.clear();
        // Set for each row, since the previous row's request may have left full_ changed.
        full_ = c.full_before;
        disabled_ = 0;
        KestWindowCallbackInfo info;
        handler_.OnWindowMessage(hwnd_, WM_COMMAND, static_cast<WPARAM>(c.command), 0, info);
        EXPECT_FALSE(info.handled);
        EXPECT_EQ(modes_, c.expected) << c.command;
        EXPECT_EQ(disabled_, 1) << c.command;  // every command silences input for the frame
    }
    // Without a display the commands change nothing.
    handler_.hooks.is_full_screen = nullptr;
    handler_.hooks.set_mode = nullptr;
    KestWindowCallbackInfo info;
    EXPECT_EQ(handler_.OnWindowMessage(hwnd_, WM_COMMAND, 10004, 0, info), 0);
}

TEST_F(AppWindow, AltEnterTogglesThroughTheAccelerator) {
    // FVIRTKEY makes the entry match a virtual key code and FALT requires Alt to be held; a match
    // sends command 10004.
    ACCEL entry{FVIRTKEY | FALT, VK_RETURN, 10004};
    HACCEL accel = platform::CreateAcceleratorTableA(&entry, 1);
    for (int i = 0; i < 2; ++i) {
        platform::InjectKey(hwnd_, SDL_SCANCODE_LALT, true);
        platform::InjectKey(hwnd_, SDL_SCANCODE_RETURN, true);
        platform::InjectKey(hwnd_, SDL_SCANCODE_RETURN, false);
        platform::InjectKey(hwnd_, SDL_SCANCODE_LALT, false);
        // Draining inside the loop applies the first toggle before the second press. full_ goes
        // from false to true and back, which gives the two modes expected below.
        Drain(accel);
    }
    EXPECT_EQ(modes_, (std::vector<Mode>{{800, 600, 32, true}, {800, 600, 32, false}}));
    platform::DestroyAcceleratorTable(accel);
}

TEST_F(AppWindow, MaximisingGoesFullScreenOnlyFromAWindow) {
    KestWindowCallbackInfo info;
    handler_.OnWindowMessage(hwnd_, WM_SYSCOMMAND, SC_MAXIMIZE, 0, info);
    // Claiming the command keeps the default from maximising the window, which is why IsZoomed is
    // false below.
    EXPECT_TRUE(info.handled);
    Drain();
    EXPECT_EQ(modes_, (std::vector<Mode>{{800, 600, 32, true}}));
    EXPECT_FALSE(platform::IsZoomed(hwnd_));

    // In full screen the system command is left alone and nothing is posted.
    modes_.clear();
    KestWindowCallbackInfo again;
    // full_ is still true from the request above, which makes this the full-screen case.
    handler_.OnWindowMessage(hwnd_, WM_SYSCOMMAND, SC_MAXIMIZE, 0, again);
    EXPECT_FALSE(again.handled);
    EXPECT_EQ(platform::PendingMessageCount(), 0u);

    // A caption double click carries extra bits: the window maximises and
    // its size message asks for full screen instead.
    full_ = false;
    KestWindowCallbackInfo dbl;
    // The extra bit makes the value 0xF032 instead of 0xF030, so it doesn't match the plain
    // command and is left to the default.
    handler_.OnWindowMessage(hwnd_, WM_SYSCOMMAND, SC_MAXIMIZE | 2, 0, dbl);
    EXPECT_FALSE(dbl.handled);
    platform::InjectMaximized(hwnd_);
    Drain();
    EXPECT_EQ(modes_, (std::vector<Mode>{{800, 600, 32, true}}));
}

TEST_F(AppWindow, MovesAndSizesAreRememberedOnlyWhileWindowed) {
    window_->Move(120, 80);
    int x, y;
    // The position is read back from the window instead of assuming 120 and 80, and the same
    // values serve again after the full-screen move.
    window_->GetPosition(&x, &y);
    EXPECT_EQ(handler_.window_x, x);
    EXPECT_EQ(handler_.window_y, y);
    Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
    EXPECT_EQ(handler_.client_width, 640);
    EXPECT_EQ(handler_.client_height, 480);
    // A minimised window reports a size of 0 by 0, which must not replace the remembered 640.
    Send(WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_EQ(handler_.client_width, 640);

    // From here the move to 300, 300 and the 1024 by 768 size must both be ignored, leaving the
    // windowed values intact.
    full_ = true;
    window_->Move(300, 300);
    Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(1024, 768));
    EXPECT_EQ(handler_.window_x, x);
    EXPECT_EQ(handler_.client_width, 640);
}

}  // namespace
