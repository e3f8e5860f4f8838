// The real-clock verdict on two plays of one walk: a stall in both misses,
// a stray frame in one does not decide it, and each play's frames over the
// budget are counted.
#include "frame_verdict.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FrameVerdict, TheSmallerOfTwoPlaysLargestFramesIsHeldToTheBudget) {
    constexpr double kBudget = 16.7;
    const struct {
        const char* name;
        std::vector<double> first, second;
        double first_largest, second_largest;
        size_t first_over, second_over;
        double held;
        bool met;
    } cases[] = {
        {"both plays within the budget", {5, 6.5, 7}, {4, 8}, 7, 8, 0, 0, 7, true},
        {"a stray frame in one play", {5, 40, 6}, {6, 7}, 40, 7, 1, 0, 7, true},
        {"a stall of the program's in both plays", {5, 85, 6, 85}, {6, 85, 5}, 85, 85, 2, 1, 85, false},
        {"stalls of different lengths", {5, 85}, {30, 5, 20}, 85, 30, 1, 2, 30, false},
        {"frames of exactly the budget", {16.7, 3}, {2, 16.7}, 16.7, 16.7, 0, 0, 16.7, true},
        {"a hair over the budget in both", {16.71}, {16.8, 1}, 16.71, 16.8, 1, 1, 16.71, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bench::TwoPlays t = bench::HoldSmallerLargest(c.first, c.second, kBudget);
        EXPECT_EQ(t.plays[0].frames, c.first.size());
        EXPECT_EQ(t.plays[1].frames, c.second.size());
        EXPECT_DOUBLE_EQ(t.plays[0].largest_ms, c.first_largest);
        EXPECT_DOUBLE_EQ(t.plays[1].largest_ms, c.second_largest);
        EXPECT_EQ(t.plays[0].over_budget, c.first_over);
        EXPECT_EQ(t.plays[1].over_budget, c.second_over);
        EXPECT_DOUBLE_EQ(t.held_ms, c.held);
        EXPECT_EQ(t.met, c.met);
    }
}

}  // namespace
