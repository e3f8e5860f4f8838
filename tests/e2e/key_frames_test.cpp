// Key frames of the demo as the real program shows them, against goldens:
// a page with its name plate, ruby and condensed kana; a rule fade and a
// panel fade caught half-way; the screen shake at its crest; the
// distortion; the load-failure box. The pages carry text drawn through the
// system's face, so the goldens belong to the FreeType version they were
// made under; under another version only the checks that need no glyphs
// run. Two replays start past the story's first scenes: the opening table
// is replaced by one that goes straight to the scene needed.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/support/replay.h"
#include "platform/glyph_font.h"
#include "platform/text_codec.h"

namespace {

namespace fs = std::filesystem;

class KeyFrames : public e2e::Replay {
protected:
    // The built demo whose story starts by going to `label`.
    void UseDemoStartingAt(const std::string& label) {
        UseDemoData();
        UseDemoConfig();
        fs::remove(dir_ / "scenario");
        fs::copy(e2e::ProgramDir() / "scenario", dir_ / "scenario", fs::copy_options::recursive);
        const std::string empty(21, ',');
        WriteText(dir_ / "scenario" / "opening.csv",
                  platform::Utf8ToSjis("%line%,%seq%,%effect%,%music%,%voice%,%cg%,%bg%,%ov%,%st0_name%,%st0_face%,"
                                       "%st0_pos%,%st1_name%,%st1_face%,%st1_pos%,%st2_name%,%st2_face%,%st3_name%,"
                                       "%st3_face%,%truename%,%name%,%pageflag%,%text%,%comment%\r\n"
                                       "1,@Brume_start" + empty + "\r\n2,$go " + label + empty + "\r\n"));
    }

    // Both clicks of a page: the first shows its whole text, the second
    // reads on.
    static void ReadOn(e2e::Script& s, int frame_ms, int frame) {
        s.At(frame * frame_ms).Click(400, 300).At((frame + 2) * frame_ms).Click(400, 300);
    }
};

TEST_F(KeyFrames, ThePageTheRuleFadeAndTheShake) {
    UseDemoData();
    UseDemoConfig();
    // 30 ms a frame, so that the shake's frames fall on the crests of its
    // 120 ms period.
    constexpr int kFrame = 30;
    e2e::Script s(kFrame);
    // Return until the title takes it; the first page is up by frame 575.
    for (int f = 30; f < 340; f += 20) s.At(f * kFrame).Tap("Return");
    ReadOn(s, kFrame, 575);
    // ナギ's page: the name plate, ruby over 灯台, the kana beside kanji.
    s.At(620 * kFrame).Click(400, 300).At(623 * kFrame).Shot("page").At(627 * kFrame).Click(400, 300);
    // The wipe of the next page runs from frame 638 to 686.
    s.At(660 * kFrame).Shot("rule_fade");
    // On through the slope to the page of the screen shake, which starts
    // at frame 1045 and is at its crest the frame after.
    for (int f : {687, 727, 777, 827, 877, 927, 1040}) ReadOn(s, kFrame, f);
    s.At(1046 * kFrame).Shot("shake").At(1050 * kFrame).Close();

    ASSERT_EQ(Run(s.Text(), 120), 0) << ReadText(dir_ / "stderr.txt");
    // The view is moved right and down: black bands on the right and bottom.
    EXPECT_EQ(At("shake", 795, 300), 0u);
    EXPECT_EQ(At("shake", 400, 598), 0u);
    EXPECT_NE(At("shake", 5, 300), 0u);
    ExpectTextGolden("page", "key_frames_page");
    ExpectTextGolden("rule_fade", "key_frames_rule_fade");
    ExpectTextGolden("shake", "key_frames_shake");
}

TEST_F(KeyFrames, APanelFadeHalfWay) {
    UseDemoStartingAt("lighthouse");
    constexpr int kFrame = 40;
    e2e::Script s(kFrame);
    // A click on the title starts the game; the lighthouse's pages follow,
    // each of the panel pages with a picture of its own, up to the lamp
    // room coming in by the panel fade of the ninth (pattern 7).
    s.At(470 * kFrame).Click(400, 300);
    const std::vector<int> pages = {560, 600, 625, 650, 675, 700, 725, 750, 775};
    // Each page late in its fade, the frame before it is read on from.
    std::vector<std::string> late;
    for (int f : pages) {
        late.push_back("late_" + std::to_string(f));
        s.At((f - 1) * kFrame).Shot(late.back());
        ReadOn(s, kFrame, f);
    }
    s.At(796 * kFrame).Shot("panel").At(799 * kFrame).Shot("late_last").At(800 * kFrame).Close();
    late.push_back("late_last");

    ASSERT_EQ(Run(s.Text(), 120), 0) << ReadText(dir_ / "stderr.txt");
    ExpectTextGolden("panel", "key_frames_panel_fade");
    // No panel fade runs over an unchanged scene: from one page to the
    // next, the picture above the text window changes (a background, its
    // framing, or a stand coming or going).
    for (size_t i = 1; i < late.size(); ++i)
        EXPECT_GT(Differing(late[i - 1], late[i], 8, 0, 0, 800, 420), 20000) << late[i];
}

TEST_F(KeyFrames, TheDistortionAndTheMessageBox) {
    UseDemoStartingAt("ending_light");
    // The header of a quick save, then nothing that reads as one.
    WriteText(dir_ / "savetest.dat",
              std::string("SAVEDATA_Ver_2.00 \r\nbrume") + std::string(40, '\0') + std::string(200, '\xA5'));
    constexpr int kFrame = 40;
    e2e::Script s(kFrame);
    s.At(470 * kFrame).Click(400, 300);
    // The ending's pages up to the one with the distortion, faded in by
    // frame 930.
    for (int f = 590; f < 900; f += 60) ReadOn(s, kFrame, f);
    s.At(930 * kFrame).Shot("distortion");
    // A quick load of the damaged save: the scene fades out and the box
    // is fully open from frame 1000 to 1070.
    s.At(950 * kFrame).Request("load_test").At(1010 * kFrame).Shot("message_box").At(1020 * kFrame).Close();

    ASSERT_EQ(Run(s.Text(), 120), 0) << ReadText(dir_ / "stderr.txt");
    // The box lies in the middle of a black screen.
    EXPECT_EQ(At("message_box", 100, 100), 0u);
    EXPECT_NE(At("message_box", 400, 300), 0u);
    ExpectTextGolden("distortion", "key_frames_distortion");
    ExpectTextGolden("message_box", "key_frames_message_box");
}

}  // namespace
