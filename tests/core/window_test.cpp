/*
 * Drives a window object through the platform's message calls and checks how its chain of
 * callbacks, its handle and its window properties behave. The fixture builds the interface manager
 * and one window object for each test, and the test then creates a real window or attaches a
 * foreign one. Messages sent to that window walk the chain, where probes write their names into
 * the fixture's shared log; the order of names in the log is what most chain tests compare.
 * Teardown releases the window before the manager and the window system it depends on.
 */
#include "core/window.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "platform/window_system.h"

namespace {

// A callback that records what it sees and takes the messages it is told to.
class CallbackProbe {
public:
    // The callback is bound to this object's address, so a probe must stay where it was built and
    // must outlive any message the chain can still deliver to it.
    CallbackProbe(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {
        callback = MakeWindowCallback(this, &CallbackProbe::On);
    }
    // Messages other than the watched one leave the handled flag alone and so pass on down the
    // chain. The result is returned either way, but it reaches the sender only if the message was
    // taken.
    LRESULT On(HWND hwnd, UINT msg, WPARAM, LPARAM, KestWindowCallbackInfo& info) {
        if (msg == watch) {
            log_->push_back(name_);
            seen_hwnd = hwnd;
            seen_window = info.window;
            // A callback is entered with the flag clear, since a set flag would have ended the
            // walk before it.
            EXPECT_FALSE(info.handled);
            if (take) info.handled = true;
            // The extra action runs last, when the probe has already logged itself and set the
            // flag, because it may remove this very callback from the chain.
            if (on_message) on_message();
        }
        return result;
    }
    UINT watch = WM_USER;
    bool take = false;
    LRESULT result = 0;
    HWND seen_hwnd = nullptr;
    KestWindow* seen_window = nullptr;
    // Lets a test change the chain from inside a running message.
    std::function<void()> on_message;
    ref_ptr<IGWindowCallback> callback;

private:
    std::string name_;
    std::vector<std::string>* log_;
};

class WindowChain : public ::testing::Test {
protected:
    void SetUp() override {
        // The manager comes first because the window is made through it by class id. A failed
        // assertion here keeps the test body from running.
        ASSERT_EQ(CreateInterfaceManager(), S_OK);
        ASSERT_EQ(GetInterfaceManager()->CreateInstance(CLSID_KestWindow, window_.out_ptr()), S_OK);
        ASSERT_TRUE(window_.get());
    }
    void TearDown() override {
        // The order matters: the window object goes while the manager and the window system still
        // exist.
        window_.reset();
        ReleaseInterfaceManager();
        platform::ShutdownWindowSystem();
    }
    // Gives access to the implementation class for its class name, callback count and attached
    // state. The cast holds because SetUp asked for exactly this class id.
    KestWindow* kw() { return static_cast<KestWindow*>(window_.get()); }
    // A null class name makes the window generate one. A failed assertion returns from this helper
    // only, not from the test that called it.
    void Create(const char* cls = nullptr) {
        window_->Create("t", WS_VISIBLE | WS_CAPTION, 10, 10, 320, 200, nullptr, nullptr, nullptr, cls);
        ASSERT_TRUE(window_->GetHWND());
    }
    ref_ptr<IGWindow> window_;
    std::vector<std::string> log_;
};

TEST_F(WindowChain, AnUnnamedClassGetsAGeneratedNameThatASecondCreateReuses) {
    Create();
    std::string name = kw()->ClassName();
    EXPECT_TRUE(std::regex_match(name, std::regex("GW[0-9A-F]{16}"))) << name;
    window_->Destroy();
    EXPECT_EQ(window_->GetHWND(), nullptr);
    // The name chosen at the first Create stays with the object through Destroy, so the one passed
    // here has no effect.
    Create("ignored now");
    EXPECT_EQ(kw()->ClassName(), name);
}

TEST_F(WindowChain, NewestCallbackFirstAndTheFirstToTakeEndsTheWalk) {
    Create();
    CallbackProbe a("a", &log_), b("b", &log_), c("c", &log_);
    window_->AddCallback(a.callback.get());
    window_->AddCallback(b.callback.get());
    window_->AddCallback(c.callback.get());
    platform::SendMessageA(window_->GetHWND(), WM_USER, 0, 0);
    EXPECT_EQ(log_, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(c.seen_hwnd, window_->GetHWND());
    // The callback receives the window object as well as the raw handle, so one callback can tell
    // several windows apart.
    EXPECT_EQ(c.seen_window, kw());

    log_.clear();
    b.take = true;
    b.result = 77;
    // The result of the callback that took the message becomes the result of SendMessageA, and a,
    // which is behind b, is not asked.
    EXPECT_EQ(platform::SendMessageA(window_->GetHWND(), WM_USER, 0, 0), 77);
    EXPECT_EQ(log_, (std::vector<std::string>{"c", "b"}));

    // Adding a callback again moves it to the front; it stays there once.
    log_.clear();
    b.take = false;
    window_->AddCallback(a.callback.get());
    platform::SendMessageA(window_->GetHWND(), WM_USER, 0, 0);
    // The chain was c, b, a before; moving a to the front without a second entry gives a, c, b.
    EXPECT_EQ(log_, (std::vector<std::string>{"a", "c", "b"}));
    window_->RemoveCallback(c.callback.get());
    log_.clear();
    platform::SendMessageA(window_->GetHWND(), WM_USER, 0, 0);
    EXPECT_EQ(log_, (std::vector<std::string>{"a", "b"}));
}

TEST_F(WindowChain, CallbacksSeeTheHandleAlreadyDuringCreate) {
    CallbackProbe early("early", &log_);
    // WM_CREATE arrives while the creating call is still running, so the handle must be stored
    // from inside the window procedure and not from that call's return value.
    early.watch = WM_CREATE;
    window_->AddCallback(early.callback.get());
    Create();
    EXPECT_EQ(log_, (std::vector<std::string>{"early"}));
    // Had the handle been set only after creation, the probe would have seen a different value
    // here.
    EXPECT_EQ(early.seen_hwnd, window_->GetHWND());
    // The cursor callback came last, so the early one stays in front of it.
    EXPECT_EQ(kw()->CallbackCount(), 2u);
}

TEST_F(WindowChain, CallbacksMayChangeTheChainWhileItIsWalked) {
    Create();
    CallbackProbe a("a", &log_), b("b", &log_), c("c", &log_);
    window_->AddCallback(a.callback.get());
    window_->AddCallback(b.callback.get());
    window_->AddCallback(c.callback.get());
    // c drops itself and b; b is then not called; a newcomer waits a message.
    CallbackProbe late("late", &log_);
    // The raw pointer is kept because the reference in c is given up below, before the message is
    // sent, while the action still has to name c to the chain.
    IGWindowCallback* raw = c.callback.get();
    c.on_message = [&]() {
        window_->RemoveCallback(raw);
        window_->RemoveCallback(b.callback.get());
        window_->AddCallback(late.callback.get());
    };
    c.callback.reset();  // only the chain holds c now, and drops it mid-call
    platform::SendMessageA(window_->GetHWND(), WM_USER, 0, 0);
    // The walk has to keep c alive until its call returns, although the chain has dropped it. It
    // skips b, which was removed before its turn, still reaches a, and does not call the newcomer
    // at the front.
    EXPECT_EQ(log_, (std::vector<std::string>{"c", "a"}));
    log_.clear();
    platform::SendMessageA(window_->GetHWND(), WM_USER, 0, 0);
    EXPECT_EQ(log_, (std::vector<std::string>{"late", "a"}));
}

TEST_F(WindowChain, CursorCallbackTakesOnlyTheClientArea) {
    Create();
    HWND h = window_->GetHWND();
    HCURSOR arrow = platform::LoadCursorA(nullptr, IDC_ARROW);
    uint32_t px = 0xFFFFFFFFu;
    HCURSOR own = platform::CreateCursorFromPixels(1, 1, &px, 0, 0);
    window_->SetCursor(own);
    // The low word of the last parameter says which part of the window was hit. The result 1 means
    // that the message was taken and default handling is skipped.
    EXPECT_EQ(platform::SendMessageA(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, 0)), 1);
    EXPECT_EQ(platform::GetCursor(), own);
    // A hidden cursor is still a taken message: the chain sets a null cursor instead of leaving
    // the choice to default handling.
    window_->SetCursorVisible(false);
    platform::SendMessageA(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, 0));
    EXPECT_EQ(platform::GetCursor(), nullptr);
    // Over the border the default handling shows the arrow.
    EXPECT_EQ(platform::SendMessageA(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCAPTION, 0)), 0);
    EXPECT_EQ(platform::GetCursor(), arrow);
    // Moving the mouse over the window asks the chain for the cursor.
    platform::InjectMouseMove(h, 5, 5);
    platform::PumpSystemEvents();
    EXPECT_EQ(platform::GetCursor(), nullptr);
    platform::DestroyCursor(own);
}

TEST_F(WindowChain, DestroyEmptiesTheChainBeforeTheWindowGoes) {
    Create();
    CallbackProbe d("destroy", &log_);
    d.watch = WM_DESTROY;
    window_->AddCallback(d.callback.get());
    // The handle is saved because the object forgets it in Destroy, and the check below still
    // needs it.
    HWND h = window_->GetHWND();
    window_->Destroy();
    EXPECT_TRUE(log_.empty());  // WM_DESTROY met an empty chain
    EXPECT_FALSE(platform::IsWindow(h));
    // The cursor callback that Create added is gone too.
    EXPECT_EQ(kw()->CallbackCount(), 0u);
}

TEST_F(WindowChain, ADestroyFromOutsideClearsTheHandleAfterTheChainSawIt) {
    Create();
    CallbackProbe d("destroy", &log_);
    d.watch = WM_DESTROY;
    window_->AddCallback(d.callback.get());
    // Here the object learns of the end only from WM_DESTROY itself, so the chain is still full
    // when the message comes, unlike with its own Destroy.
    platform::DestroyWindow(window_->GetHWND());
    EXPECT_EQ(log_, (std::vector<std::string>{"destroy"}));
    EXPECT_EQ(window_->GetHWND(), nullptr);
}

// The answer 5 to WM_USER marks this procedure: whoever sees it knows that the message came
// through to here.
LRESULT ForeignProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER) return 5;
    return platform::DefWindowProcA(h, m, w, l);
}

TEST_F(WindowChain, AnAttachedWindowKeepsItsOwnProcedureBehindTheChain) {
    WNDCLASSEXA wc{};
    wc.lpfnWndProc = ForeignProc;
    wc.lpszClassName = "Foreign";
    platform::RegisterClassExA(&wc);
    HWND h = platform::CreateWindowExA(0, "Foreign", "", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                       nullptr);
    ASSERT_TRUE(h);
    // Attaching puts the object's procedure in front of ForeignProc, which must be remembered both
    // for messages nobody takes and for detaching.
    window_->Attach(h);
    EXPECT_TRUE(kw()->IsAttached());
    EXPECT_EQ(kw()->CallbackCount(), 0u);  // no cursor callback for a foreign window
    CallbackProbe p("p", &log_);
    window_->AddCallback(p.callback.get());
    EXPECT_EQ(platform::SendMessageA(h, WM_USER, 0, 0), 5);  // not taken: the old procedure answers
    EXPECT_EQ(log_, (std::vector<std::string>{"p"}));
    // For an attached window Destroy only lets go: it puts the old procedure back and leaves the
    // window to its owner.
    window_->Destroy();
    EXPECT_TRUE(platform::IsWindow(h));  // the foreign window stays
    EXPECT_EQ(platform::GetWindowLongPtrA(h, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&ForeignProc));

    // Attached again, the window's end detaches the object after the chain saw WM_DESTROY.
    window_->Attach(h);
    CallbackProbe d("destroy", &log_);
    d.watch = WM_DESTROY;
    window_->AddCallback(d.callback.get());
    // The log still holds the "p" of the first half.
    log_.clear();
    platform::DestroyWindow(h);
    EXPECT_EQ(log_, (std::vector<std::string>{"destroy"}));
    EXPECT_FALSE(kw()->IsAttached());
    EXPECT_EQ(window_->GetHWND(), nullptr);
}

TEST_F(WindowChain, GeometryTitleVisibilityAndStyle) {
    Create();
    HWND h = window_->GetHWND();
    EXPECT_TRUE(window_->Move(40, 30));
    int x = 0, y = 0;
    window_->GetPosition(&x, &y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    EXPECT_TRUE(window_->SetClientSize(800, 600));
    int cw = 0, ch = 0;
    // The height is the return value as well as the second output.
    EXPECT_EQ(window_->GetClientSize(&cw, &ch), 600);
    EXPECT_EQ(cw, 800);
    int ww = 0, wh = 0;
    window_->GetWindowSize(&ww, &wh);
    // The whole window includes the border and caption, so it can't be narrower than its client
    // area.
    EXPECT_GE(ww, 800);
    window_->SetTitle("abc");
    EXPECT_EQ(platform::GetWindowTextA(h), "abc");

    EXPECT_TRUE(window_->IsVisible());
    EXPECT_EQ(window_->Show(true), 1);  // already so: nothing happens
    window_->Show(false);
    EXPECT_FALSE(window_->IsVisible());
    window_->Show(true);
    EXPECT_TRUE(window_->IsVisible());

    // The first argument is the style to clear, the second the style to set, and the third goes
    // with the position update.
    window_->ModifyStyle(WS_MAXIMIZEBOX, WS_SYSMENU, SWP_FRAMECHANGED);
    auto style = static_cast<DWORD>(platform::GetWindowLongPtrA(h, GWL_STYLE));
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0u);
    EXPECT_NE(style & WS_SYSMENU, 0u);
    window_->SetTopmost(true);
    EXPECT_NE(platform::GetWindowLongPtrA(h, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    // Unlike ModifyStyle, this replaces the whole style, so the caption from Create is lost.
    window_->SetStyle(WS_POPUP);
    EXPECT_EQ(static_cast<DWORD>(platform::GetWindowLongPtrA(h, GWL_STYLE)) & WS_CAPTION, 0u);
    uint32_t px[4] = {};
    HICON icon = platform::CreateIconFromPixels(2, 2, px);
    window_->SetIcon(icon);
    // The window goes first, so that it never refers to an icon that has been destroyed.
    window_->Destroy();
    platform::DestroyIcon(icon);
}

}  // namespace
