// The demo story played from the logo by the real program to the ending of
// the light (e2e/support/demo_story.h); the global save data is written on
// the way.
#include <vector>

#include "e2e/support/demo_story.h"
#include "e2e/support/replay.h"

namespace {

class DemoStory : public e2e::Replay {};

TEST_F(DemoStory, RomajiCommandToTheEndingOfTheLight) {
    UseDemoData();
    UseDemoConfig();
    const e2e::Script s = e2e::DemoStoryScript();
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
