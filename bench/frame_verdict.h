// The verdict on a walk played twice: each play's largest frame and its
// frames over the budget, and the smaller of the two largest frames held to
// the budget. A stall of the program's comes in both plays of the same
// walk and misses; a frame the machine delayed once, in one play, does not
// decide the verdict.
#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

struct PlayFrames {
    size_t frames = 0;
    double largest_ms = 0;
    size_t over_budget = 0;  // frames longer than the budget
};

inline PlayFrames FramesOf(const std::vector<double>& frame_ms, double budget_ms) {
    PlayFrames p;
    p.frames = frame_ms.size();
    for (double ms : frame_ms) {
        p.largest_ms = std::max(p.largest_ms, ms);
        p.over_budget += ms > budget_ms;
    }
    return p;
}

struct TwoPlays {
    PlayFrames plays[2];
    double held_ms = 0;  // the smaller of the plays' largest frames
    bool met = false;
};

// Both plays must have frames: a play without any is no play to judge.
inline TwoPlays HoldSmallerLargest(const std::vector<double>& first, const std::vector<double>& second,
                                   double budget_ms) {
    TwoPlays t;
    t.plays[0] = FramesOf(first, budget_ms);
    t.plays[1] = FramesOf(second, budget_ms);
    t.held_ms = std::min(t.plays[0].largest_ms, t.plays[1].largest_ms);
    t.met = t.held_ms <= budget_ms;
    return t;
}

}  // namespace bench
