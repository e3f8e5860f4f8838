// A machine that can make no more threads (its process limit reached,
// memory short) by the time the reader quits: the way out does its work
// without them, its waits still watched, and ends with status 0, the
// settings and the global data written.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/support/program_run.h"

namespace {

namespace fs = std::filesystem;

class ThreadsRefused : public e2e::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        UseDemoData();
        UnwrittenData();
        RefuseThreadsOnceFlagged(dir_ / "no_more_threads");
    }
};

// Four seconds into a headless play no thread can be made any more; then
// SIGTERM. What the program says of it, it says on standard error and in
// the system log.
TEST_F(ThreadsRefused, TheWayOutWritesTheDataWithoutThem) {
    const pid_t pid = Start("0 clock hand 20\n60 presents playing.txt\n200 presents four_seconds.txt\n");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Appears(dir_ / "four_seconds.txt", pid)) << ReadText(dir_ / "stderr.txt");
    std::ofstream(dir_ / "no_more_threads") << "set\n";
    ::kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid, testdisplay::kHangGuardSeconds), 0) << ReadText(dir_ / "stderr.txt");
    ExpectDataWritten();
    const std::string err = ReadText(dir_ / "stderr.txt");
    const std::string log = ReadText(dir_ / "log_system.txt");
    const std::string said = "brume: no thread could be made (Resource temporarily unavailable); waiting for ";
    EXPECT_EQ(Count(err, said), 1) << err;
    EXPECT_EQ(Count(log, said), 1) << log;
    EXPECT_EQ(err.find("terminate called"), std::string::npos) << err;
}

}  // namespace
