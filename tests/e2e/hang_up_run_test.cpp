// The terminal the program was started from is closed while the story
// plays (SIGHUP): the program quits as on SIGTERM, with status 0, its
// settings and global data written. Started with SIGHUP ignored (nohup),
// it plays on through one.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "e2e/support/program_run.h"

namespace {

class HangUpRun : public e2e::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        UseDemoData();
        UnwrittenData();
    }

    std::string Said() { return ReadText(dir_ / "stderr.txt"); }
};

TEST_F(HangUpRun, AHangUpEndsThePlayWithItsDataWritten) {
    const pid_t pid = Start("0 clock hand 20\n60 presents playing.txt\n");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Appears(dir_ / "playing.txt", pid)) << Said();
    ::kill(pid, SIGHUP);
    EXPECT_EQ(Wait(pid, testdisplay::kHangGuardSeconds), 0) << Said();
    ExpectDataWritten();
}

// A quit is over within a frame or two of its signal: frames presented
// well after the hang-up show it was not taken.
TEST_F(HangUpRun, StartedWithHangUpsIgnoredItPlaysOnThroughOne) {
    wrapper_ = {"nohup"};
    const pid_t pid = Start("0 clock hand 20\n60 presents playing.txt\n300 presents played_on.txt\n");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Appears(dir_ / "playing.txt", pid)) << Said();
    ::kill(pid, SIGHUP);
    EXPECT_TRUE(Appears(dir_ / "played_on.txt", pid)) << Said();
    EXPECT_FALSE(Ended(pid)) << "the hang-up ended it";
    ::kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid, testdisplay::kHangGuardSeconds), 0) << Said();
    ExpectDataWritten();
}

}  // namespace
