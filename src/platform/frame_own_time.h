// A frame's own time: the wall time from the present before it to its own
// present, less the time its thread stood ready on the run queue meanwhile
// and the time it blocked in the wait for the frame's slot. A wait of the
// program's own (on a worker, a lock, a file read, a sleep, a window
// message's handler) is the frame's, since the reader waits through it
// too; a processor the machine gave to other work meanwhile is not, nor is
// one it gave elsewhere while the frame waited on the program's worker.
// (Time a hypervisor takes from a running thread shows nowhere in the
// guest, and stays counted.)
#pragma once
#include <time.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace platform {

// The processor time of the calling thread so far, in ms.
double ThreadCpuMs();

// The calling thread's time on the run queue so far, in ns; -1 where the
// system keeps no count.
int64_t ThreadQueuedNs();

// Whether a frame is measured on the calling thread (a FrameOwnTime
// started here): only then is anything read from the scheduler.
bool FrameMeasuredHere();

// The own time in ms of a frame whose work took `wall_ms`, from its
// thread's run-queue totals (ns) at its start and at its present. A total
// below 0 is unknown (the system keeps none) and takes nothing off, nor
// does a total that went back; a frame is never less than nothing.
double OwnFrameMs(double wall_ms, int64_t queued_at_start_ns, int64_t queued_at_present_ns);

// Measures frames on the thread that presents them: its run-queue total is
// read from the system only at a frame's present and around its frame
// wait, through a file the first reading thread keeps open.
class FrameOwnTime {
public:
    // `source`: the scheduler's statistics of the measured thread (its time
    // on a processor, then on the run queue, in ns).
    explicit FrameOwnTime(std::string source = "/proc/thread-self/schedstat");
    ~FrameOwnTime();
    FrameOwnTime(FrameOwnTime&& other) noexcept;
    FrameOwnTime& operator=(FrameOwnTime&& other) noexcept;

    using TimePoint = std::chrono::steady_clock::time_point;
    // A frame starts at `at`, the present of the one before; the calling
    // thread is the one measured from now on.
    void Start(TimePoint at);
    void Start() { Start(std::chrono::steady_clock::now()); }
    // The thread blocks from now until WaitEnds in the wait for the frame's
    // slot, or pauses while the program is in the background: none of it
    // is the frame's.
    void WaitBegins();
    void WaitEnds();

    struct Frame {
        double span_ms = 0;    // from its start to its present
        double own_ms = 0;
        double queued_ms = 0;  // the run-queue waits taken off (0 when unknown)
        double waited_ms = 0;  // blocked in the frame wait
        double run_ms = 0;     // its thread on a processor, in its own time
        long blocks = 0;       // blocking waits of its thread in its own time
        // False when the run-queue wait could not be read: the own time is
        // then the wall time, the machine's delays in it.
        bool queue_read = true;
    };
    // The frame presented now, from its start.
    Frame Presented();

    // The calling thread's time on the run queue so far, in ns; -1 where the
    // system keeps no count.
    int64_t QueuedNs();
    // Why the run-queue wait could not be read, the last time it could not.
    const std::string& unread_why() const { return unread_why_; }

private:
    friend class WaitOnThread;
    // A stretch of the frame's own time begins or ends now.
    void Begin(TimePoint at);
    void End(TimePoint at);

    std::string source_;
    std::string unread_why_;
    int fd_ = -1;
    bool unavailable_ = false;
    TimePoint start_{}, stretch_{}, wait_{};
    int64_t stretch_queued_ = -1;
    double stretch_run_ms_ = 0;
    long stretch_blocks_ = 0;
    bool waiting_ = false;
    Frame frame_;
    int64_t other_queued_ns_ = 0;  // another thread's, while the frame waited on it
};

// The calling thread waits, while this lives, on the work of `thread`, a
// thread of this process: where a frame is measured on the calling thread,
// the other thread's run-queue wait meanwhile is taken off it as its own
// is, but never more than the wait less the other's processor time in it.
// The system counts a stretch on the queue whole as the thread leaves it,
// one that began before the wait too; the work the frame waits for is the
// frame's however long it stood there. Nothing is read where no frame is
// measured.
class WaitOnThread {
public:
    // `tid`: the thread's id, 0 when it has not begun to serve yet;
    // Serving names it once it has.
    WaitOnThread(std::thread& thread, long tid);
    ~WaitOnThread();
    WaitOnThread(const WaitOnThread&) = delete;
    WaitOnThread& operator=(const WaitOnThread&) = delete;

    // The thread waited on began to serve at `at`, its run-queue total
    // then `queued_ns` (its own ThreadQueuedNs). Until then it stood on the
    // queue or started up: a new thread first runs only once the machine
    // gives it a processor, while the wait already runs.
    void Serving(long tid, std::chrono::steady_clock::time_point at, int64_t queued_ns);

private:
    void Open(long tid);

    FrameOwnTime* frame_ = nullptr;
    int fd_ = -1;
    std::chrono::steady_clock::time_point began_{};
    int64_t other_queued_ = -1, own_queued_ = -1;
    // The other thread's processor clock, and its time so far as the wait
    // began (ns; -1 unknown: nothing is taken off).
    clockid_t other_clock_{};
    int64_t other_ran_ = -1;
};

}  // namespace platform
