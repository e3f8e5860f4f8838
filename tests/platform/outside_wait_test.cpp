#include "platform/outside_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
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

#include "platform/handler_log_file.h"
#include "platform/quit_signals.h"
#include "platform/sanitizers.h"
#include "platform/thread_start.h"

namespace {

using platform::OutsideWait;

// The waits' clock, moved by hand, the quit signals they see, what they
// said and how they ended the process (-1: not ended).
std::atomic<uint64_t> g_hand_ms{0};
std::atomic<int> g_ended{-1};
std::atomic<int> g_signals{0};
void RaiseSignal() { ++g_signals; }
// What the log was told, and whether at once (no thread could wait on it).
struct Told {
    std::string line;
    bool at_once;
};
std::mutex g_said_lock;
std::vector<Told> g_said;
void Tell(const std::string& line, bool at_once) {
    std::lock_guard<std::mutex> hold(g_said_lock);
    g_said.push_back({line, at_once});
}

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
        platform::SetOutsideWaitLog(Tell);
    }
    void TearDown() override {
        platform::SetOutsideWaitHooksForTest(nullptr, nullptr, nullptr);
        platform::SetOutsideWaitLog(nullptr);
        platform::SetOutsideWaitLogFiles(nullptr);
        platform::SetOutsideWaitLastWords(nullptr);
        platform::ResetOutsideWaitsForTest();
    }

public:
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

protected:
    static std::vector<Told>& Said() { return g_said; }
    // The lines the log was told (`at_once`: only those told at once).
    static std::vector<std::string> SaidNow(bool at_once = false) {
        std::lock_guard<std::mutex> hold(g_said_lock);
        std::vector<std::string> lines;
        for (const Told& t : g_said)
            if (t.at_once || !at_once) lines.push_back(t.line);
        return lines;
    }
};

const std::string kWaiting = "brume: waiting for the device to close (1 s so far)";
const std::string kGaveUp =
    "brume: gave up waiting for the device to close after 5 s; the program's data is written, the program ends";
const std::string kSecond =
    "brume: a quit signal while the program ends: no longer waiting for the device to close; the program's data "
    "is written, the program ends";
const std::string kStartEnds = "brume: a quit signal came while waiting for the device to close; the start ends";
const std::string kNoThread =
    "brume: no thread could be made (Resource temporarily unavailable); waiting for the device to close without one";

// While alive, no thread can be made, as on a machine at its process
// limit: the waits are watched without one.
struct RefusedThreads {
    RefusedThreads() { platform::RefuseThreadStartsForTest(true); }
    ~RefusedThreads() { platform::RefuseThreadStartsForTest(false); }
};

// What a wait comes to, by how long it lasts, whether the program's data
// was written before it and the quit signals counted before and during it.
struct WaitCase {
    const char* name;
    OutsideWait::Stake stake;
    bool data_written;
    int signals_before, signals_during;
    uint64_t lasts_ms;
    std::vector<std::string> said;
    int ended;  // the status, -1 when the process goes on
};
const std::vector<WaitCase>& WaitCases() {
    static const std::vector<WaitCase> cases = {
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
    return cases;
}

// A line said, or the end, is waited for (`said_now`: the lines said so
// far); what the watch decides at one look it decides together, so a line
// said shows the end was not due.
template <class SaidNow>
void WaitThrough(const WaitCase& c, SaidNow said_now) {
    for (int i = 0; i < c.signals_before; ++i) RaiseSignal();
    if (c.data_written) platform::NoteExitDataWritten(7);
    OutsideWait wait("the device to close", c.stake);
    for (int i = 0; i < c.signals_during; ++i) RaiseSignal();
    g_hand_ms = c.lasts_ms;
    if (c.ended >= 0) EXPECT_TRUE(OutsideWaitTest::Eventually([] { return g_ended.load() >= 0; }));
    else if (!c.said.empty()) EXPECT_TRUE(OutsideWaitTest::Eventually([&] { return said_now().size() >= c.said.size(); }));
    else std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST_F(OutsideWaitTest, WhatAWaitComesTo) {
    for (const WaitCase& c : WaitCases()) {
        SCOPED_TRACE(c.name);
        SetUp();
        WaitThrough(c, [] { return SaidNow(); });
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
// never runs) and gives the thread its mask back after. Without a watcher
// to take them they stay with the thread.
TEST_F(OutsideWaitTest, EveryQuitSignalIsHeldOffTheWaitingThread) {
    const auto held = [](int signal) {
        sigset_t now;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &now);
        return sigismember(&now, signal) == 1;
    };
    for (const bool watcher : {true, false}) {
        std::unique_ptr<RefusedThreads> refused;
        if (!watcher) refused = std::make_unique<RefusedThreads>();
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::to_string(signal) + (watcher ? " with a watcher" : " without a thread"));
            ASSERT_FALSE(held(signal));
            {
                OutsideWait wait("the disk");
                EXPECT_EQ(held(signal), watcher);
            }
            EXPECT_FALSE(held(signal));
        }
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

    void Stick() {
        std::lock_guard<std::mutex> hold(lock);
        stuck = true;
        entered = 0;
    }
    void LetGo() {
        {
            std::lock_guard<std::mutex> hold(lock);
            stuck = false;
        }
        moved.notify_all();
    }
    bool Entered() {
        std::lock_guard<std::mutex> hold(lock);
        return entered > 0;
    }
};
StuckLog g_stuck;
// A line asked for at once never waits (the log's own write at once is
// the logs' to test): it counts as told.
void WriteIntoStuckLog(const std::string& line, bool at_once) {
    if (at_once) return Tell(line, true);
    std::lock_guard<std::mutex> writing(g_stuck.writing);
    {
        std::unique_lock<std::mutex> hold(g_stuck.lock);
        ++g_stuck.entered;
        g_stuck.moved.wait(hold, [] { return !g_stuck.stuck; });
    }
    Tell(line, false);
}

// Standard error made a pipe: with `stuck`, one that is full and read by
// nobody until let go; else one with room for all a test says.
class PipedStandardError {
public:
    explicit PipedStandardError(bool stuck) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        read_ = ends[0];
        ::fcntl(read_, F_SETFL, O_NONBLOCK);
        ::fcntl(ends[1], F_SETPIPE_SZ, stuck ? 4096 : 1 << 16);
        if (stuck) {
            ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
            const std::string page(4096, 'x');
            for (ssize_t n; (n = ::write(ends[1], page.data(), page.size())) > 0;) filler_ += size_t(n);
            ::fcntl(ends[1], F_SETFL, 0);
        }
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[1]);
    }
    ~PipedStandardError() {
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
        if (read_ >= 0) ::close(read_);
    }
    bool Made() const { return read_ >= 0 && saved_ >= 0; }
    // Reads on (a hang guard) until every line has come.
    std::string ReadUntil(const std::vector<std::string>& lines) {
        auto all = [&] {
            return std::all_of(lines.begin(), lines.end(),
                               [&](const std::string& l) { return taken_.find(l) != std::string::npos; });
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!all() && std::chrono::steady_clock::now() < deadline) {
            if (!Take()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return taken_;
    }
    // The whole lines said so far, past the filler of a stuck pipe.
    std::vector<std::string> Lines() {
        while (Take()) {
        }
        std::vector<std::string> lines;
        for (size_t at = std::min(filler_, taken_.size()), end; (end = taken_.find('\n', at)) != std::string::npos;
             at = end + 1)
            lines.push_back(taken_.substr(at, end - at));
        return lines;
    }

private:
    bool Take() {
        char buffer[4096];
        const ssize_t n = ::read(read_, buffer, sizeof buffer);
        if (n <= 0) return false;
        taken_.append(buffer, static_cast<size_t>(n));
        return true;
    }

    int read_ = -1;
    int saved_ = -1;
    size_t filler_ = 0;
    std::string taken_;
};

// The log's file as the alarm's handler writes into it, set for the waits
// while alive: a file (in memory), or, `full`, a pipe that takes nothing.
class LogFileForHandler {
public:
    explicit LogFileForHandler(bool full = false) {
        if (full) {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
            read_ = ends[0];
            fd_ = ends[1];
            ::fcntl(fd_, F_SETPIPE_SZ, 4096);
            const std::string page(4096, 'x');
            while (::write(fd_, page.data(), page.size()) > 0) {
            }
            ::fcntl(fd_, F_SETFL, 0);
        } else {
            fd_ = ::memfd_create("log_system.txt", MFD_CLOEXEC);
        }
        file_.BeginUse();
        file_.EndUse(fd_);
        platform::SetOutsideWaitLogFiles(&file_);
    }
    ~LogFileForHandler() {
        platform::SetOutsideWaitLogFiles(nullptr);
        if (fd_ >= 0) ::close(fd_);
        if (read_ >= 0) ::close(read_);
    }
    bool Made() const { return fd_ >= 0; }
    platform::HandlerLogFile& File() { return file_; }
    // The lines written into the file.
    std::vector<std::string> Lines() const {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::pread(fd_, buffer, sizeof buffer, off_t(text.size()))) > 0;)
            text.append(buffer, size_t(n));
        std::vector<std::string> lines;
        size_t at = 0;
        for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        if (at < text.size()) lines.push_back(text.substr(at));  // left unended
        return lines;
    }

private:
    platform::HandlerLogFile file_;
    int fd_ = -1;
    int read_ = -1;
};

// A line into a stuck sink is under way (on standard error, no sign of it
// shows: given a moment), then the bound of a wait passes: the process is
// ended within the hang guard.
bool EndedPastTheBoundWithALineUnderWay(bool standard_error) {
    if (standard_error) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    else EXPECT_TRUE(OutsideWaitTest::Eventually([] { return g_stuck.Entered(); }));
    g_hand_ms = 5000;
    return OutsideWaitTest::Eventually([] { return g_ended.load() >= 0; });
}

// A line the watch says into a log or onto standard error that takes
// nothing blocks whoever writes it: the wait is given up on all the same,
// within a few seconds, and its lines are told once the sink takes them.
TEST_F(OutsideWaitTest, ASinkThatTakesNothingHoldsNoGiveUp) {
    for (const bool standard_error : {false, true}) {
        SCOPED_TRACE(standard_error ? "standard error" : "the log");
        SetUp();
        g_stuck.Stick();
        std::unique_ptr<PipedStandardError> stuck_error;
        if (standard_error) {
            stuck_error = std::make_unique<PipedStandardError>(true);
            ASSERT_TRUE(stuck_error->Made());
        } else {
            platform::SetOutsideWaitLog(WriteIntoStuckLog);
        }
        platform::NoteExitDataWritten(7);
        {
            OutsideWait wait("the device to close");
            g_hand_ms = 1000;
            EXPECT_TRUE(EndedPastTheBoundWithALineUnderWay(standard_error));
            // The reader comes back.
            if (standard_error) {
                const std::string taken = stuck_error->ReadUntil({kWaiting, kGaveUp});
                EXPECT_NE(taken.find(kWaiting), std::string::npos) << taken;
                EXPECT_NE(taken.find(kGaveUp), std::string::npos) << taken;
            } else {
                g_stuck.LetGo();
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

// Without a thread to watch it, a wait comes to what it comes to with one:
// an alarm on the waiting thread looks at it, and says its lines on
// standard error and into the log's file. That no thread could be had is
// said once, on standard error and in the log.
TEST_F(OutsideWaitTest, WithoutAThreadAWaitComesToTheSame) {
    for (const WaitCase& c : WaitCases()) {
        SCOPED_TRACE(c.name);
        SetUp();
        LogFileForHandler log_file;
        ASSERT_TRUE(log_file.Made());
        std::vector<std::string> lines;
        {
            PipedStandardError err(false);
            ASSERT_TRUE(err.Made());
            RefusedThreads refused;
            WaitThrough(c, [&] {
                std::vector<std::string> said = err.Lines();
                said.erase(std::remove(said.begin(), said.end(), kNoThread), said.end());
                return said;
            });
            lines = err.Lines();
        }
        EXPECT_EQ(std::count(lines.begin(), lines.end(), kNoThread), 1);
        lines.erase(std::remove(lines.begin(), lines.end(), kNoThread), lines.end());
        EXPECT_EQ(lines, c.said);
        EXPECT_EQ(log_file.Lines(), c.said);
        EXPECT_EQ(SaidNow(), std::vector<std::string>{kNoThread});
        EXPECT_EQ(SaidNow(true), std::vector<std::string>{kNoThread});
        EXPECT_EQ(g_ended.load(), c.ended);
        TearDown();
    }
}

// Nested waits without a thread each have an alarm: the innermost speaks,
// and the outer one again once the inner has ended.
TEST_F(OutsideWaitTest, WithoutAThreadTheInnermostWaitSpeaks) {
    PipedStandardError err(false);
    ASSERT_TRUE(err.Made());
    RefusedThreads refused;
    const std::string outer_waiting = "brume: waiting for the services to end (1 s so far)";
    OutsideWait outer("the services to end");
    {
        OutsideWait inner("the device to close");
        g_hand_ms = 1000;
        ASSERT_TRUE(Eventually([&] { return err.Lines().size() >= 2; }));
    }
    ASSERT_TRUE(Eventually([&] { return err.Lines().size() >= 3; }));
    EXPECT_EQ(err.Lines(), (std::vector<std::string>{"brume: no thread could be made (Resource temporarily "
                                                     "unavailable); waiting for the services to end without one",
                                                     kWaiting, outer_waiting}));
}

// Without a thread, the waiting thread says that no thread could be had
// itself, on standard error and in the log, only where they take it at
// once: before the data is written nothing would bound a write that
// waits. A log or standard error that takes nothing holds no wait, and
// the wait is given up on as ever once the data is written; the watch's
// own lines go only onto a standard error with room for them, and into
// the log's file only while it takes them at once and no writer of the
// log's is amid a line (one stuck in a write into it, here).
TEST_F(OutsideWaitTest, WithoutAThreadASinkThatTakesNothingHoldsNothing) {
    enum class Sink { kStandardError, kLog, kLogInUse };
    for (const Sink sink : {Sink::kStandardError, Sink::kLog, Sink::kLogInUse}) {
        for (const bool data_written : {false, true}) {
            const bool standard_error = sink == Sink::kStandardError;
            SCOPED_TRACE(std::string(standard_error ? "standard error"
                                     : sink == Sink::kLog ? "the log"
                                                          : "the log in use") +
                         (data_written ? ", the data written" : ", the data not written"));
            SetUp();
            g_stuck.Stick();
            PipedStandardError err(standard_error);
            ASSERT_TRUE(err.Made());
            LogFileForHandler log_file(sink == Sink::kLog);
            ASSERT_TRUE(log_file.Made());
            if (sink == Sink::kLog) platform::SetOutsideWaitLog(WriteIntoStuckLog);
            if (sink == Sink::kLogInUse) log_file.File().BeginUse();
            if (data_written) platform::NoteExitDataWritten(7);
            std::atomic<bool> begun{false};
            std::atomic<bool> over{false};
            {
                RefusedThreads refused;
                std::thread waiting([&] {
                    OutsideWait wait("the device to close");
                    begun = true;
                    while (!over) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                });
                EXPECT_TRUE(Eventually([&] { return begun.load(); }));
                g_hand_ms = data_written ? 5000 : 60000;
                if (data_written) EXPECT_TRUE(Eventually([] { return g_ended.load() >= 0; }));
                else if (!standard_error) EXPECT_TRUE(Eventually([&] { return err.Lines().size() >= 2; }));
                else std::this_thread::sleep_for(std::chrono::milliseconds(100));
                // The sink takes again: a line stuck in it comes out.
                g_stuck.LetGo();
                if (sink == Sink::kLogInUse) log_file.File().EndUse(-1);
                err.Lines();
                over = true;
                waiting.join();
            }
            EXPECT_EQ(g_ended.load(), data_written ? 7 : -1);
            EXPECT_EQ(SaidNow(), std::vector<std::string>{kNoThread});
            EXPECT_EQ(SaidNow(true), std::vector<std::string>{kNoThread});
            // Onto a standard error that takes nothing, nothing is said.
            const std::vector<std::string> on_error =
                standard_error ? std::vector<std::string>{}
                               : std::vector<std::string>{kNoThread, data_written ? kGaveUp : kWaiting};
            EXPECT_EQ(err.Lines(), on_error);
            // Nor into a log's file in use (a full pipe is not read back).
            if (sink != Sink::kLog) {
                EXPECT_EQ(log_file.Lines(), standard_error ? std::vector<std::string>{data_written ? kGaveUp : kWaiting}
                                                           : std::vector<std::string>{});
            }
            TearDown();
        }
    }
}

// What the logs hold back of repeated reports is said before a wait ends
// the process, as the process's own end would say it: with a thread, just
// before the end's line; without one, where it is taken at once, as a wait
// that may end the process begins (the alarm's handler may take no log's
// lock). A wait that cannot end it leaves them to the logs' own end.
const std::string kHeld = "(what the logs hold back)";
TEST_F(OutsideWaitTest, WhatTheLogsHoldIsSaidBeforeAWaitEndsTheProcess) {
    const auto named = [](const std::string& name) {
        return *std::find_if(WaitCases().begin(), WaitCases().end(), [&](const WaitCase& c) { return c.name == name; });
    };
    const WaitCase& given_up = named("past the bound, data written: given up");
    const WaitCase& second_signal = named("a second signal ends at once");
    const WaitCase& not_written = named("past the bound, data not written: only named");
    const WaitCase& over = named("over within a second");
    const struct {
        const WaitCase& wait;
        bool thread;
        std::vector<std::string> logged;
    } cases[] = {
        {given_up, true, {kHeld, kGaveUp}},
        {second_signal, true, {kHeld, kSecond}},
        {over, true, {}},
        {given_up, false, {kNoThread, kHeld}},
        {second_signal, false, {kNoThread, kHeld}},
        {not_written, false, {kNoThread}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.wait.name) + (c.thread ? " with a thread" : " without one"));
        SetUp();
        platform::SetOutsideWaitLastWords([](bool at_once) { Tell(kHeld, at_once); });
        std::vector<std::string> lines;
        {
            PipedStandardError err(false);
            ASSERT_TRUE(err.Made());
            std::unique_ptr<RefusedThreads> refused;
            if (!c.thread) refused = std::make_unique<RefusedThreads>();
            const auto told = [&] {
                std::vector<std::string> said = c.thread ? SaidNow() : err.Lines();
                std::erase(said, kNoThread);
                std::erase(said, kHeld);
                return said;
            };
            WaitThrough(c.wait, told);
            lines = err.Lines();
        }
        EXPECT_EQ(SaidNow(), c.logged);
        EXPECT_EQ(SaidNow(true), c.thread ? std::vector<std::string>{} : c.logged);
        std::erase(lines, kNoThread);
        EXPECT_EQ(lines, c.wait.said);
        EXPECT_EQ(g_ended.load(), c.wait.ended);
        TearDown();
    }
    // A second signal that came before the data was written ends the
    // process as it is noted.
    for (const bool thread : {true, false}) {
        SCOPED_TRACE(thread ? "noted with a thread" : "noted without one");
        SetUp();
        platform::SetOutsideWaitLastWords([](bool at_once) { Tell(kHeld, at_once); });
        std::unique_ptr<RefusedThreads> refused;
        if (!thread) refused = std::make_unique<RefusedThreads>();
        RaiseSignal();
        RaiseSignal();
        platform::NoteExitDataWritten(3);
        EXPECT_EQ(g_ended.load(), 3);
        const std::vector<std::string> logged = {
            kHeld, "brume: a second quit signal; the program's data is written, the program ends"};
        EXPECT_EQ(SaidNow(), logged);
        EXPECT_EQ(SaidNow(true), thread ? std::vector<std::string>{} : logged);
        TearDown();
    }
}

// The handler itself ends the process at the third signal, whatever the
// program is doing then; its line goes only onto a standard error that
// takes it at once: one that takes nothing (a full pipe nobody reads)
// holds no end.
TEST(QuitSignals, TheThirdEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool taking : {true, false}) {
        SCOPED_TRACE(taking ? "standard error takes" : "standard error takes nothing");
        EXPECT_EXIT(
            {
                ::alarm(60);  // a hang guard
                if (!taking) {
                    int ends[2];
                    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) std::_Exit(8);
                    ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
                    const std::string page(4096, 'x');
                    while (::write(ends[1], page.data(), page.size()) > 0) {
                    }
                    ::fcntl(ends[1], F_SETFL, 0);
                    ::dup2(ends[1], STDERR_FILENO);
                }
                platform::CatchQuitSignals();
                ::raise(SIGTERM);
                ::raise(SIGINT);
                if (taking) std::fprintf(stderr, "two counted\n");
                ::raise(SIGTERM);
                std::_Exit(9);
            },
            ::testing::ExitedWithCode(1),
            taking ? "two counted\nbrume: a third quit signal: the program ends at once\n$" : "^$");
    }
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
