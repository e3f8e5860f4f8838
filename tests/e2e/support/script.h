// A replay script: input events at program times on the hand clock (or,
// with RealClock, on the real one), in the input-script format of
// platform/input_script.h.
#pragma once
#include <sstream>
#include <string>

namespace e2e {

// Events at program times; the hand clock moves `frame_ms` a frame.
class Script {
public:
    explicit Script(int frame_ms = 20) : frame_ms_(frame_ms) {}

    // Runs on the real clock: events stay timed by frames, At(ms) naming the
    // frame that frames `frame_ms` apart reach at that time; a slower frame
    // makes every later event come later.
    Script& RealClock() {
        real_clock_ = true;
        return *this;
    }

    Script& At(int ms) {
        frame_ = ms / frame_ms_;
        return *this;
    }
    Script& Key(const std::string& sdl_name, bool down) { return Line("key " + sdl_name + (down ? " down" : " up")); }
    // Down now, up at the next frame.
    Script& Tap(const std::string& sdl_name) { return Line("tap " + sdl_name); }
    // Letters and spaces, one key every other frame.
    Script& Type(const std::string& letters) {
        for (char c : letters) {
            Line("tap " + (c == ' ' ? std::string("Space") : std::string(1, c)));
            frame_ += 2;
        }
        return *this;
    }
    Script& Click(int x, int y, const char* button = "left") {
        return Line("click " + std::to_string(x) + " " + std::to_string(y) + " " + button);
    }
    Script& Move(int x, int y) { return Line("move " + std::to_string(x) + " " + std::to_string(y)); }
    Script& Wheel(int steps) { return Line("wheel " + std::to_string(steps)); }
    // Saves the frame presented now as NAME.png in the run's folder.
    Script& Shot(const std::string& name) { return Line("shot " + name + ".png"); }
    Script& Close() { return Line("close"); }
    // Posts the named scenario request; a script with such lines also has
    // the quick save and load registered as "save_test" and "load_test".
    Script& Request(const std::string& name) { return Line("request " + name); }
    // Logs every frame's wall time into FILE (see platform/input_script.h).
    Script& FrameTimes(const std::string& file) {
        frame_times_ = file;
        return *this;
    }

    std::string Text() const {
        std::string head = real_clock_ ? "" : "0 clock hand " + std::to_string(frame_ms_) + "\n";
        if (!frame_times_.empty()) head += "0 frametimes " + frame_times_ + "\n";
        return head + lines_.str();
    }

private:
    Script& Line(const std::string& event) {
        lines_ << frame_ << ' ' << event << '\n';
        return *this;
    }
    int frame_ms_;
    bool real_clock_ = false;
    int frame_ = 0;
    std::string frame_times_;
    std::ostringstream lines_;
};

}  // namespace e2e
