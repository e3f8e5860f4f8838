/*
 * Checks how ProbeDisplay accepts or refuses a display under controlled environment variables.
 * EnvVar sets the driver and display names for a scope and puts the old values back, so tests do
 * not affect each other. Refusals must be a single line that names the cause.
 */
#include "platform/display_probe.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/absent_display.h"

namespace {

using testdisplay::kAbsentWaylandDisplay;
using testdisplay::kAbsentX11Display;

// Sets or clears an environment variable for the scope of a test.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        // Copied, since the setenv below may invalidate the pointer. An empty optional means the
        // variable was unset, which differs from set but empty.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~EnvVar() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DisplayProbe, DriversThatShowNothingAreKnown) {
    for (const char* d : {"dummy", "offscreen", "evdev"}) EXPECT_TRUE(platform::IsOffscreenVideoDriver(d)) << d;
    // SDL returns a null driver name while video is not initialised.
    EXPECT_TRUE(platform::IsOffscreenVideoDriver(nullptr));
    for (const char* d : {"x11", "wayland", "KMSDRM"}) EXPECT_FALSE(platform::IsOffscreenVideoDriver(d)) << d;
}

TEST(DisplayProbe, ANamedDriverIsTheUsersChoice) {
    EnvVar driver("SDL_VIDEODRIVER", "dummy");
    // With both display variables cleared, only the named driver can account for the success.
    EnvVar x11("DISPLAY", nullptr);
    EnvVar wayland("WAYLAND_DISPLAY", nullptr);
    std::string why = "untouched";
    EXPECT_TRUE(platform::ProbeDisplay(&why));
    EXPECT_EQ(why, "untouched");
}

TEST(DisplayProbe, AnUnreachableDisplayIsNamedInTheRefusal) {
    EnvVar driver("SDL_VIDEODRIVER", nullptr);
    EnvVar x11("DISPLAY", kAbsentX11Display);
    // Not left unset: Wayland would then try its default socket.
    EnvVar wayland("WAYLAND_DISPLAY", kAbsentWaylandDisplay);
    std::string why;
    ASSERT_FALSE(platform::ProbeDisplay(&why));
    // The leading space keeps WAYLAND_DISPLAY= from matching, as an underscore comes before its
    // DISPLAY.
    EXPECT_NE(why.find(std::string(" DISPLAY=") + kAbsentX11Display), std::string::npos) << why;
    EXPECT_NE(why.find("SDL_VIDEODRIVER=dummy"), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
}

// A driver named by the user must open, or the program would play into
// nothing: no window, and SDL's quit-on-signal events never read.
TEST(DisplayProbe, ANamedDriverThatCannotOpenIsRefusedByName) {
    struct Case {
        const char* driver;
        const char* x11;
    } cases[] = {{"x11", nullptr}, {"wayland", kAbsentX11Display}, {"no-such-driver", nullptr}};
    EnvVar wayland("WAYLAND_DISPLAY", kAbsentWaylandDisplay);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        // Built anew for each case and undone at the end of the pass, even when an ASSERT leaves
        // the test early.
        EnvVar driver("SDL_VIDEODRIVER", c.driver);
        EnvVar x11("DISPLAY", c.x11);
        std::string why;
        ASSERT_FALSE(platform::ProbeDisplay(&why));
        EXPECT_NE(why.find(std::string("\"") + c.driver + "\""), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
        // A refused probe must not leave SDL's video subsystem running, or the next case would
        // start from a different state.
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    }
}

}  // namespace
