// The real program in full screen on a virtual X display run by a window
// manager, as a reader's desktop is: every box it shows there (the close
// question, a data error) is on the screen above the game and has the
// keyboard, a click on the game leaves the keyboard with the box, a box of
// any length fits the screen with its buttons, and once it is answered the
// game is back in full screen as it was. In a window, a program the reader
// turns to after a box keeps the keyboard. A full-screen game whose keyboard
// another program's window takes stays on the screen as a window.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "core/sjis.h"
#include "e2e/support/program_run.h"
#include "e2e/support/window_manager.h"
#include "platform/message_box_picture.h"
#include "platform/text_codec.h"
#include "platform/window_system.h"
#include "support/background_program.h"
#include "support/virtual_display.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class FullScreenBox : public e2e::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        ASSERT_TRUE(display_.Start()) << display_.Error();
        ASSERT_TRUE(wm_.Start(display_.Name(), dir_ / "wm")) << wm_.Error();
        env_ = {{"SDL_VIDEODRIVER", std::string("x11")}, {"DISPLAY", display_.Name()}};
        UseDemoData();
        UseDemoConfig();
    }

    // A test that stops early leaves no program behind on the display.
    void TearDown() override {
        for (pid_t pid : started_) {
            if (::waitpid(pid, nullptr, WNOHANG) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
        wm_.Stop();
        display_.Stop();
        ProgramRun::TearDown();
    }

    pid_t Launch(const std::string& script) {
        const pid_t pid = Start(script);
        if (pid > 0) started_.push_back(pid);
        return pid;
    }

    // Whether `holds` comes true within `seconds`: a guard against a hang,
    // generous for a sanitized program on a busy machine.
    static bool Eventually(const std::function<bool()>& holds, double seconds = testdisplay::kHangGuardSeconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds * e2e::kProgramTimeScale);
        while (Clock::now() < deadline) {
            if (holds()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return holds();
    }

    std::string X(const std::vector<std::string>& argv) {
        std::string out;
        display_.Run(argv, testdisplay::kHangGuardSeconds, &out);
        return out;
    }

    // The program's windows on the screen (mapped: not minimised, not
    // hidden with a minimised owner).
    std::vector<std::string> Shown(pid_t pid) {
        std::vector<std::string> ids;
        std::istringstream in(X({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}));
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) ids.push_back(line);
        return ids;
    }
    bool IsShown(pid_t pid, const std::string& id) {
        const auto ids = Shown(pid);
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    struct Geometry {
        int x = -1, y = -1, w = 0, h = 0;
    };
    // A window's size and place on the screen. xdotool's own position of a
    // framed window counts the frame's offset twice: the place is where
    // the pointer lands at the window's corner.
    Geometry Where(const std::string& id) {
        Geometry g;
        const std::string out = X({"xdotool", "getwindowgeometry", id});
        const size_t size = out.find("Geometry: ");
        if (size != std::string::npos) std::sscanf(out.c_str() + size, "Geometry: %dx%d", &g.w, &g.h);
        const std::string at = X({"xdotool", "mousemove", "--window", id, "0", "0", "getmouselocation", "--shell"});
        std::sscanf(at.c_str(), "X=%d\nY=%d", &g.x, &g.y);
        return g;
    }
    // "WxH".
    std::string Size(const std::string& id) {
        const std::string out = X({"xdotool", "getwindowgeometry", id});
        const size_t at = out.find("Geometry: ");
        return at == std::string::npos ? std::string() : out.substr(at + 10, out.find('\n', at) - at - 10);
    }
    Geometry Screen() {
        Geometry g{0, 0, 0, 0};
        std::sscanf(X({"xdotool", "getdisplaygeometry"}).c_str(), "%d %d", &g.w, &g.h);
        return g;
    }
    bool Focused(const std::string& id) { return X({"xdotool", "getwindowfocus"}) == id + "\n"; }

    // The program's first shown window of the size, not one of `known`.
    std::string WaitForWindow(pid_t pid, const std::vector<std::string>& known, int w, int h,
                              double seconds = testdisplay::kHangGuardSeconds) {
        std::string found;
        Eventually(
            [&] {
                for (const std::string& id : Shown(pid)) {
                    if (std::find(known.begin(), known.end(), id) != known.end()) continue;
                    if (Size(id) == std::to_string(w) + "x" + std::to_string(h)) {
                        found = id;
                        return true;
                    }
                }
                return false;
            },
            seconds);
        return found;
    }
    std::string WaitForBox(pid_t pid, const std::vector<std::string>& known, const platform::MessageBoxPicture& box,
                           double seconds = testdisplay::kHangGuardSeconds) {
        return WaitForWindow(pid, known, box.Width(), box.Height(), seconds);
    }

    // The game covers the screen, shown, with the keyboard.
    bool GameInFullScreen(pid_t pid, const std::string& main, double seconds = testdisplay::kHangGuardSeconds) {
        return Eventually(
            [&] {
                const Geometry s = Screen();
                return IsShown(pid, main) && Size(main) == std::to_string(s.w) + "x" + std::to_string(s.h) &&
                       Focused(main);
            },
            seconds);
    }

    // The box is shown whole on the screen, over the game, and has the
    // keyboard.
    void ExpectBoxSeen(pid_t pid, const std::string& main, const std::string& box) {
        EXPECT_TRUE(Eventually([&] { return Focused(box); })) << "the box does not have the keyboard";
        EXPECT_TRUE(IsShown(pid, main)) << "the game was minimised";
        const Geometry g = Where(box), s = Screen();
        EXPECT_GE(g.x, 0);
        EXPECT_GE(g.y, 0);
        EXPECT_LE(g.x + g.w, s.w);
        EXPECT_LE(g.y + g.h, s.h) << "the box's buttons are off the screen";
    }

    // Alt+Enter until the game is in full screen: a key that comes before
    // the program has taken the keyboard the window manager gave it is lost.
    bool GoFullScreen(pid_t pid, const std::string& main) {
        for (int tries = 0; tries < 5; ++tries) {
            Keys("alt+Return");
            if (GameInFullScreen(pid, main, 10)) return true;
        }
        return false;
    }

    // Starts the program, which waits at its title, and puts its window
    // (`main`) in full screen.
    void StartInFullScreen(pid_t* pid, std::string* main) {
        *pid = Launch("100000 close\n");
        ASSERT_GT(*pid, 0);
        *main = WaitForWindow(*pid, {}, 800, 600);
        ASSERT_FALSE(main->empty()) << "no window; " << Said();
        ASSERT_TRUE(Eventually([&] { return Focused(*main); })) << "the window manager gave the game no keyboard";
        ASSERT_TRUE(GoFullScreen(*pid, *main)) << "Alt+Enter did not go full screen";
    }

    // What the window manager says of a window's state.
    std::string Props(const std::string& id) { return X({"xprop", "-id", id, "WM_STATE", "_NET_WM_STATE"}); }

    // The game on the screen as a window of its own size: mapped, neither
    // minimised nor in full screen.
    bool GameInAWindow(pid_t pid, const std::string& main) {
        const std::string props = Props(main);
        return IsShown(pid, main) && Size(main) == "800x600" &&
               props.find("window state: Normal") != std::string::npos &&
               props.find("_NET_WM_STATE_FULLSCREEN") == std::string::npos &&
               props.find("_NET_WM_STATE_HIDDEN") == std::string::npos;
    }

    // Another program's window (xmessage) titled `title`, opened at the
    // screen's right edge with the window manager's focus for a new window;
    // returns its id, empty when it never showed.
    std::string OpenNeighbour(testdisplay::BackgroundProgram& neighbour, const std::string& title) {
        const std::string display = display_.Name();
        testproc::ChildStart xmessage;
        xmessage.argv = {"xmessage", "-geometry", "+950+30", "-title", title, "a neighbour"};
        xmessage.env = {{"DISPLAY", display}};
        if (!neighbour.Start(xmessage))
            return {};
        std::string id;
        Eventually([&] {
            std::istringstream(X({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"})) >> id;
            return !id.empty();
        });
        return id;
    }

    // What the window manager and the display say of a window, for a failure.
    std::string State(pid_t pid, const std::string& id) {
        return "focus " + X({"xdotool", "getwindowfocus"}) + "shown " + std::to_string(IsShown(pid, id)) + "\n" +
               X({"xprop", "-id", id, "WM_STATE", "_NET_WM_STATE"});
    }

    // The start of what the program said (a long data error's text is long).
    std::string Said() { return ReadText(dir_ / "stderr.txt").substr(0, 400); }

    // Presses keys with the window manager's and the program's own bindings.
    void Keys(const std::string& keys) { EXPECT_EQ(display_.Run({"xdotool", "key", "--delay", "50", keys}), 0); }

    testdisplay::VirtualDisplay display_;
    testdisplay::WindowManager wm_;
    std::vector<pid_t> started_;
};

const platform::MessageBoxPicture& CloseQuestion() {
    static const platform::MessageBoxPicture picture(SJIS("終了してもよろしいですか？"), {IDOK, IDCANCEL});
    return picture;
}

// Alt+Enter, then the window manager's Alt+F4: the close question is on
// the screen over the game and has the keyboard; Escape, or Cancel clicked
// where it is seen, brings the full-screen game back; Return on OK ends the
// program, which keeps full screen in its settings.
TEST_F(FullScreenBox, TheCloseQuestionIsSeenAndCancelBringsTheFullScreenGameBack) {
    pid_t pid = 0;
    std::string main;
    ASSERT_NO_FATAL_FAILURE(StartInFullScreen(&pid, &main));

    Keys("alt+F4");
    const std::string box1 = WaitForBox(pid, {main}, CloseQuestion());
    ASSERT_FALSE(box1.empty()) << "no close question on the screen; " << Said();
    ExpectBoxSeen(pid, main, box1);
    Keys("Escape");
    EXPECT_TRUE(Eventually([&] { return !IsShown(pid, box1); })) << "Escape did not close the box";
    ASSERT_TRUE(GameInFullScreen(pid, main)) << "the full-screen game did not come back after Escape";

    // Cancel clicked at its place on the screen: the box is the window
    // there, not the game under it.
    Keys("alt+F4");
    const std::string box2 = WaitForBox(pid, {main, box1}, CloseQuestion());
    ASSERT_FALSE(box2.empty()) << "no second close question on the screen";
    ExpectBoxSeen(pid, main, box2);
    const auto& cancel = CloseQuestion().Buttons()[1];
    EXPECT_EQ(display_.Run({"xdotool", "mousemove", "--window", box2, std::to_string(cancel.x + cancel.w / 2),
                            std::to_string(cancel.y + cancel.h / 2), "click", "1"}),
              0);
    EXPECT_TRUE(Eventually([&] { return !IsShown(pid, box2); })) << "the click did not reach the box's Cancel";
    ASSERT_TRUE(GameInFullScreen(pid, main)) << "the full-screen game did not come back after Cancel";

    Keys("alt+F4");
    const std::string box3 = WaitForBox(pid, {main, box1, box2}, CloseQuestion());
    ASSERT_FALSE(box3.empty()) << "no third close question on the screen";
    ExpectBoxSeen(pid, main, box3);
    Keys("Return");
    EXPECT_EQ(Wait(pid, testdisplay::kHangGuardSeconds), 0) << Said();
    EXPECT_NE(ReadText(dir_ / "config.cfg").find("screen=full32"), std::string::npos) << "settings not written";
    EXPECT_EQ(Count(ReadText(dir_ / "stderr.txt"), "終了してもよろしいですか？"), 3);
}

// One close question after another, each answered as it comes: the box's
// window goes while the events it woke the program for may still be on
// their way to it, and the program lives through every one of them (on a
// busy machine a wake-up that reached the display after the window had
// gone ended the program on the display's error).
TEST_F(FullScreenBox, CloseQuestionsOneAfterAnotherEachComeAndGo) {
    const pid_t pid = Launch("100000 close\n");
    ASSERT_GT(pid, 0);
    const std::string main = WaitForWindow(pid, {}, 800, 600);
    ASSERT_FALSE(main.empty()) << "no window; " << Said();
    ASSERT_TRUE(Eventually([&] { return Focused(main); })) << "the window manager gave the game no keyboard";
    std::vector<std::string> known = {main};
    constexpr int kQuestions = 24;
    for (int i = 0; i < kQuestions; ++i) {
        SCOPED_TRACE(i);
        Keys("alt+F4");
        const std::string box = WaitForBox(pid, known, CloseQuestion());
        ASSERT_FALSE(box.empty()) << "no close question; the program " << (::waitpid(pid, nullptr, WNOHANG) == pid ? "ended" : "runs") << "; " << Said();
        known.push_back(box);
        ASSERT_TRUE(Eventually([&] { return Focused(box); })) << "the box does not have the keyboard";
        // Keys on the box while it goes: each wakes the program.
        EXPECT_EQ(display_.Run({"xdotool", "key", "--delay", "0", "Left", "Right", "Escape", "Left", "Right"}), 0);
        ASSERT_TRUE(Eventually([&] { return !IsShown(pid, box); })) << "Escape did not close the box";
        ASSERT_TRUE(Eventually([&] { return Focused(main); })) << "the game did not get the keyboard back; " << Said();
    }
    Keys("alt+F4");
    const std::string last = WaitForBox(pid, known, CloseQuestion());
    ASSERT_FALSE(last.empty()) << "no last close question; " << Said();
    // A Return sent before the box has the keyboard goes to the game and is lost.
    ASSERT_TRUE(Eventually([&] { return Focused(last); })) << "the last box does not have the keyboard";
    Keys("Return");
    EXPECT_EQ(Wait(pid, testdisplay::kHangGuardSeconds), 0) << Said();
    EXPECT_EQ(Count(ReadText(dir_ / "stderr.txt"), "終了してもよろしいですか？"), kQuestions + 1) << Said();
}

// A click on the game while the close question is open: the keyboard stays
// with the box (a key on the game would be dropped), in a window as in full
// screen.
TEST_F(FullScreenBox, AClickOnTheGameLeavesTheKeyboardWithTheBox) {
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full screen" : "window");
        const pid_t pid = Launch("100000 close\n");
        ASSERT_GT(pid, 0);
        const std::string main = WaitForWindow(pid, {}, 800, 600);
        ASSERT_FALSE(main.empty()) << "no window; " << Said();
        ASSERT_TRUE(Eventually([&] { return Focused(main); }));
        if (full) {
            ASSERT_TRUE(GoFullScreen(pid, main)) << "Alt+Enter did not go full screen";
        }
        Keys("alt+F4");
        const std::string box = WaitForBox(pid, {main}, CloseQuestion());
        ASSERT_FALSE(box.empty()) << "no close question on the screen";
        ASSERT_TRUE(Eventually([&] { return Focused(box); }));
        // The game's top left corner, away from the box.
        EXPECT_EQ(display_.Run({"xdotool", "mousemove", "--window", main, "20", "20", "click", "1"}), 0);
        // The window manager's answer to the click comes in its own time.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(Eventually([&] { return Focused(box); })) << "the click took the keyboard from the box";
        Keys("Escape");
        EXPECT_TRUE(Eventually([&] { return !IsShown(pid, box); })) << "Escape did not reach the box";
        EXPECT_TRUE(Eventually([&] { return Focused(main); })) << "the game did not get the keyboard back; " << State(pid, main);
        if (full) {
            EXPECT_TRUE(GameInFullScreen(pid, main));
        }
        ::kill(pid, SIGTERM);
        EXPECT_EQ(Wait(pid, testdisplay::kHangGuardSeconds), 0) << Said();
        fs::remove(dir_ / "config.cfg");
        UseDemoConfig();
    }
}

// The close question answered in a window, then another program on the
// desktop activated by the reader a moment later: it gets the keyboard and
// keeps it (the game took it back for a while after every box).
TEST_F(FullScreenBox, InAWindowAProgramActivatedAfterTheBoxKeepsTheKeyboard) {
    testdisplay::BackgroundProgram neighbour;
    const std::string other = OpenNeighbour(neighbour, "brume-neighbour");
    ASSERT_FALSE(other.empty()) << "xmessage shows no window (scripts/setup test installs x11-utils)";

    const pid_t pid = Launch("100000 close\n");
    ASSERT_GT(pid, 0);
    const std::string main = WaitForWindow(pid, {}, 800, 600);
    ASSERT_FALSE(main.empty()) << "no window; " << Said();
    std::vector<std::string> known = {main};
    for (const int after_ms : {200, 1000}) {
        SCOPED_TRACE(after_ms);
        X({"xdotool", "windowactivate", main});
        ASSERT_TRUE(Eventually([&] { return Focused(main); })) << "the game did not get the keyboard";
        Keys("alt+F4");
        const std::string box = WaitForBox(pid, known, CloseQuestion());
        ASSERT_FALSE(box.empty()) << "no close question on the screen; " << Said();
        known.push_back(box);
        ASSERT_TRUE(Eventually([&] { return Focused(box); })) << "the box does not have the keyboard";
        Keys("Escape");
        ASSERT_TRUE(Eventually([&] { return !IsShown(pid, box); })) << "Escape did not close the box";
        std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
        X({"xdotool", "windowactivate", other});
        ASSERT_TRUE(Eventually([&] { return Focused(other); })) << "the other program never got the keyboard; "
                                                                 << State(pid, main);
        // Watched for longer than the game ever took the keyboard back.
        for (int i = 0; i < 25; ++i) {
            ASSERT_TRUE(Focused(other)) << "the game took the keyboard back " << i * 100 << " ms after; "
                                        << State(pid, main);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ::kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid, testdisplay::kHangGuardSeconds), 0) << Said();
}

// Another program opens a window that takes the keyboard from the game in
// full screen: the game leaves full screen and stays on the screen as a
// window (SDL minimised it after its leaving, and nothing brought it back),
// and activated again it is that window with the keyboard. Minimised by the
// reader in full screen, the game comes back as a window as well.
TEST_F(FullScreenBox, AFullScreenGameThatLosesTheKeyboardStaysOnTheScreenAsAWindow) {
    pid_t pid = 0;
    std::string main;
    ASSERT_NO_FATAL_FAILURE(StartInFullScreen(&pid, &main));

    testdisplay::BackgroundProgram neighbour;
    const std::string other = OpenNeighbour(neighbour, "brume-neighbour");
    ASSERT_FALSE(other.empty()) << "xmessage shows no window (scripts/setup test installs x11-utils)";
    ASSERT_TRUE(Eventually([&] { return Focused(other); })) << "the new window did not take the keyboard; "
                                                             << State(pid, main);
    // The game has left full screen once the window manager has its size
    // and state; a minimising asked for before would have come before.
    ASSERT_TRUE(Eventually([&] {
        return Size(main) == "800x600" && Props(main).find("_NET_WM_STATE_FULLSCREEN") == std::string::npos;
    })) << "the game stayed in full screen; " << State(pid, main);
    // Watched a while after: nothing takes it off the screen later.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(GameInAWindow(pid, main)) << "the game left the screen " << i * 100 << " ms after; "
                                              << State(pid, main);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(Focused(other)) << "the game took the keyboard back";

    X({"xdotool", "windowactivate", main});
    EXPECT_TRUE(Eventually([&] { return Focused(main) && GameInAWindow(pid, main); }))
        << "activated again the game is not its window; " << State(pid, main);

    // The reader minimises the game in full screen: it comes back as a window.
    ASSERT_TRUE(GoFullScreen(pid, main)) << "Alt+Enter did not go full screen again";
    X({"xdotool", "windowminimize", main});
    EXPECT_TRUE(Eventually([&] { return GameInAWindow(pid, main); }))
        << "the minimised game did not come back; " << State(pid, main);

    ::kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid, testdisplay::kHangGuardSeconds), 0) << Said();
}

// A data error while the game is in full screen (a sound's volume that is
// no number, its text of 5,000 or 60,000 characters): the box is on the
// screen with its OK, shows the text's first lines, takes Return, and the
// full-screen game goes on; the whole text is on standard error and in the
// log.
TEST_F(FullScreenBox, ADataErrorOfAnyLengthIsSeenAndTheGameGoesOnInFullScreen) {
    for (const size_t length : {size_t(5000), size_t(60000)}) {
        SCOPED_TRACE(length);
        const std::string value(length, '9' + 1);  // ':' is no digit
        fs::remove_all(dir_ / "scenario");
        fs::copy(e2e::ProgramDir() / "scenario", dir_ / "scenario", fs::copy_options::recursive);
        const std::string opening =
            "%line%,%seq%,%effect%,%music%,%voice%,%cg%,%bg%,%ov%,%st0_name%,%st0_face%,%st0_pos%,%st1_name%,"
            "%st1_face%,%st1_pos%,%st2_name%,%st2_face%,%st3_name%,%st3_face%,%truename%,%name%,%pageflag%,%text%,"
            "%comment%\r\n"
            "1,@Brume_start,,,,,,,,,,,,,,,,,,,,,\r\n"
            "2,,<se file=gull.wav vol=" + value + ">,,,,1,,,,,,,,,,,,,,,一。,\r\n"
            "3,,,,,,1,,,,,,,,,,,,,,,二。,\r\n";
        WriteText(dir_ / "scenario" / "opening.csv", platform::Utf8ToSjis(opening));
        fs::remove(dir_ / "config.cfg");
        UseDemoConfig();
        std::string config = ReadText(dir_ / "config.cfg");
        config.replace(config.find("screen=window"), 13, "screen=full32");
        WriteText(dir_ / "config.cfg", config);

        // The story starts at frame 520 of the hand clock; its first page
        // has the bad volume.
        const pid_t pid = Launch("0 clock hand 20\n520 key Return down\n520 key Return up\n");
        ASSERT_GT(pid, 0);
        const Geometry screen = Screen();
        const std::string main = WaitForWindow(pid, {}, screen.w, screen.h);
        ASSERT_FALSE(main.empty()) << "no full-screen window; " << Said();
        const std::string text = std::string(SJIS("パラメータは、数値である必要があります(se=")) + value + ")";
        const platform::MessageBoxPicture picture(std::string(SJIS("[opening(2):2] ")) + text, {IDOK});
        // The sanitized program takes its time to the story in full screen.
        const std::string box = WaitForBox(pid, {main}, picture, 120);
        ASSERT_FALSE(box.empty()) << "no data error box on the screen; " << Said();
        ExpectBoxSeen(pid, main, box);
        Keys("Return");
        EXPECT_TRUE(Eventually([&] { return !IsShown(pid, box); })) << "Return did not answer the box";
        EXPECT_TRUE(GameInFullScreen(pid, main)) << "the full-screen game did not come back after the box";
        const std::string utf8 = platform::SjisToUtf8(text);
        EXPECT_EQ(Count(ReadText(dir_ / "stderr.txt"), utf8), 1);
        EXPECT_EQ(Count(ReadText(dir_ / "log_system.txt"), utf8), 1);
        ::kill(pid, SIGTERM);
        EXPECT_EQ(Wait(pid, testdisplay::kHangGuardSeconds), 0) << Said();
    }
}

}  // namespace
