/*
 * Checks the GD3D9 presenter on three sides: how raw display modes become a sorted list, what Init
 * and the mode changes write to the device log, and which window pixels a present covers. The
 * device tests share a fixture that brings up the interface manager, a window and then the
 * presenter, and drops them in reverse order. Each of them calls Init with the window handle
 * before anything else, and drawing and presenting work once a mode has been set. Pixels are read
 * back through the SDL renderer attached to the window.
 */
#include "display/support/device_log.h"
#include "display/support/render_pixel.h"
#include "display/d3d9_presenter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "core/class_ids.h"
#include "core/diag.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/ref_ptr.h"
#include "core/sjis.h"
#include "core/window.h"
#include "platform/window_system.h"

namespace {

// Seven raw modes shrink to four entries: the two 800x600x32 modes become one with rates 60 and
// 75, the two 640x480x16 modes one with 60 and 72, and the 8-bit mode is dropped. Depth outranks
// area, so 800x600x16 comes before 640x480x32.
TEST(GD3D9Modes, SortedByDepthThenAreaWithRatesGathered) {
    std::vector<platform::DisplayMode> modes = {
        {800, 600, 32, 60}, {640, 480, 16, 60}, {800, 600, 16, 60}, {640, 480, 32, 60},
        {800, 600, 32, 75}, {640, 480, 16, 72}, {320, 240, 8, 60},
    };
    // Each flag starts at the opposite of the expected result, so SortModes has to write all
    // three, including false for the depth that is absent.
    bool has15 = true, has16 = false, has32 = false;
    std::vector<D3DModeEntry> list = GD3D9::SortModes(modes, &has15, &has16, &has32);
    EXPECT_FALSE(has15);
    EXPECT_TRUE(has16);
    EXPECT_TRUE(has32);
    struct Want {
        int w, h, bits;
        std::vector<int32_t> rates;
    } want[] = {
        {640, 480, 16, {60, 72}},
        {800, 600, 16, {60}},
        {640, 480, 32, {60}},
        {800, 600, 32, {60, 75}},
    };
    // Must stop the test on a mismatch, because the loop indexes want by the length of list.
    ASSERT_EQ(list.size(), std::size(want));
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].width, want[i].w) << i;
        EXPECT_EQ(list[i].height, want[i].h) << i;
        EXPECT_EQ(list[i].bitsPerPixel, want[i].bits) << i;
        EXPECT_EQ(list[i].refreshRates, want[i].rates) << i;
    }
}

class GD3D9Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateInterfaceManager(), S_OK);
        // ctest runs tests side by side: a file of its own per process.
        log_path_ = ::testing::TempDir() + "d3d9_test_device_log_" + std::to_string(getpid()) + ".txt";
        std::remove(log_path_.c_str());
        DeviceLog().SetFileName(log_path_.c_str());
        ASSERT_EQ(CreateInstanceById(CLSID_KestWindow, window_), S_OK);
        // Larger than the 320x240 frame that a later test presents, which leaves window area
        // beside the frame to probe.
        window_->Create("t", WS_VISIBLE | WS_CAPTION, 0, 0, 1000, 700, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(window_->GetHWND());
        d3d_ = make_plain<GD3D9>();
    }
    void TearDown() override {
        // The presenter works on the window's handle, so it goes before the window does.
        d3d_.reset();
        window_.reset();
        DeviceLog().SetFileName("log_device.txt");
        std::remove(log_path_.c_str());
        ReleaseInterfaceManager();
        platform::ShutdownWindowSystem();
    }
    std::string ReadLog() { return ReadDeviceLog(log_path_); }
    ref_ptr<IGWindow> window_;
    ref_ptr<GD3D9> d3d_;
    std::string log_path_;
};

TEST_F(GD3D9Test, InitLogsItselfAndEveryModeOfTheDisplay) {
    ASSERT_TRUE(d3d_->Init(window_->GetHWND()));
    std::vector<D3DModeEntry> modes;
    d3d_->GetModeList(modes);
    ASSERT_FALSE(modes.empty());
    // The dummy display has one 1024x768 mode in 32 bits.
    EXPECT_EQ(modes[0].width, 1024);
    EXPECT_EQ(modes[0].height, 768);
    EXPECT_EQ(modes[0].bitsPerPixel, 32);

    std::string want = std::string(SJIS("・Direct3D9の初期化...完了")) + "\n" + SJIS("・Direct3D9の画面列挙") + "\n";
    for (size_t i = 0; i < modes.size(); ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "  [%3d]%4d*%4d  %2dbpp  ", int(i + 1), modes[i].width, modes[i].height,
                      modes[i].bitsPerPixel);
        want += line;
        for (int32_t r : modes[i].refreshRates) {
            std::snprintf(line, sizeof line, "%3dhz ", r);
            want += line;
        }
        want += "\n";
    }
    EXPECT_EQ(ReadLog(), want);
    // The expected text is built from the reported modes, so this line pins its layout to a
    // literal: the first "  [" must open exactly the 1024x768 entry, with the index padded to
    // three places and the sizes to four.
    EXPECT_EQ(want.find("  [  1]1024* 768  32bpp  "), want.find("  [")) << want;
}

TEST_F(GD3D9Test, WindowModeMakesAFrameSizedTextureAndLogsIt) {
    ASSERT_TRUE(d3d_->Init(window_->GetHWND()));
    // Init alone gives no usable device; CheckDevice turns true after a mode is set.
    EXPECT_FALSE(d3d_->CheckDevice());
    ReadLog();
    ASSERT_TRUE(d3d_->SetWindowMode(800, 600, 32));
    EXPECT_EQ(d3d_->TextureWidth(), 800);
    EXPECT_EQ(d3d_->TextureHeight(), 600);
    EXPECT_EQ(d3d_->Mode(), 1);
    EXPECT_TRUE(d3d_->CheckDevice());
    std::string log = ReadLog();
    EXPECT_NE(log.find(std::string(SJIS("○バックバッファ作成完了)[800,600]")) + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find(SJIS("・Windowモードへ変更完了")), std::string::npos);
}

TEST_F(GD3D9Test, PresentWithoutADestinationCoversTheFrameSize) {
    ASSERT_TRUE(d3d_->Init(window_->GetHWND()));
    ASSERT_TRUE(d3d_->SetWindowMode(320, 240, 32));
    platform::HDC dc = d3d_->GetDC();
    ASSERT_NE(dc, nullptr);
    RECT all{0, 0, 320, 240};
    platform::FillRect(dc, all, 0xFF00FF00u);
    d3d_->ReleaseDC();
    ASSERT_TRUE(d3d_->Present(0, nullptr));

    auto* native = static_cast<SDL_Window*>(platform::GetNativeWindow(window_->GetHWND()));
    SDL_Renderer* renderer = SDL_GetRenderer(native);
    ASSERT_NE(renderer, nullptr);
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    // Guards the probes at x = 325 and y = 245, which must lie inside the output but outside the
    // 320x240 frame.
    ASSERT_GT(ow, 330);
    ASSERT_GT(oh, 250);
    auto at = [&](int x, int y) { return RenderedPixel(renderer, x, y); };
    EXPECT_EQ(at(0, 0), 0x00FF00u);
    EXPECT_EQ(at(160, 120), 0x00FF00u);
    EXPECT_EQ(at(318, 238), 0x00FF00u);
    EXPECT_EQ(at(325, 120), 0u);
    EXPECT_EQ(at(160, 245), 0u);
}

TEST_F(GD3D9Test, AFullScreenDepthTheDisplayLacksFallsBackToOneItHas) {
    ASSERT_TRUE(d3d_->Init(window_->GetHWND()));
    ReadLog();
    // The dummy display lists 32 bits only: 16 falls back to it.
    d3d_->SetFullScreenMode(1024, 768, 16, 0);
    std::string log = ReadLog();
    const std::string first = SJIS("・フルスクリーンモードへ変更(1024,768 16bpp 0Hz)");
    const std::string second = SJIS("・フルスクリーンモードへ変更(1024,768 32bpp 0Hz)");
    // Position 0 holds because the ReadLog call above has already taken the text written by Init.
    // The retry in 32 bits must follow directly, with one newline between the two lines.
    ASSERT_EQ(log.find(first), 0u) << log;
    EXPECT_EQ(log.find(second), first.size() + 1) << log;
    // A depth nobody has is refused.
    EXPECT_FALSE(d3d_->SetFullScreenMode(1024, 768, 8, 0));
}

TEST_F(GD3D9Test, PresentBeforeAnyModeFails) {
    ASSERT_TRUE(d3d_->Init(window_->GetHWND()));
    EXPECT_FALSE(d3d_->Present(0, nullptr));
}

}  // namespace
