// The real program on a virtual X display with the real clock: its message
// boxes are windows of its own, answered by mouse and keys; SIGTERM ends
// it whatever box is open, with the normal quit; a killed
// program leaves no box and no lock behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

#include "core/sjis.h"
#include "e2e/support/program_run.h"
#include "platform/message_box_picture.h"
#include "platform/window_system.h"
#include "support/virtual_display.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The demo's settings without the keys the program writes back.
const char kConfig[] =
    "[system]\r\nmodule=./module/\r\n[archive]\r\nscenario=scenario\r\npic=pic\r\nse=se\r\nvoice=voice\r\n"
    "music=music\r\nscore=score\r\n";

class XDisplayRun : public e2e::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        ASSERT_TRUE(display_.Start()) << display_.Error();
        env_ = {{"SDL_VIDEODRIVER", std::string("x11")}, {"DISPLAY", display_.Name()}};
        UseDemoData();
        WriteText(dir_ / "config.cfg", kConfig);
    }

    // A test that stops early leaves no program behind on the display.
    void TearDown() override {
        for (pid_t pid : started_) {
            if (::waitpid(pid, nullptr, WNOHANG) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
        ProgramRun::TearDown();
    }

    pid_t Launch(const std::string& script) {
        const pid_t pid = Start(script);
        if (pid > 0) started_.push_back(pid);
        return pid;
    }

    // The visible windows: of one process, or (pid 0) all of them.
    std::vector<std::string> Windows(pid_t pid) {
        std::string out;
        const double guard = testdisplay::kHangGuardSeconds;
        if (pid) display_.Run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, guard, &out);
        else display_.Run({"xdotool", "search", "--onlyvisible", "--name", "."}, guard, &out);
        std::vector<std::string> ids;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) ids.push_back(line);
        return ids;
    }

    // A window's size as "WxH".
    std::string Size(const std::string& id) {
        std::string out;
        display_.Run({"xdotool", "getwindowgeometry", id}, testdisplay::kHangGuardSeconds, &out);
        const size_t at = out.find("Geometry: ");
        return at == std::string::npos ? std::string() : out.substr(at + 10, out.find('\n', at) - at - 10);
    }

    // Waits (a hang guard at most) for a visible window of the program that is not
    // one of `known` and has the size `size` ("WxH"): the main window and
    // a box may both come up between two looks. Empty when none came.
    std::string WaitForNewWindow(pid_t pid, const std::vector<std::string>& known, const std::string& size) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(testdisplay::kHangGuardSeconds);
        while (Clock::now() < deadline) {
            for (const std::string& id : Windows(pid))
                if (std::find(known.begin(), known.end(), id) == known.end() && Size(id) == size) return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::string();
    }
    std::string WaitForMainWindow(pid_t pid) { return WaitForNewWindow(pid, {}, "800x600"); }
    std::string WaitForBox(pid_t pid, const std::vector<std::string>& known, const platform::MessageBoxPicture& box) {
        return WaitForNewWindow(pid, known, std::to_string(box.Width()) + "x" + std::to_string(box.Height()));
    }

    // Waits (a hang guard at most) until the window is no longer visible.
    bool WaitGone(pid_t pid, const std::string& id) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(testdisplay::kHangGuardSeconds);
        while (Clock::now() < deadline) {
            const auto ids = Windows(pid);
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Waits (a hang guard at most) until the window has the keyboard;
    // without a window manager only the program itself can give it.
    bool WaitFocused(const std::string& id) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(testdisplay::kHangGuardSeconds);
        while (Clock::now() < deadline) {
            std::string out;
            display_.Run({"xdotool", "getwindowfocus"}, testdisplay::kHangGuardSeconds, &out);
            if (out == id + "\n") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The signal (SIGTERM unless told) ends the program with `status`, and
    // no window of it stays. How long it took is printed; the bound is only
    // a hang guard (-1: it did not end).
    void ExpectASignalEndsIt(pid_t pid, int status, int signal = SIGTERM) {
        const auto sent = Clock::now();
        ::kill(pid, signal);
        const int rc = Wait(pid, testdisplay::kHangGuardSeconds);
        const double took = std::chrono::duration<double>(Clock::now() - sent).count();
        EXPECT_EQ(rc, status);
        std::printf("signal %d ended the program in %.2f s\n", signal, took);
        EXPECT_TRUE(Windows(0).empty());
    }

    // The runs that time the end of the program leave out the sanitizer's
    // leak scan at exit: on this heap it alone takes most of a second, and
    // it is no part of the program's quit.
    void WithoutLeakScan() { env_.push_back({"ASAN_OPTIONS", std::string("detect_leaks=0")}); }

    // Counts how often `needle` occurs.
    static int Count(const std::string& hay, const std::string& needle) {
        int n = 0;
        for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
        return n;
    }

    testdisplay::VirtualDisplay display_;
    std::vector<pid_t> started_;
};

// Four close questions: Cancel by mouse, Cancel by the arrows, Tab and
// Enter, Cancel by Escape, then SIGTERM with the fourth still open: the
// program quits as from the window's own close and writes its settings.
TEST_F(XDisplayRun, TheCloseQuestionAnswersMouseAndKeysAndASignalEndsIt) {
    WithoutLeakScan();
    // A close that comes while a box is open is the box's (it is modal),
    // and a frame's close may be queued before the one of the frame before
    // is handled: the four lie well apart.
    const pid_t pid = Launch("5 close\n20 close\n40 close\n60 close\n");
    ASSERT_GT(pid, 0);
    const std::string main = WaitForMainWindow(pid);
    ASSERT_FALSE(main.empty()) << "no window; " << ReadText(dir_ / "stderr.txt");

    // The box's buttons where the box draws them.
    const platform::MessageBoxPicture picture(SJIS("終了してもよろしいですか？"), {IDOK, IDCANCEL});
    const auto& cancel = picture.Buttons()[1];
    const std::string box1 = WaitForBox(pid, {main}, picture);
    ASSERT_FALSE(box1.empty()) << "no close question";
    EXPECT_EQ(display_.Run({"xdotool", "mousemove", "--window", box1, std::to_string(cancel.x + cancel.w / 2),
                            std::to_string(cancel.y + cancel.h / 2), "click", "1"}),
              0);
    EXPECT_TRUE(WaitGone(pid, box1)) << "Cancel by mouse did not close the box";

    const std::string box2 = WaitForBox(pid, {main, box1}, picture);
    ASSERT_FALSE(box2.empty()) << "the program did not go on after Cancel";
    ASSERT_TRUE(WaitFocused(box2)) << "the box did not take the keyboard";
    // OK has the focus first; Right moves it to Cancel, Left back, Tab to
    // Cancel again.
    EXPECT_EQ(display_.Run({"xdotool", "key", "--delay", "50", "Right", "Left", "Tab", "Return"}), 0);
    EXPECT_TRUE(WaitGone(pid, box2)) << "the arrows, Tab and Enter did not close the box";

    const std::string box3 = WaitForBox(pid, {main, box1, box2}, picture);
    ASSERT_FALSE(box3.empty()) << "the program did not go on after the second Cancel";
    ASSERT_TRUE(WaitFocused(box3)) << "the box did not take the keyboard";
    EXPECT_EQ(display_.Run({"xdotool", "key", "Escape"}), 0);
    EXPECT_TRUE(WaitGone(pid, box3)) << "Escape did not close the box";

    const std::string box4 = WaitForBox(pid, {main, box1, box2, box3}, picture);
    ASSERT_FALSE(box4.empty()) << "the program did not go on after Escape";
    ExpectASignalEndsIt(pid, 0);
    EXPECT_NE(ReadText(dir_ / "config.cfg").find("screen=window"), std::string::npos) << "settings not written";
    // Each box said its text once on standard error and in the log.
    EXPECT_EQ(Count(ReadText(dir_ / "stderr.txt"), "終了してもよろしいですか？"), 4) << ReadText(dir_ / "stderr.txt");
    EXPECT_EQ(Count(ReadText(dir_ / "log_system.txt"), "終了してもよろしいですか？"), 4);
}

// A SIGTERM that comes while the close question's box is being made (the
// preloaded library sends it as the box's window is asked for): the box
// ends on it as soon as it is up, and the program quits as from the close,
// its settings written (the box waited for the reader, and a stop that
// went on to SIGKILL lost them).
TEST_F(XDisplayRun, ASignalWhileTheCloseQuestionIsMadeEndsIt) {
    Preload(BRUME_QUIT_SIGNAL_AT_BOX_PRELOAD);
    const auto started = Clock::now();
    const pid_t pid = Launch("5 close\n");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Wait(pid, testdisplay::kHangGuardSeconds), 0) << ReadText(dir_ / "stderr.txt");
    std::printf("the program ended %.2f s after its start\n",
                std::chrono::duration<double>(Clock::now() - started).count());
    EXPECT_TRUE(Windows(0).empty());
    EXPECT_NE(ReadText(dir_ / "config.cfg").find("screen=window"), std::string::npos) << "settings not written";
    EXPECT_EQ(Count(ReadText(dir_ / "stderr.txt"), "終了してもよろしいですか？"), 1) << ReadText(dir_ / "stderr.txt");
}

// Ctrl+C while the story plays, no box open: the normal quit, at once.
TEST_F(XDisplayRun, AnInterruptEndsThePlayWithoutABox) {
    WithoutLeakScan();
    const pid_t pid = Launch("100000 close\n");
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(WaitForMainWindow(pid).empty()) << "no window; " << ReadText(dir_ / "stderr.txt");
    ExpectASignalEndsIt(pid, 0, SIGINT);
    EXPECT_NE(ReadText(dir_ / "config.cfg").find("screen=window"), std::string::npos) << "settings not written";
}

// A missing module stops the start with a box; SIGTERM ends it, and the
// box after it, at once.
TEST_F(XDisplayRun, ASignalEndsTheFatalStartUpBox) {
    WithoutLeakScan();
    fs::remove(dir_ / "module" / "loader.so");
    const pid_t pid = Launch("100000 close\n");
    ASSERT_GT(pid, 0);
    const platform::MessageBoxPicture picture(SJIS("必要モジュールの呼び出しに失敗しました(3) (./module/loader.so)"),
                                              {IDOK});
    const std::string box = WaitForBox(pid, {}, picture);
    ASSERT_FALSE(box.empty()) << "no box; " << ReadText(dir_ / "stderr.txt");
    ExpectASignalEndsIt(pid, 255);
    const std::string err = ReadText(dir_ / "stderr.txt");
    EXPECT_NE(err.find("[システムエラー] 必要モジュール"), std::string::npos) << err;
    EXPECT_NE(ReadText(dir_ / "log_system.txt").find("[システムエラー] 必要モジュール"), std::string::npos);
}

// kill -KILL with the close question open, as a session manager does after
// an unanswered SIGTERM: no box stays on the screen, and the next start
// gets the single-instance lock and plays.
TEST_F(XDisplayRun, AKilledProgramLeavesNoBoxAndTheNextStartPlays) {
    const pid_t pid = Launch("5 close\n");
    ASSERT_GT(pid, 0);
    const platform::MessageBoxPicture picture(SJIS("終了してもよろしいですか？"), {IDOK, IDCANCEL});
    const std::string main = WaitForMainWindow(pid);
    ASSERT_FALSE(main.empty()) << "no window; " << ReadText(dir_ / "stderr.txt");
    ASSERT_FALSE(WaitForBox(pid, {main}, picture).empty()) << "no close question";
    ::kill(pid, SIGKILL);
    Wait(pid, testdisplay::kHangGuardSeconds);
    const auto deadline = Clock::now() + std::chrono::duration<double>(testdisplay::kHangGuardSeconds);
    while (!Windows(0).empty() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(Windows(0).empty()) << "a window outlived the program";

    // The next start gets its window and its close question, and Enter on
    // OK quits it (a run with the sanitizer's leak scan, so the box's
    // window and picture are checked for leaks as well).
    fs::remove(dir_ / "config.cfg");
    WriteText(dir_ / "config.cfg", kConfig);
    const pid_t next = Launch("5 close\n");
    ASSERT_GT(next, 0);
    const std::string next_main = WaitForMainWindow(next);
    ASSERT_FALSE(next_main.empty()) << "the next start did not play; " << ReadText(dir_ / "stderr.txt");
    const std::string box = WaitForBox(next, {next_main}, picture);
    ASSERT_FALSE(box.empty()) << "no close question in the next start";
    ASSERT_TRUE(WaitFocused(box)) << "the box did not take the keyboard";
    EXPECT_EQ(display_.Run({"xdotool", "key", "Return"}), 0);
    EXPECT_EQ(Wait(next, testdisplay::kHangGuardSeconds), 0) << ReadText(dir_ / "stderr.txt");
    const std::string err = ReadText(dir_ / "stderr.txt");
    EXPECT_EQ(err.find("another brume"), std::string::npos) << err;
    EXPECT_NE(ReadText(dir_ / "config.cfg").find("screen=window"), std::string::npos) << "settings not written";
}

}  // namespace
