// The benches' waits on the program they run, tried on stand-in programs
// (shell scripts): each wait ends by its deadline, and a program that ends
// with a non-zero status, by a signal or before its first frame is a
// failure that names its cause, never a figure; a program outlives no
// bench.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "program_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs work on a thread of its own; a wait that outlives the guard ends the
// test program, naming the case, instead of hanging the run.
template <class Work>
auto Guarded(const std::string& what, int seconds, Work work) {
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        std::fprintf(stderr, "%s: still waiting after %d s\n", what.c_str(), seconds);
        std::fflush(stderr);
        std::_Exit(1);
    }
    return done.get();
}

// What a stand-in runs to show its first frame.
constexpr const char* kFrame = "echo shown > first.txt";

// A stand-in that runs `setup`, shows its first frame, then runs `body`:
// whether what follows judges it sound, and the cause named when not. What
// must hold when the frame is seen (a trap for the stop) goes in `setup`:
// the judge may act at once.
struct AfterFrame {
    const char* name;
    const char* body;
    bool sound;
    const char* cause;
    const char* setup = "";
};

class ProgramRunTest : public ::testing::Test {
protected:
    // A stand-in program: a shell script whose body is `body`, run in a
    // folder of its own; "first.txt" there is its first frame.
    fs::path StandIn(const std::string& body) {
        const fs::path exe = dir_ / "program.sh";
        std::ofstream(exe) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(exe, fs::perms::owner_all);
        fs::create_directories(dir_ / "run");
        return exe;
    }
    fs::path RunDir() const { return dir_ / "run"; }

    // Each case shown its first frame, then `judge` (a wait on its end, or
    // the stop) said whether it ended well.
    template <size_t N, class Judge>
    void ExpectJudged(const AfterFrame (&cases)[N], Judge judge) {
        for (const AfterFrame& c : cases) {
            SCOPED_TRACE(c.name);
            const fs::path exe = StandIn(std::string(c.setup) + "\n" + kFrame + "\n" + c.body);
            bench::Program p(exe, RunDir(), "");
            EXPECT_GE(Guarded(c.name, 120, [&] { return p.WaitFirstFrame(60); }), 0) << p.Failure();
            EXPECT_EQ(Guarded(c.name, 120, [&] { return judge(p); }), c.sound);
            if (c.sound) {
                EXPECT_EQ(p.Failure(), "");
            } else {
                EXPECT_NE(p.Failure().find(c.cause), std::string::npos) << p.Failure();
            }
        }
    }

    testfs::TempFolder dir_{"brume_program_run"};
};

struct EarlyEnd {
    const char* name;
    const char* body;
    const char* cause;  // what the failure must say
};

// Ended before the first frame: the wait says so at once, well before its
// deadline, naming how the program ended.
TEST_F(ProgramRunTest, AnEndBeforeTheFirstFrameFailsTheWaitAtOnceNamingHow) {
    const EarlyEnd cases[] = {
        {"exit 1", "exit 1", "before its first frame: it exited with status 1"},
        {"exit 0", "exit 0", "before its first frame: it exited with status 0"},
        {"SIGSEGV", "kill -SEGV $$", "before its first frame: it was killed by signal 11 (SIGSEGV)"},
        {"SIGABRT after a while", "sleep 1; kill -ABRT $$", "before its first frame: it was killed by signal 6 (SIGABRT)"},
    };
    for (const EarlyEnd& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path exe = StandIn(c.body);
        bench::Program p(exe, RunDir(), "");
        const auto start = Clock::now();
        const double ms = Guarded(c.name, 180, [&] { return p.WaitFirstFrame(120); });
        EXPECT_LT(ms, 0);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(60)) << "the wait outlived the program";
        EXPECT_NE(p.Failure().find(c.cause), std::string::npos) << p.Failure();
    }
}

// A program that never shows a frame: the wait ends at its deadline.
TEST_F(ProgramRunTest, NoFrameEndsTheWaitAtItsDeadline) {
    const fs::path exe = StandIn("exec sleep 600");
    bench::Program p(exe, RunDir(), "");
    const double ms = Guarded("no frame", 60, [&] { return p.WaitFirstFrame(1); });
    EXPECT_LT(ms, 0);
    EXPECT_NE(p.Failure().find("no first frame within 1 s"), std::string::npos) << p.Failure();
}

// After its first frame, the end is judged: only an end by itself with
// status 0 is a play to measure.
TEST_F(ProgramRunTest, TheEndAfterTheFirstFrameIsJudgedByHowItEnded) {
    const AfterFrame ending[] = {
        {"ends well", "exit 0", true, ""},
        {"exit 3", "exit 3", false, "it exited with status 3"},
        {"SIGSEGV", "kill -SEGV $$", false, "it was killed by signal 11 (SIGSEGV)"},
    };
    // A minute: a stand-in's own end on a busy machine never takes that.
    ExpectJudged(ending, [](bench::Program& p) { return p.WaitEnd(60); });
    const AfterFrame never[] = {{"never ends", "exec sleep 600", false, "did not end within 5 s"}};
    ExpectJudged(never, [](bench::Program& p) { return p.WaitEnd(5); });
}

// A program measured while it runs: its processor time is read while it
// is there, and its end in the meantime is named, not read as an idle
// figure.
TEST_F(ProgramRunTest, AnEndWhileMeasuredIsNamed) {
    const fs::path exe = StandIn(std::string(kFrame) + "\nsleep 1; kill -SEGV $$");
    bench::Program p(exe, RunDir(), "");
    ASSERT_GE(Guarded("measured", 120, [&] { return p.WaitFirstFrame(60); }), 0) << p.Failure();
    EXPECT_GE(p.CpuNanoseconds(), 0);
    const bool ended = Guarded("measured", 60, [&] {
        while (p.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(p.CpuNanoseconds(), -1);
    EXPECT_NE(p.Failure().find("ended while it was measured: it was killed by signal 11 (SIGSEGV)"), std::string::npos)
        << p.Failure();
}

// The script reaches the program where it runs.
TEST_F(ProgramRunTest, TheProgramRunsInItsFolderWithTheScript) {
    const fs::path exe = StandIn("cp \"$BRUME_SCRIPT\" first.txt");
    bench::Program p(exe, RunDir(), "0 presents first.txt\n");
    EXPECT_GE(Guarded("script", 120, [&] { return p.WaitFirstFrame(60); }), 0) << p.Failure();
    EXPECT_TRUE(Guarded("script", 120, [&] { return p.WaitEnd(60); })) << p.Failure();
    std::ifstream in(RunDir() / "first.txt");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "0 presents first.txt");
}

// A program that is still running is told to stop: ending well then is a
// sound stop, a crash on the way out is not; one that ended by itself
// before is judged as it ended.
TEST_F(ProgramRunTest, AStopIsJudgedByHowTheProgramEnds) {
    const AfterFrame cases[] = {
        {"quits on SIGTERM", "while :; do sleep 0.05; done", true, "", "trap 'exit 0' TERM"},
        {"crashes on SIGTERM", "while :; do sleep 0.05; done", false, "it was killed by signal 11 (SIGSEGV)",
         "trap 'kill -SEGV $$' TERM"},
        // Deaf to the stop, so its own end is judged even when the stop
        // comes between its first frame and its exit.
        {"ended before", "exit 2", false, "it exited with status 2", "trap '' TERM"},
    };
    ExpectJudged(cases, [](bench::Program& p) { return p.Stop(); });
}

// Whether process `pid`, not ours to collect, has ended (a zombie left for
// init counts), waiting up to `seconds` for it.
bool EndsWithin(pid_t pid, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string self, name, state;
        if (!(stat >> self >> name >> state) || state == "Z") return true;
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A bench that ends without a word (killed, or gone with no destructor
// run, as a crash leaves it) takes the program it started with it: nothing
// is left running holding the bench's output.
TEST_F(ProgramRunTest, TheProgramEndsWithTheBenchHoweverTheBenchEnds) {
    const struct {
        const char* name;
        int signal;  // 0: the bench leaves by _exit
    } cases[] = {{"killed", SIGKILL}, {"gone without its destructors", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path exe = StandIn("echo $$ > pid.txt\n" + std::string(kFrame) + "\nexec sleep 600");
        fs::remove(RunDir() / "pid.txt");
        const pid_t bench = ::fork();
        ASSERT_GE(bench, 0);
        if (bench == 0) {
            bench::Program p(exe, RunDir(), "");
            if (p.WaitFirstFrame(60) < 0) ::_exit(2);
            if (c.signal) ::kill(::getpid(), c.signal);
            ::_exit(0);
        }
        int status = 0;
        Guarded(c.name, 120, [&] { return ::waitpid(bench, &status, 0); });
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "the stand-in showed no first frame";
        pid_t program = 0;
        std::ifstream(RunDir() / "pid.txt") >> program;
        ASSERT_GT(program, 0);
        if (!EndsWithin(program, 60)) {
            ADD_FAILURE() << "the program still runs after the bench ended";
            ::kill(program, SIGKILL);
        }
    }
}

}  // namespace
