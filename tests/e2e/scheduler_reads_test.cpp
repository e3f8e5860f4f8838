// The scheduler's statistics of a thread (its time on the run queue) are
// read only while the frame log measures frames: the reader's program,
// which keeps no such log, opens none of them. Both plays go from the
// title into the story, whose global data is written on a work thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/support/program_run.h"
#include "e2e/support/script.h"

namespace {

namespace fs = std::filesystem;

class SchedulerReads : public e2e::ProgramRun {};

TEST_F(SchedulerReads, OnlyTheFrameLogReadsThem) {
    if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    UseDemoData();
    UseDemoConfig();
    // The leak check cannot run under a tracer.
    env_ = {{"ASAN_OPTIONS", std::string("detect_leaks=0")}};
    for (const bool frame_log : {false, true}) {
        SCOPED_TRACE(frame_log ? "with the frame log" : "the reader's play");
        const fs::path trace = dir_ / "trace.txt";
        fs::remove(trace);
        wrapper_ = {"strace", "-f", "-e", "trace=open,openat", "-o", trace.string()};
        e2e::Script s(40);
        if (frame_log) s.FrameTimes((dir_ / "frames.txt").string());
        s.At(10400).Tap("Return").At(14000).Close();
        ASSERT_EQ(Run(s.Text(), 240), 0) << ReadText(dir_ / "stderr.txt");
        const std::string opened = ReadText(trace);
        ASSERT_NE(opened.find("config.cfg"), std::string::npos) << "nothing traced:\n" << opened;
        EXPECT_EQ(Count(opened, "schedstat") > 0, frame_log) << opened;
    }
}

}  // namespace
