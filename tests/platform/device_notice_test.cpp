/*
 * Checks what reaches standard error: the missing-device line at most once per process, nothing
 * from libraries while a QuietStandardError lives, and PrintNotice text even then. Each test
 * captures the stream first and compares the whole text, so an extra line fails too.
 */
#include "platform/device_notice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

TEST(DeviceNotice, NoAudioDeviceIsOneLineOncePerProcess) {
    testing::internal::CaptureStderr();
    // Read before reporting, because the flag lasts for the process: if something reported
    // earlier, both calls must print nothing.
    const bool earlier = platform::NoAudioDeviceReported();
    platform::ReportNoAudioDevice("ALSA: no card");
    platform::ReportNoAudioDevice("again");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(platform::NoAudioDeviceReported());
    if (!earlier) EXPECT_EQ(err, "brume: no audio device (ALSA: no card); playing without sound\n");
    else EXPECT_EQ(err, "");
}

TEST(DeviceNotice, QuietStandardErrorSwallowsLibraryChatterAndThenRestores) {
    testing::internal::CaptureStderr();
    std::fputs("before\n", stderr);
    {
        platform::QuietStandardError quiet;
        std::fputs("ALSA lib pcm.c: Unknown PCM default\n", stderr);
        // Libraries write to the descriptor, not through stdio.
        const char raw[] = "error: XDG_RUNTIME_DIR is invalid\n";
        // The length leaves out the terminating zero byte. The write must still report full
        // success, so a library sees no error while being silenced.
        EXPECT_EQ(::write(STDERR_FILENO, raw, sizeof raw - 1), static_cast<ssize_t>(sizeof raw - 1));
    }
    std::fputs("after\n", stderr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "before\nafter\n");
}

// The program's own line is never swallowed: one said while a library's
// chatter is kept off (the start waiting on a sound device) still shows.
TEST(DeviceNotice, TheProgramsLineGetsPastTheQuietGuard) {
    testing::internal::CaptureStderr();
    {
        platform::QuietStandardError quiet;
        std::fputs("ALSA lib pcm.c: Unknown PCM default\n", stderr);
        {
            // A second guard inside the first: the notice must get past both, and the next one
            // past the outer guard after the inner has ended.
            platform::QuietStandardError inner;
            platform::PrintNotice("brume: waiting for the sound device");
        }
        platform::PrintNotice("brume: still waiting");
    }
    platform::PrintNotice("brume: done");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "brume: waiting for the sound device\nbrume: still waiting\nbrume: done\n");
}

}  // namespace
