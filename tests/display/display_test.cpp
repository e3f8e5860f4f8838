/*
 * Drives KestDisplayDx9 through modes, presents, view rectangles and window messages, and checks
 * window pixels, sizes and the device log. The presenter number given to Init selects the output
 * path: with 0 the tests read the window surface, with 1 the SDL renderer. SetMode records a
 * request that a later Present applies, so tests look at Current after presenting. Frame first
 * makes the picture keep its pixels and uses up the start-up repaints, after which a test's own
 * Invalidate calls decide what gets copied. TearDown ends the display before its window, and the
 * window before the interface manager.
 */
#include "display/support/device_log.h"
#include "display/support/render_pixel.h"
#include "display/display.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "core/class_ids.h"
#include "core/diag.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "core/sjis.h"
#include "display/bg.h"
#include "display/draw_target.h"
#include "display/scene_fader.h"
#include "platform/clock.h"
#include "platform/presenter.h"
#include "platform/window_system.h"

namespace {

constexpr UINT kWmSizing = 0x0214;
constexpr UINT kWmActivateApp = 0x001C;
// Edge codes that the sizing message carries in its WPARAM; a corner is the sum of its edges, so
// bottom right is 6 + 2 = 8.
constexpr WPARAM kWmszLeft = 1, kWmszRight = 2, kWmszTop = 3, kWmszBottom = 6, kWmszBottomRight = 8;

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateInterfaceManager(), S_OK);
        // ctest runs tests side by side: a file of its own per process.
        log_path_ = ::testing::TempDir() + "display_test_device_log_" + std::to_string(getpid()) + ".txt";
        std::remove(log_path_.c_str());
        DeviceLog().SetFileName(log_path_.c_str());
    }
    void TearDown() override {
        // Tests that end the display themselves reset the pointer, so it can be null here.
        // Otherwise Term has to run while the window still exists, since it leaves full screen and
        // takes the display out of the window's callbacks.
        if (display_) display_->Term();
        display_.reset();
        window_.reset();
        DeviceLog().SetFileName("log_device.txt");
        std::remove(log_path_.c_str());
        ReleaseInterfaceManager();
        platform::ShutdownWindowSystem();
    }
    // The starting size is of little weight, as Init brings the client area to the size of the
    // requested window mode.
    void MakeWindow(int w = 320, int h = 200) {
        ASSERT_EQ(CreateInstanceById(CLSID_KestWindow, window_), S_OK);
        ASSERT_TRUE(window_);
        window_->Create("t", WS_VISIBLE | WS_CAPTION, 10, 10, w, h, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(window_->GetHWND());
    }
    // A display in the given mode over window_ (or its own window).
    void Init(int w, int h, int bits, bool full, int presenter, int sw = 0, int sh = 0) {
        ref_ptr<IGDisplay> d;
        ASSERT_EQ(CreateInstanceById(CLSID_KestDisplayDx9, d), S_OK);
        // The concrete class is kept because the tests need members such as Current and Presenter.
        display_ = ref_ptr<KestDisplayDx9>(static_cast<KestDisplayDx9*>(d.get()));
        // A zero sw or sh takes the mode's own size, which makes the frame as large as the mode
        // and rules out scaling unless the test changes the view or the window. A null window_
        // makes the display create its own window.
        ASSERT_EQ(display_->Init(window_.get(), w, h, bits, full, sw ? sw : w, sh ? sh : h, 32, presenter), S_OK);
    }
    HWND Hwnd() { return display_->GetWindow()->GetHWND(); }
    // Fetched anew on each call, because SDL invalidates a window's surface when the window is
    // resized.
    SDL_Surface* WindowSurface() { return SDL_GetWindowSurface(static_cast<SDL_Window*>(platform::GetNativeWindow(Hwnd()))); }
    uint32_t ScreenAt(int x, int y) {
        SDL_Surface* s = WindowSurface();
        // The pitch is in bytes, so a quarter of it is the row length in 32-bit pixels. The mask
        // drops the top byte, which leaves a plain RRGGBB value to compare.
        return static_cast<const uint32_t*>(s->pixels)[size_t(y) * (s->pitch / 4) + x] & 0xFFFFFFu;
    }
    void ClearScreen(uint32_t v) {
        SDL_Surface* s = WindowSurface();
        SDL_FillRect(s, nullptr, v);
    }
    // The frame picture keeps what is drawn into it between frames.
    IGBg* Frame() {
        IGDrawTarget* t = display_->GetDrawTarget();
        EXPECT_NE(t, nullptr);
        // With zero opacity, clearing leaves the pixels as they are, so the pass that clears dirty
        // areas cannot wipe what a test has drawn.
        t->SetClearColor(KestColorRGBA{0, 0, 0, 0});
        // A new picture is dirty all over, and the frame pass would clear
        // it: the test takes that mark off, and lets two frames pass.
        t->GetDirtyRects()->Clear();
        // Marks from start-up still cause presents for a frame or two, as they cover the current
        // and the previous frame. Running them out here means the next Present copies just what
        // the test marks.
        for (int i = 0; i < 3; ++i) display_->Present(true);
        return t->GetBg();
    }
    LRESULT Send(UINT msg, WPARAM wp, LPARAM lp) {
        KestWindowCallbackInfo info{};
        // Calls the display's handler directly and skips the window's callback chain, so it works
        // as a test of the handler but not of whether the display is attached.
        return display_->OnWindowMessage(Hwnd(), msg, wp, lp, info);
    }
    std::string ReadLog() { return ReadDeviceLog(log_path_); }

    // Counts the waits the display asks for, which lets a test read them from SleptMs. Being
    // declared first, it is destroyed after the window and the display.
    platform::ManualClock clock_;
    ref_ptr<IGWindow> window_;
    ref_ptr<KestDisplayDx9> display_;
    std::string log_path_;
};

// The window starts at 320x200 and no Present is called here: Init itself must have applied the
// 800x600 mode by the time it returns, to the client area as well as to the frame.
TEST_F(DisplayTest, FirstPresentAppliesTheRequestedWindowMode) {
    MakeWindow(320, 200);
    Init(800, 600, 32, false, 0);
    EXPECT_FALSE(display_->Current().fullScreen);
    EXPECT_EQ(display_->Current().width, 800);
    EXPECT_EQ(display_->Current().height, 600);
    int cw = 0, ch = 0;
    window_->GetClientSize(&cw, &ch);
    EXPECT_EQ(cw, 800);
    EXPECT_EQ(ch, 600);
    int w = 0, h = 0, b = 0;
    display_->GetScreenSize(&w, &h, &b);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    ASSERT_NE(display_->GetDrawTarget(), nullptr);
    EXPECT_EQ(display_->GetDrawTarget()->GetSize()->cx, 800);
}

TEST_F(DisplayTest, InitWithoutAWindowMakesItsOwn) {
    Init(640, 480, 32, false, 0);
    ASSERT_NE(display_->GetWindow(), nullptr);
    int cw = 0, ch = 0;
    display_->GetWindow()->GetClientSize(&cw, &ch);
    EXPECT_EQ(cw, 640);
    EXPECT_EQ(ch, 480);
}

// The frame is scaled by the smaller of the two ratios and the rest is split evenly. For a 400x600
// client and an 800x600 frame the ratios are 0.5 and 1, so the picture becomes 400x300 and starts
// at (600 - 300) / 2 = 150. It is enlarged in the same way: 1600x1200 gives a factor of 2.
TEST_F(DisplayTest, FitRectCentresTheFrameInTheClientArea) {
    struct Case {
        int cw, ch, w, h;
        RECT want;
    } cases[] = {
        {1000, 600, 800, 600, {100, 0, 900, 600}},
        {800, 700, 800, 600, {0, 50, 800, 650}},
        {800, 600, 800, 600, {0, 0, 800, 600}},
        {1600, 1200, 800, 600, {0, 0, 1600, 1200}},
        {400, 600, 800, 600, {0, 150, 400, 450}},
    };
    for (const Case& c : cases) {
        RECT r = KestDisplayDx9::FitRect(c.cw, c.ch, c.w, c.h);
        EXPECT_EQ(r.left, c.want.left) << c.cw << "x" << c.ch;
        EXPECT_EQ(r.top, c.want.top) << c.cw << "x" << c.ch;
        EXPECT_EQ(r.right, c.want.right) << c.cw << "x" << c.ch;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.cw << "x" << c.ch;
    }
}

TEST_F(DisplayTest, InvalidateRectanglesGatherIntoTheirUnionAndNullMeansAll) {
    MakeWindow();
    Init(800, 600, 32, false, 0);
    IGBg* frame = Frame();
    ASSERT_NE(frame, nullptr);
    frame->Fill(0xFF0000FFu, nullptr);
    ClearScreen(0);

    // Two rectangles: their union (not just the two) is copied.
    RECT a{10, 10, 20, 20}, b{50, 40, 60, 50};
    display_->Invalidate(&a);
    display_->Invalidate(&b);
    ASSERT_EQ(display_->Present(true), S_OK);
    EXPECT_EQ(ScreenAt(10, 10), 0x0000FFu);
    EXPECT_EQ(ScreenAt(59, 49), 0x0000FFu);
    EXPECT_EQ(ScreenAt(30, 30), 0x0000FFu);  // inside the union only
    EXPECT_EQ(ScreenAt(9, 10), 0u);
    EXPECT_EQ(ScreenAt(60, 30), 0u);
    EXPECT_EQ(ScreenAt(30, 50), 0u);
    EXPECT_EQ(ScreenAt(400, 300), 0u);

    // Nothing invalid: nothing copied.
    frame->Fill(0xFF00FF00u, nullptr);
    // Filling the picture directly marks nothing, so this Present succeeds but leaves the old blue
    // on the screen.
    ASSERT_EQ(display_->Present(true), S_OK);
    EXPECT_EQ(ScreenAt(10, 10), 0x0000FFu);

    // Null after a rectangle: the whole picture.
    display_->Invalidate(&a);
    display_->Invalidate(nullptr);
    // A rectangle added after the null request must not narrow it; (799,599) below lies far
    // outside both a and b.
    display_->Invalidate(&b);
    ASSERT_EQ(display_->Present(true), S_OK);
    for (auto [x, y] : {std::pair{0, 0}, {799, 599}, {400, 300}, {15, 15}}) EXPECT_EQ(ScreenAt(x, y), 0x00FF00u) << x << "," << y;
}

TEST_F(DisplayTest, AViewOfAnotherSizeStretchesAndRepaintsEveryFrame) {
    MakeWindow();
    Init(800, 600, 32, false, 0);
    IGBg* frame = Frame();
    frame->Fill(0xFF000000u, nullptr);
    // The red part matches the view exactly and the rest is black, so a view that was ignored
    // would show black at (799,599). Each frame pixel covers 2x2 screen pixels.
    RECT quarter{0, 0, 400, 300};
    frame->Fill(0xFFFF0000u, &quarter);
    RECT view{0, 0, 400, 300};
    display_->SetViewRect(&view);
    ASSERT_EQ(display_->Present(true), S_OK);
    // The top-left quarter fills the whole screen.
    EXPECT_EQ(ScreenAt(0, 0), 0xFF0000u);
    EXPECT_EQ(ScreenAt(799, 599), 0xFF0000u);
    // No Invalidate, yet the next frame repaints.
    ClearScreen(0x123456);
    ASSERT_EQ(display_->Present(true), S_OK);
    EXPECT_EQ(ScreenAt(400, 300), 0xFF0000u);
}

TEST_F(DisplayTest, AnOffsetViewShowsFramePixelsShiftedByTheViewOrigin) {
    MakeWindow();
    Init(800, 600, 32, false, 0);
    IGBg* frame = Frame();
    frame->Fill(0xFF000000u, nullptr);
    RECT view{100, 50, 900, 650};  // same size: no stretch
    display_->SetViewRect(&view);
    ASSERT_EQ(display_->Present(true), S_OK);
    // The grey marks what the next Present leaves alone, so just the newly copied pixels differ
    // from it.
    ClearScreen(0x777777);

    // A screen position is the frame position minus the view origin: (200 - 100, 100 - 50) =
    // (100,50). The 10x10 dot therefore ends at (109,59), and (200,100) must stay grey, which
    // shows that the rectangle was not copied unshifted.
    RECT dot{200, 100, 210, 110};
    frame->Fill(0xFF00FF00u, &dot);
    display_->Invalidate(&dot);
    ASSERT_EQ(display_->Present(true), S_OK);
    // Frame (200,100) shows at (100,50); the dirty union is mapped, too.
    EXPECT_EQ(ScreenAt(100, 50), 0x00FF00u);
    EXPECT_EQ(ScreenAt(109, 59), 0x00FF00u);
    EXPECT_EQ(ScreenAt(110, 60), 0x777777u);
    EXPECT_EQ(ScreenAt(200, 100), 0x777777u);
    EXPECT_EQ(ScreenAt(99, 50), 0x777777u);
}

TEST_F(DisplayTest, AMovedViewShowsBlackWhereItLeavesTheFrameOnBothPaths) {
    struct Case {
        RECT view;
        std::vector<std::pair<int, int>> black, frame;  // screen points
    };
    // In the first case the view reaches 40 pixels past the right side and 30 past the bottom, so
    // the frame's last pixel shows at (759,569). In the second it starts 40 left of and 30 above
    // the frame, so the frame begins at (40,30).
    const std::vector<Case> cases = {
        {{40, 30, 840, 630}, {{780, 300}, {400, 590}, {799, 599}}, {{0, 0}, {759, 569}}},
        {{-40, -30, 760, 570}, {{10, 300}, {400, 10}, {0, 0}}, {{40, 30}, {799, 599}}},
    };
    // The path is chosen in Init, so each round needs a new window and display.
    for (int presenter : {0, 1}) {
        for (const Case& c : cases) {
            MakeWindow();
            Init(800, 600, 32, false, presenter);
            IGBg* frame = Frame();
            frame->Fill(0xFF00FF00u, nullptr);
            display_->Invalidate(nullptr);
            ASSERT_EQ(display_->Present(true), S_OK);
            // What was on screen before must not stay in the bands.
            ClearScreen(0x777777);
            display_->SetViewRect(&c.view);
            ASSERT_EQ(display_->Present(true), S_OK);
            SDL_Renderer* renderer = SDL_GetRenderer(static_cast<SDL_Window*>(platform::GetNativeWindow(Hwnd())));
            auto at = [&](int x, int y) { return presenter ? RenderedPixel(renderer, x, y) : ScreenAt(x, y); };
            for (auto [x, y] : c.black) EXPECT_EQ(at(x, y), 0u) << presenter << ": " << x << "," << y;
            for (auto [x, y] : c.frame) EXPECT_EQ(at(x, y), 0x00FF00u) << presenter << ": " << x << "," << y;
            // A later frame that dirties only a corner keeps them black.
            const RECT dot{0, 0, 8, 8};
            frame->Fill(0xFF0000FFu, &dot);
            display_->Invalidate(&dot);
            ASSERT_EQ(display_->Present(true), S_OK);
            // The frame points are not read again: in the second case the blue dot now covers
            // (40,30).
            for (auto [x, y] : c.black) EXPECT_EQ(at(x, y), 0u) << presenter << ": " << x << "," << y;
            // The members are used again in the next round, so the old display must end before its
            // window is replaced.
            display_->Term();
            display_.reset();
            window_.reset();
        }
    }
}

TEST_F(DisplayTest, TheScaledPathCentresTheFrameInAWiderClientArea) {
    MakeWindow();
    Init(800, 600, 32, false, 1);
    ASSERT_NE(display_->Presenter(), nullptr);
    RECT wr{}, cr{};
    platform::GetWindowRect(Hwnd(), &wr);
    platform::GetClientRect(Hwnd(), &cr);
    // SetWindowPos takes the outer size, so the border and caption widths are measured and added
    // to reach a client area of exactly 1000x600.
    const int fw = (wr.right - wr.left) - (cr.right - cr.left);
    const int fh = (wr.bottom - wr.top) - (cr.bottom - cr.top);
    platform::SetWindowPos(Hwnd(), nullptr, wr.left, wr.top, 1000 + fw, 600 + fh, SWP_NOZORDER);
    int cw = 0, ch = 0;
    window_->GetClientSize(&cw, &ch);
    ASSERT_EQ(cw, 1000);
    ASSERT_EQ(ch, 600);

    Frame()->Fill(0xFF0000FFu, nullptr);
    display_->Invalidate(nullptr);
    ASSERT_EQ(display_->Present(true), S_OK);
    SDL_Renderer* renderer = SDL_GetRenderer(static_cast<SDL_Window*>(platform::GetNativeWindow(Hwnd())));
    ASSERT_NE(renderer, nullptr);
    auto at = [&](int x, int y) { return RenderedPixel(renderer, x, y); };
    EXPECT_EQ(at(50, 300), 0u);
    EXPECT_EQ(at(950, 300), 0u);
    // The 800 pixel wide picture has 100 pixel bands on both sides and covers x from 100 to 899;
    // the probes stand two pixels inside those edges.
    EXPECT_EQ(at(102, 300), 0x0000FFu);
    EXPECT_EQ(at(500, 0), 0x0000FFu);
    EXPECT_EQ(at(897, 599), 0x0000FFu);
}

TEST_F(DisplayTest, SizingKeepsTheModesAspect) {
    MakeWindow();
    Init(800, 600, 32, false, 1);
    RECT wr{}, cr{};
    platform::GetWindowRect(Hwnd(), &wr);
    platform::GetClientRect(Hwnd(), &cr);
    const int fw = (wr.right - wr.left) - (cr.right - cr.left);
    const int fh = (wr.bottom - wr.top) - (cr.bottom - cr.top);
    struct Case {
        WPARAM edge;
        int client_w, client_h;  // what the drag asks for
        int want_w, want_h;
    } cases[] = {
        {kWmszRight, 803, 600, 800, 600},
        {kWmszRight, 1000, 600, 1000, 750},
        {kWmszLeft, 403, 600, 400, 300},
        {kWmszBottom, 800, 301, 400, 300},
        {kWmszTop, 800, 900, 1200, 900},
        {kWmszBottomRight, 1603, 10, 1600, 1200},
    };
    for (const Case& c : cases) {
        RECT r{100, 100, 100 + c.client_w + fw, 100 + c.client_h + fh};
        // The handler rewrites the outer window rectangle in place through the LPARAM, so r has to
        // outlive the call.
        Send(kWmSizing, c.edge, reinterpret_cast<LPARAM>(&r));
        EXPECT_EQ(r.right - r.left - fw, c.want_w) << "edge " << c.edge << " " << c.client_w;
        EXPECT_EQ(r.bottom - r.top - fh, c.want_h) << "edge " << c.edge << " " << c.client_w;
        // The dragged edge moves; the opposite one stays.
        if (c.edge == kWmszLeft) {
            EXPECT_EQ(r.right, 100 + c.client_w + fw);
        } else {
            EXPECT_EQ(r.left, 100);
        }
        if (c.edge == kWmszTop) {
            // A top drag changes the width too, and the right side gives way, since the left one
            // is checked to stay at 100.
            EXPECT_EQ(r.bottom, 100 + c.client_h + fh);
        } else {
            EXPECT_EQ(r.top, 100);
        }
    }
}

TEST_F(DisplayTest, AUserResizeSnapsTheWindowToTheModesAspect) {
    MakeWindow();
    Init(800, 600, 32, false, 1);
    struct Case {
        int drag_w, drag_h;  // the client size the user drags to
        int want_w, want_h;
    } cases[] = {
        {803, 600, 800, 600},    // right edge: width decides
        {800, 900, 1200, 900},   // bottom edge: height decides
        {1003, 700, 1000, 750},  // corner: width decides
        {640, 480, 640, 480},    // already at the aspect
    };
    // The window carries its size from row to row, so the order matters: the second row keeps the
    // width of 800 left by the first and differs in height alone, while the third changes both.
    for (const Case& c : cases) {
        platform::InjectUserResize(Hwnd(), c.drag_w, c.drag_h);
        // The injected resize is handled when events are pumped, so the sizes are read after this.
        platform::PumpSystemEvents();
        RECT cr{};
        platform::GetClientRect(Hwnd(), &cr);
        EXPECT_EQ(cr.right, c.want_w) << c.drag_w << "x" << c.drag_h;
        EXPECT_EQ(cr.bottom, c.want_h) << c.drag_w << "x" << c.drag_h;
        // SDL's own idea of the size must agree with the client rectangle, or the snap would exist
        // on one side only.
        int w = 0, h = 0;
        SDL_GetWindowSize(static_cast<SDL_Window*>(platform::GetNativeWindow(Hwnd())), &w, &h);
        EXPECT_EQ(w, c.want_w);
        EXPECT_EQ(h, c.want_h);
    }
}

TEST_F(DisplayTest, DeactivatingInFullScreenAsksForAWindowOfTheSameMode) {
    MakeWindow();
    Init(1024, 768, 32, true, 0);
    ASSERT_TRUE(display_->Current().fullScreen);
    Send(kWmActivateApp, 1, 0);
    bool full = false;
    display_->GetMode(nullptr, nullptr, nullptr, &full);
    EXPECT_TRUE(full);
    // Losing activation changes the requested mode, which GetMode reports at once. Current follows
    // after the next Present, so the two can differ in between.
    Send(kWmActivateApp, 0, 0);
    int w = 0, h = 0, b = 0;
    display_->GetMode(&w, &h, &b, &full);
    EXPECT_FALSE(full);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    EXPECT_EQ(b, 32);
    ASSERT_EQ(display_->Present(false), S_OK);
    EXPECT_FALSE(display_->Current().fullScreen);
}

TEST_F(DisplayTest, TermLeavesFullScreenForAWindow) {
    MakeWindow();
    Init(1024, 768, 32, true, 0);
    // The window belongs to the fixture and outlives Term, so its flags can still be read
    // afterwards.
    auto* native = static_cast<SDL_Window*>(platform::GetNativeWindow(Hwnd()));
    ASSERT_NE(SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN, 0u);
    display_->Term();
    EXPECT_EQ(SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN, 0u);
    display_.reset();
}

TEST_F(DisplayTest, AFullScreenModeLargerThanAnyDisplayModeIsLoggedAndNotEntered) {
    MakeWindow();
    Init(800, 600, 32, false, 0);
    display_->SetMode(2000, 2000, 32, true);
    ASSERT_EQ(display_->Present(false), S_OK);
    // A refused mode still makes Present return S_OK, and Current records the request as if it had
    // been entered. The SDL flags and the log line are what show that the window never went full
    // screen.
    const DisplayModeRecord& cur = display_->Current();
    EXPECT_TRUE(cur.fullScreen);
    EXPECT_EQ(cur.width, 2000);
    EXPECT_EQ(cur.height, 2000);
    auto* native = static_cast<SDL_Window*>(platform::GetNativeWindow(Hwnd()));
    EXPECT_EQ(SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN, 0u);
    std::string log = ReadLog();
    EXPECT_NE(log.find(SJIS("×画面モードの変更に失敗しました(2000,2000 32bpp full)")), std::string::npos) << log;
}

// Start-up applies the window mode "from" full screen that was never
// entered: nothing to leave, so no settling waits, and one frame texture.
TEST_F(DisplayTest, StartingInAWindowWaitsForNothingAndMakesOneTexture) {
    MakeWindow();
    Init(800, 600, 32, false, 1);
    ASSERT_NE(display_->Presenter(), nullptr);
    EXPECT_EQ(clock_.SleptMs(), 0u);
    EXPECT_EQ(display_->Presenter()->TexturesMade(), 1);
    // A resize of the window keeps the frame's texture.
    RECT wr{};
    platform::GetWindowRect(Hwnd(), &wr);
    platform::SetWindowPos(Hwnd(), nullptr, wr.left, wr.top, 1000, 700, SWP_NOZORDER);
    // Passes the size message to the display itself; the texture follows the frame's size and not
    // the window's, so the count stays at 1.
    Send(WM_SIZE, 0, 0);
    EXPECT_EQ(display_->Presenter()->TexturesMade(), 1);
    // Leaving a full screen that was entered still lets the mode settle.
    display_->SetMode(800, 600, 32, true);
    ASSERT_EQ(display_->Present(false), S_OK);
    display_->SetMode(800, 600, 32, false);
    // The Present between the two SetMode calls is needed: without it the second request would
    // replace the first, and there would be no full screen to leave.
    ASSERT_EQ(display_->Present(false), S_OK);
    EXPECT_GE(clock_.SleptMs(), 200u);
}

TEST_F(DisplayTest, AnUnchangedFrameIsNotPresentedAgainUntilAnExposure) {
    for (int presenter : {0, 1}) {
        SCOPED_TRACE(presenter);
        MakeWindow();
        // The counter runs on across displays, so each round compares against its value before
        // Init.
        const uint64_t before = platform::PresentCount();
        Init(800, 600, 32, false, presenter);
        // Start-up, then this frame's and the previous frame's dirty sets.
        for (int i = 0; i < 6; ++i) ASSERT_EQ(display_->Present(true), S_OK);
        // One present belongs to Init and two to the first passes of the loop; the other four
        // passes find nothing dirty and still return S_OK.
        EXPECT_EQ(platform::PresentCount() - before, 3u);
        Send(WM_PAINT, 0, 0);
        for (int i = 0; i < 4; ++i) ASSERT_EQ(display_->Present(true), S_OK);
        // The paint message asks for one repaint, so just one of these four calls reaches the
        // window.
        EXPECT_EQ(platform::PresentCount() - before, 4u);
        display_->Term();
        display_.reset();
        window_.reset();
    }
}

TEST_F(DisplayTest, TermTakesTheDisplayOutOfTheWindowsChain) {
    MakeWindow();
    auto* kw = static_cast<KestWindow*>(window_.get());
    const size_t before = kw->CallbackCount();
    Init(800, 600, 32, false, 1);
    EXPECT_EQ(kw->CallbackCount(), before + 1);
    display_->Term();
    EXPECT_EQ(kw->CallbackCount(), before);
    // A drag after Term reaches no display.
    RECT r{0, 0, 803, 601};
    // Sent through the window and not through the Send helper, which would reach the display even
    // when detached. A size of 803x601 is off the 4:3 aspect, so a display still in the chain
    // would alter it.
    platform::SendMessageA(window_->GetHWND(), kWmSizing, kWmszRight, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.right, 803);
    EXPECT_EQ(r.bottom, 601);
    display_.reset();
}

TEST_F(DisplayTest, EveryFrameSizeGetsANewSceneFader) {
    MakeWindow(320, 200);
    Init(320, 200, 32, false, 0);
    // Holding a reference keeps the first fader alive, so its address cannot be reused and the
    // pointer comparison at the end is reliable.
    ref_ptr<IGSceneFader> first(display_->GetSceneFader());
    ASSERT_TRUE(first);
    display_->Present(true);
    EXPECT_EQ(display_->GetSceneFader(), first.get());
    // The fader works on this display's root job.
    EXPECT_EQ(first->Begin(), S_OK);
    EXPECT_TRUE(first->IsRunning());
    EXPECT_EQ(first->End(), S_OK);
    ASSERT_EQ(display_->SetScreenSize(160, 100, 32), S_OK);
    // A Present with no size change keeps the same fader; here it follows SetScreenSize, and the
    // display must have a different one.
    display_->Present(true);
    EXPECT_NE(display_->GetSceneFader(), nullptr);
    EXPECT_NE(display_->GetSceneFader(), first.get());
}

}  // namespace
