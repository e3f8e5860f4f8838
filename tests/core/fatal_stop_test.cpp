// The fatal stop with a sound device that never closes: SDL's audio thread
// is blocked in a write into a FIFO nobody reads, and ending SDL would
// join it for ever. The writes handed over are done first; the wait on SDL
// is then given up, said on standard error and in the log, and the process
// ends with the fatal stop's status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "core/diag.h"
#include "core/stop_waits.h"
#include "platform/sound_output.h"
#include "platform/window_system.h"

namespace fs = std::filesystem;

namespace {

TEST(DiagFatal, AStuckSoundDeviceIsGivenUpOnOnceTheWritesAreDone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The re-started test program that runs the statement finds the folder
    // here.
    if (!std::getenv("BRUME_TEST_STUCK_SOUND"))
        ::setenv("BRUME_TEST_STUCK_SOUND",
                 (fs::temp_directory_path() / ("brume_stuck_sound_" + std::to_string(::getpid()))).c_str(), 1);
    const fs::path dir = std::getenv("BRUME_TEST_STUCK_SOUND");
    fs::create_directories(dir);
    ::mkfifo((dir / "sound.fifo").c_str(), 0600);
    EXPECT_EXIT(
        {
            // A hang guard: a process still waiting then ends by the signal.
            ::alarm(120);
            const fs::path fifo = dir / "sound.fifo";
            // A reader that never reads, holding a page: the device's first
            // write blocks.
            const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (reader < 0) std::_Exit(3);
            ::fcntl(reader, F_SETPIPE_SZ, 4096);
            ::setenv("SDL_AUDIODRIVER", "disk", 1);
            ::setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);
            SystemLog().SetFileName((dir / "log_system.txt").c_str());
            platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return IDOK; });
            platform::InitWindowSystem();
            IDirectSound* sound = nullptr;
            if (platform::DirectSoundCreate(&sound) != S_OK) std::_Exit(4);
            // The device's thread has filled the FIFO (silence or mixed
            // frames) and waits in its write.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            int held = 0;
            while ((::ioctl(reader, FIONREAD, &held) != 0 || held < 4096) &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            KestStopWait written([] { std::fprintf(stderr, "written\n"); });
            FatalError(g_kest_fatal, "x");
        },
        ::testing::ExitedWithCode(255),
        "written\n(.|\n)*brume: gave up waiting for SDL to end \\(the sound device's and the display's threads\\) "
        "after 5 s; the program's data is written, the program ends\n$");
    const std::string log = [&] {
        std::ifstream in(dir / "log_system.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    EXPECT_NE(log.find("brume: gave up waiting for SDL to end"), std::string::npos) << log;
    fs::remove_all(dir);
    ::unsetenv("BRUME_TEST_STUCK_SOUND");
}

}  // namespace
