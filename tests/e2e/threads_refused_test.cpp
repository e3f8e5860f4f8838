// A machine that can make no more threads (its process limit reached,
// memory short) by the time the reader quits: the way out does its work
// without them, its waits still watched, and ends with status 0, the
// settings and the global data written; a standard error or a log that
// takes nothing holds none of it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/support/program_run.h"
#include "support/stopped_fifo.h"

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

// As above, with standard error or the system log a FIFO that takes
// nothing from the moment no thread can be made, and a reader who sends a
// quit signal three times, three seconds apart, as one who sees no end
// would: the program ends with status 0, its data written, and says on the
// sink that takes that no thread could be made.
TEST_F(ThreadsRefused, ASinkThatTakesNothingHoldsNoWayOut) {
    const struct {
        const char* what;
        const char* fifo;
        bool standard_error;
    } cases[] = {
        {"standard error", "stderr.pipe", true},
        {"the system log", "log_system.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* file : {"no_more_threads", "four_seconds.txt", "log_system.txt", "stderr.txt"})
            fs::remove(dir_ / file);
        UnwrittenData();
        const fs::path fifo = dir_ / c.fifo;
        fs::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const int reader = testfs::StoppedReader(fifo);
        ASSERT_GE(reader, 0);
        // The shell opens the FIFO (its reader is there) and runs the
        // program with standard error into it.
        wrapper_.clear();
        if (c.standard_error) wrapper_ = {"/bin/sh", "-c", "exec \"$0\" 2>" + fifo.string()};
        const pid_t pid = Start("0 clock hand 20\n60 presents playing.txt\n200 presents four_seconds.txt\n");
        ASSERT_GT(pid, 0);
        const bool four_seconds = Appears(dir_ / "four_seconds.txt", pid);
        EXPECT_TRUE(four_seconds);
        EXPECT_TRUE(testfs::FillFifo(fifo));
        std::ofstream(dir_ / "no_more_threads") << "set\n";
        for (int signal = 0; four_seconds && signal < 3 && !Ended(pid); ++signal) {
            ::kill(pid, SIGTERM);
            const auto next = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (!Ended(pid) && std::chrono::steady_clock::now() < next)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The sink that takes (a FIFO is never opened to be read here: with
        // no writer left the open would wait for ever).
        const fs::path taking = dir_ / (c.standard_error ? "log_system.txt" : "stderr.txt");
        EXPECT_EQ(Wait(pid, testdisplay::kHangGuardSeconds), 0) << ReadText(taking);
        ExpectDataWritten();
        const std::string said = ReadText(taking);
        EXPECT_EQ(Count(said, "brume: no thread could be made (Resource temporarily unavailable)"), 1) << said;
        ::close(reader);
        fs::remove(fifo);
    }
}

}  // namespace
