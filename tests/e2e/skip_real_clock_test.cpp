// Skipping on the real clock, as a reader does it: Tab pressed once a
// second, each press coming well after the page it ends is up and waiting
// (where a hand-clock replay pressing every few frames catches each page as
// it starts). The story is a small one of its own: read pages on one
// background, three of them with a panel fade over that unchanged
// background, then a "stop" page on another background that Tab cannot
// pass. Every Tab must end one read page, so the stop page is reached.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "e2e/support/global_save.h"
#include "e2e/support/replay.h"
#include "platform/text_codec.h"
#include "store/cdb_node.h"
#include "support/virtual_display.h"

namespace {

namespace fs = std::filesystem;

class SkipOnTheRealClock : public e2e::Replay {
protected:
    void UseStory() {
        UseDemoData();
        UseDemoConfig();
        fs::remove(dir_ / "scenario");
        fs::copy(e2e::ProgramDir() / "scenario", dir_ / "scenario", fs::copy_options::recursive);
        const char* rows[] = {
            "%line%,%seq%,%effect%,%bg%,%pageflag%,%text%",
            "1,@Brume_start,,,,",
            "2,,,1,,霧の朝。",
            "3,,\"<s_fade type=panel time=500 param=\"\"type=0\"\">\",,,一段。",
            "4,,\"<s_fade type=panel time=500 param=\"\"type=1\"\">\",,,また一段。",
            "5,,\"<s_fade type=panel time=500 param=\"\"type=2\"\">\",,,息が白い。",
            "6,,,3,stop,最上階。",
        };
        std::string table;
        for (const char* row : rows) table += std::string(row) + "\r\n";
        WriteText(dir_ / "scenario" / "opening.csv", platform::Utf8ToSjis(table));
        // Read before: Tab ends only pages read before.
        e2e::WriteGlobalSave(dir_ / "save" / "data0000.sav",
                             [](IGCDBNode* global) { global->GetLong("labels/Brume_start")->SetValue(9999); });
    }

    // Tab once a second or more, then the frame where the stop page should
    // be. On a window system the close question is a window of the
    // program's own, which the script cannot answer: that run ends with
    // SIGTERM (a quit as from the close) once the frame is saved.
    void SkipThrough(bool on_display = false) {
        // Frames come at least 5 ms apart, so a press every 200 frames is a
        // second or more after the one before. The title is up within 2100
        // frames (10.5 s), a press there starts the story three seconds
        // later, and five pages take five presses: the stop page is up long
        // before frame 5600 however slow the frames are.
        e2e::Script s(5);
        s.RealClock();
        for (int ms = 1000; ms <= 26000; ms += 1000) s.At(ms).Tap("Tab");
        s.At(28000).Shot("end");
        if (on_display) {
            const pid_t pid = Start(s.Text());
            ASSERT_GT(pid, 0);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(600);
            siginfo_t info{};
            while (!fs::exists(dir_ / "end.png") && std::chrono::steady_clock::now() < deadline) {
                info.si_pid = 0;
                if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ::kill(pid, SIGTERM);
            ASSERT_EQ(Wait(pid, 60), 0) << ReadText(dir_ / "stderr.txt");
        } else {
            s.At(28050).Close();
            ASSERT_EQ(Run(s.Text(), 600), 0) << ReadText(dir_ / "stderr.txt");
        }
        // The lamp room's dark wall, not the bright town of the skipped pages.
        const uint32_t sky = At("end", 400, 30);
        EXPECT_LT((sky >> 16) & 0xFF, 0x40u) << std::hex << sky << ": the stop page was not reached";
        EXPECT_LT(sky & 0xFF, 0x40u) << std::hex << sky;
    }
};

TEST_F(SkipOnTheRealClock, EveryTabEndsAReadPageThoughThePageWaitsAlready) {
    UseStory();
    SkipThrough();
}

// The same on a window system: an X server of the test's own, the window
// and its presenter real, the events still from the script.
TEST_F(SkipOnTheRealClock, EveryTabEndsAReadPageOnAnXDisplay) {
    testdisplay::VirtualDisplay display;
    ASSERT_TRUE(display.Start()) << display.Error();
    env_ = {{"SDL_VIDEODRIVER", std::nullopt}, {"DISPLAY", display.Name()}};
    UseStory();
    SkipThrough(true);
}

}  // namespace
