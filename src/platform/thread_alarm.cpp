#include "platform/thread_alarm.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace platform {

struct ThreadAlarmRing {
    static void Ring(const ThreadAlarm& alarm) { alarm.ring_(alarm.what_); }
};

namespace {

extern "C" void OnAlarm(int, siginfo_t* info, void*) {
    // Only a timer's: an alarm sent from outside names no alarm.
    if (!info || info->si_code != SI_TIMER || !info->si_value.sival_ptr) return;
    const int saved = errno;
    ThreadAlarmRing::Ring(*static_cast<const ThreadAlarm*>(info->si_value.sival_ptr));
    errno = saved;
}

// The handler is SIGALRM's only while an alarm is armed: at other times
// the signal does what it did (a child's alarm() still ends the child).
std::mutex g_install_lock;
int g_armed = 0;
struct sigaction g_kept_action;

bool Install() {
    std::lock_guard<std::mutex> hold(g_install_lock);
    if (g_armed == 0) {
        struct sigaction sa {};
        sa.sa_sigaction = OnAlarm;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_SIGINFO | SA_RESTART;
        if (::sigaction(SIGALRM, &sa, &g_kept_action) != 0) return false;
    }
    ++g_armed;
    return true;
}

void Uninstall() {
    std::lock_guard<std::mutex> hold(g_install_lock);
    if (--g_armed == 0) ::sigaction(SIGALRM, &g_kept_action, nullptr);
}

sigset_t AlarmSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    return set;
}

}  // namespace

ThreadAlarm::ThreadAlarm(uint32_t every_ms, void (*ring)(void* what), void* what) : ring_(ring), what_(what) {
    const sigset_t alarm = AlarmSet();
    ::pthread_sigmask(SIG_UNBLOCK, &alarm, &kept_mask_);
    if (!Install()) return;
    sigevent to_thread{};
    to_thread.sigev_notify = SIGEV_THREAD_ID;
    to_thread.sigev_signo = SIGALRM;
    to_thread.sigev_value.sival_ptr = this;
    to_thread._sigev_un._tid = ::gettid();  // sigev_notify_thread_id, unnamed by this libc
    if (::timer_create(CLOCK_MONOTONIC, &to_thread, &timer_) != 0) {
        Uninstall();
        return;
    }
    itimerspec period{};
    period.it_value.tv_sec = period.it_interval.tv_sec = every_ms / 1000;
    period.it_value.tv_nsec = period.it_interval.tv_nsec = long(every_ms % 1000) * 1000000;
    if (::timer_settime(timer_, 0, &period, nullptr) != 0) {
        ::timer_delete(timer_);
        Uninstall();
        return;
    }
    armed_ = true;
}

ThreadAlarm::~ThreadAlarm() {
    const sigset_t alarm = AlarmSet();
    if (armed_) {
        // The timer goes with its signal held off, and one it sent
        // meanwhile is taken back: nothing rings for what is gone.
        ::pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
        ::timer_delete(timer_);
        const timespec none{};
        while (::sigtimedwait(&alarm, nullptr, &none) == SIGALRM) {
        }
        Uninstall();
    }
    ::pthread_sigmask(SIG_SETMASK, &kept_mask_, nullptr);
}

}  // namespace platform
