// The frame-time log as the real-clock row reads it, and what the row says
// beside its verdict: the load of each play and its largest frame taken
// apart, and that the figures are wall times where the run-queue wait
// could not be read.
#include "frame_log.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

namespace {

TEST(FrameLog, ReadsFramesAndWhetherTheRunQueueWaitWasRead) {
    std::istringstream text(
        "1 20.000 100.000 1.500 0 2 3.000 0.500 16.500 1.400 0\n"
        "# the run-queue wait could not be read (/proc/thread-self/schedstat: No such file or directory): own times "
        "are wall times\n"
        "2 21.000 120.000 1.000 3 1 4.000 - 17.000 0.900 1\n"
        "3 22.0");  // cut by a run that was killed
    const bench::FrameLog log = bench::ParseFrameLog(text);
    ASSERT_EQ(log.frames.size(), 2u);
    EXPECT_TRUE(log.frames[0].queue_read);
    EXPECT_DOUBLE_EQ(log.frames[0].queued_ms, 0.5);
    EXPECT_DOUBLE_EQ(log.frames[0].waited_ms, 16.5);
    EXPECT_DOUBLE_EQ(log.frames[0].run_ms, 1.4);
    EXPECT_FALSE(log.frames[1].queue_read);
    EXPECT_DOUBLE_EQ(log.frames[1].queued_ms, 0);
    EXPECT_DOUBLE_EQ(log.frames[1].own_ms, 4);
    EXPECT_EQ(log.frames[1].blocks, 1);
    EXPECT_EQ(log.unread.rfind("the run-queue wait could not be read (/proc/thread-self/schedstat", 0), 0u)
        << log.unread;
    std::istringstream read_throughout("1 20.000 100.000 1.500 0 2 3.000 0.500 16.500 1.400 0\n");
    EXPECT_EQ(bench::ParseFrameLog(read_throughout).unread, "");
}

// A frame's own time that was neither run nor queued is the machine's
// where the frame blocked on nothing; where it blocked, its waits may hold
// it.
TEST(FrameLog, ALargestFrameIsTakenApart) {
    const struct {
        const char* name;
        bench::FrameTime frame;
        const char* said;
    } cases[] = {
        {"time the machine took unseen", {.own_ms = 18.9, .queued_ms = 0.4, .run_ms = 2.5, .blocks = 0},
         "18.9 ms: 2.5 run, 0.4 queued taken off, 16.4 unaccounted (blocked on nothing)"},
        {"a wait of the program's", {.own_ms = 40, .queued_ms = 1, .run_ms = 5, .blocks = 3},
         "40 ms: 5 run, 1 queued taken off, 35 blocked in 3 waits or unaccounted"},
        {"all its own work", {.own_ms = 12, .queued_ms = 0, .run_ms = 12.1, .blocks = 1},
         "12 ms: 12.1 run, 0 queued taken off, 0 blocked in 1 wait or unaccounted"},
        {"the queue not read", {.own_ms = 20, .queue_read = false, .run_ms = 4, .blocks = 0},
         "20 ms: 4 run, queue not read, 16 queued or unaccounted (blocked on nothing)"},
        {"the queue not read in a frame that blocked", {.own_ms = 20, .queue_read = false, .run_ms = 4, .blocks = 2},
         "20 ms: 4 run, queue not read, 16 queued, blocked in 2 waits or unaccounted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bench::DescribeFrame(c.frame), c.said);
    }
}

// The verdict stays the one word the bench runner reads in the goal,
// whatever is said beside it.
TEST(FrameLog, TheRealClockRowSaysTheLoadTheLargestFramesAndWhatItCouldNotRead) {
    const bench::TwoPlays verdict = bench::HoldSmallerLargest({5, 18.9, 3}, {38.7, 2}, 16.7);
    const bench::PlayMachine machine[2] = {{21.3, 30.5}, {28, -1}};
    const bench::FrameTime largest[2] = {{.own_ms = 18.9, .queued_ms = 0.4, .run_ms = 2.5, .blocks = 0},
                                         {.own_ms = 38.7, .queued_ms = 3, .run_ms = 10, .blocks = 2}};
    const std::regex verdict_word("(^|[^[:alnum:]_])(met|MISSED)([^[:alnum:]_]|$)");
    for (bool read : {true, false}) {
        SCOPED_TRACE(read ? "read" : "not read");
        const std::string label = bench::RealClockLabel(verdict, machine, largest, read, 16.7);
        const std::string goal = label.substr(label.find("goal:"));
        EXPECT_EQ(std::distance(std::sregex_iterator(goal.begin(), goal.end(), verdict_word), std::sregex_iterator()),
                  1)
            << label;
        EXPECT_NE(label.find(": 18.9 (MISSED)"), std::string::npos) << label;
        EXPECT_NE(label.find("first play load 21.3 to 30.5, largest frame 18.9 ms: 2.5 run, 0.4 queued taken off, "
                             "16.4 unaccounted"),
                  std::string::npos)
            << label;
        EXPECT_NE(label.find("second play load 28 to unknown, largest frame 38.7 ms: 10 run, 3 queued taken off, "
                             "28.7 blocked in 2 waits"),
                  std::string::npos)
            << label;
        EXPECT_EQ(label.find("the run-queue wait could not be read: figures are wall times") != std::string::npos,
                  !read)
            << label;
        EXPECT_EQ(label.find("own time") != std::string::npos, read) << label;
    }
}

}  // namespace
