// A window manager (openbox) on a test's virtual display, as a reader's
// desktop has one: it decorates, stacks, focuses on click, minimises and
// hides a minimised window's dialogs with it, and closes the focused
// window on Alt+F4. Started by the test, stopped when the object goes; its
// settings are its own defaults, whatever the user running the tests has.
//
// A missing openbox is a failure, not a skip: the setup script installs it.
#pragma once
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/background_program.h"

namespace testdisplay {

class WindowManager {
public:
    WindowManager() = default;
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    ~WindowManager() { Stop(); }

    // Starts openbox on `display` (":N"), its settings and state under
    // `scratch`, and waits (10 s at most) until it has taken the display.
    bool Start(const std::string& display, const std::filesystem::path& scratch) {
        Stop();
        std::filesystem::create_directories(scratch);
        const std::filesystem::path ready = scratch / "wm_ready";
        std::filesystem::remove(ready);
        testproc::ChildStart openbox;
        // openbox runs the startup command once it manages the screen.
        openbox.argv = {"openbox", "--sm-disable", "--startup", "touch " + ready.string()};
        openbox.env = {{"DISPLAY", display},
                       {"XDG_CONFIG_HOME", (scratch / "config").string()},
                       {"XDG_CACHE_HOME", (scratch / "cache").string()},
                       {"XDG_DATA_HOME", (scratch / "data").string()},
                       {"SESSION_MANAGER", std::nullopt}};
        const bool forked = wm_.Start(openbox);
        if (!forked) return Fail("fork failed");
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(kHangGuardSeconds));
        while (!std::filesystem::exists(ready)) {
            if (wm_.Ended())
                return Fail("openbox ended at once (is the openbox package installed? scripts/setup test installs it)");
            if (std::chrono::steady_clock::now() > deadline) {
                Stop();
                return Fail("openbox did not take the display within a minute");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    void Stop() { wm_.Stop(); }

    const std::string& Error() const { return error_; }

private:
    bool Fail(const char* why) {
        error_ = why;
        return false;
    }

    BackgroundProgram wm_;
    std::string error_;
};

}  // namespace testdisplay
