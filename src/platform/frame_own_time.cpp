#include "platform/frame_own_time.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace platform {

double OwnFrameMs(double wall_ms, int64_t queued_at_start_ns, int64_t queued_at_present_ns) {
    double queued_ms = 0;
    if (queued_at_start_ns >= 0 && queued_at_present_ns >= queued_at_start_ns)
        queued_ms = double(queued_at_present_ns - queued_at_start_ns) / 1e6;
    // The two clocks tick apart: a frame spent all on the queue may read a
    // hair over its wall time.
    return std::max(0.0, wall_ms - queued_ms);
}

FrameOwnTime::~FrameOwnTime() {
    if (fd_ >= 0) ::close(fd_);
}

FrameOwnTime::FrameOwnTime(FrameOwnTime&& other) noexcept { *this = std::move(other); }

FrameOwnTime& FrameOwnTime::operator=(FrameOwnTime&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        unavailable_ = other.unavailable_;
        start_ = other.start_;
        start_queued_ = other.start_queued_;
    }
    return *this;
}

int64_t FrameOwnTime::QueuedNs() {
    if (unavailable_) return -1;
    if (fd_ < 0) {
        // The scheduler's statistics of this thread: time on a processor,
        // time ready on the run queue, slices run, in ns.
        fd_ = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            unavailable_ = true;
            return -1;
        }
    }
    char text[96];
    const ssize_t n = ::pread(fd_, text, sizeof text - 1, 0);
    if (n <= 0) return -1;
    text[n] = '\0';
    char* end = nullptr;
    std::strtoull(text, &end, 10);
    if (end == text) return -1;
    const char* second = end;
    const unsigned long long queued = std::strtoull(second, &end, 10);
    if (end == second) return -1;
    return int64_t(queued);
}

void FrameOwnTime::Start() {
    start_ = std::chrono::steady_clock::now();
    start_queued_ = QueuedNs();
}

FrameOwnTime::Frame FrameOwnTime::Presented() {
    const auto now = std::chrono::steady_clock::now();
    const int64_t queued = QueuedNs();
    Frame f;
    const double wall_ms = std::chrono::duration<double, std::milli>(now - start_).count();
    f.own_ms = OwnFrameMs(wall_ms, start_queued_, queued);
    f.queued_ms = wall_ms - f.own_ms;
    return f;
}

}  // namespace platform
