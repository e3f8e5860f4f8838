// Work handed to a thread of its own and done there in the order it was
// handed over, so that the frame that hands it over goes on; the frame
// waits only when it needs a result now. A job must not touch what the
// handing thread uses meanwhile (reference counts included): it works on
// memory handed over with it.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "core/stop_waits.h"

class KestWorkThread {
public:
    KestWorkThread() = default;
    // Finishes every job handed over, then ends the thread.
    ~KestWorkThread();
    KestWorkThread(const KestWorkThread&) = delete;
    KestWorkThread& operator=(const KestWorkThread&) = delete;

    // Hands a job over; the thread starts with the first. Where no thread
    // can be made, the job is done before this returns. Returns the job's
    // number: 1 for the first, counting on across Cancel.
    uint64_t Post(std::function<void()> job);
    // Jobs finished so far, by number.
    uint64_t Finished();
    // Waits until the job of that number (and every one before it) is done.
    void WaitFor(uint64_t number);
    // The time WaitFor has spent blocked on jobs not yet done, in all: what
    // the handing thread lost to this thread, apart from its own work.
    std::chrono::steady_clock::duration Waited();
    // Waits until every job handed over is done; on the thread itself,
    // returns at once.
    void WaitAll();
    // Drops the jobs not begun and waits for the one at hand; the dropped
    // jobs count as finished.
    void Cancel();
    // Finishes every job handed over and ends the thread (a fatal stop does
    // so too); a job handed over later starts it again. On the thread
    // itself, returns at once.
    void End();

private:
    // `measured`: a frame was measured where the thread was started, and
    // its start on the run queue is read for it.
    void Serve(bool measured);
    // Runs the job with the lock let go (what it held goes with it), then
    // counts it finished.
    void Run(std::unique_lock<std::mutex>& hold, std::function<void()> job);
    // Waits on the thread until `done`, holding the lock between looks.
    void WaitOnWorker(std::unique_lock<std::mutex>& hold, const std::function<bool()>& done);

    std::mutex lock_;
    std::condition_variable wake_, done_;
    std::deque<std::function<void()>> jobs_;
    uint64_t posted_ = 0;
    uint64_t finished_ = 0;
    std::chrono::steady_clock::duration waited_{};
    bool ending_ = false;
    std::thread thread_;
    int owner_ = 0;  // the process the thread runs in
    long tid_ = 0;   // the thread's id in it, once it runs
    // When it began to serve, and its run-queue total then (ns).
    std::chrono::steady_clock::time_point serving_at_{};
    int64_t serving_queued_ = -1;
    // Last, so first to go.
    KestStopWait stop_wait_{[this] { End(); }};
};
