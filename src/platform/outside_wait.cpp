#include "platform/outside_wait.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/device_notice.h"
#include "platform/quit_signals.h"

namespace platform {
namespace {

struct WaitsState {
    std::mutex lock;
    bool data_written = false;
    int status = 0;
    // Quit signals counted when the data was written, and before the tests'
    // reset.
    int signals_at_mark = 0;
    int signal_base = 0;
    // The waits under way, innermost last.
    std::vector<const OutsideWait*> open;
};
WaitsState& Waits() {
    static WaitsState* state = new WaitsState();  // the watchers may outlive static destructors
    return *state;
}

std::atomic<void (*)(const std::string&)> g_log{nullptr};
std::atomic<void (*)()> g_last_words{nullptr};
std::atomic<uint64_t (*)()> g_now_ms{nullptr};
std::atomic<void (*)(int)> g_end{nullptr};
std::atomic<int (*)()> g_signals{nullptr};

int SignalsCounted() {
    if (int (*signals)() = g_signals.load()) return signals();
    return QuitSignalCount();
}

uint64_t WaitNowMs() {
    if (uint64_t (*now)() = g_now_ms.load()) return now();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void TellWait(const std::string& line) {
    PrintNotice(line);
    if (void (*log)(const std::string&) = g_log.load()) log(line);
}

// With the state's lock held.
int SignalsLocked(const WaitsState& s) { return SignalsCounted() - s.signal_base; }
// Whether the process is to end now for a quit signal, with the state's
// lock held: the data is written, and a signal came beyond the one that
// asked for the quit.
bool SignalEndsLocked(const WaitsState& s) {
    const int n = SignalsLocked(s);
    return s.data_written && (n >= 2 || n > s.signals_at_mark);
}

const char kDataWritten[] = "; the program's data is written, the program ends";

sigset_t QuitSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

// Lines told on a thread of their own: a log or standard error that takes
// nothing (a pipe whose reader holds it open and reads nothing) blocks
// whoever writes into it, and a watch must not block with it. The thread
// is joined once the lines are told, and left to itself while they are
// not.
class Telling {
public:
    explicit Telling(std::function<void()> tell) {
        auto run = [state = state_, tell = std::move(tell)] {
            tell();
            std::lock_guard<std::mutex> hold(state->lock);
            state->told = true;
            state->wake.notify_all();
        };
        // The quit signals stay with the watchers: a thread blocked in a
        // write may never run a sanitizer's deferred handler.
        const sigset_t quit = QuitSignalSet();
        sigset_t kept;
        ::pthread_sigmask(SIG_BLOCK, &quit, &kept);
        try {
            thread_ = std::thread(run);
        } catch (const std::system_error&) {
            run();  // no thread to be had: told here
        }
        ::pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    }
    ~Telling() {
        if (!thread_.joinable()) return;
        if (Done()) thread_.join();
        else thread_.detach();
    }
    Telling(const Telling&) = delete;
    Telling& operator=(const Telling&) = delete;

    bool Done() {
        std::lock_guard<std::mutex> hold(state_->lock);
        return state_->told;
    }
    // Until the lines are told, `ms` of the steady clock's at most
    // (whatever the waits are measured in).
    void WaitMs(uint32_t ms) {
        std::unique_lock<std::mutex> hold(state_->lock);
        state_->wake.wait_for(hold, std::chrono::milliseconds(ms), [this] { return state_->told; });
    }

private:
    // Shared with the thread, which may outlive this.
    struct State {
        std::mutex lock;
        std::condition_variable wake;
        bool told = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread thread_;
};

// The logs' last words and the line are waited for a while at most: the
// data is written, and a sink that takes nothing does not hold the end.
void EndProcess(int status, const std::string& line) {
    Telling([line] {
        if (void (*say)() = g_last_words.load()) say();
        TellWait(line);
    }).WaitMs(kOutsideWaitEndLinesMs);
    if (void (*end)(int) = g_end.load()) return end(status);
    ::_exit(status);
}

}  // namespace

OutsideWait::OutsideWait(std::string what, Stake stake)
    : what_(std::move(what)), stake_(stake), start_ms_(WaitNowMs()) {
    WaitsState& s = Waits();
    bool end = false;
    int status = 0;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.open.push_back(this);
        end = SignalEndsLocked(s);
        status = s.status;
    }
    if (end) EndProcess(status, "brume: a quit signal while the program ends: no longer waiting for " + what_ + kDataWritten);
    // The waiting thread may sit in a call that a sanitizer's deferred
    // handlers never leave (an open of a FIFO): the quit signals go to the
    // watcher, which counts them at every turn, in every build.
    const sigset_t quit = QuitSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &quit, &kept_mask_);
    watcher_ = std::thread([this, quit] {
        ::pthread_sigmask(SIG_UNBLOCK, &quit, nullptr);
        Watch();
    });
}

OutsideWait::~OutsideWait() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        over_ = true;
    }
    wake_.notify_all();
    watcher_.join();
    {
        WaitsState& s = Waits();
        std::lock_guard<std::mutex> hold(s.lock);
        s.open.erase(std::remove(s.open.begin(), s.open.end(), this), s.open.end());
    }
    ::pthread_sigmask(SIG_SETMASK, &kept_mask_, nullptr);
}

void OutsideWait::Watch() {
    // The waiting line while it is told: the wait is not over before it
    // is, and is given up on as any wait, so that a line never outlives
    // the log it goes into.
    std::unique_ptr<Telling> saying;
    std::unique_lock<std::mutex> hold(lock_);
    // Quit signals cannot wake a thread from their handler: they are
    // looked for at every turn.
    while (!wake_.wait_for(hold, std::chrono::milliseconds(10),
                           [&] { return over_ && (!saying || saying->Done()); })) {
        const uint64_t waited = WaitNowMs() - start_ms_;
        WaitsState& s = Waits();
        std::unique_lock<std::mutex> state(s.lock);
        if (s.open.empty() || s.open.back() != this) continue;
        const int status = s.status;
        // The waiting line's thread is joined (or, while it is still
        // told, left) before the process ends: one finished and never
        // joined is a leak at the exit.
        const auto end = [&](int end_status, const std::string& line) {
            state.unlock();
            saying.reset();
            EndProcess(end_status, line);
        };
        if (stake_ == Stake::kNothingYet && SignalsLocked(s) > 0)
            return end(1, "brume: a quit signal came while waiting for " + what_ + "; the start ends");
        if (SignalEndsLocked(s))
            return end(status, "brume: a quit signal while the program ends: no longer waiting for " + what_ +
                                   kDataWritten);
        if (s.data_written && waited >= kOutsideWaitGiveUpMs)
            return end(status, "brume: gave up waiting for " + what_ + " after " +
                                   std::to_string(kOutsideWaitGiveUpMs / 1000) + " s" + kDataWritten);
        state.unlock();
        if (!saying && waited >= kOutsideWaitSayMs) {
            saying = std::make_unique<Telling>([line = "brume: waiting for " + what_ + " (" +
                                                       std::to_string(kOutsideWaitSayMs / 1000) + " s so far)"] {
                TellWait(line);
            });
        }
    }
}

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 under ThreadSanitizer warns that moving the string joined below
// copies past its short-string buffer; a text this long is never in that
// buffer, so the copy it warns of is never made. The compiler is wrong:
// silenced for this function alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
void NoteExitDataWritten(int status) {
    WaitsState& s = Waits();
    bool end = false;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.status = status;
        if (s.data_written) return;
        s.data_written = true;
        s.signals_at_mark = SignalsLocked(s);
        end = s.signals_at_mark >= 2;
    }
    if (end) EndProcess(status, std::string("brume: a second quit signal") + kDataWritten);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void SetOutsideWaitLog(void (*log)(const std::string& line)) { g_log = log; }

void SetOutsideWaitLastWords(void (*say)()) { g_last_words = say; }

void TellExitLine(const std::string& line) { TellWait(line); }

void SetOutsideWaitHooksForTest(uint64_t (*now_ms)(), void (*end)(int status), int (*signals)()) {
    g_now_ms = now_ms;
    g_end = end;
    g_signals = signals;
}

void ResetOutsideWaitsForTest() {
    WaitsState& s = Waits();
    std::lock_guard<std::mutex> hold(s.lock);
    s.data_written = false;
    s.status = 0;
    s.signals_at_mark = 0;
    s.signal_base = SignalsCounted();
}

}  // namespace platform
