// The real program on the demo with an overlay of bad data put over its
// opening table: a non-numeric volume, an unknown effect, an unknown "$"
// command, an s_fade param without '=' and a background whose file is
// missing. Each is reported where authors look (the box text on standard
// error, the system log) while the story goes on to its next pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/support/replay.h"
#include "platform/text_codec.h"

namespace {

namespace fs = std::filesystem;

class BadDataRun : public e2e::Replay {
protected:
    // The built demo, with the scenario folder a copy of its own whose
    // tables the overlay replaces (Shift-JIS, lines ended by CR LF as the
    // built tables are).
    void UseDemoWithOverlay(const std::string& opening_utf8, const std::string& bg_utf8) {
        UseDemoData();
        UseDemoConfig();
        fs::remove(dir_ / "scenario");
        fs::copy(e2e::ProgramDir() / "scenario", dir_ / "scenario", fs::copy_options::recursive);
        WriteText(dir_ / "scenario" / "opening.csv", platform::Utf8ToSjis(Crlf(opening_utf8)));
        WriteText(dir_ / "scenario" / "_bg.csv", platform::Utf8ToSjis(Crlf(bg_utf8)));
    }
    static std::string Crlf(const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '\n') out += '\r';
            out += c;
        }
        return out;
    }
    // The first line of a page table.
    static std::string Head() {
        return "%line%,%seq%,%effect%,%music%,%voice%,%cg%,%bg%,%ov%,%st0_name%,%st0_face%,%st0_pos%,%st1_name%,"
               "%st1_face%,%st1_pos%,%st2_name%,%st2_face%,%st3_name%,%st3_face%,%truename%,%name%,%pageflag%,%text%,"
               "%comment%\n";
    }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

TEST_F(BadDataRun, EachCaseIsReportedAndTheStoryGoesOn) {
    const std::string head =
        "%line%,%seq%,%effect%,%music%,%voice%,%cg%,%bg%,%ov%,%st0_name%,%st0_face%,%st0_pos%,%st1_name%,"
        "%st1_face%,%st1_pos%,%st2_name%,%st2_face%,%st3_name%,%st3_face%,%truename%,%name%,%pageflag%,%text%,"
        "%comment%\n";
    const std::string opening = head +
        "1,@Brume_start,,,,,,,,,,,,,,,,,,,,,\n"
        "2,,<se file=gull.wav vol=abc>,,,,1,,,,,,,,,,,,,,,一。,\n"
        "3,,<flash time=100>,,,,1,,,,,,,,,,,,,,,二。,\n"
        "4,$lantern on,,,,,,,,,,,,,,,,,,,,,\n"
        "5,,\"<s_fade type=cross time=100 param=\"\"range\"\">\",,,,5,,,,,,,,,,,,,,,三。,\n"
        "6,,,,,,1,,,,,,,,,,,,,,,四。,\n"
        "7,,,,,,5,,,,,,,,,,,,,,,五。,\n"
        "8,,<last_page>,,,,1,,,,,,,,,,,,,,,六。,\n";
    const std::string bgs =
        "%no%,%filename%,%info%,%defzoom%\n"
        "1,bg/bg01.pgx,霧の町,\n"
        "5,bg/nowhere.pgx,消えた絵,\n";
    UseDemoWithOverlay(opening, bgs);
    // The game starts at frame 520 (see the title run); a key every 100
    // frames reads on from each of the six pages, revealed by then, the
    // last one past the story's end.
    std::string script = "0 clock hand 20\n520 key Return down\n520 key Return up\n";
    for (int frame = 1000; frame <= 1500; frame += 100) {
        script += std::to_string(frame) + " key Return down\n";
        script += std::to_string(frame) + " key Return up\n";
    }
    script += "1700 close\n";
    const int rc = Run(script, 240);
    const std::string err = ReadText(dir_ / "stderr.txt");
    const std::string log = ReadText(dir_ / "log_system.txt");
    ASSERT_EQ(rc, 0) << err;

    // The volume that is no number: the message at its row, once.
    EXPECT_EQ(Count(err, "[opening(2):2] パラメータは、数値である必要があります(se=abc)"), 1) << err;
    // The unknown effect and command, one log line each at their rows.
    EXPECT_EQ(Count(log, "[opening(3):3] [UnknownEffect:flash]"), 1) << log;
    EXPECT_EQ(Count(log, "[opening(4):4] [UnknownCommand:$lantern]"), 1) << log;
    // The s_fade param without '=': the box text.
    EXPECT_EQ(Count(err, "s_fadeのパラメータが異常です(name= param=range)"), 1) << err;
    // The missing background: one line however often it was loaded.
    EXPECT_EQ(Count(log, "[opening(5):5] [PictureNotLoaded:pic/bg/nowhere.pgx]"), 1) << log;
    EXPECT_EQ(Count(log, "PictureNotLoaded"), 1) << log;
    // The last page was reached.
    EXPECT_EQ(Count(log, "[opening(8):8] [UnknownEffect:last_page]"), 1) << log;
}

// The typed-input game's variables left out of the story's variable table:
// every line the program says of them names the row of the command that
// reads or writes them, as the check names them.
TEST_F(BadDataRun, UndefinedTypedInputVariablesAreNamedAtTheirRows) {
    const std::string opening = Head() +
        "1,@Brume_start,,,,,,,,,,,,,,,,,,,,,\n"
        "2,$input ?,,,,,,,,,,,,,,,,,,,,,\n"
        "3,\"$on_input_goto there,*\",,,,,,,,,,,,,,,,,,,,,\n"
        "4,@there,,,,,,,,,,,,,,,,,,,,,\n"
        "5,,,,,,1,,,,,,,,,,,,,,,一。,\n";
    UseDemoWithOverlay(opening, "%no%,%filename%,%info%,%defzoom%\n1,bg/bg01.pgx,霧の町,\n");
    fs::remove(dir_ / "scenario" / "_variable.csv");
    // The game starts at frame 520; Enter answers each box; a word typed
    // on the kana keys at the prompt matches "*".
    e2e::Script s(20);
    s.At(520 * 20).Tap("Return");
    for (int frame = 600; frame <= 1000; frame += 100) s.At(frame * 20).Tap("Return");
    s.At(1100 * 20).Type("A").At(1120 * 20).Tap("Return");
    for (int frame = 1200; frame <= 1500; frame += 50) s.At(frame * 20).Tap("Return");
    s.At(1600 * 20).Close();
    ASSERT_EQ(Run(s.Text(), 240), 0) << ReadText(dir_ / "stderr.txt");
    const std::string log = ReadText(dir_ / "log_system.txt");
    const std::string undefined = "定義されていない変数が参照されました";
    for (const std::string& line : {"[opening(2):2] " + undefined + "(%j%)", "[opening(3):3] " + undefined + "(%j%)",
                                    "[opening(3):3] " + undefined + "(%c%)"})
        EXPECT_GE(Count(log, line), 1) << line << "\n" << log;
    // Each of them names the row of its command, the jump's last too.
    EXPECT_EQ(Count(log, undefined),
              Count(log, "[opening(2):2] " + undefined) + Count(log, "[opening(3):3] " + undefined))
        << log;
}

// A sound whose volume is no number plays at volume 0, the full level, as
// the same sound without a volume does, while the story reads on. A page's
// s_fade followed by one whose param has no '=' changes the scene with the
// settings the first gave: a rule fade of 1600 ms, neither the bad one's
// 100 ms nor the default eight-step fade of 700 ms.
TEST_F(BadDataRun, ABadVolumeIsFullLevelAndABadSFadeKeepsThePageSettings) {
    const std::string opening = Head() +
        "1,@Brume_start,,,,,,,,,,,,,,,,,,,,,\n"
        "2,,<se file=bell.wav vol=abc>,,,,1,,,,,,,,,,,,,,,一。,\n"
        "3,,<se file=bell.wav>,,,,1,,,,,,,,,,,,,,,二。,\n"
        "4,,\"<s_fade type=cross time=1600 param=\"\"file=rule/wipe.amap\"\"><s_fade type=cross time=100 "
        "param=\"\"range\"\">\",,,,2,,,,,,,,,,,,,,,三。,\n"
        "5,,,,,,2,,,,,,,,,,,,,,,四。,\n";
    UseDemoWithOverlay(opening,
                       "%no%,%filename%,%info%,%defzoom%\n1,bg/bg01.pgx,霧の町,\n2,bg/bg02.pgx,灯台への坂,\n");
    constexpr int kToSecondBell = 17000, kToFade = 19000;
    e2e::Script s(40);
    s.At(10400).Tap("Return");
    for (int t : {kToSecondBell, kToFade}) s.At(t).Click(400, 300).At(t + 160).Click(400, 300);
    s.At(kToFade - 200).Shot("before").At(kToFade + 1200).Shot("mid").At(kToFade + 3000).Shot("after");
    s.At(kToFade + 3200).Close();
    ASSERT_EQ(Run(s.Text(), 120), 0) << ReadText(dir_ / "stderr.txt");
    const std::string err = ReadText(dir_ / "stderr.txt");
    EXPECT_EQ(Count(err, "パラメータは、数値である必要があります(se=abc)"), 1) << err;
    EXPECT_EQ(Count(err, "s_fadeのパラメータが異常です(name= param=range)"), 1) << err;

    // The bell, 660 Hz: as loud after the bad volume as after none, once
    // the title's music is gone.
    const std::vector<int16_t> sound = Sound();
    const double bad = e2e::MaxToneLevel(sound, 13600, kToSecondBell, 660);
    const double good = e2e::MaxToneLevel(sound, kToSecondBell, kToFade, 660);
    EXPECT_GT(good, 300);
    EXPECT_NEAR(bad, good, good * 0.1);

    // Past the bad fade's 100 ms and the default's 700 ms the rule fade is
    // still under way.
    int w = 0, h = 0;
    std::vector<uint32_t> before, mid, after;
    ASSERT_TRUE(Frame("before", w, h, before));
    ASSERT_TRUE(Frame("mid", w, h, mid));
    ASSERT_TRUE(Frame("after", w, h, after));
    EXPECT_GT(e2e::PixelsDiffering(before, mid, w, 0, 0, w, 380), 2000);
    EXPECT_GT(e2e::PixelsDiffering(mid, after, w, 0, 0, w, 380), 2000);
}

// The engine's debugger lines (the window raised over a transition the
// page does not wait for, the shading-off fade's buffer timings) are for
// the device log: the reader's terminal gets only what the reader must know.
TEST_F(BadDataRun, TheDebuggerLinesGoToTheDeviceLogNotToStandardError) {
    const std::string opening = Head() +
        "1,@Brume_start,,,,,,,,,,,,,,,,,,,,,\n"
        "2,,\"<s_fade type=shadeoff time=300 param=\"\"type=normal\"\">\",,,,2,,,,,,,,,,,,,,,一。,\n"
        "3,,<s_fade type=cross time=300 nw=true>,,,,1,,,,,,,,,,,,,,,二。,\n"
        "4,,,,,,2,,,,,,,,,,,,,,,三。,\n";
    UseDemoWithOverlay(opening,
                       "%no%,%filename%,%info%,%defzoom%\n1,bg/bg01.pgx,霧の町,\n2,bg/bg02.pgx,灯台への坂,\n");
    std::string script = "0 clock hand 20\n520 key Return down\n520 key Return up\n";
    for (int frame = 1000; frame <= 1300; frame += 100) {
        script += std::to_string(frame) + " key Return down\n";
        script += std::to_string(frame) + " key Return up\n";
    }
    script += "1400 close\n";
    ASSERT_EQ(Run(script, 240), 0) << ReadText(dir_ / "stderr.txt");
    const std::string err = ReadText(dir_ / "stderr.txt");
    const std::string device = ReadText(dir_ / "log_device.txt");
    for (const char* line : {"ウインドウのオーダーを一時的に引き上げる", "バッファ作成 "}) {
        EXPECT_EQ(Count(err, line), 0) << err;
        EXPECT_GE(Count(device, line), 1) << line << "\n" << device;
    }
    // A line each: the pieces the debugger is given join into whole lines.
    EXPECT_NE(device.find("ウインドウのオーダーを一時的に引き上げる\n"), std::string::npos) << device;
}

}  // namespace
