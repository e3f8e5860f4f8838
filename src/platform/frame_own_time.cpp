#include "platform/frame_own_time.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform {

namespace {

// The frame measured on this thread, whose waits on other threads count.
thread_local FrameOwnTime* measured = nullptr;

long ThreadBlocks() {
    rusage u{};
    return ::getrusage(RUSAGE_THREAD, &u) == 0 ? u.ru_nvcsw : 0;
}

// The run-queue total of a scheduler's statistics file (time on a
// processor, time ready on the run queue, slices run, in ns); -1 with the
// reason in `why` when it cannot be read.
int64_t ReadQueued(int fd, std::string* why) {
    char text[96];
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) {
        if (why) *why = n < 0 ? std::strerror(errno) : "nothing to read";
        return -1;
    }
    text[n] = '\0';
    char* end = nullptr;
    std::strtoull(text, &end, 10);
    const char* second = end;
    const unsigned long long queued = end == text ? 0 : std::strtoull(second, &end, 10);
    if (end == text || end == second) {
        if (why) *why = "no run-queue total in it";
        return -1;
    }
    return int64_t(queued);
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A processor clock's time so far, in ns; -1 where it cannot be read.
int64_t ClockNs(clockid_t clock) {
    timespec t{};
    if (::clock_gettime(clock, &t) != 0) return -1;
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

double ThreadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

int64_t ThreadQueuedNs() {
    const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int64_t queued = ReadQueued(fd, nullptr);
    ::close(fd);
    return queued;
}

bool FrameMeasuredHere() { return measured != nullptr; }

double OwnFrameMs(double wall_ms, int64_t queued_at_start_ns, int64_t queued_at_present_ns) {
    double queued_ms = 0;
    if (queued_at_start_ns >= 0 && queued_at_present_ns >= queued_at_start_ns)
        queued_ms = double(queued_at_present_ns - queued_at_start_ns) / 1e6;
    // The two clocks tick apart: a frame spent all on the queue may read a
    // hair over its wall time.
    return std::max(0.0, wall_ms - queued_ms);
}

FrameOwnTime::FrameOwnTime(std::string source) : source_(std::move(source)) {}

FrameOwnTime::~FrameOwnTime() {
    if (fd_ >= 0) ::close(fd_);
    if (measured == this) measured = nullptr;
}

FrameOwnTime::FrameOwnTime(FrameOwnTime&& other) noexcept { *this = std::move(other); }

FrameOwnTime& FrameOwnTime::operator=(FrameOwnTime&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        source_ = std::move(other.source_);
        unread_why_ = std::move(other.unread_why_);
        unavailable_ = other.unavailable_;
        start_ = other.start_;
        stretch_ = other.stretch_;
        wait_ = other.wait_;
        stretch_queued_ = other.stretch_queued_;
        stretch_run_ms_ = other.stretch_run_ms_;
        stretch_blocks_ = other.stretch_blocks_;
        waiting_ = other.waiting_;
        frame_ = other.frame_;
        other_queued_ns_ = other.other_queued_ns_;
        if (measured == this) measured = nullptr;
        if (measured == &other) measured = this;
    }
    return *this;
}

int64_t FrameOwnTime::QueuedNs() {
    if (unavailable_) return -1;
    if (fd_ < 0) {
        fd_ = ::open(source_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            unread_why_ = source_ + ": " + std::strerror(errno);
            unavailable_ = true;
            return -1;
        }
    }
    std::string why;
    const int64_t queued = ReadQueued(fd_, &why);
    if (queued < 0) unread_why_ = source_ + ": " + why;
    return queued;
}

void FrameOwnTime::Begin(TimePoint at) {
    stretch_ = at;
    stretch_queued_ = QueuedNs();
    stretch_run_ms_ = ThreadCpuMs();
    stretch_blocks_ = ThreadBlocks();
}

void FrameOwnTime::End(TimePoint at) {
    const int64_t queued = QueuedNs();
    const double wall_ms = Ms(at - stretch_);
    const double own_ms = OwnFrameMs(wall_ms, stretch_queued_, queued);
    if (stretch_queued_ < 0 || queued < 0) frame_.queue_read = false;
    frame_.own_ms += own_ms;
    frame_.queued_ms += wall_ms - own_ms;
    frame_.run_ms += ThreadCpuMs() - stretch_run_ms_;
    frame_.blocks += ThreadBlocks() - stretch_blocks_;
}

void FrameOwnTime::Start(TimePoint at) {
    measured = this;
    frame_ = Frame{};
    other_queued_ns_ = 0;
    waiting_ = false;
    start_ = at;
    Begin(at);
}

void FrameOwnTime::WaitBegins() {
    if (waiting_) return;
    const auto now = std::chrono::steady_clock::now();
    End(now);
    wait_ = now;
    waiting_ = true;
}

void FrameOwnTime::WaitEnds() {
    if (!waiting_) return;
    const auto now = std::chrono::steady_clock::now();
    frame_.waited_ms += Ms(now - wait_);
    waiting_ = false;
    Begin(now);
}

FrameOwnTime::Frame FrameOwnTime::Presented() {
    WaitEnds();
    const auto now = std::chrono::steady_clock::now();
    End(now);
    Frame f = frame_;
    f.span_ms = Ms(now - start_);
    const double other_ms = std::min(f.own_ms, double(other_queued_ns_) / 1e6);
    f.own_ms -= other_ms;
    f.queued_ms += other_ms;
    return f;
}

WaitOnThread::WaitOnThread(std::thread& thread, long tid) : frame_(measured) {
    if (!frame_) return;
    // This thread's run-queue total and the other's processor time are
    // read before the wait begins, and again after it ends: what is
    // taken off may come out smaller, never larger, should this thread
    // be held up between the readings.
    own_queued_ = frame_->QueuedNs();
    if (thread.joinable() && ::pthread_getcpuclockid(thread.native_handle(), &other_clock_) == 0)
        other_ran_ = ClockNs(other_clock_);
    began_ = std::chrono::steady_clock::now();
    if (tid > 0) {
        Open(tid);
        if (fd_ >= 0) other_queued_ = ReadQueued(fd_, nullptr);
    }
}

void WaitOnThread::Open(long tid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/schedstat", tid);
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
}

void WaitOnThread::Serving(long tid, std::chrono::steady_clock::time_point at, int64_t queued_ns) {
    if (!frame_ || fd_ >= 0 || tid <= 0 || queued_ns < 0) return;
    Open(tid);
    // Its total holds its whole wait to start, some of it maybe from
    // before this wait began; what counts is no more than the time since.
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(at - began_).count();
    other_queued_ = queued_ns - std::clamp<int64_t>(since, 0, queued_ns);
}

WaitOnThread::~WaitOnThread() {
    if (fd_ < 0) return;
    const int64_t other = ReadQueued(fd_, nullptr);
    const auto wall_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began_);
    const int64_t own = frame_->QueuedNs();
    const int64_t ran = other_ran_ >= 0 ? ClockNs(other_clock_) : -1;
    ::close(fd_);
    if (other_queued_ < 0 || other < other_queued_ || other_ran_ < 0 || ran < other_ran_) return;
    // The other thread may stand on the queue after it is done, as this one
    // runs again, or since before the wait: what is taken off is never more
    // than this one waited, off the queue, while the other did not run.
    const int64_t own_ns = own_queued_ >= 0 && own >= own_queued_ ? own - own_queued_ : 0;
    const int64_t off_processor_ns = wall_ns.count() - own_ns - (ran - other_ran_);
    frame_->other_queued_ns_ += std::clamp<int64_t>(other - other_queued_, 0, std::max<int64_t>(0, off_processor_ns));
}

}  // namespace platform
