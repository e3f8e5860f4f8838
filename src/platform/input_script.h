// Replays a script of timed input events as if they came from SDL, and saves
// presented frames as PNG files; used by end-to-end runs of the program.
//
// One event a line, timed by the number of the presented frame (from 0):
//   <frame> key <name> down|up      SDL key name ("Return", "Escape", "Left", "A", "Left Alt")
//   <frame> tap <name>              down now, up at the next frame
//   <frame> press <x> <y> [left|right|middle]    at frame coordinates
//   <frame> release <x> <y> [left|right|middle]
//   <frame> click <x> <y> [left|right|middle]    press and release in one frame
//   <frame> move <x> <y>
//   <frame> wheel <steps>           positive is away from the user
//   <frame> close                   the window's close button
//   <frame> expose                  the window system asks for a repaint
//   <frame> shot <file.png>         saves the frame presented at <frame>, as
//                                   the view shows it
//   <frame> presents <file.txt>     writes how many frames reached the
//                                   screen up to and including <frame>
//   0 frametimes <file.txt>         writes, for every presented frame after
//                                   the first, its number, the wall time in
//                                   ms since the frame before was presented
//                                   (with the hand clock, the work of one
//                                   frame), the monotonic clock in ms when
//                                   that work began (to line frames up with
//                                   a profiler's record), the CPU time of
//                                   the presenting thread over it, in ms,
//                                   its page faults and blocking waits, and
//                                   of that time, in ms, its own, the
//                                   run-queue wait taken off it ("-" where
//                                   it could not be read, said once on a
//                                   line of its own starting with '#': the
//                                   own times are then wall times) and its
//                                   frame wait (see frame_own_time.h:
//                                   between FrameWaitBegins and
//                                   FrameWaitEnds), then the processor time
//                                   in its own time, in ms, and the blocking
//                                   waits in it
//   <frame> request <name>          hands the name to the program, which
//                                   posts it as a scenario request (see
//                                   TakeRequest)
//   0 clock hand [MS]               the program's clock moves only by its
//                                   own waits, a frame every MS (default 5)
//                                   ms, so a run's times and frames are the
//                                   same every time (the program asks
//                                   hand_clock() before it starts)
// Blank lines and lines starting with '#' are ignored.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/frame_own_time.h"

namespace platform {

class InputScript {
public:
    // Parses a script; false with a message in error() for a bad line.
    bool Load(const std::string& utf8_path);
    bool Parse(const std::string& text);
    const std::string& error() const { return error_; }
    bool active() const { return active_; }
    bool hand_clock() const { return hand_clock_; }
    int frame_period() const { return frame_period_; }

    // Where the frame is shown in the window: frame coordinates in the view
    // map onto the destination rectangle.
    void SetMapping(int dst_left, int dst_top, int dst_width, int dst_height, int view_left, int view_top,
                    int view_width, int view_height);

    // Pushes the events due at the current frame into SDL's queue.
    void InjectDue();
    // Saves the shots due at the current frame, then counts the frame.
    void FramePresented(const uint32_t* pixels, int width, int height, int stride);
    // The presenting thread blocks from now until FrameWaitEnds in the wait
    // for the next frame's slot, or pauses in the background: time that is
    // no frame's own.
    void FrameWaitBegins() {
        if (!times_path_.empty()) own_time_.WaitBegins();
    }
    void FrameWaitEnds() {
        if (!times_path_.empty()) own_time_.WaitEnds();
    }
    // Where the frame-time log's own times are measured from (tests hand
    // one reading a file of their own).
    void MeasureFramesWith(FrameOwnTime measure) { own_time_ = std::move(measure); }

    // Whether the script has request lines at all.
    bool has_requests() const { return has_requests_; }
    // The next request name that has come due, oldest first; false when
    // none waits.
    bool TakeRequest(std::string* name);

    uint32_t frame() const { return frame_; }

    // Page faults and voluntary waits (blocking calls) of one thread.
    struct ThreadCounts {
        long faults = 0;
        long waits = 0;
    };
    bool finished() const { return next_ >= events_.size() && next_shot_ >= shots_.size(); }

private:
    // The frame as the screen shows it through the view last mapped.
    void SaveShot(const std::string& file, const uint32_t* pixels, int width, int height, int stride) const;

    struct Event {
        uint32_t frame;
        enum Kind { KeyDown, KeyUp, Press, Release, Move, Wheel, Close, Expose, Shot, Presents, Request } kind;
        int scancode = 0;
        int x = 0, y = 0;
        int button = 1;
        std::string file;
    };
    void MapPoint(int fx, int fy, int& wx, int& wy) const;

    std::vector<Event> events_;
    std::vector<Event> shots_;  // shots and present counts, written after a frame
    std::vector<std::string> due_requests_;
    size_t next_ = 0;
    size_t next_shot_ = 0;
    uint32_t frame_ = 0;
    bool active_ = false;
    bool hand_clock_ = false;
    bool has_requests_ = false;
    int frame_period_ = 5;
    std::string error_;
    // The frame-time log and when the last frame was presented.
    std::string times_path_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> times_{nullptr, std::fclose};
    std::chrono::steady_clock::time_point last_present_{};
    double last_cpu_ms_ = 0;
    ThreadCounts last_counts_;
    FrameOwnTime own_time_;
    bool said_unread_ = false;  // the log said the run-queue wait was not read
    int dst_[4] = {0, 0, 0, 0};
    int view_[4] = {0, 0, 0, 0};
};

// The process's script, loaded at first use from the file named by the
// environment variable BRUME_SCRIPT (inactive when unset).
InputScript& GetInputScript();

}  // namespace platform
