// The replay driver: the real program on the demo's data, headless, on the
// hand clock, with input from a replay script. A replay gives the same
// frames and the same sound every time, and its sound covers the program
// time the script ran, the title music in it.
#include <vector>

#include "e2e/support/replay.h"

namespace {

class ReplayDriver : public e2e::Replay {
protected:
    struct Result {
        std::vector<uint32_t> early, later;
        std::vector<int16_t> sound;
    };
    Result RunOnce() {
        e2e::Script s;
        s.At(500).Shot("early").Move(400, 300).At(1500).Click(400, 300).At(1540).Tap("Return");
        s.At(12000).Shot("later").At(12500).Close();
        Result r;
        EXPECT_EQ(Run(s.Text(), 240), 0) << ReadText(dir_ / "stderr.txt");
        int w = 0, h = 0;
        EXPECT_TRUE(Frame("early", w, h, r.early));
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 600);
        EXPECT_TRUE(Frame("later", w, h, r.later));
        r.sound = Sound();
        return r;
    }
};

TEST_F(ReplayDriver, TheSameFramesAndSoundEveryRun) {
    UseDemoData();
    UseDemoConfig();
    const Result first = RunOnce();
    const Result second = RunOnce();
    EXPECT_TRUE(first.early == second.early);
    EXPECT_TRUE(first.later == second.later);
    EXPECT_TRUE(first.sound == second.sound) << "the captured sound differs between two runs";
    // 12.5 s of program time at 44100 stereo frames a second, give or take
    // the frames around the start and the close.
    const double ms = double(first.sound.size()) / 2 / 44.1;
    EXPECT_GE(ms, 12000.0);
    EXPECT_LE(ms, 13000.0);
    EXPECT_GT(Peak(first.sound, 11000, 12000), 500) << "the title music is heard";
}

}  // namespace
