/*
 * Drives the Win32-style window layer through its own calls: tests inject input or post messages,
 * pump or drain the queue, and compare what a recording window procedure saw with the expected
 * messages. The record and the list of messages withheld from default handling are globals, since
 * a window procedure carries no pointer to the test; the fixture clears both before each test.
 * Injected input is pumped or drained before its effects are checked, whereas sent messages reach
 * the procedure during the call. Where exact times matter, a ManualClock is put in place before
 * any timer is set.
 */
#include "platform/window_system.h"

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/clock.h"

using namespace platform;

namespace {

// One call of the window procedure, whether the message was sent directly or dispatched from the
// queue.
struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
};

// Shared by all windows of a test, in order of arrival. Tests clear it just before the step they
// measure.
std::vector<Seen> g_seen;
// Messages the test procedure takes instead of the default handling.
std::vector<UINT> g_swallow;

// Records first and handles afterwards, so messages that the default handling sends from inside
// come after their cause: WM_SYSCOMMAND stands before the WM_CLOSE it leads to. A swallowed
// message is recorded too, but gets the answer 0 and no default action.
LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    g_seen.push_back({hwnd, msg, wparam, lparam});
    for (UINT m : g_swallow)
        if (m == msg) return 0;
    return DefWindowProcA(hwnd, msg, wparam, lparam);
}

class WindowSystem : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        g_swallow.clear();
        ASSERT_TRUE(InitWindowSystem());
        Register("TestClass", 0);
        Register("TestClassDbl", CS_DBLCLKS);
    }
    void TearDown() override {
        // A handler may hold references to locals of the test body, which are gone by now, so it
        // is removed before the shutdown. The screen override is reset so that it cannot reach the
        // next test.
        SetMessageBoxHandler(nullptr);
        SetScreenSizeOverride(0, 0);
        ShutdownWindowSystem();
    }
    static void Register(const char* name, UINT style) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.style = style;
        wc.lpfnWndProc = RecordingProc;
        // Room for one 32-bit long. The test of the window longs stores a whole pointer at index 0
        // and expects it back unchanged.
        wc.cbWndExtra = 4;
        wc.lpszClassName = name;
        ASSERT_NE(RegisterClassExA(&wc), 0);
    }
    // Returns a window with nothing recorded. The clearing also drops what earlier windows
    // recorded, so a test with several windows creates them all before the step it checks.
    HWND MakeWindow(const char* cls = "TestClass", DWORD style = WS_VISIBLE | WS_CAPTION) {
        HWND h = CreateWindowExA(0, cls, "title", style, 100, 50, 320, 240, nullptr, nullptr, nullptr, nullptr);
        // A shown window owes a paint; settle it so tests see only their own.
        PumpSystemEvents();
        UpdateWindow(h);
        g_seen.clear();
        return h;
    }
    // Takes and dispatches every queued message; returns what was taken.
    static std::vector<MSG> Drain() {
        std::vector<MSG> out;
        MSG m;
        // TranslateMessage is left out on purpose in effect: key presses add no WM_CHAR here, so
        // the counts in the tests hold key messages alone.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            out.push_back(m);
            // The quit message belongs to no window, so it is returned but not dispatched, and the
            // loop ends with it.
            if (m.message == WM_QUIT) break;
            DispatchMessageA(&m);
        }
        return out;
    }
    static std::vector<UINT> Kinds(const std::vector<MSG>& v) {
        std::vector<UINT> k;
        for (const MSG& m : v) k.push_back(m.message);
        return k;
    }
    static std::vector<UINT> SeenKinds() {
        std::vector<UINT> k;
        for (const Seen& s : g_seen) k.push_back(s.msg);
        return k;
    }
};

TEST_F(WindowSystem, CreationAndDestructionSendTheirMessagesInOrder) {
    // Created directly, because MakeWindow would clear the very messages this test compares.
    HWND h = CreateWindowExA(0, "TestClass", "t", WS_VISIBLE | WS_CAPTION, 10, 20, 320, 240, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(h);
    std::vector<UINT> expected = {WM_NCCREATE, WM_CREATE,    WM_SIZE,     WM_MOVE,
                                  WM_SHOWWINDOW, WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS};
    EXPECT_EQ(SeenKinds(), expected);
    EXPECT_EQ(GetForegroundWindow(), h);
    EXPECT_TRUE(IsWindowVisible(h));
    RECT r;
    ASSERT_TRUE(GetClientRect(h, &r));
    // The client rectangle starts at 0, so right and bottom are its width and height: the full 320
    // by 240 asked for, despite the caption.
    EXPECT_EQ(r.right, 320);
    EXPECT_EQ(r.bottom, 240);

    g_seen.clear();
    ASSERT_TRUE(DestroyWindow(h));
    // The comparison is exact: the window loses the foreground without any deactivation message
    // being recorded.
    EXPECT_EQ(SeenKinds(), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    // A second destroy and messages to the dead window are harmless.
    EXPECT_FALSE(DestroyWindow(h));
    EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0));
}

TEST_F(WindowSystem, UnknownClassOrFailedCreateGivesNoWindow) {
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    WNDCLASSEXA wc{};
    // WM_NCCREATE still goes to the default handling, so creation gets as far as WM_CREATE, where
    // -1 refuses the window and makes CreateWindowExA return null.
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_CREATE) return -1;
        return DefWindowProcA(h, m, w, l);
    };
    wc.lpszClassName = "Refuses";
    // Registration succeeds although cbSize was left at 0.
    ASSERT_NE(RegisterClassExA(&wc), 0);
    EXPECT_EQ(RegisterClassExA(&wc), 0);  // taken
    EXPECT_EQ(CreateWindowExA(0, "Refuses", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(WindowSystem, KeysBecomeKeyMessagesWithTheirFlags) {
    HWND h = MakeWindow();
    InjectKey(h, SDL_SCANCODE_A, true);
    // The last argument marks an auto-repeat, which is again a key-down but with bit 30 of lParam
    // set.
    InjectKey(h, SDL_SCANCODE_A, true, true);
    InjectKey(h, SDL_SCANCODE_A, false);
    InjectKey(h, SDL_SCANCODE_F10, true);
    InjectKey(h, SDL_SCANCODE_F10, false);
    // Draining also dispatches, so the taken messages are in msgs while anything the default
    // handling sends in reply is found only in g_seen.
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 5u);
    EXPECT_EQ(msgs[0].message, WM_KEYDOWN);
    EXPECT_EQ(msgs[0].wParam, WPARAM('A'));
    EXPECT_EQ(msgs[0].lParam & (1 << 30), 0);  // first press
    EXPECT_EQ(msgs[1].message, WM_KEYDOWN);
    EXPECT_NE(msgs[1].lParam & (1 << 30), 0);  // auto-repeat: was down
    EXPECT_EQ(msgs[2].message, WM_KEYUP);
    // The transition bit is bit 31, the sign bit once lParam is cut to 32 bits, so a release reads
    // as negative.
    EXPECT_LT(static_cast<int32_t>(msgs[2].lParam), 0);  // transition bit
    // F10 is a system key even without Alt.
    EXPECT_EQ(msgs[3].message, WM_SYSKEYDOWN);
    EXPECT_EQ(msgs[3].wParam, WPARAM(VK_F10));
    EXPECT_EQ(msgs[4].message, WM_SYSKEYUP);
    // The default handling of F10 released asks for the (absent) window menu.
    bool keymenu = false;
    for (const Seen& s : g_seen) keymenu |= s.msg == WM_SYSCOMMAND && s.wparam == SC_KEYMENU;
    EXPECT_TRUE(keymenu);
}

TEST_F(WindowSystem, AltEnterIsASystemKeyAndTheAcceleratorMakesItACommand) {
    HWND h = MakeWindow();
    // FVIRTKEY compares the virtual key rather than a character, and FALT demands that Alt is
    // held, so plain Enter does not match.
    ACCEL entry{FVIRTKEY | FALT, VK_RETURN, 10004};
    HACCEL table = CreateAcceleratorTableA(&entry, 1);
    ASSERT_TRUE(table);
    // With no destination the call copies nothing and returns the number of entries.
    EXPECT_EQ(CopyAcceleratorTableA(table, nullptr, 0), 1);

    // A normal message loop. A key the accelerator takes must not be dispatched as well, or the
    // window would get both the command and the key. The commands are read from g_seen because
    // WM_COMMAND reaches the procedure directly, and the record is cleared for the next run.
    auto run = [&]() {
        std::vector<WPARAM> commands;
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (!TranslateAcceleratorA(h, table, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
        for (const Seen& s : g_seen)
            if (s.msg == WM_COMMAND) commands.push_back(s.wparam);
        g_seen.clear();
        return commands;
    };

    InjectKey(h, SDL_SCANCODE_LALT, true);
    InjectKey(h, SDL_SCANCODE_RETURN, true);
    InjectKey(h, SDL_SCANCODE_RETURN, false);
    InjectKey(h, SDL_SCANCODE_LALT, false);
    // Four key events give one command, from the press of Enter. The low word is the id 10004 and
    // the high word 1 marks an accelerator as the source.
    EXPECT_EQ(run(), (std::vector<WPARAM>{MAKEWPARAM(10004, 1)}));

    // Enter alone types a carriage return and is no command.
    InjectKey(h, SDL_SCANCODE_RETURN, true);
    InjectKey(h, SDL_SCANCODE_RETURN, false);
    auto before = g_seen.size();
    EXPECT_TRUE(run().empty());
    (void)before;
    DestroyAcceleratorTable(table);
}

TEST_F(WindowSystem, EnterTypesACarriageReturnAndTextArrivesAsShiftJisChars) {
    HWND h = MakeWindow();
    InjectKey(h, SDL_SCANCODE_RETURN, true);
    // The three UTF-8 bytes E3 81 82 become the two Shift-JIS bytes 82 A0, and each byte arrives
    // as a WM_CHAR of its own.
    InjectText(h, "a\xE3\x81\x82");  // "a" and hiragana A
    std::vector<WPARAM> chars;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        if (m.message == WM_CHAR) chars.push_back(m.wParam);
    }
    // Enter was pressed first but its character comes last: it is queued only when
    // TranslateMessage sees the key-down, behind the text that is already waiting.
    EXPECT_EQ(chars, (std::vector<WPARAM>{'a', 0x82, 0xA0, 0x0D}));
}

TEST_F(WindowSystem, AsyncKeyStateReportsDownAndPressedSinceLastAsked) {
    HWND h = MakeWindow();
    InjectKey(h, SDL_SCANCODE_SPACE, true);
    InjectKey(h, SDL_SCANCODE_SPACE, false);
    // Pumping updates the asynchronous state without taking the key messages from the queue.
    PumpSystemEvents();
    // Pressed and released between two looks: only the low bit, once.
    EXPECT_EQ(GetAsyncKeyState(VK_SPACE), 1);
    EXPECT_EQ(GetAsyncKeyState(VK_SPACE), 0);
    InjectKey(h, SDL_SCANCODE_LSHIFT, true);
    PumpSystemEvents();
    // The left Shift key counts both as the general Shift and as itself. The mask leaves only the
    // "down" bit, so the "pressed since" bit cannot disturb the comparison.
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0x8000);
    EXPECT_EQ(GetAsyncKeyState(VK_LSHIFT) & 0x8000, 0x8000);
    // The synchronous state follows the messages taken.
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
    Drain();
    // The state is a signed 16-bit value whose top bit means down, so a held key is negative.
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    InjectMouseButton(h, 1, true, 5, 5);
    PumpSystemEvents();
    EXPECT_LT(GetAsyncKeyState(VK_LBUTTON), 0);
}

TEST_F(WindowSystem, MouseMessagesCarryClientPositionsAndWheelDeltas) {
    HWND h = MakeWindow();
    InjectMouseMove(h, 10, 20);
    InjectMouseMove(h, 11, 21);
    InjectMouseButton(h, 1, true, 12, 22);
    InjectMouseButton(h, 1, false, 12, 22);
    InjectMouseButton(h, 3, true, 1, 2);
    InjectMouseButton(h, 3, false, 1, 2);
    InjectMouseButton(h, 2, true, 1, 2);
    // Two notches towards the user: -2 times the 120 units of one notch gives the -240 checked
    // below.
    InjectMouseWheel(h, -2);
    auto msgs = Drain();
    std::vector<UINT> expected = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN,
                                  WM_RBUTTONUP, WM_MBUTTONDOWN, WM_MOUSEWHEEL};
    ASSERT_EQ(Kinds(msgs), expected);  // the two moves coalesce into the last
    EXPECT_EQ(GET_X_LPARAM(msgs[0].lParam), 11);
    EXPECT_EQ(GET_Y_LPARAM(msgs[0].lParam), 21);
    EXPECT_EQ(msgs[1].wParam & MK_LBUTTON, MK_LBUTTON);
    EXPECT_EQ(GET_X_LPARAM(msgs[1].lParam), 12);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(msgs[6].wParam), -240);
    // Moving over the client area asks for the cursor first.
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen[0].msg, WM_SETCURSOR);
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(g_seen[0].lparam)), HTCLIENT);
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(h, &p);
    // The cursor is where the middle button went down, at 1, 2: button events carry the position
    // along just as moves do. ScreenToClient takes the window's own place out of the result.
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 2);
}

TEST_F(WindowSystem, DoubleClicksOnlyForClassesThatAskForThem) {
    HWND plain = MakeWindow("TestClass");
    HWND dbl = MakeWindow("TestClassDbl");
    // The last argument is the click count. Both windows get the same second click, and only the
    // class style decides how it is reported.
    InjectMouseButton(plain, 1, true, 1, 1, 2);
    InjectMouseButton(dbl, 1, true, 1, 1, 2);
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(msgs[1].message, WM_LBUTTONDBLCLK);
}

TEST_F(WindowSystem, CaptureChangesAreReportedToTheWindowLosingIt) {
    HWND a = MakeWindow();
    HWND b = MakeWindow();
    g_seen.clear();
    EXPECT_EQ(SetCapture(a), nullptr);
    EXPECT_EQ(SetCapture(a), a);  // the holder again: nothing lost
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(SetCapture(b), a);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].hwnd, a);
    EXPECT_EQ(g_seen[0].msg, WM_CAPTURECHANGED);
    // The message goes to the window that loses the capture and names the one that gains it.
    EXPECT_EQ(g_seen[0].lparam, reinterpret_cast<LPARAM>(b));
    g_seen.clear();
    // Mouse input goes to the capture, whichever window it came over.
    InjectMouseButton(a, 1, false, 3, 3);
    std::vector<MSG> ups;
    for (const MSG& m : Drain())
        if (m.message == WM_LBUTTONUP) ups.push_back(m);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].hwnd, b);
    g_seen.clear();
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].hwnd, b);
    EXPECT_EQ(g_seen[0].msg, WM_CAPTURECHANGED);
}

TEST_F(WindowSystem, LosingTheFocusDeactivatesAndDropsTheCapture) {
    HWND h = MakeWindow();
    SetCapture(h);
    g_seen.clear();
    InjectFocus(h, false);
    PumpSystemEvents();
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(SeenKinds(), (std::vector<UINT>{WM_CAPTURECHANGED, WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS}));
    // WM_ACTIVATEAPP stands third when the focus goes, hence index 2, but first when it returns,
    // hence index 0 below. Its wParam is 0 for leaving and 1 for coming back.
    EXPECT_EQ(g_seen[2].wparam, 0u);
    g_seen.clear();
    InjectFocus(h, true);
    PumpSystemEvents();
    EXPECT_EQ(GetForegroundWindow(), h);
    EXPECT_EQ(SeenKinds(), (std::vector<UINT>{WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(g_seen[0].wparam, 1u);
}

TEST_F(WindowSystem, CloseRequestGoesThroughTheSystemCommandToTheDefaultDestroy) {
    HWND h = MakeWindow();
    // Withholding WM_CLOSE keeps the default handling from destroying the window, which is how a
    // program can refuse to close.
    g_swallow = {WM_CLOSE};
    InjectCloseRequest(h);
    PumpSystemEvents();
    EXPECT_TRUE(IsWindow(h));  // taken: the window stays
    EXPECT_EQ(SeenKinds(), (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE}));
    EXPECT_EQ(g_seen[0].wparam, SC_CLOSE);
    g_swallow.clear();
    g_seen.clear();
    InjectCloseRequest(h);
    // Pumping is enough here: the close request is sent to the procedure and does not wait in the
    // queue to be dispatched.
    PumpSystemEvents();
    EXPECT_FALSE(IsWindow(h));
    auto kinds = SeenKinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), WM_DESTROY), kinds.end());
}

TEST_F(WindowSystem, AltF4ClosesThroughTheDefaultHandling) {
    HWND h = MakeWindow();
    // The close is withheld but still recorded, so the window survives while the test can see that
    // it was asked.
    g_swallow = {WM_CLOSE};
    InjectKey(h, SDL_SCANCODE_LALT, true);
    InjectKey(h, SDL_SCANCODE_F4, true);
    // Alt+F4 acts only once its key message is dispatched to the default handling, so pumping
    // alone would not do.
    Drain();
    bool closed = false;
    for (const Seen& s : g_seen) closed |= s.msg == WM_CLOSE;
    EXPECT_TRUE(closed);
}

TEST_F(WindowSystem, MinimiseMaximiseAndRestoreReportTheirSizes) {
    HWND h = MakeWindow();
    InjectMaximized(h);
    InjectMinimized(h);
    InjectRestored(h);
    PumpSystemEvents();
    std::vector<WPARAM> kinds;
    for (const Seen& s : g_seen)
        if (s.msg == WM_SIZE) kinds.push_back(s.wparam);
    EXPECT_EQ(kinds, (std::vector<WPARAM>{SIZE_MAXIMIZED, SIZE_MINIMIZED, SIZE_RESTORED}));
    // One restore brings the window back to its normal size, although it was maximised before it
    // was minimised: neither state remains.
    EXPECT_FALSE(IsIconic(h));
    EXPECT_FALSE(IsZoomed(h));
    ShowWindow(h, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(h));
    // The style bit must agree with IsIconic, since a program may ask either way.
    EXPECT_NE(GetWindowLongPtrA(h, GWL_STYLE) & WS_MINIMIZE, 0);
    ShowWindow(h, SW_RESTORE);
    // The system command of the maximise button maximises by default.
    SendMessageA(h, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(IsZoomed(h));
}

TEST_F(WindowSystem, PositionAndSizeFollowSetWindowPos) {
    HWND h = MakeWindow();
    // SWP_NOSIZE makes the zero width and height meaningless here, as SWP_NOMOVE does for the zero
    // position in the next call. Each call changes one thing and keeps the other.
    ASSERT_TRUE(SetWindowPos(h, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOOWNERZORDER));
    ASSERT_TRUE(SetWindowPos(h, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOOWNERZORDER));
    RECT r;
    GetWindowRect(h, &r);
    RECT c;
    GetClientRect(h, &c);
    // The frame, if any, is the difference between the two rectangles.
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 300);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    std::vector<UINT> kinds = SeenKinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), WM_MOVE), kinds.end());
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), WM_SIZE), kinds.end());
    // Converting to the screen and back must return the same point wherever the window stands.
    POINT p{1, 2};
    ClientToScreen(h, &p);
    ScreenToClient(h, &p);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 2);
    // A move that comes from the system instead of the program: the window's rectangle takes the
    // new place after the pump.
    InjectWindowMoved(h, 70, 80);
    PumpSystemEvents();
    GetWindowRect(h, &r);
    EXPECT_EQ(r.left, 70);
    // The title is kept as Shift-JIS bytes and must come back byte for byte.
    SetWindowTextA(h, "\x83\x65\x83\x58\x83\x67");  // Shift-JIS katakana
    EXPECT_EQ(GetWindowTextA(h), "\x83\x65\x83\x58\x83\x67");
}

TEST_F(WindowSystem, AUserResizeOffersTheDraggedEdgeAndRectangleFirst) {
    // WS_THICKFRAME is what makes the window resizable by the user; MakeWindow's default style
    // lacks it.
    HWND h = MakeWindow("TestClass", WS_VISIBLE | WS_CAPTION | WS_THICKFRAME);
    RECT before{};
    GetWindowRect(h, &before);
    // The edge follows from what changed against the size left by the case before, so the order
    // counts: 320x240 to 400x240 changes only the width (right), then 400x300 only the height
    // (bottom), then 500x350 both (the corner).
    struct Case {
        int w, h;
        WPARAM edge;
    } cases[] = {{400, 240, WMSZ_RIGHT}, {400, 300, WMSZ_BOTTOM}, {500, 350, WMSZ_BOTTOMRIGHT}};
    for (const Case& c : cases) {
        g_seen.clear();
        InjectUserResize(h, c.w, c.h);
        PumpSystemEvents();
        auto sizing = std::find_if(g_seen.begin(), g_seen.end(), [](const Seen& s) { return s.msg == WM_SIZING; });
        ASSERT_NE(sizing, g_seen.end());
        EXPECT_EQ(sizing->wparam, c.edge);
        // The procedure left the rectangle as it was: the size stays.
        RECT cr{};
        GetClientRect(h, &cr);
        EXPECT_EQ(cr.right, c.w);
        EXPECT_EQ(cr.bottom, c.h);
    }
    // A window the user cannot resize is never asked.
    HWND fixed = MakeWindow();
    InjectUserResize(fixed, 200, 100);
    PumpSystemEvents();
    for (const Seen& s : g_seen) EXPECT_NE(s.msg, WM_SIZING);
}

TEST_F(WindowSystem, WindowLongsHoldExtraBytesUserDataAndProcedure) {
    HWND h = MakeWindow();
    int object = 0;
    SetWindowLongPtrA(h, 0, reinterpret_cast<LONG_PTR>(&object));
    // Index 0 addresses the extra bytes of the class, while negative indexes such as GWLP_USERDATA
    // name fixed slots.
    EXPECT_EQ(GetWindowLongPtrA(h, 0), reinterpret_cast<LONG_PTR>(&object));
    EXPECT_EQ(GetWindowLongPtrA(h, 64), 0);  // beyond the extra bytes
    SetWindowLongPtrA(h, GWLP_USERDATA, 7);
    EXPECT_EQ(GetWindowLongPtrA(h, GWLP_USERDATA), 7);
    static int hits;  // a capture-less procedure can only count in a static
    hits = 0;
    WNDPROC sub = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        ++hits;
        return 42;
    };
    // Replacing the procedure returns the one before it, which is kept to restore it at the end.
    auto old = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(sub)));
    EXPECT_EQ(old, &RecordingProc);
    // Only the replacement runs, and its return value 42 comes straight back from SendMessageA.
    EXPECT_EQ(SendMessageA(h, WM_USER + 1, 0, 0), 42);
    EXPECT_EQ(hits, 1);
    SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
}

TEST_F(WindowSystem, QuitComesAfterPostedMessagesAndEndsGetMessage) {
    HWND h = MakeWindow();
    // Asked for before the message is posted, yet delivered after it: the quit waits until the
    // posted messages are gone.
    PostQuitMessage(3);
    PostMessageA(h, WM_USER, 1, 2);
    MSG m;
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_USER);
    // GetMessageA returns false for WM_QUIT but still fills in the message, so the exit code 3 can
    // be read from wParam.
    EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    // The system's own quit request arrives the same way.
    InjectQuit();
    // PeekMessageA reports only whether a message was there, so it returns true for WM_QUIT,
    // unlike GetMessageA.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
}

TEST_F(WindowSystem, PeekFiltersByWindowAndRangeAndCanLeaveTheMessage) {
    HWND a = MakeWindow();
    HWND b = MakeWindow();
    PostMessageA(a, WM_USER, 0, 0);
    PostMessageA(b, WM_USER + 5, 0, 0);
    MSG m;
    // A window filter passes over the older message for a, and PM_NOREMOVE leaves the found one in
    // place, so two are still pending.
    ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 5);
    EXPECT_EQ(PendingMessageCount(), 2u);
    // Both ends of the range count: WM_USER + 1 to + 4 just misses the posted WM_USER and WM_USER
    // + 5, and the next call uses a range of a single message.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_USER + 1, WM_USER + 4, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 5, WM_USER + 5, PM_REMOVE));
    EXPECT_EQ(m.hwnd, b);
    EXPECT_EQ(PendingMessageCount(), 1u);
}

TEST_F(WindowSystem, TimersDeliverAtMostOnePendingMessage) {
    // Put in place before SetTimer, so the timer counts from 1000 and is due at 1050. The first
    // step ends at 1049, one short.
    ManualClock clock(1000);
    HWND h = MakeWindow();
    ASSERT_EQ(SetTimer(h, 7, 50, nullptr), 7u);
    MSG m;
    clock.Advance(49);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    clock.Advance(200);  // four periods late: still one message
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    clock.Advance(50);
    // Looks without taking, so the due message is still there when KillTimer comes. Killing the
    // timer must withdraw it too.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_TRUE(KillTimer(h, 7));
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(KillTimer(h, 7));
    // Setting the same id again replaces the timer rather than adding one.
    SetTimer(h, 8, 10, nullptr);
    SetTimer(h, 8, 30, nullptr);
    // After 10 ms the first setting would have fired. The silence shows it is gone, and the 30 ms
    // one fires after another 20.
    clock.Advance(10);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    clock.Advance(20);
    EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowSystem, TimerProcedureRunsInsteadOfTheWindowAndTimersDieWithIt) {
    ManualClock clock(0);
    HWND h = MakeWindow();
    static int calls = 0;
    calls = 0;
    // The callback captures nothing, so it can be passed as a plain function pointer, and counts
    // in a static that is reset for repeated runs.
    SetTimer(h, 1, 20, [](HWND, UINT msg, UINT_PTR id, DWORD) {
        if (msg == WM_TIMER && id == 1) ++calls;
    });
    clock.Advance(20);
    // The callback runs when the timer message is dispatched, not when the clock moves.
    Drain();
    EXPECT_EQ(calls, 1);
    for (const Seen& s : g_seen) EXPECT_NE(s.msg, WM_TIMER);
    DestroyWindow(h);
    // Five periods pass after the window is gone, and its timer brings nothing.
    clock.Advance(100);
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowSystem, FrameEventWaitsForTheOneShotTimer) {
    ManualClock clock(5000);
    // Not signalled by hand (false) but reset by each successful wait, and created signalled
    // (true).
    HANDLE ev = CreateEventA(nullptr, false, true, nullptr);
    // Created signalled: the first wait returns at once and resets it.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, false, 20000, QS_ALLINPUT), WAIT_OBJECT_0);
    EXPECT_EQ(clock.Now(), 5000u);
    ASSERT_NE(TimeSetEvent(5, 1, ev, 0, TIME_ONESHOT | TIME_CALLBACK_EVENT_SET), 0u);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, false, 20000, QS_ALLINPUT), WAIT_OBJECT_0);
    // Under the hand clock the wait moves the time itself, exactly to the timer's moment: 5000
    // plus 5.
    EXPECT_EQ(clock.Now(), 5005u);
    // No timer and nothing queued: the wait times out.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, false, 30, QS_ALLINPUT), WAIT_TIMEOUT);
    // A period of 0 cannot be armed.
    EXPECT_EQ(TimeSetEvent(0, 1, ev, 0, TIME_ONESHOT | TIME_CALLBACK_EVENT_SET), 0u);
    // A queued message ends the wait first.
    HWND h = MakeWindow();
    TimeSetEvent(20, 1, ev, 0, TIME_ONESHOT | TIME_CALLBACK_EVENT_SET);
    PostMessageA(h, WM_USER, 0, 0);
    // With one handle, index 0 stands for the event and index 1, one past the last handle, for a
    // waiting message.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, false, 20000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    EXPECT_TRUE(CloseHandle(ev));
}

TEST_F(WindowSystem, FrameEventOnTheRealClock) {
    // Created unsignalled, or the wait would return before the timer had run.
    HANDLE ev = CreateEventA(nullptr, false, false, nullptr);
    uint32_t start = TimeGetTime();
    ASSERT_NE(TimeSetEvent(15, 1, ev, 0, TIME_ONESHOT | TIME_CALLBACK_EVENT_SET), 0u);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, false, 20000, QS_ALLINPUT), WAIT_OBJECT_0);
    uint32_t waited = TimeGetTime() - start;
    // The lower bound is strict, since the timer must not fire early. The upper one is wide
    // because a busy machine may wake the thread late. The unsigned difference holds even if the
    // clock wraps in between.
    EXPECT_GE(waited, 15u);
    EXPECT_LT(waited, 1000u);
    CloseHandle(ev);
}

// A message box type with its flags and the button that answers it when nobody is there to press
// one.
struct MessageBoxCase {
    UINT type;
    int answer;
};

TEST_F(WindowSystem, HeadlessMessageBoxesAnswerTheirDefaultAtOnce) {
    ASSERT_TRUE(IsHeadless());
    // The default-button flag counts through the buttons in their order: for Yes, No and Cancel
    // the third is Cancel.
    const MessageBoxCase cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_OK | MB_DEFBUTTON3, IDOK},  // no third button: the first
    };
    for (const auto& c : cases) EXPECT_EQ(DefaultMessageBoxAnswer(c.type), c.answer) << c.type;

    // The capture surrounds only the call, so err holds just what the box itself printed.
    testing::internal::CaptureStderr();
    int r = MessageBoxA(nullptr, "\x8F\x49\x97\xB9", "\x83\x47\x83\x89\x81\x5B", MB_OKCANCEL);  // 終了 / エラー
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, IDOK);
    // Saying it on standard error and in the log is the engine's entry's
    // part (ShowLoggedMessageBox), done once for every box.
    EXPECT_EQ(err, "");
}

TEST_F(WindowSystem, MessageBoxHandlerSeesEveryBox) {
    HWND h = MakeWindow();
    std::vector<MessageBoxRequest> shown;
    SetMessageBoxHandler([&](const MessageBoxRequest& r) {
        shown.push_back(r);
        // Differs from IDOK, the default answer for this type, so the result proves that the
        // handler's answer is used.
        return IDCANCEL;
    });
    EXPECT_EQ(MessageBoxA(h, "text", "cap", MB_OKCANCEL), IDCANCEL);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].owner, h);
    EXPECT_EQ(shown[0].text, "text");
    EXPECT_EQ(shown[0].caption, "cap");
    EXPECT_EQ(shown[0].type, MB_OKCANCEL);
}

TEST_F(WindowSystem, CursorShowsOnlyWithAHandleAndANonNegativeCount) {
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_TRUE(arrow);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
    EXPECT_FALSE(DestroyCursor(arrow));  // shared
    SetCursor(arrow);
    EXPECT_EQ(GetCursor(), arrow);
    // ShowCursor returns the new count, from 0 to -1 and back to 0. It leaves the chosen cursor
    // alone.
    EXPECT_EQ(ShowCursor(false), -1);
    EXPECT_EQ(ShowCursor(true), 0);
    uint32_t pixels[4] = {0xFF000000u, 0xFFFFFFFFu, 0, 0xFF00FF00u};
    HCURSOR own = CreateCursorFromPixels(2, 2, pixels, 0, 0);
    ASSERT_TRUE(own);
    SetCursor(own);
    EXPECT_TRUE(DestroyCursor(own));
    EXPECT_EQ(GetCursor(), nullptr);  // the shown cursor went with it
    HICON icon = CreateIconFromPixels(2, 2, pixels);
    HWND h = MakeWindow();
    SendMessageA(h, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    // Giving the icon to the window does not hand over ownership: the creator still destroys it,
    // even while the window uses it.
    EXPECT_TRUE(DestroyIcon(icon));
}

TEST_F(WindowSystem, ScreenSizeComesFromTheDesktopOrTheOverride) {
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    EXPECT_GT(GetSystemMetrics(SM_CYSCREEN), 0);
    // The override replaces the desktop's size at once, and TearDown removes it by setting zeros.
    SetScreenSizeOverride(1280, 720);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 720);
}

TEST(Clock, ManualClockDrivesTimeAndSleep) {
    uint32_t real = TimeGetTime();
    {
        // Starts 16 ms before the 32-bit counter wraps: adding 0x20 gives 0x10, and 5 more gives
        // 0x15. The inner block ends the clock's life, which brings the real time back.
        ManualClock clock(0xFFFFFFF0u);
        EXPECT_TRUE(HasClockOverride());
        EXPECT_EQ(TimeGetTime(), 0xFFFFFFF0u);
        Sleep(0x20);  // wraps
        EXPECT_EQ(TimeGetTime(), 0x10u);
        // Counts only time passed in Sleep; Advance adds nothing to it.
        EXPECT_EQ(clock.SleptMs(), 0x20u);
        clock.Advance(5);
        EXPECT_EQ(GetTickCount(), 0x15u);
    }
    EXPECT_FALSE(HasClockOverride());
    EXPECT_GE(TimeGetTime() - real, 0u);
    // Back on the real clock, the time is close to where it was before, not near the hand clock's
    // values.
    EXPECT_LT(TimeGetTime() - real, 60000u);
}

// The blurs' stopwatch reads the hand clock on a thread of its own while the
// frames advance it: each reader sees the time only go forward (a race the
// thread checker reports is a failure of its own).
TEST(Clock, ManualClockReadOnAnotherThreadWhileAdvanced) {
    ManualClock clock(0);
    std::atomic<bool> backwards{false};
    std::thread reader([&] {
        uint32_t last = 0;
        // The first value is a plain 0, and later ones are read from the clock. The loop ends only
        // when the time reaches 2000.
        for (uint32_t now = 0; now < 2000; now = TimeGetTime()) {
            // Once set, the flag stays set, so a single step back is not lost in later rounds.
            backwards = backwards || now < last;
            last = now;
            std::this_thread::yield();
        }
    });
    // Half of the 1000 steps sleep and half advance, 1 ms each, so both ways of moving the time
    // are read from the other thread.
    for (int i = 0; i < 1000; ++i) {
        if (i % 2) clock.Advance(1);
        else Sleep(1);
    }
    // Brings the total to exactly 2000, the reader's limit; without it the join would never
    // return.
    clock.Advance(1000);
    // Must come before the clock goes out of scope, because the reader still asks it for the time.
    reader.join();
    EXPECT_FALSE(backwards);
    // The 500 even steps slept; the 500 odd ones and the final jump do not count.
    EXPECT_EQ(clock.SleptMs(), 500u);
}

}  // namespace
