#include "core/work_thread.h"

#include <unistd.h>

#include <utility>

#include "platform/frame_own_time.h"
#include "platform/thread_start.h"

KestWorkThread::~KestWorkThread() { End(); }

void KestWorkThread::End() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
        // A forked child has no such thread to wait for.
        if (owner_ != ::getpid()) {
            thread_.detach();
            return;
        }
        ending_ = true;
    }
    wake_.notify_all();
    thread_.join();
    std::lock_guard<std::mutex> hold(lock_);
    tid_ = 0;
}

uint64_t KestWorkThread::Post(std::function<void()> job) {
    std::unique_lock<std::mutex> hold(lock_);
    const uint64_t number = ++posted_;
    if (!thread_.joinable()) {
        ending_ = false;
        owner_ = ::getpid();
        // Its start on the run queue is read only where a frame that may
        // wait on it is measured.
        const bool measured = platform::FrameMeasuredHere();
        if (!platform::StartThread(&thread_, [this, measured] { Serve(measured); })) {
            // No thread to be had (so none is queued): the job is done
            // here and now, in its turn.
            Run(hold, std::move(job));
            return number;
        }
    }
    jobs_.push_back(std::move(job));
    wake_.notify_all();
    return number;
}

uint64_t KestWorkThread::Finished() {
    std::lock_guard<std::mutex> hold(lock_);
    return finished_;
}

void KestWorkThread::WaitFor(uint64_t number) {
    std::unique_lock<std::mutex> hold(lock_);
    auto done = [&] { return finished_ >= number || finished_ >= posted_; };
    if (done()) return;
    const auto start = std::chrono::steady_clock::now();
    WaitOnWorker(hold, done);
    waited_ += std::chrono::steady_clock::now() - start;
}

std::chrono::steady_clock::duration KestWorkThread::Waited() {
    std::lock_guard<std::mutex> hold(lock_);
    return waited_;
}

void KestWorkThread::WaitAll() {
    std::unique_lock<std::mutex> hold(lock_);
    // A job that waits for all (a stop reached from inside it) would wait
    // for itself.
    if (thread_.get_id() == std::this_thread::get_id()) return;
    WaitOnWorker(hold, [&] { return finished_ >= posted_; });
}

void KestWorkThread::Cancel() {
    std::deque<std::function<void()>> dropped;
    {
        std::unique_lock<std::mutex> hold(lock_);
        dropped.swap(jobs_);
        // The job at hand is in neither count until it is over.
        WaitOnWorker(hold, [&] { return finished_ + dropped.size() >= posted_; });
        finished_ = posted_;
    }
    done_.notify_all();
    // Dropped here, on the thread that handed them over.
}

void KestWorkThread::WaitOnWorker(std::unique_lock<std::mutex>& hold, const std::function<bool()>& done) {
    if (done()) return;
    // What the thread does is the waiting frame's; its time on the run
    // queue is the machine's, counted from its start when it has yet to
    // serve (a thread just started may wait long for a processor).
    platform::WaitOnThread on_thread(thread_, tid_);
    bool serving = tid_ != 0;
    while (!done()) {
        done_.wait(hold);
        if (!serving && tid_) {
            on_thread.Serving(tid_, serving_at_, serving_queued_);
            serving = true;
        }
    }
}

void KestWorkThread::Serve(bool measured) {
    const auto at = std::chrono::steady_clock::now();
    const int64_t queued = measured ? platform::ThreadQueuedNs() : -1;
    std::unique_lock<std::mutex> hold(lock_);
    serving_at_ = at;
    serving_queued_ = queued;
    tid_ = ::gettid();
    done_.notify_all();
    for (;;) {
        wake_.wait(hold, [&] { return ending_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        Run(hold, std::move(job));
    }
}

void KestWorkThread::Run(std::unique_lock<std::mutex>& hold, std::function<void()> job) {
    hold.unlock();
    job();
    job = nullptr;
    hold.lock();
    ++finished_;
    done_.notify_all();
}
