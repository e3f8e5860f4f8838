// A frame's own time: the wall time from the start of its work to its
// present, less the time its thread stood ready on the run queue meanwhile.
// A wait of the program's own (on a worker, a lock, a file read, a sleep)
// is the frame's, since the reader waits through it too; a processor the
// machine gave to other work meanwhile is not. (Time a hypervisor takes
// from a running thread shows nowhere in the guest, and stays counted.)
#pragma once
#include <chrono>
#include <cstdint>

namespace platform {

// The own time in ms of a frame whose work took `wall_ms`, from its
// thread's run-queue totals (ns) at its start and at its present. A total
// below 0 is unknown (the system keeps none) and takes nothing off, nor
// does a total that went back; a frame is never less than nothing.
double OwnFrameMs(double wall_ms, int64_t queued_at_start_ns, int64_t queued_at_present_ns);

// Measures frames on the thread that presents them: its run-queue total is
// read from the system only when a frame starts and when it is presented,
// through a file the first reading thread keeps open.
class FrameOwnTime {
public:
    FrameOwnTime() = default;
    ~FrameOwnTime();
    FrameOwnTime(FrameOwnTime&& other) noexcept;
    FrameOwnTime& operator=(FrameOwnTime&& other) noexcept;

    // A frame's work starts now; the latest start before a present counts.
    void Start();

    struct Frame {
        double own_ms = 0;
        double queued_ms = 0;  // the run-queue wait taken off (0 when unknown)
    };
    // The frame presented now, from its start.
    Frame Presented();

    // The calling thread's time on the run queue so far, in ns; -1 where the
    // system keeps no count.
    int64_t QueuedNs();

private:
    int fd_ = -1;
    bool unavailable_ = false;
    std::chrono::steady_clock::time_point start_{};
    int64_t start_queued_ = -1;
};

}  // namespace platform
