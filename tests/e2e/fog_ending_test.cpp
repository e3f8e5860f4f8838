// The demo played a second time from the logo by the real program: the
// global save says the story was read before, so Tab (its "skip_to_menu"
// request, pending while a page starts) ends every page up to the typed
// command without a click; the title started without R takes the command
// "ｶｴﾙ" from the kana keys T, 5 and '.', which leads to the ending of the fog,
// whose pages read on by their auto-play time; then the title is up again.
#include <string>
#include <vector>

#include "e2e/support/global_save.h"
#include "e2e/support/replay.h"
#include "store/cdb_node.h"

namespace {

class FogEnding : public e2e::Replay {};

TEST_F(FogEnding, SkippedByRequestsTypedInKanaReadOnByAutoPlayBackToTheTitle) {
    UseDemoData();
    UseDemoConfig();
    // Every page of the story up to the typed command was read before.
    e2e::WriteGlobalSave(dir_ / "save" / "data0000.sav", [](IGCDBNode* global) {
        for (const char* label : {"Brume_start", "slope", "lighthouse", "m_memory"})
            global->GetLong((std::string("labels/") + label).c_str())->SetValue(9999);
    });

    // 40 ms a frame: the title's prompt is up by frame 255.
    constexpr int kFrame = 40;
    e2e::Script s(kFrame);
    auto at = [&](int frame) -> e2e::Script& { return s.At(frame * kFrame); };
    at(255).Shot("title");
    at(260).Tap("Return");
    // No click and no Enter up to the prompt: the request a Tab posts is run
    // by the page's wait, which it ends, whether the page is starting or
    // waiting already (two Tabs before a wait takes the first are one), so
    // Tabs every four frames end the 38 pages. The one at frame 592 ends the
    // page before the prompt; one more would still be pending when the
    // ending starts (typing switches requests off but leaves a pending one).
    for (int frame = 300; frame <= 592; frame += 4) at(frame).Tap("Tab");
    at(957).Shot("prompt");
    at(962).Type("T5.");  // ｶｴﾙ on the kana keys
    at(972).Shot("typed");
    at(974).Tap("Return");
    // From here on nothing is pressed: the ending's two pages read on by
    // their auto-play time, then the story returns to the title.
    at(1062).Shot("fog");
    at(1212).Shot("fog_next");
    at(1372).Shot("title_again");
    at(1377).Close();

    ASSERT_EQ(Run(s.Text(), 240), 0) << ReadText(dir_ / "stderr.txt");
    EXPECT_GT(Differing("prompt", "typed", 0), 0) << "the typed kana are shown after the prompt";
    // The ending of the fog: the letterbox bars over the white fog.
    for (const char* shot : {"fog", "fog_next"}) {
        SCOPED_TRACE(shot);
        EXPECT_EQ(At(shot, 400, 20), 0u);
        const uint32_t fog = At(shot, 400, 300);
        EXPECT_GT(fog >> 16, 0xD0u) << std::hex << fog;
        EXPECT_GT(fog & 0xFF, 0xD0u) << std::hex << fog;
    }
    EXPECT_GT(Differing("fog", "fog_next", 0), 0) << "the second page of the ending came by itself";
    // The title again: every pixel as at the start but those of the
    // blinking prompt (300 by 32 at 250, 504).
    const int prompt = Differing("title", "title_again", 0, 250, 504, 550, 536);
    ASSERT_GE(prompt, 0);
    EXPECT_EQ(Differing("title", "title_again", 0), prompt);
}

}  // namespace
