/*
 * Keeps a process-wide list of pending waits: constructing a KestStopWait adds its function,
 * destroying it takes it off, and RunStopWaits calls what is listed, oldest first.
 */
#include "core/stop_waits.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Function-local statics are built on first use, so a KestStopWait inside another static object
// can register during start-up.
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

std::vector<const std::function<void()>*>& Held() {
    static std::vector<const std::function<void()>*> waits;
    return waits;
}

}  // namespace

KestStopWait::KestStopWait(std::function<void()> wait) : wait_(std::move(wait)) {
    std::lock_guard<std::mutex> hold(Lock());
    // The address stays good because the class can be neither copied nor moved.
    Held().push_back(&wait_);
}

KestStopWait::~KestStopWait() {
    std::lock_guard<std::mutex> hold(Lock());
    std::vector<const std::function<void()>*>& held = Held();
    held.erase(std::remove(held.begin(), held.end(), &wait_), held.end());
}

void RunStopWaits() {
    // Copied: a wait may report, and reporting must not hold the list.
    std::vector<const std::function<void()>*> waits;
    {
        std::lock_guard<std::mutex> hold(Lock());
        waits = Held();
    }
    for (const std::function<void()>* wait : waits)
        if (*wait) (*wait)();
}
