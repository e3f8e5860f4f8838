#include "platform/outside_wait.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/device_notice.h"
#include "platform/handler_log_file.h"
#include "platform/quit_signals.h"
#include "platform/text_codec.h"
#include "platform/thread_alarm.h"
#include "platform/thread_start.h"

namespace platform {
namespace {

// How often a watch looks at its wait: quit signals cannot wake it from
// their handler.
constexpr uint32_t kTurnMs = 10;

struct WaitsState {
    // Held by whoever changes what follows; the watches read it without
    // (an alarm's handler takes no lock).
    std::mutex lock;
    std::atomic<bool> data_written{false};
    std::atomic<int> status{0};
    // Quit signals counted when the data was written, and before the tests'
    // reset.
    std::atomic<int> signals_at_mark{0};
    std::atomic<int> signal_base{0};
    // The waits under way, innermost last.
    std::vector<const OutsideWait*> open;
    std::atomic<const OutsideWait*> innermost{nullptr};
    // A wait was watched without a thread, and that was said.
    std::atomic<bool> threadless_said{false};
};
WaitsState& Waits() {
    static WaitsState* state = new WaitsState();  // the watchers may outlive static destructors
    return *state;
}

std::atomic<void (*)(const std::string&, bool)> g_log{nullptr};
std::array<std::atomic<HandlerLogFile*>, 2> g_log_files{};
std::atomic<void (*)(bool)> g_last_words{nullptr};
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
    if (void (*log)(const std::string&, bool) = g_log.load()) log(line, false);
}

// Where no thread can wait on a sink meanwhile: the line goes only where
// it is taken at once.
void TellWaitAtOnce(const std::string& line) {
    WriteStandardErrorAtOnce(line);
    if (void (*log)(const std::string&, bool) = g_log.load()) log(line, true);
}

// What the logs hold back, said before a wait may end the process.
void SayLastWords(bool at_once) {
    if (void (*say)(bool) = g_last_words.load()) say(at_once);
}

int Signals(const WaitsState& s) { return SignalsCounted() - s.signal_base.load(); }
// Whether the process is to end now for a quit signal: the data is
// written, and a signal came beyond the one that asked for the quit.
bool SignalEnds(const WaitsState& s) {
    if (!s.data_written.load()) return false;
    const int n = Signals(s);
    return n >= 2 || n > s.signals_at_mark.load();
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

// Ends the process now: in a signal handler too.
void EndNow(int status) {
    if (void (*end)(int) = g_end.load()) return end(status);
    ::_exit(status);
}

// A line told on a thread of its own: a log or standard error that takes
// nothing (a pipe whose reader holds it open and reads nothing) blocks
// whoever writes into it, and a watch must not block with it. The thread
// is joined once the line is told, and left to itself while it is not.
// Without a thread to be had, all of it goes only where it is taken at once.
class Telling {
public:
    // `last_words`: the logs say what they hold back first.
    Telling(const std::string& line, bool last_words) {
        auto run = [state = state_, line, last_words] {
            if (last_words) SayLastWords(false);
            TellWait(line);
            state->Told();
        };
        // The quit signals stay with the watchers: a thread blocked in a
        // write may never run a sanitizer's deferred handler.
        const sigset_t quit = QuitSignalSet();
        sigset_t kept;
        ::pthread_sigmask(SIG_BLOCK, &quit, &kept);
        if (!StartThread(&thread_, run)) {
            if (last_words) SayLastWords(true);
            TellWaitAtOnce(line);
            state_->Told();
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
    // Until the line is told, `ms` of the steady clock's at most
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
        void Told() {
            std::lock_guard<std::mutex> hold(lock);
            told = true;
            wake.notify_all();
        }
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread thread_;
};

// The logs' last words and the line are waited for a while at most: the
// data is written, and a sink that takes nothing does not hold the end.
void EndProcess(int status, const std::string& line) {
    Telling(line, true).WaitMs(kOutsideWaitEndLinesMs);
    EndNow(status);
}

}  // namespace

OutsideWait::OutsideWait(std::string what, Stake stake)
    : what_(std::move(what)), stake_(stake), start_ms_(WaitNowMs()) {
    lines_.waiting = "brume: waiting for " + what_ + " (" + std::to_string(kOutsideWaitSayMs / 1000) + " s so far)";
    lines_.start_ends = "brume: a quit signal came while waiting for " + what_ + "; the start ends";
    lines_.signal = "brume: a quit signal while the program ends: no longer waiting for " + what_ + kDataWritten;
    lines_.gave_up = "brume: gave up waiting for " + what_ + " after " + std::to_string(kOutsideWaitGiveUpMs / 1000) +
                     " s" + kDataWritten;
    WaitsState& s = Waits();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.open.push_back(this);
        s.innermost = this;
    }
    if (SignalEnds(s)) EndProcess(s.status.load(), lines_.signal);
    // The waiting thread may sit in a call that a sanitizer's deferred
    // handlers never leave (an open of a FIFO): the quit signals go to the
    // watcher, which counts them at every turn, in every build.
    const sigset_t quit = QuitSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &quit, &kept_mask_);
    std::string why;
    if (StartThread(&watcher_, [this, quit] {
            ::pthread_sigmask(SIG_UNBLOCK, &quit, nullptr);
            Watch();
        }, &why))
        return;
    // No thread to be had: the quit signals stay with the threads there
    // are, and an alarm on the waiting thread looks as the watcher would.
    // Said once, by the waiting thread, where it is taken at once: before
    // the data is written nothing would bound a write that waits.
    ::pthread_sigmask(SIG_SETMASK, &kept_mask_, nullptr);
    if (!s.threadless_said.exchange(true))
        TellWaitAtOnce("brume: no thread could be made (" + why + "); waiting for " + what_ + " without one");
    // The alarm's handler may take no log's lock: what the logs hold back
    // is said before the alarm may end the process, and what they hold
    // from then on is kept ready in their files.
    for (size_t i = 0; i < log_files_.size(); ++i)
        if ((log_files_[i] = g_log_files[i].load())) log_files_[i]->Watch(true);
    if (MayEnd()) SayLastWords(true);
    if (log_files_[0])
        for (std::string Lines::*line : {&Lines::waiting, &Lines::start_ends, &Lines::signal, &Lines::gave_up})
            file_lines_.*line = SjisToUtf8(lines_.*line);
    alarm_ = std::make_unique<ThreadAlarm>(kTurnMs, &OutsideWait::Ring, this);
}

OutsideWait::~OutsideWait() {
    alarm_.reset();
    for (HandlerLogFile* file : log_files_)
        if (file) file->Watch(false);
    {
        std::lock_guard<std::mutex> hold(lock_);
        over_ = true;
    }
    wake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    {
        WaitsState& s = Waits();
        std::lock_guard<std::mutex> hold(s.lock);
        s.open.erase(std::remove(s.open.begin(), s.open.end(), this), s.open.end());
        s.innermost = s.open.empty() ? nullptr : s.open.back();
    }
    ::pthread_sigmask(SIG_SETMASK, &kept_mask_, nullptr);
}

bool OutsideWait::MayEnd() const { return stake_ == Stake::kNothingYet || Waits().data_written.load(); }

OutsideWait::Ending OutsideWait::EndDue(uint64_t waited_ms) const {
    const WaitsState& s = Waits();
    if (stake_ == Stake::kNothingYet && Signals(s) > 0) return {&Lines::start_ends, 1};
    if (SignalEnds(s)) return {&Lines::signal, s.status.load()};
    if (s.data_written.load() && waited_ms >= kOutsideWaitGiveUpMs) return {&Lines::gave_up, s.status.load()};
    return {};
}

void OutsideWait::Watch() {
    // The waiting line while it is told: the wait is not over before it
    // is, and is given up on as any wait, so that a line never outlives
    // the log it goes into.
    std::unique_ptr<Telling> saying;
    std::unique_lock<std::mutex> hold(lock_);
    while (!wake_.wait_for(hold, std::chrono::milliseconds(kTurnMs),
                           [&] { return over_ && (!saying || saying->Done()); })) {
        if (Waits().innermost.load() != this) continue;
        const uint64_t waited = WaitNowMs() - start_ms_;
        if (const Ending end = EndDue(waited); end.line) {
            // The waiting line's thread is joined (or, while it is still
            // told, left) before the process ends: one finished and never
            // joined is a leak at the exit.
            saying.reset();
            return EndProcess(end.status, lines_.*end.line);
        }
        if (!saying && waited >= kOutsideWaitSayMs) saying = std::make_unique<Telling>(lines_.waiting, false);
    }
}

void OutsideWait::Ring(void* wait) {
    OutsideWait& w = *static_cast<OutsideWait*>(wait);
    if (Waits().innermost.load() != &w || w.rang_end_) return;
    // Said where each sink takes it at once: a log in use, or full, is
    // left.
    const auto say = [&w](std::string Lines::*line) {
        WriteStandardErrorAtOnce(w.lines_.*line);
        if (HandlerLogFile* file = w.log_files_[0]) file->WriteLine(w.file_lines_.*line);
    };
    const uint64_t waited = WaitNowMs() - w.start_ms_;
    if (const Ending end = w.EndDue(waited); end.line) {
        w.rang_end_ = true;
        for (HandlerLogFile* file : w.log_files_)
            if (file) file->WriteHeld();
        say(end.line);
        return EndNow(end.status);
    }
    if (waited >= kOutsideWaitSayMs && !w.rang_named_.exchange(true)) say(&Lines::waiting);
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
        s.signals_at_mark = Signals(s);
        s.data_written = true;
        end = s.signals_at_mark >= 2;
    }
    if (end) EndProcess(status, std::string("brume: a second quit signal") + kDataWritten);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void SetOutsideWaitLog(void (*log)(const std::string& line, bool at_once)) { g_log = log; }

void SetOutsideWaitLogFiles(HandlerLogFile* lines, HandlerLogFile* more) {
    g_log_files[0] = lines;
    g_log_files[1] = more;
}

void SetOutsideWaitLastWords(void (*say)(bool at_once)) { g_last_words = say; }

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
    s.threadless_said = false;
}

}  // namespace platform
