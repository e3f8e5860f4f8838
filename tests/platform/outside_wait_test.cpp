#include "platform/outside_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/quit_signals.h"

namespace {

using platform::OutsideWait;

// The waits' clock, moved by hand, the quit signals they see, what they
// said and how they ended the process (-1: not ended).
std::atomic<uint64_t> g_hand_ms{0};
std::atomic<int> g_ended{-1};
std::atomic<int> g_signals{0};
void RaiseSignal() { ++g_signals; }
std::mutex g_said_lock;
std::vector<std::string> g_said;

class OutsideWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ResetOutsideWaitsForTest();
        g_hand_ms = 0;
        g_ended = -1;
        g_signals = 0;
        Said().clear();
        platform::SetOutsideWaitHooksForTest([] { return g_hand_ms.load(); }, [](int status) { g_ended = status; },
                                             [] { return g_signals.load(); });
        platform::SetOutsideWaitLog([](const std::string& line) {
            std::lock_guard<std::mutex> hold(g_said_lock);
            g_said.push_back(line);
        });
    }
    void TearDown() override {
        platform::SetOutsideWaitHooksForTest(nullptr, nullptr, nullptr);
        platform::SetOutsideWaitLog(nullptr);
        platform::ResetOutsideWaitsForTest();
    }

    static std::vector<std::string>& Said() { return g_said; }
    static std::vector<std::string> SaidNow() {
        std::lock_guard<std::mutex> hold(g_said_lock);
        return g_said;
    }
    // Whether the condition comes true within a hang guard.
    template <class F>
    static bool Eventually(F done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

const std::string kWaiting = "brume: waiting for the device to close (1 s so far)";
const std::string kGaveUp =
    "brume: gave up waiting for the device to close after 5 s; the program's data is written, the program ends";
const std::string kSecond =
    "brume: a quit signal while the program ends: no longer waiting for the device to close; the program's data "
    "is written, the program ends";
const std::string kStartEnds = "brume: a quit signal came while waiting for the device to close; the start ends";

// What a wait comes to, by how long it lasts, whether the program's data
// was written before it and the quit signals counted before and during it.
// A line said, or the end, is waited for; what the watch decides at one
// look it decides together, so a line said shows the end was not due.
TEST_F(OutsideWaitTest, WhatAWaitComesTo) {
    const struct {
        const char* name;
        OutsideWait::Stake stake;
        bool data_written;
        int signals_before, signals_during;
        uint64_t lasts_ms;
        std::vector<std::string> said;
        int ended;  // the status, -1 when the process goes on
    } cases[] = {
        {"over within a second", OutsideWait::Stake::kData, true, 0, 0, 999, {}, -1},
        {"past a second: named", OutsideWait::Stake::kData, true, 0, 0, 1000, {kWaiting}, -1},
        {"past the bound, data written: given up", OutsideWait::Stake::kData, true, 0, 0, 5000, {kGaveUp}, 7},
        {"past the bound, data not written: only named", OutsideWait::Stake::kData, false, 0, 0, 60000, {kWaiting}, -1},
        {"the quit's own signal is no second", OutsideWait::Stake::kData, true, 1, 0, 1000, {kWaiting}, -1},
        {"a second signal ends at once", OutsideWait::Stake::kData, true, 1, 1, 0, {kSecond}, 7},
        {"a signal after a quit asked otherwise", OutsideWait::Stake::kData, true, 0, 1, 0, {kSecond}, 7},
        {"signals before the data is written: named", OutsideWait::Stake::kData, false, 1, 2, 1000, {kWaiting}, -1},
        {"a start's wait ends on a signal", OutsideWait::Stake::kNothingYet, false, 0, 1, 0, {kStartEnds}, 1},
        {"a start's wait ends on an earlier signal", OutsideWait::Stake::kNothingYet, false, 1, 0, 0, {kStartEnds}, 1},
        {"a start's wait is never given up", OutsideWait::Stake::kNothingYet, false, 0, 0, 60000, {kWaiting}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (int i = 0; i < c.signals_before; ++i) RaiseSignal();
        if (c.data_written) platform::NoteExitDataWritten(7);
        {
            OutsideWait wait("the device to close", c.stake);
            for (int i = 0; i < c.signals_during; ++i) RaiseSignal();
            g_hand_ms = c.lasts_ms;
            if (c.ended >= 0) EXPECT_TRUE(Eventually([] { return g_ended.load() >= 0; }));
            else if (!c.said.empty()) EXPECT_TRUE(Eventually([&] { return SaidNow().size() >= c.said.size(); }));
            else std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(SaidNow(), c.said);
        EXPECT_EQ(g_ended.load(), c.ended);
        TearDown();
    }
}

// Two signals before the data is written: the process ends as soon as it
// is, and a wait begun after a second signal ends it at once.
TEST_F(OutsideWaitTest, ASecondSignalEndsTheProcessOnceTheDataIsWritten) {
    RaiseSignal();
    RaiseSignal();
    EXPECT_EQ(g_ended.load(), -1);
    platform::NoteExitDataWritten(3);
    EXPECT_EQ(g_ended.load(), 3);
    EXPECT_EQ(SaidNow(), (std::vector<std::string>{
                             "brume: a second quit signal; the program's data is written, the program ends"}));
    g_ended = -1;
    { OutsideWait wait("the device to close"); }
    EXPECT_EQ(g_ended.load(), 3);
    EXPECT_EQ(SaidNow().back(), kSecond);
}

// The innermost wait speaks for the ones around it; the outer one speaks
// again once the inner has ended.
TEST_F(OutsideWaitTest, TheInnermostWaitSpeaks) {
    OutsideWait outer("the services to end");
    {
        OutsideWait inner("the device to close");
        g_hand_ms = 1000;
        ASSERT_TRUE(Eventually([] { return !SaidNow().empty(); }));
        EXPECT_EQ(SaidNow(), std::vector<std::string>{kWaiting});
    }
    ASSERT_TRUE(Eventually([] { return SaidNow().size() >= 2; }));
    EXPECT_EQ(SaidNow().back(), "brume: waiting for the services to end (1 s so far)");
}

// A wait holds every quit signal off the thread that waits (the watcher
// takes them: that thread may sit where a sanitizer's deferred handler
// never runs) and gives the thread its mask back after.
TEST_F(OutsideWaitTest, EveryQuitSignalIsHeldOffTheWaitingThread) {
    const auto held = [](int signal) {
        sigset_t now;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &now);
        return sigismember(&now, signal) == 1;
    };
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        ASSERT_FALSE(held(signal));
        {
            OutsideWait wait("the disk");
            EXPECT_TRUE(held(signal));
        }
        EXPECT_FALSE(held(signal));
    }
}

// A log that takes nothing: a line is written under the log's own lock,
// into a pipe whose reader holds it open and reads nothing, until the
// reader comes back.
struct StuckLog {
    std::mutex writing;  // the log's lock, held through the write
    std::mutex lock;
    std::condition_variable moved;
    bool stuck = true;
    int entered = 0;
};
StuckLog g_stuck;
void WriteIntoStuckLog(const std::string& line) {
    std::lock_guard<std::mutex> writing(g_stuck.writing);
    {
        std::unique_lock<std::mutex> hold(g_stuck.lock);
        ++g_stuck.entered;
        g_stuck.moved.wait(hold, [] { return !g_stuck.stuck; });
    }
    std::lock_guard<std::mutex> hold(g_said_lock);
    g_said.push_back(line);
}

// Standard error made a pipe that is full and read by nobody, until let go.
class StuckStandardError {
public:
    StuckStandardError() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        read_ = ends[0];
        ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
        ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
        const std::string page(4096, 'x');
        while (::write(ends[1], page.data(), page.size()) > 0) {
        }
        ::fcntl(ends[1], F_SETFL, 0);
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[1]);
    }
    ~StuckStandardError() {
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
        if (read_ >= 0) ::close(read_);
    }
    bool Made() const { return read_ >= 0 && saved_ >= 0; }
    // Reads on (a hang guard) until every line has come.
    std::string ReadUntil(const std::vector<std::string>& lines) {
        ::fcntl(read_, F_SETFL, O_NONBLOCK);
        std::string taken;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        auto all = [&] {
            return std::all_of(lines.begin(), lines.end(),
                               [&](const std::string& l) { return taken.find(l) != std::string::npos; });
        };
        while (!all() && std::chrono::steady_clock::now() < deadline) {
            char buffer[4096];
            const ssize_t n = ::read(read_, buffer, sizeof buffer);
            if (n > 0) taken.append(buffer, static_cast<size_t>(n));
            else std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return taken;
    }

private:
    int read_ = -1;
    int saved_ = -1;
};

// A line the watch says into a log or onto standard error that takes
// nothing blocks whoever writes it: the wait is given up on all the same,
// within a few seconds, and its lines are told once the sink takes them.
TEST_F(OutsideWaitTest, ASinkThatTakesNothingHoldsNoGiveUp) {
    for (const bool standard_error : {false, true}) {
        SCOPED_TRACE(standard_error ? "standard error" : "the log");
        SetUp();
        {
            std::lock_guard<std::mutex> hold(g_stuck.lock);
            g_stuck.stuck = true;
            g_stuck.entered = 0;
        }
        std::unique_ptr<StuckStandardError> stuck_error;
        if (standard_error) {
            stuck_error = std::make_unique<StuckStandardError>();
            ASSERT_TRUE(stuck_error->Made());
        } else {
            platform::SetOutsideWaitLog(WriteIntoStuckLog);
        }
        platform::NoteExitDataWritten(7);
        {
            OutsideWait wait("the device to close");
            g_hand_ms = 1000;
            // The waiting line is under way (on standard error, no sign of
            // it shows: given a moment), then the bound passes.
            if (standard_error) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            else EXPECT_TRUE(Eventually([] {
                std::lock_guard<std::mutex> hold(g_stuck.lock);
                return g_stuck.entered > 0;
            }));
            g_hand_ms = 5000;
            EXPECT_TRUE(Eventually([] { return g_ended.load() >= 0; }));
            // The reader comes back.
            if (standard_error) {
                const std::string taken = stuck_error->ReadUntil({kWaiting, kGaveUp});
                EXPECT_NE(taken.find(kWaiting), std::string::npos) << taken;
                EXPECT_NE(taken.find(kGaveUp), std::string::npos) << taken;
            } else {
                {
                    std::lock_guard<std::mutex> hold(g_stuck.lock);
                    g_stuck.stuck = false;
                }
                g_stuck.moved.notify_all();
            }
        }
        EXPECT_EQ(g_ended.load(), 7);
        EXPECT_TRUE(Eventually([] { return SaidNow().size() >= 2; }));
        std::vector<std::string> said = SaidNow();
        std::sort(said.begin(), said.end());
        EXPECT_EQ(said, (std::vector<std::string>{kGaveUp, kWaiting}));
        stuck_error.reset();
        TearDown();
    }
}

// The handler itself ends the process at the third signal, whatever the
// program is doing then.
TEST(QuitSignals, TheThirdEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::CatchQuitSignals();
            ::raise(SIGTERM);
            ::raise(SIGINT);
            std::fprintf(stderr, "two counted\n");
            ::raise(SIGTERM);
            std::_Exit(9);
        },
        ::testing::ExitedWithCode(1), "two counted\nbrume: a third quit signal: the program ends at once\n$");
}

// The terminal the program was started from closed (SIGHUP) is a quit
// signal as SIGTERM is; one ignored at the start (nohup) stays ignored.
TEST(QuitSignals, AHangUpIsOneUnlessIgnoredAtTheStart) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "ignored at the start" : "at its default");
        EXPECT_EXIT(
            {
                ::signal(SIGHUP, ignored ? SIG_IGN : SIG_DFL);
                platform::CatchQuitSignals();
                ::raise(SIGHUP);
                std::fprintf(stderr, "%d counted\n", platform::QuitSignalCount());
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), ignored ? "^0 counted\n$" : "^1 counted\n$");
    }
}

}  // namespace
