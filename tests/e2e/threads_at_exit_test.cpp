// However the program ends, it has no thread but its own left by then: the
// faces prepared ahead, the memory warming, SDL's sound device and the
// display's drivers have ended and been joined. The sanitized program's
// leak check stops the world at exit, and a thread still running or ending
// then can crash it: the run ends with status 1 after a correct play.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "e2e/support/program_run.h"
#include "support/virtual_display.h"

namespace {

namespace fs = std::filesystem;

class ThreadsAtExit : public e2e::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        UseDemoData();
        // The reader's settings: the frame goes through a renderer, on an X
        // display a GL one whose driver runs threads of its own.
        UseDemoConfig();
        Preload(BRUME_THREADS_AT_EXIT_PRELOAD);
    }

    // What the preloaded library said as the program ended.
    std::string ThreadsLeft() {
        const std::string err = ReadText(dir_ / "stderr.txt");
        const std::string said = "threads at exit: ";
        const size_t at = err.rfind(said);
        if (at == std::string::npos) return "(not said)\n" + err;
        return err.substr(at + said.size(), err.find('\n', at) - at - said.size());
    }
};

// The script's close, answered by the headless close question; a signal
// while the story plays, headless and on an X display.
TEST_F(ThreadsAtExit, NoneIsLeftOnAnyWayOut) {
    testdisplay::VirtualDisplay display;
    ASSERT_TRUE(display.Start()) << display.Error();
    const auto base = env_;
    const struct {
        const char* how;
        bool x_display;
        bool signal;
    } cases[] = {
        {"the script's close", false, false},
        {"SIGTERM", false, true},
        {"SIGTERM on an X display", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        env_ = base;
        if (c.x_display) {
            env_.push_back({"SDL_VIDEODRIVER", std::string("x11")});
            env_.push_back({"DISPLAY", display.Name()});
        }
        fs::remove(dir_ / "playing.txt");
        const pid_t pid = Start(c.signal ? "0 clock hand 20\n60 presents playing.txt\n"
                                         : "0 clock hand 20\n60 presents playing.txt\n70 close\n");
        ASSERT_GT(pid, 0);
        if (c.signal) {
            EXPECT_TRUE(Appears(dir_ / "playing.txt", pid)) << ReadText(dir_ / "stderr.txt");
            ::kill(pid, SIGTERM);
        }
        EXPECT_EQ(Wait(pid, 120), 0) << ReadText(dir_ / "stderr.txt");
        EXPECT_EQ(ThreadsLeft(), "none");
    }
}

}  // namespace
