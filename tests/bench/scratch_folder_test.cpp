// A bench's scratch folder goes when the bench ends, however it ends: by
// its destructors, or crashed, killed or interrupted with its whole process
// group (a terminal's Ctrl+C), where none run.
#include "scratch_folder.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Whether `dir` is gone within `seconds`.
bool GoneWithin(const fs::path& dir, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (fs::exists(dir)) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A stand-in bench in a process group of its own: makes its scratch folder
// with a file in it, says where, then ends by its destructors (`signal` 0)
// or by `signal` sent to its group. Returns the folder, "" when the bench
// said nothing within a minute.
fs::path RunBench(const fs::path& tmp, int signal, pid_t* bench) {
    int said[2];
    if (::pipe(said) != 0) return {};
    *bench = ::fork();
    if (*bench < 0) return {};
    if (*bench == 0) {
        ::close(said[0]);
        ::setpgid(0, 0);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        {
            bench::ScratchFolder folder("brume_bench");
            std::ofstream(folder.dir() / "frame_times.txt") << "1 5.0\n";
            const std::string where = folder.dir().string();
            if (::write(said[1], where.data(), where.size()) != ssize_t(where.size())) ::_exit(2);
            ::close(said[1]);
            if (signal) {
                // The default action, as a bench without the sanitizers'
                // handlers meets it.
                ::signal(signal, SIG_DFL);
                ::kill(0, signal);
                ::pause();
            }
        }
        ::_exit(0);
    }
    ::close(said[1]);
    std::string where;
    char buf[4096];
    pollfd in{said[0], POLLIN, 0};
    while (::poll(&in, 1, 60000) > 0) {
        const ssize_t n = ::read(said[0], buf, sizeof buf);
        if (n <= 0) break;
        where.append(buf, size_t(n));
    }
    ::close(said[0]);
    return where;
}

TEST(ScratchFolder, GoesWhenTheBenchEndsHoweverItEnds) {
    const struct {
        const char* name;
        int signal;
    } cases[] = {{"ended", 0}, {"crashed", SIGSEGV}, {"killed", SIGKILL}, {"interrupted", SIGINT}};
    testfs::TempFolder tmp("brume_scratch");
    ASSERT_TRUE(tmp.Made());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t bench = -1;
        const fs::path dir = RunBench(tmp.path(), c.signal, &bench);
        ASSERT_GT(bench, 0);
        int status = 0;
        const auto deadline = Clock::now() + std::chrono::minutes(1);
        while (::waitpid(bench, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ::kill(-bench, SIGKILL);
                ::waitpid(bench, &status, 0);
                FAIL() << "the stand-in bench did not end";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(dir.empty()) << "the stand-in bench made no folder";
        EXPECT_EQ(dir.parent_path(), tmp.path());
        if (c.signal) {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.signal);
            EXPECT_TRUE(GoneWithin(dir, 60)) << dir << " is left after the bench ended";
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_FALSE(fs::exists(dir)) << "the folder is left after its bench was done with it";
        }
    }
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

}  // namespace
