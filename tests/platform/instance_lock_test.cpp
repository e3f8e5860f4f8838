// The single-instance lock across processes: who holds it is named, and it
// goes with the process that took it, whatever that process forked.
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("brume_lock_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        ::setenv("BRUME_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("BRUME_RUNTIME_DIR");
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

// A process that takes the lock, forks a child that lives on (as a box
// drawn by a helper process would), reports the child's pid and waits.
pid_t StartHolderWithChild(pid_t* child) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(fds[0]);
        platform::InstanceLock lock;
        pid_t kid = -1;
        if (lock.Acquire("BRUME_TEST")) {
            kid = ::fork();
            if (kid == 0) {
                ::close(fds[1]);
                for (;;) ::pause();
            }
        }
        if (::write(fds[1], &kid, sizeof kid) != sizeof kid) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(fds[1]);
    if (::read(fds[0], child, sizeof *child) != sizeof *child) *child = -1;
    ::close(fds[0]);
    return holder;
}

TEST_F(InstanceLockTest, AKilledHolderLeavesNoLockBehindInItsChildren) {
    pid_t child = -1;
    const pid_t holder = StartHolderWithChild(&child);
    ASSERT_GT(holder, 0);
    ASSERT_GT(child, 0) << "the holder did not get the lock";

    platform::InstanceLock second;
    EXPECT_FALSE(second.Acquire("BRUME_TEST"));
    EXPECT_EQ(second.Holder(), holder);
    EXPECT_EQ(second.Path(), (dir_ / ("BRUME_TEST-" + std::to_string(::getuid()) + ".lock")).string());

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // The child still runs, and the next start gets the lock.
    EXPECT_EQ(::kill(child, 0), 0);
    EXPECT_TRUE(second.Acquire("BRUME_TEST"));
    EXPECT_EQ(second.Holder(), 0);
    ::kill(child, SIGKILL);
}

// Only a lock held by another process stops a start. A file system that
// refuses record locks, or a folder where no lock file can be made, runs
// the program without the lock, saying why.
TEST_F(InstanceLockTest, OnlyAHeldLockStopsAStart) {
    static int refusal = 0;
    struct Case {
        int error;
        bool runs;
        const char* problem;
    } cases[] = {
        {EAGAIN, false, ""},
        {EACCES, false, ""},
        {ENOLCK, true, "the lock could not be taken: No locks available"},
        {EINVAL, true, "the lock could not be taken: Invalid argument"},
    };
    for (const Case& c : cases) {
        refusal = c.error;
        platform::InstanceLock::SetLockCallForTest([](int, struct flock*) {
            errno = refusal;
            return -1;
        });
        platform::InstanceLock lock;
        EXPECT_EQ(lock.Acquire("BRUME_TEST"), c.runs) << c.error;
        EXPECT_FALSE(lock.Held()) << c.error;
        EXPECT_EQ(lock.Problem(), c.problem) << c.error;
    }
    platform::InstanceLock::SetLockCallForTest(nullptr);

    ::setenv("BRUME_RUNTIME_DIR", (dir_ / "missing").c_str(), 1);
    platform::InstanceLock nowhere;
    EXPECT_TRUE(nowhere.Acquire("BRUME_TEST"));
    EXPECT_FALSE(nowhere.Held());
    EXPECT_EQ(nowhere.Problem(), "the lock file could not be made: No such file or directory");
}

}  // namespace
