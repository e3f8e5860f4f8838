// The virtual display harness itself: a test gets a display of its own that
// X clients reach, side by side with another, and gone after Stop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/virtual_display.h"

namespace {

TEST(VirtualDisplay, StartsAServerClientsReachAndStopsIt) {
    testdisplay::VirtualDisplay a, b;
    ASSERT_TRUE(a.Start()) << a.Error();
    ASSERT_TRUE(b.Start()) << b.Error();
    EXPECT_NE(a.Name(), b.Name());
    std::string out;
    EXPECT_EQ(a.Run({"xdotool", "getdisplaygeometry"}, testdisplay::kHangGuardSeconds, &out), 0);
    EXPECT_EQ(out, "1024 768\n");
    const std::string socket = "/tmp/.X11-unix/X" + a.Name().substr(1);
    struct stat before {};
    ASSERT_EQ(::stat(socket.c_str(), &before), 0) << socket;
    a.Stop();
    // Gone with its server; a test alongside may take the number at once,
    // but its socket is a new file, though the inode number may be reused.
    struct stat after {};
    if (::stat(socket.c_str(), &after) == 0) {
        const bool same_file = after.st_ino == before.st_ino && after.st_ctim.tv_sec == before.st_ctim.tv_sec &&
                               after.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
        EXPECT_FALSE(same_file) << socket << " outlived its server";
    }
    EXPECT_EQ(b.Run({"xdotool", "getdisplaygeometry"}, testdisplay::kHangGuardSeconds, &out), 0);
}

}  // namespace
