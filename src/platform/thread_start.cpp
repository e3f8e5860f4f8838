/*
 * Turns a failed std::thread construction into a false result with a message, and holds a
 * process-wide switch that makes starts fail on demand.
 */
#include "platform/thread_start.h"

#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

namespace platform {
namespace {

std::atomic<bool> g_refused{false};

}  // namespace

bool StartThread(std::thread* thread, std::function<void()> run, std::string* why) {
    try {
        // Thrown inside the try, so a forced refusal takes the same path as a real one.
        if (g_refused.load()) throw std::system_error(EAGAIN, std::generic_category());
        *thread = std::thread(std::move(run));
        return true;
    } catch (const std::system_error& e) {
        if (why) *why = e.code().message();
        return false;
    }
}

void RefuseThreadStartsForTest(bool refuse) { g_refused = refuse; }

}  // namespace platform
