#include "platform/quit_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/device_notice.h"

namespace platform {

namespace quit_signals {

std::atomic<int> g_count{0};
static_assert(std::atomic<int>::is_always_lock_free);

void Note() { g_count.fetch_add(1); }

// The third signal ends the process whatever it is doing, with what a
// handler may call: the program's files are replaced whole by a rename,
// so one being written keeps its last version. Its line goes only where
// it is taken at once: a standard error that takes nothing holds no end.
constexpr char kThird[] = "brume: a third quit signal: the program ends at once";

extern "C" void OnQuitSignal(int) {
    const int saved = errno;
    Note();
    if (g_count.load() >= 3) {
        WriteStandardErrorAtOnce(kThird);
        ::_exit(1);
    }
    errno = saved;
}

}  // namespace quit_signals

using namespace quit_signals;

void CatchQuitSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction sa {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    // Interrupted waits start again; every wait of the program is short.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    // Started to outlive its terminal (nohup): the hang-up stays ignored.
    struct sigaction hang_up {};
    if (::sigaction(SIGHUP, nullptr, &hang_up) == 0 && hang_up.sa_handler != SIG_IGN)
        ::sigaction(SIGHUP, &sa, nullptr);
}

int QuitSignalCount() { return g_count.load(); }

void RaiseQuitSignalForTest() { Note(); }

}  // namespace platform
