// Runs the real program headless with a script of input events and checks
// its exit status, the frames it saved and the settings it wrote back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/instance_lock.h"
#include "platform/png_file.h"

namespace {

namespace fs = std::filesystem;

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("brume_e2e_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "module");
        fs::copy_file(fs::path(BRUME_BINARY_DIR) / "module" / "loader.so", dir_ / "module" / "loader.so");
        fs::create_directories(dir_ / "run");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }

    void WriteText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    std::string ReadText(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Starts the program in the test folder with the script; returns its
    // exit status, or -1 when it had to be killed after the time limit. Its
    // standard error goes to "stderr.txt" in the test folder. With
    // `no_display` it runs as over SSH: no display and no driver named.
    int Run(const std::string& script, int seconds = 60, bool no_display = false) {
        WriteText(dir_ / "script.txt", script);
        pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(dir_.c_str()) != 0) ::_exit(120);
            if (!std::freopen((dir_ / "stderr.txt").c_str(), "w", stderr)) ::_exit(122);
            if (no_display) {
                ::unsetenv("SDL_VIDEODRIVER");
                ::unsetenv("DISPLAY");
                ::unsetenv("WAYLAND_DISPLAY");
            } else {
                ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            }
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            ::setenv("BRUME_SCRIPT", (dir_ / "script.txt").c_str(), 1);
            ::setenv("BRUME_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
            std::string exe = std::string(BRUME_BINARY_DIR) + "/brume";
            ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            ::_exit(121);
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }

    fs::path dir_;
};

TEST_F(ProgramRun, OpensWindowDrawsFramesAndQuitsOnClose) {
    WriteText(dir_ / "config.cfg",
              "[system]\r\nmodule=./module/\r\n[setting]\r\npos=40,30\r\nscreen=window\r\n[archive]\r\npic=data\\pic\r\n");
    int rc = Run("0 shot frame0.png\n4 shot frame4.png\n6 close\n");
    ASSERT_EQ(rc, 0);
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    // The first frame of an empty job tree is cleared to opaque black.
    ASSERT_TRUE(platform::LoadPng((dir_ / "frame0.png").string(), w, h, px));
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    for (size_t i = 0; i < px.size(); i += 997) ASSERT_EQ(px[i], 0xFF000000u) << i;
    // Then the test card: colour bars over a grey ramp.
    ASSERT_TRUE(platform::LoadPng((dir_ / "frame4.png").string(), w, h, px));
    auto at = [&](int x, int y) { return px[size_t(y) * 800 + x]; };
    EXPECT_EQ(at(50, 100), 0xFFC0C0C0u);
    EXPECT_EQ(at(150, 100), 0xFFC0C000u);
    EXPECT_EQ(at(750, 399), 0xFF202020u);
    EXPECT_EQ(at(10, 590), 0xFF000000u);
    EXPECT_EQ(at(790, 400), 0xFFFFFFFFu);
    std::string cfg = ReadText(dir_ / "config.cfg");
    EXPECT_NE(cfg.find("screen=window"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("pos=40,30"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("pic=data\\pic"), std::string::npos) << cfg;  // other keys kept
}

TEST_F(ProgramRun, AltEnterTogglesFullScreenAndIsSaved) {
    WriteText(dir_ / "config.cfg", "[system]\r\nmodule=module\r\n");
    int rc = Run("2 key Left Alt down\n2 key Return down\n3 key Return up\n3 key Left Alt up\n8 close\n");
    ASSERT_EQ(rc, 0);
    std::string cfg = ReadText(dir_ / "config.cfg");
    EXPECT_NE(cfg.find("screen=full32"), std::string::npos) << cfg;
}

// The test card stays as it is: after start-up the frame reaches the screen
// for its first dirty set and the one after (the set of the frame before),
// and then no more until the window system asks for a repaint.
TEST_F(ProgramRun, AnUnchangedScreenStopsPresentingAndAnExposureShowsItOnce) {
    for (const char* presenter : {"false", "true"}) {
        SCOPED_TRACE(std::string("use_d3d=") + presenter);
        WriteText(dir_ / "config.cfg", std::string("[system]\r\nmodule=./module/\r\n[config]\r\nuse_d3d=") +
                                           presenter + "\r\n");
        int rc = Run("20 presents p20.txt\n40 presents p40.txt\n41 expose\n45 shot exposed.png\n"
                     "60 presents p60.txt\n61 close\n");
        ASSERT_EQ(rc, 0) << ReadText(dir_ / "stderr.txt");
        EXPECT_EQ(ReadText(dir_ / "p20.txt"), "3\n");
        EXPECT_EQ(ReadText(dir_ / "p40.txt"), "3\n");
        EXPECT_EQ(ReadText(dir_ / "p60.txt"), "4\n");
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        ASSERT_TRUE(platform::LoadPng((dir_ / "exposed.png").string(), w, h, px));
        EXPECT_EQ(px[size_t(100) * 800 + 150], 0xFFC0C000u);  // still the card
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
    int rc = Run("1000000 close\n", 20, /*no_display=*/true);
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

TEST_F(ProgramRun, SecondInstanceReturnsAtOnce) {
    ::setenv("BRUME_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    platform::InstanceLock held;
    ASSERT_TRUE(held.Acquire("BRUME_APP"));
    int rc = Run("1000000 close\n", 20);
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(fs::exists(dir_ / "config.cfg"));
    ::unsetenv("BRUME_RUNTIME_DIR");
}

}  // namespace
