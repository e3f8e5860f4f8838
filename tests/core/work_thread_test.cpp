#include "core/work_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/stop_waits.h"
#include "platform/frame_own_time.h"
#include "platform/thread_start.h"
#include "support/busy_processor.h"

namespace {

// Jobs run in the order handed over, off the handing thread, and a wait
// for one job returns once it and those before it are done.
TEST(WorkThread, JobsRunInOrderOnAThreadOfTheirOwn) {
    KestWorkThread worker;
    std::vector<int> order;
    std::atomic<bool> elsewhere{true};
    const std::thread::id caller = std::this_thread::get_id();
    uint64_t last = 0;
    for (int i = 0; i < 50; ++i)
        last = worker.Post([&, i] {
            if (std::this_thread::get_id() == caller) elsewhere = false;
            order.push_back(i);
        });
    EXPECT_EQ(last, 50u);
    worker.WaitFor(10);
    EXPECT_GE(worker.Finished(), 10u);
    worker.WaitAll();
    EXPECT_EQ(worker.Finished(), 50u);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[size_t(i)], i);
    EXPECT_TRUE(elsewhere);
}

// Cancel waits for the job at hand and drops the rest, which count as
// done; later jobs run as before. The destructor finishes what is queued.
TEST(WorkThread, CancelDropsWhatHasNotBegun) {
    std::atomic<int> ran{0};
    std::atomic<bool> started{false}, release{false};
    {
        KestWorkThread worker;
        worker.Post([&] {
            started = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++ran;
        });
        for (int i = 0; i < 5; ++i) worker.Post([&] { ran += 10; });
        while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::thread let_go([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            release = true;
        });
        worker.Cancel();
        let_go.join();
        EXPECT_EQ(ran, 1) << "the job at hand finished, the others never ran";
        EXPECT_EQ(worker.Finished(), 6u);
        worker.WaitFor(6);
        const uint64_t n = worker.Post([&] { ran += 100; });
        EXPECT_EQ(n, 7u);
        worker.Post([&] { ran += 1000; });
    }
    EXPECT_EQ(ran, 1101) << "queued jobs are finished before the thread ends";
}

// Waited() adds up the time WaitFor spent blocked on jobs not yet done: a
// wait for a finished job adds nothing, and the total never exceeds the
// time spent in the calls. A job released from a helper thread a while
// after the wait begins is waited for; on a busy machine the waiting thread
// may come to the wait only after the release, so a few tries are allowed.
TEST(WorkThread, WaitedCountsOnlyTheWaitForUnfinishedJobs) {
    using clock = std::chrono::steady_clock;
    KestWorkThread worker;
    EXPECT_EQ(worker.Waited().count(), 0);
    worker.WaitFor(worker.Post([] {}));
    const auto after_first = worker.Waited();
    worker.WaitFor(1);
    worker.WaitFor(1);
    EXPECT_EQ(worker.Waited(), after_first) << "a finished job is not waited for";

    clock::duration in_calls = after_first;
    bool waited = false;
    for (int attempt = 0; attempt < 20 && !waited; ++attempt) {
        std::atomic<bool> release{false};
        const auto before = worker.Waited();
        const uint64_t job = worker.Post([&] {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        std::thread let_go([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            release = true;
        });
        const auto start = clock::now();
        worker.WaitFor(job);
        in_calls += clock::now() - start;
        let_go.join();
        waited = worker.Waited() > before;
    }
    EXPECT_TRUE(waited) << "no wait for a held-back job was counted";
    EXPECT_LE(worker.Waited(), in_calls);
}

// The fatal stop's waits finish every job handed over and end the thread,
// which is gone from the process before it exits; a job handed over after
// starts a thread again.
TEST(WorkThread, TheFatalStopFinishesTheJobsAndEndsTheThread) {
    KestWorkThread worker;
    std::atomic<long> tid{0};
    std::atomic<int> ran{0};
    worker.Post([&] {
        tid = ::syscall(SYS_gettid);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++ran;
    });
    worker.Post([&] { ++ran; });
    RunStopWaits();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(worker.Finished(), 2u);
    // Joined, the thread may stay listed a moment.
    const std::filesystem::path task = "/proc/self/task/" + std::to_string(tid.load());
    for (int i = 0; i < 200 && std::filesystem::exists(task); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(std::filesystem::exists(task)) << "the thread still runs";
    worker.WaitFor(worker.Post([&] { ++ran; }));
    EXPECT_EQ(ran, 3);
}

// Where no thread can be made, each job is done before Post returns, on
// the handing thread and in its turn, and the waits have nothing to wait
// for; once threads can be had again, the next job starts one.
TEST(WorkThread, WithoutAThreadEachJobIsDoneAsItIsHandedOver) {
    KestWorkThread worker;
    std::vector<int> order;
    const std::thread::id caller = std::this_thread::get_id();
    bool here = true;
    platform::RefuseThreadStartsForTest(true);
    for (int i = 0; i < 5; ++i) {
        const uint64_t n = worker.Post([&, i] {
            order.push_back(i);
            here = here && std::this_thread::get_id() == caller;
        });
        EXPECT_EQ(n, uint64_t(i) + 1);
        EXPECT_EQ(worker.Finished(), n);
    }
    worker.WaitFor(5);
    worker.WaitAll();
    worker.Cancel();
    platform::RefuseThreadStartsForTest(false);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(here);
    std::atomic<bool> elsewhere{false};
    worker.WaitFor(worker.Post([&] { elsewhere = std::this_thread::get_id() != caller; }));
    EXPECT_TRUE(elsewhere);
    EXPECT_EQ(worker.Finished(), 6u);
}

// A worker never handed a job starts no thread and cancels and waits at once.
TEST(WorkThread, IdleWorkerWaitsForNothing) {
    KestWorkThread worker;
    worker.WaitAll();
    worker.Cancel();
    EXPECT_EQ(worker.Finished(), 0u);
}

// A frame that waits on the worker loses what the worker does, its
// processor time; the time the worker stood on the run queue meanwhile is
// the machine's, and is taken off the frame as the frame's own thread's is.
// The worker shares one processor with two busy neighbours. (What the
// worker does while a busy machine holds the frame's thread up on its way
// into the wait is not the frame's either.)
TEST(WorkThread, TheWorkersRunQueueWaitIsNotTheWaitingFramesOwn) {
    platform::FrameOwnTime frame;
    if (frame.QueuedNs() < 0) GTEST_SKIP() << "this system keeps no run-queue counts of a thread";
    testsupport::BusyProcessor busy;
    KestWorkThread worker;
    double work_ms = 0;
    const int64_t held_before = platform::ThreadQueuedNs();
    frame.Start();
    bool placed = false;
    const uint64_t job = worker.Post([&] {
        placed = busy.Place();
        const double began = platform::ThreadCpuMs();
        while (platform::ThreadCpuMs() - began < 100) {
        }
        work_ms = platform::ThreadCpuMs() - began;
    });
    worker.WaitFor(job);
    const platform::FrameOwnTime::Frame f = frame.Presented();
    const double held_ms = double(platform::ThreadQueuedNs() - held_before) / 1e6;
    ASSERT_TRUE(placed);
    EXPECT_GE(f.queued_ms, 50.0) << "the neighbours had the worker's processor for part of the wait";
    EXPECT_LE(f.own_ms, work_ms + 25.0) << "the worker's wait on the queue is not the frame's";
    EXPECT_GE(f.own_ms, work_ms - held_ms - 25.0) << "the frame waited through the worker's work";
}

// A worker may stand on the run queue already as the frame begins to wait
// on it, and the system counts that whole stretch when the worker next
// runs: only the time it stood there in the wait is taken off, never time
// in which it ran the work the frame waits for, which is the frame's own
// however busy the machine (but for what it ran while the machine held the
// frame's thread up on its way into the wait). The worker shares one
// processor with four busy neighbours; the frame begins to wait once it
// has not run for 8 ms.
TEST(WorkThread, TheWorkAWorkerRunsWhileTheFrameWaitsIsTheFramesOwn) {
    platform::FrameOwnTime frame;
    if (frame.QueuedNs() < 0) GTEST_SKIP() << "this system keeps no run-queue counts of a thread";
    // Both on the same processor, the first the test may use.
    testsupport::BusyProcessor busy, busier;
    KestWorkThread worker;
    std::atomic<bool> placed{false}, started{false};
    std::atomic<clockid_t> clock{};
    double ran_at_end_ms = 0;
    const uint64_t job = worker.Post([&] {
        placed = busy.Place();
        clockid_t own;
        if (pthread_getcpuclockid(pthread_self(), &own) == 0) clock = own;
        started = true;
        const double began = platform::ThreadCpuMs();
        while (platform::ThreadCpuMs() - began < 100) {
        }
        ran_at_end_ms = platform::ThreadCpuMs();
    });
    while (!started) std::this_thread::yield();
    ASSERT_TRUE(placed);
    auto ran_ms = [&] {
        timespec t{};
        ::clock_gettime(clock.load(), &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    using Clock = std::chrono::steady_clock;
    double ran = ran_ms();
    for (auto still_since = Clock::now(); Clock::now() - still_since < std::chrono::milliseconds(8);) {
        const double now = ran_ms();
        if (now != ran) still_since = Clock::now();
        ran = now;
    }
    const int64_t held_before = platform::ThreadQueuedNs();
    ran = ran_ms();
    frame.Start();
    worker.WaitFor(job);
    const platform::FrameOwnTime::Frame f = frame.Presented();
    const double held_ms = double(platform::ThreadQueuedNs() - held_before) / 1e6;
    const double ran_in_wait_ms = ran_at_end_ms - ran;
    ASSERT_GE(ran_in_wait_ms, 60.0) << "the worker ran most of its work in the wait";
    EXPECT_GE(f.queued_ms, 50.0) << "the neighbours had the worker's processor for part of the wait";
    EXPECT_GE(f.own_ms, ran_in_wait_ms - held_ms - 0.5) << "the work run in the wait is the frame's";
}

// A worker thread the frame's post starts may stand on the run queue long
// before it first runs, while the frame already waits on it: that wait is
// the machine's too. The frame's thread runs at the lowest priority on the
// busy processor, and so does the worker it starts.
TEST(WorkThread, TheRunQueueWaitOfAWorkerYetToStartIsNotTheWaitingFramesOwn) {
    if (platform::FrameOwnTime().QueuedNs() < 0) GTEST_SKIP() << "this system keeps no run-queue counts of a thread";
    testsupport::BusyProcessor busy;
    platform::FrameOwnTime::Frame f;
    double work_ms = 0;
    bool placed = false;
    // A thread of its own: its priority cannot be raised again.
    std::thread([&] {
        placed = busy.Place() && ::setpriority(PRIO_PROCESS, id_t(::gettid()), 19) == 0;
        platform::FrameOwnTime frame;
        KestWorkThread worker;
        frame.Start();
        worker.WaitFor(worker.Post([&] {
            const double began = platform::ThreadCpuMs();
            while (platform::ThreadCpuMs() - began < 10) {
            }
            work_ms = platform::ThreadCpuMs() - began;
        }));
        f = frame.Presented();
    }).join();
    ASSERT_TRUE(placed);
    EXPECT_GE(f.queued_ms, 50.0) << "the neighbours had the processor for most of the wait";
    EXPECT_NEAR(f.own_ms, work_ms, 25.0) << "the frame waited through the worker's start on the queue";
}

}  // namespace
