#include "platform/quit_signals.h"

#include <signal.h>

#include <atomic>
#include <cerrno>

namespace platform {

namespace quit_signals {

std::atomic<int> g_count{0};
static_assert(std::atomic<int>::is_always_lock_free);

void Note() { g_count.fetch_add(1); }

extern "C" void OnQuitSignal(int) {
    const int saved = errno;
    Note();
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
}

int QuitSignalCount() { return g_count.load(); }

void RaiseQuitSignalForTest() { Note(); }

}  // namespace platform
