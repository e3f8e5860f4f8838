// The virtual display harness itself: a test gets a display of its own that
// X clients reach, side by side with another, and gone after Stop.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/virtual_display.h"

namespace {

TEST(VirtualDisplay, StartsAServerClientsReachAndStopsIt) {
    testdisplay::VirtualDisplay a, b;
    ASSERT_TRUE(a.Start()) << a.Error();
    ASSERT_TRUE(b.Start()) << b.Error();
    EXPECT_NE(a.Name(), b.Name());
    std::string out;
    EXPECT_EQ(a.Run({"xdotool", "getdisplaygeometry"}, 5, &out), 0);
    EXPECT_EQ(out, "1024 768\n");
    const std::string socket = "/tmp/.X11-unix/X" + a.Name().substr(1);
    EXPECT_TRUE(std::filesystem::exists(socket));
    a.Stop();
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_EQ(b.Run({"xdotool", "getdisplaygeometry"}, 5, &out), 0);
}

}  // namespace
