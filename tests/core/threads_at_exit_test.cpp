// The count of threads left as a process ends, which the tests of every
// way out rely on: a thread of the code under test still running is named;
// one made and joined is not, nor a runtime's own (ThreadSanitizer keeps a
// thread of its own from the first thread made to the end).
#include "support/threads_at_exit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

TEST(ThreadsAtExitCount, NamesOnlyTheThreadsTheCodeLeaves) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* what;
        bool leave_one;
        const char* said;
    } cases[] = {
        {"one made and joined", false, "threads at exit: none\n$"},
        {"one left running", true, "threads at exit: [^\n]+ \\([0-9]+\\)\n$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                testthreads::SayThreadsAtExit();
                std::thread worker([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
                if (c.leave_one) {
                    std::thread([] {
                        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
                    }).detach();
                }
                worker.join();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), c.said);
    }
}

}  // namespace
