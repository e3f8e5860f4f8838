// The program's frame-time log as the benches read it, and what a reader
// needs beside a verdict on it to tell a miss of the machine's from one of
// the program's: the machine's load over each play, and for its largest
// frame the run-queue wait taken off it and the time it was neither run,
// queued nor blocked.
#pragma once
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame_verdict.h"
#include "goal.h"

namespace bench {

struct FrameTime {
    unsigned frame = 0;
    double ms = 0;        // since the present before
    double began_ms = 0;  // the monotonic clock at that present
    double cpu_ms = 0;
    long faults = 0;
    long waits = 0;
    double own_ms = 0;     // its time less the run-queue wait and the frame wait
    double queued_ms = 0;  // the run-queue wait taken off (0 where not read)
    bool queue_read = true;
    double waited_ms = 0;  // the frame wait
    double run_ms = 0;     // on a processor in its own time
    long blocks = 0;       // blocking waits in its own time
};

struct FrameLog {
    std::vector<FrameTime> frames;
    // The log's word that the run-queue wait could not be read, "" when it
    // was read throughout.
    std::string unread;
};

inline FrameLog ParseFrameLog(std::istream& in) {
    FrameLog log;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        if (line[0] == '#') {
            if (line.find("could not be read") != std::string::npos && log.unread.empty())
                log.unread = line.substr(line.find_first_not_of("# "));
            continue;
        }
        std::istringstream fields(line);
        FrameTime t;
        std::string queued;
        if (!(fields >> t.frame >> t.ms >> t.began_ms >> t.cpu_ms >> t.faults >> t.waits >> t.own_ms >> queued >>
              t.waited_ms >> t.run_ms >> t.blocks))
            break;  // a line cut by a run that was killed
        t.queue_read = queued != "-";
        if (t.queue_read) t.queued_ms = std::stod(queued);
        log.frames.push_back(t);
    }
    return log;
}

inline FrameLog ReadFrameLog(const std::string& file) {
    std::ifstream in(file);
    return ParseFrameLog(in);
}

// Of a frame's own time, what its thread spent neither on a processor nor
// on the run queue: its blocking waits, and time the machine took unseen (a
// hypervisor's). A frame that blocked on nothing lost all of it to the
// machine.
inline double OffProcessorMs(const FrameTime& t) { return std::max(0.0, t.own_ms - t.run_ms); }

// "18.9 ms: 2.1 run, 0.4 queued taken off, 16.4 unaccounted (blocked on
// nothing)", or for a frame that blocked, "... 16.4 blocked in 3 waits or
// unaccounted"; where the queue was not read, "... queue not read, 16.8
// queued or unaccounted (blocked on nothing)".
inline std::string DescribeFrame(const FrameTime& t) {
    std::string text = Figure(t.own_ms) + " ms: " + Figure(t.run_ms) + " run, ";
    text += t.queue_read ? Figure(t.queued_ms) + " queued taken off, " : "queue not read, ";
    const std::string off = Figure(OffProcessorMs(t));
    const std::string blocked = "blocked in " + std::to_string(t.blocks) + (t.blocks == 1 ? " wait" : " waits");
    // Where the queue was not read, its wait is in the rest too.
    if (t.queue_read)
        text += off + (t.blocks == 0 ? " unaccounted (blocked on nothing)" : " " + blocked + " or unaccounted");
    else
        text += off + (t.blocks == 0 ? " queued or unaccounted (blocked on nothing)"
                                     : " queued, " + blocked + " or unaccounted");
    return text;
}

// The machine's load average over the last minute, -1 where it cannot be
// read.
inline double LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = -1;
    if (!(in >> load)) return -1;
    return load;
}

struct PlayMachine {
    double load_start = -1, load_end = -1;
};

inline std::string LoadOf(const PlayMachine& m) {
    auto one = [](double load) { return load < 0 ? std::string("unknown") : Figure(load); };
    return "load " + one(m.load_start) + " to " + one(m.load_end);
}

// The largest frame of a play by its own time.
inline FrameTime LargestOwn(const std::vector<FrameTime>& frames) {
    FrameTime largest;
    for (const FrameTime& t : frames)
        if (t.own_ms > largest.own_ms) largest = t;
    return largest;
}

// The real-clock row's label: the verdict on the two plays' largest frames
// and, beside it, each play's load and its largest frame taken apart; where
// the run-queue wait could not be read, that the figures are wall times.
inline std::string RealClockLabel(const TwoPlays& verdict, const PlayMachine machine[2], const FrameTime largest[2],
                                  bool queue_read, double budget_ms) {
    const std::string what = queue_read ? "own time"
                                        : "wall time (the run-queue wait could not be read: "
                                          "figures are wall times)";
    std::string label = "real clock, headless, two plays; " +
                        AtMost("the smaller of the two plays' largest frames, " + what, verdict.held_ms, budget_ms,
                               "ms") +
                        "; frames over budget " + std::to_string(verdict.plays[0].over_budget) + " and " +
                        std::to_string(verdict.plays[1].over_budget);
    const char* const plays[2] = {"first", "second"};
    for (int pass = 0; pass < 2; ++pass)
        label += std::string("; ") + plays[pass] + " play " + LoadOf(machine[pass]) + ", largest frame " +
                 DescribeFrame(largest[pass]);
    return label;
}

}  // namespace bench
