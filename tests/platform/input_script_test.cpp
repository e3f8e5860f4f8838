#include "platform/input_script.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/png_file.h"
#include "support/temp_folder.h"

namespace {

class ScriptReplay : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }
    std::vector<SDL_Event> Drain() {
        std::vector<SDL_Event> out;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_MOUSEBUTTONDOWN ||
                e.type == SDL_MOUSEBUTTONUP || e.type == SDL_MOUSEWHEEL || e.type == SDL_MOUSEMOTION ||
                (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE))
                out.push_back(e);
        }
        return out;
    }
};

TEST_F(ScriptReplay, InjectsEventsAtTheirFrames) {
    platform::InputScript s;
    ASSERT_TRUE(s.Parse("# a run\n1 tap Return\n2 click 100 50 right\n2 wheel -2\n3 close\n"));
    uint32_t px = 0;
    s.InjectDue();  // frame 0: nothing yet
    EXPECT_TRUE(Drain().empty());
    s.FramePresented(&px, 1, 1, 1);
    s.InjectDue();
    auto f1 = Drain();
    ASSERT_EQ(f1.size(), 1u);
    EXPECT_EQ(f1[0].type, SDL_KEYDOWN);
    EXPECT_EQ(f1[0].key.keysym.scancode, SDL_SCANCODE_RETURN);
    s.FramePresented(&px, 1, 1, 1);
    s.SetMapping(100, 0, 1600, 1200, 0, 0, 800, 600);  // scaled x2, offset 100
    s.InjectDue();
    auto f2 = Drain();
    ASSERT_EQ(f2.size(), 4u);
    EXPECT_EQ(f2[0].type, SDL_KEYUP);
    EXPECT_EQ(f2[1].type, SDL_MOUSEBUTTONDOWN);
    EXPECT_EQ(f2[1].button.button, SDL_BUTTON_RIGHT);
    EXPECT_EQ(f2[1].button.x, 300);
    EXPECT_EQ(f2[1].button.y, 100);
    EXPECT_EQ(f2[2].type, SDL_MOUSEBUTTONUP);
    EXPECT_EQ(f2[3].type, SDL_MOUSEWHEEL);
    EXPECT_EQ(f2[3].wheel.y, -2);
    s.FramePresented(&px, 1, 1, 1);
    s.InjectDue();
    auto f3 = Drain();
    ASSERT_EQ(f3.size(), 1u);
    EXPECT_EQ(f3[0].type, SDL_WINDOWEVENT);
    EXPECT_TRUE(s.finished());
}

TEST_F(ScriptReplay, BadLinesAreRefusedWithTheirNumber) {
    const char* bad[] = {"x key A down\n", "1 key Nosuchkey down\n", "1 key A sideways\n", "1 click 5\n",
                         "1 jump\n", "1 shot\n", "1 presents\n", "1 request\n", "1 clock hand\n", "0 clock wall\n",
                         "0 clock hand 0\n", "0 frametimes\n", "3 frametimes t.txt\n"};
    for (const char* text : bad) {
        platform::InputScript s;
        EXPECT_FALSE(s.Parse(std::string("# ok\n") + text)) << text;
        EXPECT_NE(s.error().find("line 2"), std::string::npos) << s.error();
        EXPECT_FALSE(s.active());
    }
}

// The frame-time log: one line for every frame after the first, with its
// number, the wall time since the frame before, when that began, the CPU
// time spent, the page faults and blocking waits of the presenting thread
// over the frame, and of that time its own, the run-queue wait and the
// frame wait taken off it, and the processor time and blocking waits in
// its own time: a frame runs from the present before it to its own, and
// only the wait for its slot (marked) and the machine's delays are not its
// own.
struct LoggedFrame {
    unsigned frame = 0;
    double ms = 0, began = 0, cpu = 0;
    long faults = 0, waits = 0;
    double own = 0;
    std::string queued;
    double waited = 0, run = 0;
    long blocks = 0;
};
struct FrameLog {
    std::vector<std::string> notes;  // the lines starting with '#'
    std::vector<LoggedFrame> frames;
};
FrameLog ReadFrameLog(const std::string& file) {
    FrameLog log;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '#') {
            log.notes.push_back(line);
            continue;
        }
        std::istringstream fields(line);
        LoggedFrame l;
        fields >> l.frame >> l.ms >> l.began >> l.cpu >> l.faults >> l.waits >> l.own >> l.queued >> l.waited >> l.run >>
            l.blocks;
        EXPECT_TRUE(fields) << "a line of eleven fields: " << line;
        log.frames.push_back(l);
    }
    return log;
}

TEST_F(ScriptReplay, FrameTimesAreLoggedFromTheSecondFrame) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("brume_frametimes_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string log = (dir / "times.txt").string();
    constexpr size_t kTouched = size_t(4) << 20;
    {
        platform::InputScript s;
        ASSERT_TRUE(s.Parse("0 frametimes " + log + "\n"));
        std::vector<uint32_t> px(64 * 64, 0xFF102030u);
        for (int frame = 0; frame < 6; ++frame) {
            if (frame == 2) {
                // New memory in small pages: one fault a page on first touch.
                void* fresh = ::mmap(nullptr, kTouched, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                ASSERT_NE(fresh, MAP_FAILED);
                ::madvise(fresh, kTouched, MADV_NOHUGEPAGE);
                std::memset(fresh, 1, kTouched);
                ::munmap(fresh, kTouched);
            }
            // A wait that is not the frame wait: the frame's own.
            if (frame == 3) SDL_Delay(30);
            // The wait for the frame's slot: not its own.
            if (frame == 4) {
                s.FrameWaitBegins();
                SDL_Delay(30);
                s.FrameWaitEnds();
            }
            // The frame wait, then a wait of the frame's work.
            if (frame == 5) {
                s.FrameWaitBegins();
                s.FrameWaitEnds();
                SDL_Delay(30);
            }
            s.FramePresented(px.data(), 64, 64, 64 * 4);
        }
    }
    const FrameLog read = ReadFrameLog(log);
    const std::vector<LoggedFrame>& lines = read.frames;
    ASSERT_EQ(lines.size(), 5u) << "nothing for the first frame";
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].frame, i + 1);
        // Milliseconds, however busy the machine (how fast is no matter here).
        EXPECT_GE(lines[i].ms, 0.0);
        EXPECT_LT(lines[i].ms, 60000.0);
        EXPECT_GE(lines[i].own, 0.0);
        const double queued = std::stod(lines[i].queued);
        EXPECT_GE(queued, 0.0);
        EXPECT_GE(lines[i].waited, 0.0);
        EXPECT_NEAR(lines[i].own + queued + lines[i].waited, lines[i].ms, 0.005)
            << "a frame's time is its own, its run-queue wait and its frame wait";
        EXPECT_LE(lines[i].run, lines[i].cpu + 0.01) << "its own processor time is part of its processor time";
    }
    EXPECT_TRUE(read.notes.empty()) << "the run-queue wait was read";
    EXPECT_LT(lines[0].faults, long(kTouched / 4096 / 2)) << "no new memory in this frame";
    EXPECT_GE(lines[1].faults, long(kTouched / 4096 / 2)) << "the first touch of new memory";
    EXPECT_GE(lines[1].began - lines[0].began, lines[0].ms)
        << "each frame's work begins where the one before was presented";
    EXPECT_GE(lines[2].ms, 30.0) << "the wait before the fourth frame";
    EXPECT_LT(lines[2].cpu, 25.0) << "a wait takes no CPU time";
    EXPECT_GE(lines[2].waits, 1) << "the wait blocked the thread";
    EXPECT_GE(lines[2].blocks, 1) << "in the frame's own time";
    EXPECT_GE(lines[2].own, 30.0) << "a wait that is not the frame wait is the frame's";
    EXPECT_EQ(lines[2].waited, 0.0);
    EXPECT_GE(lines[3].waited, 30.0) << "the frame wait is not the frame's own";
    EXPECT_GE(lines[4].own, 30.0) << "a wait after the frame wait is the frame's own";
    std::filesystem::remove_all(dir);
}

// Where the run-queue wait cannot be read, the log says so once in words
// and marks each frame's queued time unknown: its own time is then its
// wall time, less only its frame wait.
TEST_F(ScriptReplay, FrameTimesSayWhenTheRunQueueWaitCannotBeRead) {
    testfs::TempFolder dir("brume_frametimes_unread");
    ASSERT_TRUE(dir.Made());
    const std::string log = (dir / "times.txt").string();
    const std::string junk = (dir / "junk").string();
    std::ofstream(junk) << "not a count\n";
    const struct {
        const char* name;
        std::string source;
    } cases[] = {
        {"no such file (a kernel without the statistics)", (dir / "none").string()},
        {"a file with nothing in it", "/dev/null"},
        {"a file without the counts", junk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            platform::InputScript s;
            ASSERT_TRUE(s.Parse("0 frametimes " + log + "\n"));
            s.MeasureFramesWith(platform::FrameOwnTime(c.source));
            std::vector<uint32_t> px(4, 0);
            for (int frame = 0; frame < 3; ++frame) {
                s.FrameWaitBegins();
                SDL_Delay(5);
                s.FrameWaitEnds();
                s.FramePresented(px.data(), 2, 2, 2 * 4);
            }
        }
        const FrameLog read = ReadFrameLog(log);
        ASSERT_EQ(read.notes.size(), 1u) << "said once";
        EXPECT_NE(read.notes[0].find("the run-queue wait could not be read"), std::string::npos) << read.notes[0];
        EXPECT_NE(read.notes[0].find("own times are wall times"), std::string::npos) << read.notes[0];
        EXPECT_NE(read.notes[0].find(c.source), std::string::npos) << "names what it could not read";
        ASSERT_EQ(read.frames.size(), 2u);
        for (const LoggedFrame& l : read.frames) {
            EXPECT_EQ(l.queued, "-");
            EXPECT_NEAR(l.own + l.waited, l.ms, 0.005) << "all but the frame wait counts";
            EXPECT_GE(l.waited, 5.0);
        }
    }
}

// Request lines are no window events: their names wait, in script order,
// for the program to take them once due.
TEST_F(ScriptReplay, RequestsAreHandedOverAtTheirFrames) {
    platform::InputScript s;
    ASSERT_TRUE(s.Parse("0 tap A\n"));
    EXPECT_FALSE(s.has_requests());
    ASSERT_TRUE(s.Parse("2 request load_test\n1 request save_test\n1 tap A\n2 request quit\n"));
    EXPECT_TRUE(s.has_requests());
    std::string name;
    uint32_t px = 0;
    s.InjectDue();
    EXPECT_FALSE(s.TakeRequest(&name));
    s.FramePresented(&px, 1, 1, 1);
    s.InjectDue();
    auto f1 = Drain();
    ASSERT_EQ(f1.size(), 1u) << "only the key reaches the window";
    ASSERT_TRUE(s.TakeRequest(&name));
    EXPECT_EQ(name, "save_test");
    EXPECT_FALSE(s.TakeRequest(&name));
    s.FramePresented(&px, 1, 1, 1);
    s.InjectDue();
    ASSERT_TRUE(s.TakeRequest(&name));
    EXPECT_EQ(name, "load_test");
    ASSERT_TRUE(s.TakeRequest(&name));
    EXPECT_EQ(name, "quit");
    EXPECT_FALSE(s.TakeRequest(&name));
    EXPECT_EQ(Drain().size(), 1u);  // the key's release
    EXPECT_TRUE(s.finished());
}

// "0 clock hand [MS]" asks for the hand clock and its frame period; a
// script without it runs on the real clock.
TEST_F(ScriptReplay, TheClockLineAsksForAHandClockAndItsPeriod) {
    platform::InputScript s;
    ASSERT_TRUE(s.Parse("0 close\n"));
    EXPECT_FALSE(s.hand_clock());
    ASSERT_TRUE(s.Parse("0 clock hand\n5 close\n"));
    EXPECT_TRUE(s.hand_clock());
    EXPECT_EQ(s.frame_period(), 5);
    ASSERT_TRUE(s.Parse("0 clock hand 40\n"));
    EXPECT_EQ(s.frame_period(), 40);
    ASSERT_TRUE(s.Parse("3 close\n"));
    EXPECT_FALSE(s.hand_clock());
    EXPECT_EQ(s.frame_period(), 5);
}

TEST_F(ScriptReplay, ShotSavesThePresentedFrame) {
    std::string file = (std::filesystem::temp_directory_path() / ("brume_shot_" + std::to_string(::getpid()) + ".png")).string();
    platform::InputScript s;
    ASSERT_TRUE(s.Parse("1 shot " + file + "\n"));
    uint32_t frame0[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
    uint32_t frame1[4] = {0xFF102030, 0xFFFFFFFF, 0xFF00FF00, 0xFF0000FF};
    s.FramePresented(frame0, 2, 2, 2);
    EXPECT_FALSE(std::filesystem::exists(file));
    s.FramePresented(frame1, 2, 2, 2);
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    ASSERT_TRUE(platform::LoadPng(file, w, h, px));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(px, std::vector<uint32_t>(frame1, frame1 + 4));
    std::filesystem::remove(file);
}

TEST_F(ScriptReplay, ShotShowsTheFrameThroughTheView) {
    // A view moved as a shake moves it shows the frame shifted, black where
    // it leaves the frame; one twice as large shows the frame at half size.
    const uint32_t a = 0xFF102030, b = 0xFF405060, c = 0xFF708090, d = 0xFFA0B0C0, k = 0xFF000000;
    const uint32_t frame[4] = {a, b, c, d};
    const struct {
        int view[4];
        std::vector<uint32_t> shown;
    } cases[] = {
        {{0, 0, 2, 2}, {a, b, c, d}},
        {{1, 0, 2, 2}, {b, k, d, k}},
        {{-1, -1, 2, 2}, {k, k, k, a}},
        {{0, 0, 4, 4}, {a, k, k, k}},
        {{5, 5, 2, 2}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(::testing::Message() << t.view[0] << "," << t.view[1] << " " << t.view[2]);
        const std::string file =
            (std::filesystem::temp_directory_path() / ("brume_view_" + std::to_string(::getpid()) + ".png")).string();
        platform::InputScript s;
        ASSERT_TRUE(s.Parse("0 shot " + file + "\n"));
        s.SetMapping(0, 0, 2, 2, t.view[0], t.view[1], t.view[2], t.view[3]);
        s.FramePresented(frame, 2, 2, 2);
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        ASSERT_TRUE(platform::LoadPng(file, w, h, px));
        EXPECT_EQ(px, t.shown);
        std::filesystem::remove(file);
    }
}

TEST(PngFile, DamagedFilesAreRefused) {
    std::string file = (std::filesystem::temp_directory_path() / ("brume_bad_" + std::to_string(::getpid()) + ".png")).string();
    uint32_t px[6] = {0x80FF0000, 0xFF00FF00, 0x000000FF, 0xFFFFFFFF, 0x12345678, 0xFF000000};
    ASSERT_TRUE(platform::SavePng(file, 3, 2, px, 3, true));
    int w, h;
    std::vector<uint32_t> back;
    ASSERT_TRUE(platform::LoadPng(file, w, h, back));
    EXPECT_EQ(back, std::vector<uint32_t>(px, px + 6));
    // Truncate it.
    std::filesystem::resize_file(file, 40);
    EXPECT_FALSE(platform::LoadPng(file, w, h, back));
    EXPECT_FALSE(platform::LoadPng(file + ".missing", w, h, back));
    std::filesystem::remove(file);
}

}  // namespace
