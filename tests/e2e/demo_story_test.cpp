// The demo story played from the logo by the real program: R held on the
// title selects romaji, the pages are clicked through to the lamp room, the
// typed command "HI TUKERU" (ﾋ ﾂｹﾙ) leads to the ending of the light, whose
// pages are read on; the global save data is written on the way.
#include <vector>

#include "e2e/support/replay.h"

namespace {

class DemoStory : public e2e::Replay {};

TEST_F(DemoStory, RomajiCommandToTheEndingOfTheLight) {
    UseDemoData();
    UseDemoConfig();
    constexpr int kFrame = 20;
    e2e::Script s(kFrame);
    // The title's prompt is up by frame 510; R is held while a key starts.
    s.At(515 * kFrame).Key("R", true).At(520 * kFrame).Tap("Return").At(530 * kFrame).Key("R", false);
    int frame = 560;
    // Two clicks a page, every three seconds: the first shows the whole
    // text, the second reads on, up to the typed command.
    for (int page = 0; page < 38; ++page, frame += 150)
        s.At(frame * kFrame).Click(400, 300).At((frame + 4) * kFrame).Click(400, 300);
    s.At(frame * kFrame).Shot("prompt");
    frame += 20;
    s.At(frame * kFrame).Type("HI TUKERU").At((frame + 20) * kFrame).Shot("typed").Tap("Return");
    frame += 120;
    s.At(frame * kFrame).Shot("lamp");
    for (int page = 0; page < 6; ++page, frame += 150)
        s.At((frame + 2) * kFrame).Click(400, 300).At((frame + 6) * kFrame).Click(400, 300);
    s.At((frame + 10) * kFrame).Close();

    ASSERT_EQ(Run(s.Text(), 240), 0) << ReadText(dir_ / "stderr.txt");
    int w = 0, h = 0;
    std::vector<uint32_t> prompt, typed;
    ASSERT_TRUE(Frame("prompt", w, h, prompt));
    ASSERT_TRUE(Frame("typed", w, h, typed));
    EXPECT_FALSE(prompt == typed) << "the typed words are shown after the prompt";
    // The ending's event picture: the lit lamp in the middle of the screen.
    const uint32_t lamp = At("lamp", 400, 300);
    EXPECT_GT(lamp >> 16, 0xE0u) << std::hex << lamp;
    EXPECT_GT((lamp >> 8) & 0xFF, 0xD0u) << std::hex << lamp;
    EXPECT_TRUE(std::filesystem::exists(dir_ / "save" / "data0000.sav"));
}

}  // namespace
