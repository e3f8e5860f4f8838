/*
 * Plays a text script of numbered frames into the program: input goes through SDL's event queue as
 * if a user had made it, and pictures, present counts and frame times go out to files. Parse sorts
 * the lines into two lists, events_ for InjectDue and shots_ for FramePresented, each walked once
 * by its own forward index. Both compare against frame_, which FramePresented raises at its end,
 * so InjectDue has to run before a frame's present for that frame to see its input. Mouse
 * positions are written in frame pixels and pass through the rectangles last given to SetMapping.
 */
#include "platform/input_script.h"

#include <SDL.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/png_file.h"
#include "platform/presenter.h"

namespace platform {

bool InputScript::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error_ = "cannot open input script " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return Parse(ss.str());
}

namespace {
// Page faults and waits of the calling thread so far: what makes a frame
// slow on a busy machine without showing as its own work.
InputScript::ThreadCounts ThreadCountsNow() {
    // RUSAGE_THREAD counts the calling thread alone, so differences make sense only between calls
    // on the same thread. The waits are voluntary context switches; a failed call yields zeros.
    rusage u{};
    if (::getrusage(RUSAGE_THREAD, &u) != 0) return {};
    return {u.ru_minflt + u.ru_majflt, u.ru_nvcsw};
}

// A name other than right or middle counts as left, without an error.
int ButtonOf(const std::string& name) {
    if (name == "right") return SDL_BUTTON_RIGHT;
    if (name == "middle") return SDL_BUTTON_MIDDLE;
    return SDL_BUTTON_LEFT;
}
}  // namespace

// Starts from empty lists, so a second script replaces the first instead of adding to it. The
// first bad line ends the parse, and fail drops the events and shots read so far, so a script is
// not played in part.
bool InputScript::Parse(const std::string& text) {
    events_.clear();
    shots_.clear();
    due_requests_.clear();
    next_ = next_shot_ = 0;
    hand_clock_ = false;
    has_requests_ = false;
    frame_period_ = 5;
    times_path_.clear();
    times_.reset();
    said_unread_ = false;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // The file is read in binary, so lines from a CRLF file still carry their carriage return.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream in(line);
        long frame = -1;
        std::string verb;
        in >> frame >> verb;
        auto fail = [&](const std::string& why) {
            error_ = "input script line " + std::to_string(number) + ": " + why;
            events_.clear();
            shots_.clear();
            has_requests_ = false;
            return false;
        };
        if (!in || frame < 0) return fail("expected '<frame> <event>'");
        Event e{};
        e.frame = static_cast<uint32_t>(frame);
        if (verb == "key" || verb == "tap") {
            // Key names may contain spaces, so the rest of the line is taken whole and the state
            // is split off at its last blank: "Left Shift down" becomes "Left Shift" and "down". A
            // tap has no state word, and its whole rest is the name.
            std::string rest;
            std::getline(in, rest);
            size_t b = rest.find_first_not_of(" \t");
            rest = b == std::string::npos ? "" : rest.substr(b);
            std::string name = rest, state = "down";
            if (verb == "key") {
                size_t sp = rest.find_last_of(" \t");
                if (sp == std::string::npos) return fail("key needs a name and down|up");
                name = rest.substr(0, sp);
                state = rest.substr(sp + 1);
                while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
            }
            SDL_Scancode sc = SDL_GetScancodeFromName(name.c_str());
            if (sc == SDL_SCANCODE_UNKNOWN) return fail("unknown key '" + name + "'");
            e.scancode = sc;
            if (state != "down" && state != "up") return fail("key state must be down or up");
            e.kind = state == "down" ? Event::KeyDown : Event::KeyUp;
            events_.push_back(e);
            // A tap at frame 10 goes down at 10 and up at 11, so the key is held across one
            // present.
            if (verb == "tap") {
                e.kind = Event::KeyUp;
                e.frame += 1;
                events_.push_back(e);
            }
        } else if (verb == "press" || verb == "release" || verb == "click" || verb == "move") {
            // The button is optional: when the line ends after y, the failed read leaves "left" in
            // place.
            std::string button = "left";
            in >> e.x >> e.y;
            if (!in) return fail(verb + " needs x and y");
            in >> button;
            e.button = ButtonOf(button);
            if (verb == "move") {
                e.kind = Event::Move;
                events_.push_back(e);
            } else if (verb == "press" || verb == "click") {
                e.kind = Event::Press;
                events_.push_back(e);
            }
            // A click adds its press and its release at the same frame, in this order, which the
            // stable sort below keeps.
            if (verb == "release" || verb == "click") {
                e.kind = Event::Release;
                events_.push_back(e);
            }
        } else if (verb == "wheel") {
            in >> e.y;
            if (!in) return fail("wheel needs a step count");
            e.kind = Event::Wheel;
            events_.push_back(e);
        } else if (verb == "close") {
            e.kind = Event::Close;
            events_.push_back(e);
        } else if (verb == "expose") {
            e.kind = Event::Expose;
            events_.push_back(e);
        } else if (verb == "clock") {
            std::string kind;
            in >> kind;
            int period = 5;
            // A failed read stores 0 in period, so the default has to be set again; "0 clock hand"
            // gives 5.
            if (!(in >> period)) period = 5;
            if (kind != "hand" || e.frame != 0 || period < 1 || period > 1000)
                return fail("the clock line is '0 clock hand [MS]'");
            hand_clock_ = true;
            frame_period_ = period;
        } else if (verb == "frametimes") {
            in >> times_path_;
            if (times_path_.empty() || e.frame != 0) return fail("the frame-time line is '0 frametimes <file>'");
        } else if (verb == "request") {
            in >> e.file;
            if (e.file.empty()) return fail("request needs a name");
            e.kind = Event::Request;
            events_.push_back(e);
            has_requests_ = true;
        } else if (verb == "shot" || verb == "presents") {
            in >> e.file;
            if (e.file.empty()) return fail(verb + " needs a file name");
            e.kind = verb == "shot" ? Event::Shot : Event::Presents;
            // Shots need the finished picture, so they wait in their own list for FramePresented
            // rather than being injected.
            shots_.push_back(e);
        } else {
            return fail("unknown event '" + verb + "'");
        }
    }
    // Compares frames only; with a stable sort, lines for one frame keep the order of the script.
    // The lists must be in frame order, as their readers stop at the first entry that is not yet
    // due.
    auto by_frame = [](const Event& a, const Event& b) { return a.frame < b.frame; };
    std::stable_sort(events_.begin(), events_.end(), by_frame);
    std::stable_sort(shots_.begin(), shots_.end(), by_frame);
    active_ = true;
    return true;
}

void InputScript::SetMapping(int dl, int dt, int dw, int dh, int vl, int vt, int vw, int vh) {
    dst_[0] = dl;
    dst_[1] = dt;
    dst_[2] = dw;
    dst_[3] = dh;
    view_[0] = vl;
    view_[1] = vt;
    view_[2] = vw;
    view_[3] = vh;
}

// Carries a point from the frame into the window: its offset in the view is scaled to the
// destination rectangle. With view 0, 0, 800, 600 shown at 100, 0, 1600, 1200, x 400 becomes 100 +
// 400 * 1600 / 800 = 900. Until both rectangles have a positive size the point passes unchanged.
// The product is taken in 64 bits so that it cannot overflow an int.
void InputScript::MapPoint(int fx, int fy, int& wx, int& wy) const {
    if (dst_[2] <= 0 || dst_[3] <= 0 || view_[2] <= 0 || view_[3] <= 0) {
        wx = fx;
        wy = fy;
        return;
    }
    wx = dst_[0] + static_cast<int>((static_cast<int64_t>(fx - view_[0]) * dst_[2]) / view_[2]);
    wy = dst_[1] + static_cast<int>((static_cast<int64_t>(fy - view_[1]) * dst_[3]) / view_[3]);
}

void InputScript::InjectDue() {
    if (!active_) return;
    // An event whose frame has already passed is still sent, late, and the index moves on first,
    // so none is sent twice.
    while (next_ < events_.size() && events_[next_].frame <= frame_) {
        const Event& e = events_[next_];
        ++next_;
        // Requests make no SDL event; their names queue up until TakeRequest collects them.
        if (e.kind == Event::Request) {
            due_requests_.push_back(e.file);
            continue;
        }
        SDL_Event ev{};
        Uint32 window_id = 0;
        if (SDL_Window* w = SDL_GetKeyboardFocus()) window_id = SDL_GetWindowID(w);
        // Without keyboard focus, as when the window is in the background, the event is addressed
        // to the window with id 1, where SDL starts its numbering. If that is gone too, the id
        // stays 0.
        if (!window_id) {
            if (SDL_Window* w = SDL_GetWindowFromID(1)) window_id = SDL_GetWindowID(w);
        }
        switch (e.kind) {
            case Event::KeyDown:
            case Event::KeyUp:
                ev.type = e.kind == Event::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
                ev.key.windowID = window_id;
                ev.key.state = e.kind == Event::KeyDown ? SDL_PRESSED : SDL_RELEASED;
                ev.key.keysym.scancode = static_cast<SDL_Scancode>(e.scancode);
                // The script names a physical key; the symbol comes from the current keyboard
                // layout, so readers of either field see a matching pair.
                ev.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(e.scancode));
                break;
            case Event::Press:
            case Event::Release: {
                int wx, wy;
                MapPoint(e.x, e.y, wx, wy);
                ev.type = e.kind == Event::Press ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                ev.button.windowID = window_id;
                ev.button.button = static_cast<Uint8>(e.button);
                ev.button.state = e.kind == Event::Press ? SDL_PRESSED : SDL_RELEASED;
                ev.button.clicks = 1;
                ev.button.x = wx;
                ev.button.y = wy;
                break;
            }
            case Event::Move: {
                int wx, wy;
                MapPoint(e.x, e.y, wx, wy);
                ev.type = SDL_MOUSEMOTION;
                ev.motion.windowID = window_id;
                ev.motion.x = wx;
                ev.motion.y = wy;
                break;
            }
            case Event::Wheel:
                ev.type = SDL_MOUSEWHEEL;
                ev.wheel.windowID = window_id;
                ev.wheel.y = e.y;
                break;
            case Event::Close:
            case Event::Expose:
                ev.type = SDL_WINDOWEVENT;
                ev.window.windowID = window_id;
                ev.window.event = e.kind == Event::Close ? SDL_WINDOWEVENT_CLOSE : SDL_WINDOWEVENT_EXPOSED;
                break;
            // These kinds do not get here: Parse keeps shots and presents out of events_, and
            // requests were taken above.
            case Event::Shot:
            case Event::Presents:
            case Event::Request:
                break;
        }
        // SDL copies the event into its queue, so the local one may go out of scope.
        SDL_PushEvent(&ev);
    }
}

// Hands out one name per call, oldest first, so a caller loops until false to empty the queue. A
// null name drops the request unread.
bool InputScript::TakeRequest(std::string* name) {
    if (due_requests_.empty()) return false;
    if (name) *name = due_requests_.front();
    due_requests_.erase(due_requests_.begin());
    return true;
}

void InputScript::SaveShot(const std::string& file, const uint32_t* pixels, int width, int height, int stride) const {
    const int vl = view_[0], vt = view_[1], vw = view_[2], vh = view_[3];
    // With no view set, or one equal to the frame, the pixels are saved as they are. The stride
    // counts pixels, not bytes.
    if (vw <= 0 || vh <= 0 || (vl == 0 && vt == 0 && vw == width && vh == height)) {
        SavePng(file, width, height, pixels, stride, false);
        return;
    }
    // A moved or stretched view (a screen shake, a zoom): the screen shows
    // the view's part of the frame over it, black where the view leaves the
    // frame and white when it shows none of it, as the display paints it.
    const bool none = vl >= width || vt >= height || vl + vw <= 0 || vt + vh <= 0;
    std::vector<uint32_t> shown(size_t(width) * size_t(height), none ? 0xFFFFFFFFu : 0xFF000000u);
    if (!none) {
        for (int y = 0; y < height; ++y) {
            // Each output pixel takes the one source pixel it falls on, without blending. In x,
            // with width 800 and a view at 200 that is 400 wide, column 100 reads 200 + 100 * 400
            // / 800 = 250.
            const int64_t fy = vt + int64_t(y) * vh / height;
            if (fy < 0 || fy >= height) continue;
            for (int x = 0; x < width; ++x) {
                const int64_t fx = vl + int64_t(x) * vw / width;
                if (fx >= 0 && fx < width) shown[size_t(y) * size_t(width) + size_t(x)] = pixels[fy * stride + fx];
            }
        }
    }
    SavePng(file, width, height, shown.data(), width, false);
}

void InputScript::FramePresented(const uint32_t* pixels, int width, int height, int stride) {
    if (!active_) return;
    if (!times_path_.empty()) {
        // The frame's own span is its time since the last present.
        const FrameOwnTime::Frame own = own_time_.Presented();
        const double cpu_now = ThreadCpuMs();
        // The first present only opens the file: there is no earlier one to measure from, so lines
        // begin with the second. If the file cannot be opened, the path is cleared and later
        // frames skip the timing.
        if (!times_) {
            times_.reset(std::fopen(times_path_.c_str(), "w"));
            // A line at a time, outside the measured span: a run that is
            // killed keeps what it measured.
            if (times_) std::setvbuf(times_.get(), nullptr, _IOLBF, 0);
            else times_path_.clear();
        } else {
            const ThreadCounts counts = ThreadCountsNow();
            // The dash stays in the column when the queue wait could not be read, and the note
            // explaining it is written once.
            char queued[32] = "-";
            if (own.queue_read) {
                std::snprintf(queued, sizeof queued, "%.3f", own.queued_ms);
            } else if (!said_unread_) {
                said_unread_ = true;
                std::fprintf(times_.get(), "# the run-queue wait could not be read (%s): own times are wall times\n",
                             own_time_.unread_why().c_str());
            }
            // last_present_ still holds the previous present here, so the third column is when
            // this frame began, in milliseconds of the steady clock.
            std::fprintf(times_.get(), "%u %.3f %.3f %.3f %ld %ld %.3f %s %.3f %.3f %ld\n", frame_, own.span_ms,
                         std::chrono::duration<double, std::milli>(last_present_.time_since_epoch()).count(),
                         cpu_now - last_cpu_ms_, counts.faults - last_counts_.faults,
                         counts.waits - last_counts_.waits, own.own_ms, queued, own.waited_ms, own.run_ms,
                         own.blocks);
        }
    }
    while (next_shot_ < shots_.size() && shots_[next_shot_].frame <= frame_) {
        const Event& e = shots_[next_shot_];
        // A shot whose frame has already passed is skipped, unlike a late event, since this
        // picture belongs to another frame.
        if (e.frame == frame_) {
            if (e.kind == Event::Shot) {
                SaveShot(e.file, pixels, width, height, stride);
            } else {
                std::ofstream(e.file, std::ios::binary) << PresentCount() << "\n";
            }
        }
        ++next_shot_;
    }
    ++frame_;
    // Taken after the shots: saving one is the script's cost, not the frame's.
    if (times_) {
        last_present_ = std::chrono::steady_clock::now();
        last_cpu_ms_ = ThreadCpuMs();
        last_counts_ = ThreadCountsNow();
        // The next frame starts here, at this present.
        own_time_.Start(last_present_);
    }
}

// The script is loaded once, on the first call, from the path in BRUME_SCRIPT; later changes to
// the variable have no effect. A script that fails to load is logged and the program goes on.
InputScript& GetInputScript() {
    static InputScript script = [] {
        InputScript s;
        if (const char* path = std::getenv("BRUME_SCRIPT")) {
            if (!s.Load(path)) SDL_Log("%s", s.error().c_str());
        }
        return s;
    }();
    return script;
}

}  // namespace platform
