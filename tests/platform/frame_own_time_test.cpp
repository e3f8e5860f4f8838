#include "platform/frame_own_time.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <string>
#include <chrono>
#include <thread>

#include "support/busy_processor.h"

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

// A frame whose thread shares one processor with two busy neighbours is
// delayed by them: the system's count of the run-queue wait grows, and the
// frame's own time leaves that delay out. The frame never waits of its
// own, so its own time is the processor time it had.
TEST(FrameOwnTime, ADelayOfTheMachineIsNotTheFramesOwn) {
    platform::FrameOwnTime measure;
    if (measure.QueuedNs() < 0) GTEST_SKIP() << "this system keeps no run-queue counts of a thread";
    cpu_set_t saved;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof saved, &saved), 0);
    testsupport::BusyProcessor busy;
    ASSERT_TRUE(busy.Place());
    // Busy for a while of wall time, sharing the processor.
    using Clock = std::chrono::steady_clock;
    const auto began = Clock::now();
    measure.Start();
    const double cpu_began = platform::ThreadCpuMs();
    while (Clock::now() - began < std::chrono::milliseconds(300)) {
    }
    const double cpu_ms = platform::ThreadCpuMs() - cpu_began;
    const platform::FrameOwnTime::Frame f = measure.Presented();
    const double wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    pthread_setaffinity_np(pthread_self(), sizeof saved, &saved);
    EXPECT_GE(f.queued_ms, 50.0) << "the neighbours had the processor for part of the frame";
    EXPECT_LE(f.own_ms + f.queued_ms, wall_ms + 1);
    EXPECT_NEAR(f.own_ms, cpu_ms, 20.0) << "a frame that never waits has its processor time for its own";
}

// A frame runs from the present before it to its own: its waits count but
// the one for its slot, which is said apart; each stretch of its own time
// takes off the run-queue wait in it.
TEST(FrameOwnTime, TheFrameWaitIsNotTheFramesOwn) {
    platform::FrameOwnTime measure;
    const auto began = std::chrono::steady_clock::now();
    measure.Start(began);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a handler that blocks
    measure.WaitBegins();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));  // the wait for the slot
    measure.WaitEnds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the frame's work waits
    const platform::FrameOwnTime::Frame f = measure.Presented();
    EXPECT_GE(f.waited_ms, 40.0);
    EXPECT_GE(f.own_ms + f.queued_ms, 40.0) << "both waits outside the frame wait are the frame's";
    EXPECT_NEAR(f.own_ms + f.queued_ms + f.waited_ms, f.span_ms, 1e-6) << "nothing counted twice or lost";
    EXPECT_GE(f.blocks, 2) << "the two waits of its own blocked the thread";
    EXPECT_LT(f.run_ms, f.own_ms) << "a sleep takes no processor time";
    if (measure.QueuedNs() >= 0) {
        EXPECT_TRUE(f.queue_read);
    }
    // The next frame starts afresh.
    measure.Start();
    const platform::FrameOwnTime::Frame next = measure.Presented();
    EXPECT_EQ(next.waited_ms, 0.0);
    EXPECT_LT(next.span_ms, f.span_ms);
}

// Where the statistics cannot be read, a frame says so and its own time is
// its wall time: nothing is taken off that is not known.
TEST(FrameOwnTime, AnUnreadRunQueueWaitIsSaidAndTakesNothingOff) {
    for (const char* source : {"/nonexistent/schedstat", "/dev/null"}) {
        SCOPED_TRACE(source);
        platform::FrameOwnTime measure(source);
        measure.Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const platform::FrameOwnTime::Frame f = measure.Presented();
        EXPECT_FALSE(f.queue_read);
        EXPECT_EQ(f.queued_ms, 0.0);
        EXPECT_DOUBLE_EQ(f.own_ms, f.span_ms);
        EXPECT_EQ(measure.unread_why().rfind(std::string(source) + ": ", 0), 0u) << measure.unread_why();
    }
}

}  // namespace
