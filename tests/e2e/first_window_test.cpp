// Runs the real program headless with a script of input events and checks
// its exit status, the frames it saved and the settings it wrote back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "e2e/support/program_run.h"
#include "platform/instance_lock.h"
#include "platform/png_file.h"
#include "support/absent_display.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramRun;

// The demo's settings, with the window at 40,30.
const char kDemoConfig[] =
    "[system]\r\nmodule=./module/\r\n[setting]\r\npos=40,30\r\nscreen=window\r\n[archive]\r\nscenario=scenario\r\n"
    "pic=pic\r\nse=se\r\nvoice=voice\r\nmusic=music\r\nscore=score\r\n";

TEST_F(ProgramRun, OpensWindowShowsTheLogoAndQuitsOnClose) {
    UseDemoData();
    WriteText(dir_ / "config.cfg", kDemoConfig);
    // On the hand clock a frame is 20 ms: the logo has faded in by frame 60.
    int rc = Run("0 clock hand 20\n0 shot frame0.png\n60 shot logo.png\n70 close\n");
    ASSERT_EQ(rc, 0) << ReadText(dir_ / "stderr.txt");
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    // The first frame of an empty job tree is cleared to opaque black.
    ASSERT_TRUE(platform::LoadPng((dir_ / "frame0.png").string(), w, h, px));
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    for (size_t i = 0; i < px.size(); i += 997) ASSERT_EQ(px[i], 0xFF000000u) << i;
    // Then the logo's pale ground.
    ASSERT_TRUE(platform::LoadPng((dir_ / "logo.png").string(), w, h, px));
    EXPECT_EQ(px[size_t(20) * 800 + 20] & 0xF0F0F0u, 0xF0F0E0u);
    // The close box asked first; the settings were written back.
    EXPECT_NE(ReadText(dir_ / "stderr.txt").find("終了してもよろしいですか？"), std::string::npos);
    std::string cfg = ReadText(dir_ / "config.cfg");
    EXPECT_NE(cfg.find("screen=window"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("pos=40,30"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("pic=pic"), std::string::npos) << cfg;  // other keys kept
}

TEST_F(ProgramRun, AltEnterTogglesFullScreenAndIsSaved) {
    UseDemoData();
    WriteText(dir_ / "config.cfg", "[system]\r\nmodule=module\r\n");
    int rc = Run("2 key Left Alt down\n2 key Return down\n3 key Return up\n3 key Left Alt up\n8 close\n");
    ASSERT_EQ(rc, 0);
    std::string cfg = ReadText(dir_ / "config.cfg");
    EXPECT_NE(cfg.find("screen=full32"), std::string::npos) << cfg;
}

// While the logo holds still for 2000 ms the frame reaches the screen no
// more, until the window system asks for a repaint.
TEST_F(ProgramRun, AnUnchangedScreenStopsPresentingAndAnExposureShowsItOnce) {
    UseDemoData();
    for (const char* presenter : {"false", "true"}) {
        SCOPED_TRACE(std::string("use_d3d=") + presenter);
        WriteText(dir_ / "config.cfg", std::string(kDemoConfig) + "[config]\r\nuse_d3d=" + presenter + "\r\n");
        int rc = Run("0 clock hand 20\n60 presents p60.txt\n100 presents p100.txt\n101 expose\n105 shot exposed.png\n"
                     "120 presents p120.txt\n121 close\n");
        ASSERT_EQ(rc, 0) << ReadText(dir_ / "stderr.txt");
        const std::string p60 = ReadText(dir_ / "p60.txt");
        EXPECT_EQ(ReadText(dir_ / "p100.txt"), p60);
        EXPECT_EQ(std::stoi(ReadText(dir_ / "p120.txt")), std::stoi(p60) + 1);
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        ASSERT_TRUE(platform::LoadPng((dir_ / "exposed.png").string(), w, h, px));
        EXPECT_EQ(px[size_t(20) * 800 + 20] & 0xF0F0F0u, 0xF0F0E0u);  // still the logo
    }
}

TEST_F(ProgramRun, MissingLoaderModuleIsFatal) {
    fs::remove(dir_ / "module" / "loader.so");
    WriteText(dir_ / "config.cfg", "[system]\r\nmodule=./module/\r\n");
    int rc = Run("5 close\n");
    EXPECT_EQ(rc, 255);
}

TEST_F(ProgramRun, RefusesToStartWithoutADisplayUnlessADriverIsNamed) {
    WriteText(dir_ / "config.cfg", "[system]\r\nmodule=./module/\r\n");
    const auto before = fs::last_write_time(dir_ / "config.cfg");
    // A program that played into nothing would still be running when Run
    // kills it (-1); a refusal exits on its own. Wall time is no measure here:
    // a sanitized start on a loaded two-core machine takes seconds.
    int rc = Run("1000000 close\n", testdisplay::kHangGuardSeconds, /*no_display=*/true);
    EXPECT_NE(rc, 0);
    EXPECT_GT(rc, 0) << "killed or crashed";
    const std::string err = ReadText(dir_ / "stderr.txt");
    // One line that says what is missing and how to run headless.
    EXPECT_NE(err.find("DISPLAY"), std::string::npos) << err;
    EXPECT_NE(err.find("SDL_VIDEODRIVER=dummy"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // Nothing written: no logs, settings untouched, no lock taken.
    EXPECT_FALSE(fs::exists(dir_ / "log_system.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "log_device.txt"));
    EXPECT_EQ(fs::last_write_time(dir_ / "config.cfg"), before);
    EXPECT_TRUE(fs::is_empty(dir_ / "run"));
}

// A driver that cannot open is refused as the missing display is: one line
// naming it and exit 1, where the program used to run on with no window.
TEST_F(ProgramRun, ANamedVideoDriverThatCannotOpenIsRefusedByName) {
    WriteText(dir_ / "config.cfg", "[system]\r\nmodule=./module/\r\n");
    struct Case {
        const char* driver;
        const char* x11;
    } cases[] = {{"x11", nullptr}, {"wayland", testdisplay::kAbsentX11Display}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        env_ = {{"SDL_VIDEODRIVER", std::string(c.driver)},
                {"DISPLAY", c.x11 ? std::optional<std::string>(c.x11) : std::nullopt},
                {"WAYLAND_DISPLAY", std::string(testdisplay::kAbsentWaylandDisplay)}};
        int rc = Run("1000000 close\n", testdisplay::kHangGuardSeconds, /*no_display=*/true);
        EXPECT_EQ(rc, 1);
        const std::string err = ReadText(dir_ / "stderr.txt");
        // One line of the program's own, first (the leak checker of a
        // sanitized build may add its summary of D-Bus after it).
        EXPECT_EQ(err.rfind("brume: the video driver \"" + std::string(c.driver) + "\"", 0), 0u) << err;
        EXPECT_EQ(err.find("brume:", 1), std::string::npos) << err;
        EXPECT_TRUE(fs::is_empty(dir_ / "run"));
    }
}

TEST_F(ProgramRun, SecondInstanceReturnsAtOnce) {
    ::setenv("BRUME_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    platform::InstanceLock held;
    ASSERT_TRUE(held.Acquire("BRUME_APP"));
    int rc = Run("1000000 close\n");
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(fs::exists(dir_ / "config.cfg"));
    // One line says why (the running program's pid and the lock file) and
    // how to run a second story beside it.
    const std::string err = ReadText(dir_ / "stderr.txt");
    EXPECT_EQ(err, "brume: another brume is running (pid " + std::to_string(::getpid()) + ", lock file " +
                       held.Path() +
                       "); this start ends (to run a second story beside it, start that with BRUME_RUNTIME_DIR "
                       "set to a folder of its own)\n");
    ::unsetenv("BRUME_RUNTIME_DIR");
}

}  // namespace
