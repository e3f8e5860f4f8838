#include "platform/frame_own_time.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A frame's own time is its wall time less the run-queue wait between its
// start and its present, when the system counts that wait.
TEST(FrameOwnTime, OwnTimeIsTheWallTimeLessTheRunQueueWait) {
    const struct {
        const char* name;
        double wall_ms;
        int64_t queued_at_start_ns, queued_at_present_ns;
        double own_ms;
    } cases[] = {
        {"never queued: all its own", 12.5, 4'000'000, 4'000'000, 12.5},
        {"a long wait of the program's own", 85, 0, 0, 85},
        {"delayed by the machine", 30, 1'000'000, 21'000'000, 10},
        {"queued a little past its wall time (clocks apart)", 2, 0, 3'000'000, 0},
        {"no count kept", 12, -1, -1, 12},
        {"no count at its start", 12, -1, 5'000'000, 12},
        {"no count at its present", 12, 5'000'000, -1, 12},
        {"a count that went back", 12, 5'000'000, 1'000'000, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(platform::OwnFrameMs(c.wall_ms, c.queued_at_start_ns, c.queued_at_present_ns), c.own_ms);
    }
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A frame whose thread shares one processor with two busy neighbours is
// delayed by them: the system's count of the run-queue wait grows, and the
// frame's own time leaves that delay out. The frame never waits of its
// own, so its own time is the processor time it had.
TEST(FrameOwnTime, ADelayOfTheMachineIsNotTheFramesOwn) {
    platform::FrameOwnTime measure;
    if (measure.QueuedNs() < 0) GTEST_SKIP() << "this system keeps no run-queue counts of a thread";
    cpu_set_t saved;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof saved, &saved), 0);
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &saved)) ++cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
    std::atomic<bool> stop{false};
    auto spin = [&] {
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        while (!stop.load(std::memory_order_relaxed)) {
        }
    };
    std::thread neighbours[2] = {std::thread(spin), std::thread(spin)};
    // Busy for a while of wall time, sharing the processor.
    using Clock = std::chrono::steady_clock;
    const auto began = Clock::now();
    measure.Start();
    const double cpu_began = ThreadCpuMs();
    while (Clock::now() - began < std::chrono::milliseconds(300)) {
    }
    const double cpu_ms = ThreadCpuMs() - cpu_began;
    const platform::FrameOwnTime::Frame f = measure.Presented();
    const double wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    stop = true;
    for (std::thread& t : neighbours) t.join();
    pthread_setaffinity_np(pthread_self(), sizeof saved, &saved);
    EXPECT_GE(f.queued_ms, 50.0) << "the neighbours had the processor for part of the frame";
    EXPECT_LE(f.own_ms + f.queued_ms, wall_ms + 1);
    EXPECT_NEAR(f.own_ms, cpu_ms, 20.0) << "a frame that never waits has its processor time for its own";
}

}  // namespace
