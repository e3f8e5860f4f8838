// The distortion and the screen shake as the reader sees them: a seeded
// distortion half faded in over a checker scene drawn by the real root
// job, and a screen shake at its peak offset shown by the real display,
// windowed 1:1 and through the scaled presenter.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/creation.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "display/display.h"
#include "display/draw_target.h"
#include "display/support/render_pixel.h"
#include "platform/window_system.h"
#include "sprite/sprite_bg.h"
#include "staging/effect_shake_layer.h"
#include "staging/effect_yugami.h"
#include "staging/support/director_stage.h"
#include "store/cdb_node.h"
#include "support/golden_png.h"
#include "support/stage_doubles.h"

namespace {

// Squares of `cell` pixels in two colours, with a diagonal ramp over the
// light ones so that warped edges show.
ref_ptr<IGBg> Checker(int w, int h, int cell) {
    ref_ptr<IGBg> bg = NewBg(w, h, false, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // With a cell of 20, (0, 0) is light, (20, 0) dark and (20, 20) light again.
            const bool light = ((x / cell) + (y / cell)) % 2 == 0;
            // Both uses of the ramp stay within a byte: at the far corner of a 320 x 240 picture,
            // 558 * 255 / 560 gives 254, so green reaches 0x80 + 127 = 0xFF and never carries into
            // red.
            const uint32_t ramp = uint32_t((x + y) * 255 / (w + h));
            bg->GetRows()[y][x] = light ? 0xFF000000u | 0xE0u << 16 | (0x80u + ramp / 2) << 8 | ramp : 0xFF203048u;
        }
    return bg;
}

ref_ptr<KestSprite> CheckerSprite(int w, int h, int cell) {
    ref_ptr<KestSpriteBg> s = NewSpriteBg();
    ref_ptr<IGBg> picture = Checker(w, h, cell);
    s->SetBg(picture.get());
    return ref_ptr<KestSprite>(s.get());
}

// Builds a command node as the effects read it: the name under "command" and each pair under
// "param/", so {"lx", "40"} lands at "param/lx". Values are passed as text, numbers included.
ref_ptr<IGCDBNode> Node(const char* command, const std::vector<std::pair<const char*, const char*>>& params) {
    ref_ptr<IGCDBNode> node = NewCDBNode();
    node->GetString("command")->SetValue(command);
    for (const auto& [k, v] : params) node->GetString((std::string("param/") + k).c_str())->SetValue(v);
    return node;
}

class DistortionVisual : public director_stage::DirectorStage {};

TEST_F(DistortionVisual, ASeededDistortionHalfFadedInOverACheckerScene) {
    const SIZE size = {320, 240};
    // The target has the scene's own size, so the checker covers the whole picture and no bare
    // edge enters the golden image.
    ASSERT_EQ(root_->InitDrawTarget(&size), S_OK);
    root_->SetDrawEnabled(true);
    ref_ptr<KestSprite> scene = CheckerSprite(320, 240, 20);
    root_->AddChild(scene.get(), 0);

    clock->total_ = 0;
    ref_ptr<Effect_Yugami> yugami(new Effect_Yugami());
    // A fixed generator makes the distortion the same on every run, which the golden image depends
    // on. Unsigned arithmetic wraps, and the shift and mask keep results in 0 to 32767; the first
    // is 16838. It is installed before Init and SetCommand so that no value is drawn from another
    // source.
    yugami->SetRandomSource([state = 1u]() mutable {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) & 0x7FFF);
    });
    yugami->Init("yugami", nullptr);
    ref_ptr<IGCDBNode> node = Node("yugami", {{"lx", "40"},
                                              {"ly", "40"},
                                              {"rad_rate", "100"},
                                              {"spd_rate", "100"},
                                              {"fadein_time", "1000"},
                                              {"fadeout_time", "0"}});
    yugami->SetCommand(node.get(), nullptr);
    root_->AddChild(yugami.get(), 0);
    // Six frames, at 0, 100 and so on up to 500, walk the effect to the middle of its 1000 fade-in
    // instead of jumping there.
    for (int t = 0; t <= 500; t += 100) {
        clock->total_ = t;
        root_->RunFrame();
    }
    // Half of 255 is 127.5, cut to 127. Checking this first keeps a timing error from showing up
    // as a mere picture mismatch.
    ASSERT_EQ(yugami->GetSprite()->GetAlpha(), 127);
    EXPECT_TRUE(golden::MatchesGolden(Screen(), "distortion_half_faded_in"));
    // The root belongs to the fixture and outlives this test's sprites, so they are taken off it
    // here.
    root_->DetachAll();
}

// The real display in a window of the dummy video driver, with the hand
// clock and the shake's display published.
class ShakePresenterVisual : public ::testing::Test {
protected:
    // The manager has to exist before anything is published in it, and the hand clock is in place
    // before Show builds the display and the shake.
    void SetUp() override {
        ASSERT_EQ(CreateInterfaceManager(), S_OK);
        clock = ref_ptr<stage::HandCounter>(new stage::HandCounter());
        GetInterfaceManager()->SetInterface(KEY_Counter, clock.get());
    }
    void TearDown() override {
        shake.reset();
        // The display is null if Show stopped before creating it, and its root may be missing if
        // Init failed; both are checked so that a failed test still tears down. Children leave the
        // root before Term.
        if (display) {
            if (KestRootJob* root = display->GetRootJob()) root->DetachAll();
            display->Term();
        }
        // Each published object is withdrawn before the fixture drops its reference, and the
        // manager goes only after both.
        GetInterfaceManager()->SetInterface(KEY_Display, nullptr);
        display.reset();
        window.reset();
        GetInterfaceManager()->SetInterface(KEY_Counter, nullptr);
        clock.reset();
        ReleaseInterfaceManager();
        platform::ShutdownWindowSystem();
    }
    // A 320 x 240 frame with the checker scene and a shake at its crest
    // (x 40, y 30 at t = 0); presenter 0 is the 1:1 window path, 1 the
    // scaled one into a client area widened to 480 x 240.
    void Show(int presenter) {
        ASSERT_EQ(CreateInstanceById(CLSID_KestWindow, window), S_OK);
        window->Create("t", WS_VISIBLE | WS_CAPTION, 10, 10, 320, 240, nullptr, nullptr, nullptr, nullptr);
        ref_ptr<IGDisplay> d;
        ASSERT_EQ(CreateInstanceById(CLSID_KestDisplayDx9, d), S_OK);
        display = ref_ptr<KestDisplayDx9>(static_cast<KestDisplayDx9*>(d.get()));
        ASSERT_EQ(display->Init(window.get(), 320, 240, 32, false, 320, 240, 32, presenter), S_OK);
        GetInterfaceManager()->SetInterface(KEY_Display, display.get());
        if (presenter) {
            HWND hwnd = window->GetHWND();
            RECT wr{}, cr{};
            platform::GetWindowRect(hwnd, &wr);
            platform::GetClientRect(hwnd, &cr);
            // SetWindowPos takes the outer size, so the frame's thickness is measured and added.
            // If a 320 x 240 client sat in a 326 x 262 window, 486 x 262 would be asked for.
            const int fw = (wr.right - wr.left) - (cr.right - cr.left);
            const int fh = (wr.bottom - wr.top) - (cr.bottom - cr.top);
            platform::SetWindowPos(hwnd, nullptr, wr.left, wr.top, 480 + fw, 240 + fh, SWP_NOZORDER);
        }
        KestRootJob* root = display->GetRootJob();
        ASSERT_NE(root, nullptr);
        scene = CheckerSprite(320, 240, 20);
        root->AddChild(scene.get(), 0);
        shake = ref_ptr<Effect_ShakeLayer>(new Effect_ShakeLayer());
        shake->Init("shake", nullptr);
        ref_ptr<IGCDBNode> node = Node("shake", {{"target", "sc"}, {"x", "40,400,100"}, {"y", "30,400,100"}});
        shake->SetCommand(node.get(), nullptr);
        root->AddChild(shake.get(), 1);
        clock->total_ = 0;
        ASSERT_EQ(display->Present(true), S_OK);  // the shake's clock starts
        ASSERT_EQ(display->Present(true), S_OK);  // t = 0: the crest
        RECT view{};
        display->GetViewRect(&view);
        EXPECT_EQ(view.left, 40);
        EXPECT_EQ(view.top, 30);
        EXPECT_EQ(view.right, 360);
        EXPECT_EQ(view.bottom, 270);
    }
    // What the window shows, 0xFFRRGGBB row by row.
    std::vector<uint32_t> Shown(int& w, int& h) {
        SDL_Window* sdl = static_cast<SDL_Window*>(platform::GetNativeWindow(window->GetHWND()));
        std::vector<uint32_t> out;
        // A window with a renderer is read back through it; SDL does not allow the window surface
        // to be used alongside one. The read uses EXPECT because ASSERT cannot return from a
        // function with a result.
        if (SDL_Renderer* renderer = SDL_GetRenderer(sdl)) {
            SDL_GetRendererOutputSize(renderer, &w, &h);
            out.resize(size_t(w) * size_t(h));
            EXPECT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), w * 4), 0);
        } else {
            SDL_Surface* s = SDL_GetWindowSurface(sdl);
            w = s->w;
            h = s->h;
            // The pitch is in bytes and may exceed the row's width, so it is divided by 4 to step
            // in 32-bit pixels.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) out.push_back(static_cast<const uint32_t*>(s->pixels)[size_t(y) * (s->pitch / 4) + x]);
        }
        // Alpha is forced to full, so only colour can differ from the golden image.
        for (uint32_t& p : out) p |= 0xFF000000u;
        return out;
    }

    ref_ptr<stage::HandCounter> clock;
    ref_ptr<IGWindow> window;
    ref_ptr<KestDisplayDx9> display;
    ref_ptr<KestSprite> scene;
    ref_ptr<Effect_ShakeLayer> shake;
};

TEST_F(ShakePresenterVisual, TheWindowShowsTheViewsPartOfTheFrameWithBlackOutside) {
    Show(0);
    int w = 0, h = 0;
    const std::vector<uint32_t> shown = Shown(w, h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    // Frame pixel (x + 40, y + 30) at (x, y); the last 40 columns and 30 rows black.
    IGBg* frame = display->GetDrawTarget()->GetBg();
    EXPECT_EQ(shown[0] & 0xFFFFFFu, frame->GetRows()[30][40] & 0xFFFFFFu);
    // The last visible pixel: (279 + 40, 209 + 30) is the frame's corner (319, 239).
    EXPECT_EQ(shown[size_t(209) * 320 + 279] & 0xFFFFFFu, frame->GetRows()[239][319] & 0xFFFFFFu);
    EXPECT_EQ(shown[size_t(100) * 320 + 300] & 0xFFFFFFu, 0u);
    EXPECT_EQ(shown[size_t(230) * 320 + 10] & 0xFFFFFFu, 0u);
    EXPECT_TRUE(golden::MatchesGolden(shown, w, h, std::string(BRUME_TEST_DATA) + "/golden/shake_peak_window.png", 0));
}

TEST_F(ShakePresenterVisual, TheScaledPresenterShowsTheSameViewInsideItsLetterbox) {
    Show(1);
    ASSERT_NE(display->Presenter(), nullptr);
    int w = 0, h = 0;
    const std::vector<uint32_t> shown = Shown(w, h);
    ASSERT_EQ(w, 480);
    ASSERT_EQ(h, 240);
    // At 240 high the frame keeps its size, leaving (480 - 320) / 2 = 80 columns on either side.
    // The view's picture covers columns 80 to 359 and rows 0 to 209, so column 40 is in the
    // letterbox, column 380 past the picture but inside the frame's area, and row 235 under it.
    EXPECT_EQ(shown[size_t(120) * 480 + 40] & 0xFFFFFFu, 0u) << "the letterbox";
    EXPECT_EQ(shown[size_t(120) * 480 + 380] & 0xFFFFFFu, 0u) << "right of the view";
    EXPECT_EQ(shown[size_t(235) * 480 + 200] & 0xFFFFFFu, 0u) << "below the view";
    EXPECT_TRUE(golden::MatchesGolden(shown, w, h, std::string(BRUME_TEST_DATA) + "/golden/shake_peak_scaled.png", 2, 0));
}

}  // namespace
