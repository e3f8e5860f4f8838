// The program plays into SDL's "disk" sound driver writing into a FIFO
// whose reader has stopped reading (or that nobody reads at all): the
// sound device's thread blocks in its write, and closing the device, or
// opening it, never ends. The program's own data is written first; then
// the way out gives up on the device within a few seconds, saying so on
// standard error and in the log, and a second quit signal ends it at once.
// A start blocked in the device's open ends on a quit signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/support/program_run.h"
#include "support/stopped_fifo.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class StuckSound : public e2e::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        UseDemoData();
        UseDemoConfig();
        fifo_ = dir_ / "sound.fifo";
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
        // The sound goes to the device, not to the test's capture.
        env_ = {{"BRUME_SOUND_CAPTURE", std::nullopt},
                {"SDL_AUDIODRIVER", std::string("disk")},
                {"SDL_DISKAUDIOFILE", fifo_.string()}};
    }
    void TearDown() override {
        if (reader_ >= 0) ::close(reader_);
        if (log_reader_ >= 0) ::close(log_reader_);
        ProgramRun::TearDown();
    }

    // A reader that has stopped: the FIFO is open for reading and never
    // read, and holds a page at most, so the device's first write blocks.
    void OpenStoppedReader() {
        reader_ = testfs::StoppedReader(fifo_);
        EXPECT_GE(reader_, 0) << fifo_;
    }

    // Whether `what` shows up on the program's standard error while it
    // runs (a generous hang guard). A program that ended is left to Wait.
    bool Said(const std::string& what, pid_t pid, double seconds = 120) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds * e2e::kProgramTimeScale);
        while (Clock::now() < deadline) {
            if (ReadText(dir_ / "stderr.txt").find(what) != std::string::npos) return true;
            siginfo_t ended{};
            if (::waitid(P_PID, pid, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ReadText(dir_ / "stderr.txt").find(what) != std::string::npos;
    }

    // The one-at-a-time lock is free: a second start would not be refused.
    bool LockFree() {
        const fs::path lock = dir_ / "run" / ("BRUME_APP-" + std::to_string(::getuid()) + ".lock");
        const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return true;
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        const bool free = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type == F_UNLCK;
        ::close(fd);
        return free;
    }

    // Waits (a hang guard) for the story's first page to be shown.
    void WaitForPage() {
        const auto deadline = Clock::now() + std::chrono::duration<double>(120 * e2e::kProgramTimeScale);
        while (!fs::exists(dir_ / "playing.txt") && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    fs::path fifo_;
    int reader_ = -1;
    int log_reader_ = -1;
};

constexpr const char* kGaveUp = "brume: gave up waiting for the sound device (SDL audio driver \"disk\") to close";

// Every way out ends within a few seconds of its own, its data written,
// saying what it gave up on.
TEST_F(StuckSound, EveryWayOutGivesUpOnTheDevice) {
    const struct {
        const char* how;
        int signal;  // 0: the script's close, answered by the close question
    } cases[] = {
        {"SIGTERM", SIGTERM},
        {"SIGINT", SIGINT},
        {"the close question's OK", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        fs::remove(dir_ / "playing.txt");
        UnwrittenData();
        OpenStoppedReader();
        const pid_t pid = Start(c.signal ? "0 clock hand 20\n60 presents playing.txt\n"
                                         : "0 clock hand 20\n60 presents playing.txt\n70 close\n");
        ASSERT_GT(pid, 0);
        if (c.signal) {
            WaitForPage();
            ::kill(pid, c.signal);
        }
        // The program's own bound is a few seconds; this is a hang guard.
        EXPECT_EQ(Wait(pid, testdisplay::kHangGuardSeconds), 0) << ReadText(dir_ / "stderr.txt");
        ExpectDataWritten();
        ExpectToldOnce({kGaveUp});
        EXPECT_TRUE(LockFree());
        ::close(reader_);
        reader_ = -1;
    }
}

// A second signal does not wait for the device.
TEST_F(StuckSound, ASecondSignalEndsItAtOnce) {
    UnwrittenData();
    OpenStoppedReader();
    const pid_t pid = Start("0 clock hand 20\n60 presents playing.txt\n");
    ASSERT_GT(pid, 0);
    WaitForPage();
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(Said("brume: waiting for the sound device", pid)) << ReadText(dir_ / "stderr.txt");
    ::kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid, testdisplay::kHangGuardSeconds), 0) << ReadText(dir_ / "stderr.txt");
    ExpectDataWritten();
    ExpectToldOnce({"brume: a quit signal while the program ends: no longer waiting for the sound device"});
    EXPECT_EQ(ReadText(dir_ / "stderr.txt").find(kGaveUp), std::string::npos);
    EXPECT_TRUE(LockFree());
}

// The system log is a FIFO too, whose reader holds it open and reads
// nothing: the way out's line into it blocks, and the device is given up
// on all the same, within a few seconds, the data written and the end said
// on standard error.
TEST_F(StuckSound, ALogThatTakesNothingHoldsNoGiveUp) {
    UnwrittenData();
    OpenStoppedReader();
    const fs::path log = dir_ / "log_system.txt";
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    log_reader_ = testfs::StoppedReader(log);
    ASSERT_GE(log_reader_, 0);
    const pid_t pid = Start("0 clock hand 20\n60 presents playing.txt\n");
    ASSERT_GT(pid, 0);
    WaitForPage();
    // The log's pipe is filled: the program's next line into it blocks.
    ASSERT_TRUE(testfs::FillFifo(log));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid, testdisplay::kHangGuardSeconds), 0) << ReadText(dir_ / "stderr.txt");
    ExpectDataWritten();
    const std::string err = ReadText(dir_ / "stderr.txt");
    EXPECT_EQ(Count(err, "brume: waiting for the sound device"), 1) << err;
    EXPECT_EQ(Count(err, kGaveUp), 1) << err;
    EXPECT_TRUE(LockFree());
}

// No thread can be made any more by the time the reader quits: the waits
// of the way out are watched all the same, without one. The device is
// given up on within the bound, or at once on a second quit signal, which
// is said on standard error and in the log, as is the wait; a log that
// takes nothing (a FIFO filled as no thread can be made) holds no end.
TEST_F(StuckSound, WithoutThreadsTheWayOutGivesUpAllTheSame) {
    const fs::path flag = dir_ / "no_more_threads";
    const fs::path log = dir_ / "log_system.txt";
    RefuseThreadsOnceFlagged(flag);
    const struct {
        const char* how;
        bool second_signal;
        bool stuck_log;
    } cases[] = {
        {"one signal", false, false},
        {"a second signal", true, false},
        {"one signal, a log that takes nothing", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        for (const fs::path& file : {dir_ / "playing.txt", flag, log}) fs::remove(file);
        UnwrittenData();
        OpenStoppedReader();
        if (c.stuck_log) {
            ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
            log_reader_ = testfs::StoppedReader(log);
            ASSERT_GE(log_reader_, 0);
        }
        const pid_t pid = Start("0 clock hand 20\n60 presents playing.txt\n");
        ASSERT_GT(pid, 0);
        WaitForPage();
        if (c.stuck_log) {
            EXPECT_TRUE(testfs::FillFifo(log));
        }
        std::ofstream(flag) << "set\n";
        ::kill(pid, SIGTERM);
        if (c.second_signal) {
            EXPECT_TRUE(Said("brume: waiting for the sound device", pid)) << ReadText(dir_ / "stderr.txt");
            ::kill(pid, SIGTERM);
        }
        EXPECT_EQ(Wait(pid, testdisplay::kHangGuardSeconds), 0) << ReadText(dir_ / "stderr.txt");
        ExpectDataWritten();
        const std::vector<std::string> told = {
            "brume: no thread could be made (Resource temporarily unavailable)",
            "brume: waiting for the sound device (SDL audio driver \"disk\") to close (1 s so far)",
            c.second_signal ? "brume: a quit signal while the program ends: no longer waiting for the sound device"
                            : kGaveUp};
        if (c.stuck_log) {
            const std::string err = ReadText(dir_ / "stderr.txt");
            for (const std::string& line : told) EXPECT_EQ(Count(err, line), 1) << line << "\n" << err;
            ::close(log_reader_);
            log_reader_ = -1;
        } else {
            ExpectToldOnce(told);
        }
        EXPECT_TRUE(LockFree());
        ::close(reader_);
        reader_ = -1;
    }
}

// Nobody opens the FIFO for reading: the start waits in the device's open,
// says so, and a quit signal ends it.
TEST_F(StuckSound, AStartWaitingForTheDeviceEndsOnASignal) {
    const pid_t pid = Start("0 clock hand 20\n60 presents playing.txt\n");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Said("brume: waiting for the sound device (SDL audio driver \"disk\") to open", pid))
        << ReadText(dir_ / "stderr.txt");
    ::kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid, testdisplay::kHangGuardSeconds), 1) << ReadText(dir_ / "stderr.txt");
    ExpectToldOnce({"brume: a quit signal came while waiting for the sound device (SDL audio driver \"disk\") "
                    "to open; the start ends"});
    EXPECT_FALSE(fs::exists(dir_ / "playing.txt"));
    EXPECT_TRUE(LockFree());
}

}  // namespace
