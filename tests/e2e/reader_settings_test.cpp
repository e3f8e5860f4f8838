// The reader's settings as the real program plays the demo with them, from
// a global save written before the run: scene transitions switched off or
// made twice as fast, the music lowered while a voice plays, one speaker's
// voice made quieter; and, on the way, the text ticks and the waves lowered
// under a page of two speakers. The sounds are told apart by pitch on the
// captured sound: the town's music at 196 Hz, ナギ's voice at 220 Hz, ミオ's
// at 440 Hz, the text tick at 1500 Hz and the waves as a noise.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/sjis.h"
#include "e2e/support/global_save.h"
#include "e2e/support/replay.h"

namespace {

constexpr double kMusicHz = 196, kNagiHz = 220, kMioHz = 440, kTickHz = 1500;

// Program times on the 40 ms hand clock. The game starts after the title's
// prompt; at each time below two clicks, a few frames apart, show the rest
// of a page and read on to the next.
constexpr int kStartKey = 10400;
constexpr int kToPage3 = 16000;        // opening: ナギ enters with her voice
constexpr int kToRuleFade = 19000;     // opening: the rule fade of 1500 ms
constexpr int kToPage5 = 22000;        // opening: ナギ's second line
constexpr int kToSlope = 25000;        // slope: ミオ's first line
constexpr int kToSlope3 = 28000;
constexpr int kToWaves = 31000;        // slope: the waves' loop begins
constexpr int kToTwoSpeakers = 35000;  // slope: ミオ＠ナギ

// Above the name plate and the text window: the pictures only.
constexpr int kPictureBottom = 380;

class ReaderSettings : public e2e::Replay {
protected:
    void SetUp() override {
        e2e::Replay::SetUp();
        UseDemoData();
        UseDemoConfig();
    }

    void WriteSettings(const std::function<void(IGCDBNode*)>& change) {
        e2e::WriteGlobalSave(dir_ / "save" / "data0000.sav", change);
    }

    // The title, then two clicks at each of the given times.
    static e2e::Script ReadOn(const std::vector<int>& clicks) {
        e2e::Script s(40);
        s.At(kStartKey).Tap("Return");
        for (int t : clicks) s.At(t).Click(400, 300).At(t + 160).Click(400, 300);
        return s;
    }

    // Pixels of the pictures that differ between two saved frames.
    int PictureChange(const std::string& a, const std::string& b) {
        int w = 0, h = 0;
        std::vector<uint32_t> pa, pb;
        EXPECT_TRUE(Frame(a, w, h, pa)) << a;
        EXPECT_TRUE(Frame(b, w, h, pb)) << b;
        return e2e::PixelsDiffering(pa, pb, w, 0, 0, w, kPictureBottom);
    }

    // The rule fade's page, shot before it, during and well after.
    static void ShootTheRuleFade(e2e::Script& s) {
        s.At(kToRuleFade - 200).Shot("before");
        s.At(kToRuleFade + 800).Shot("early");
        s.At(kToRuleFade + 1000).Shot("mid");
        s.At(kToRuleFade + 1600).Shot("late");
        s.At(kToPage5 - 200).Shot("after");
    }

    // ナギ's loudest against ミオ's loudest, both at full level in the demo.
    static double NagiOverMio(const std::vector<int16_t>& sound) {
        return e2e::MaxToneLevel(sound, kToPage3, kToRuleFade, kNagiHz) /
               e2e::MaxToneLevel(sound, kToSlope, kToSlope3, kMioHz);
    }
    // What sounds beside the music, its quietest tenth of a second between
    // two times: the seam where the music loops is a blip in one of them.
    static double QuietestBesideMusic(const std::vector<int16_t>& sound, int from_ms, int to_ms) {
        double least = 1e9;
        for (int t = from_ms; t + 100 <= to_ms; t += 100)
            least = std::min(least, e2e::RmsBeside(sound, t, t + 100, kMusicHz));
        return least;
    }
    // The music's lowest while ミオ speaks against its level just before.
    static double MusicUnderMio(const std::vector<int16_t>& sound) {
        return e2e::MinToneLevel(sound, kToSlope, kToSlope3, kMusicHz) /
               e2e::ToneLevel(sound, kToSlope - 600, kToSlope, kMusicHz);
    }
};

TEST_F(ReaderSettings, EffectsOffAndTheDefaults) {
    WriteSettings([](IGCDBNode* g) { g->GetString("config/screen/screen_effect")->SetValue("none"); });
    e2e::Script s = ReadOn({kToPage3, kToRuleFade, kToPage5, kToSlope, kToSlope3, kToWaves, kToTwoSpeakers});
    ShootTheRuleFade(s);
    s.At(kToTwoSpeakers + 3200).Close();
    ASSERT_EQ(Run(s.Text(), 120), 0) << ReadText(dir_ / "stderr.txt");
    const std::vector<int16_t> sound = Sound();

    // No transition: the new scene is there whole from the page's start.
    EXPECT_GT(PictureChange("before", "early"), 10000);
    EXPECT_EQ(PictureChange("early", "after"), 0);

    // Music left as it is under voices; both speakers at the same level.
    EXPECT_GT(MusicUnderMio(sound), 0.9);
    EXPECT_GT(NagiOverMio(sound), 0.8);

    // Ticks while the rule fade's page appears, none once it is all shown
    // nor on the title.
    EXPECT_GT(e2e::MaxToneLevel(sound, kToRuleFade + 600, kToPage5 - 800, kTickHz), 150);
    EXPECT_LT(e2e::MaxToneLevel(sound, kToPage5 - 600, kToPage5, kTickHz), 20);
    EXPECT_LT(e2e::MaxToneLevel(sound, kStartKey - 1400, kStartKey, kTickHz), 20);

    // The waves under the music at the end of their page; gone under the
    // page of ミオ＠ナギ once its voices have ended.
    const double waves = QuietestBesideMusic(sound, kToTwoSpeakers - 900, kToTwoSpeakers);
    const double lowered = QuietestBesideMusic(sound, kToTwoSpeakers + 1600, kToTwoSpeakers + 3000);
    EXPECT_GT(waves, 100);
    EXPECT_LT(lowered, waves * 0.2) << waves;
}

TEST_F(ReaderSettings, FastEffectsMusicDownAndAQuieterSpeaker) {
    WriteSettings([](IGCDBNode* g) {
        g->GetString("config/screen/screen_effect")->SetValue("high");
        g->GetString("config/avg/music_over_voice")->SetValue("down");
        g->GetLong((std::string("config/volume/name/") + SJIS("ナギ")).c_str())->SetValue(-6);
    });
    e2e::Script s = ReadOn({kToPage3, kToRuleFade, kToPage5, kToSlope});
    ShootTheRuleFade(s);
    s.At(kToSlope3).Close();
    ASSERT_EQ(Run(s.Text(), 120), 0) << ReadText(dir_ / "stderr.txt");
    const std::vector<int16_t> sound = Sound();

    // The rule fade of 1500 ms is under way a second in and over by 1.6 s
    // after the click, in half its time.
    EXPECT_GT(PictureChange("before", "mid"), 2000);
    EXPECT_GT(PictureChange("mid", "after"), 2000);
    EXPECT_EQ(PictureChange("late", "after"), 0);

    // Lowered by 10 dB (to 0.32) under ミオ's voice.
    const double music = MusicUnderMio(sound);
    EXPECT_GT(music, 0.25);
    EXPECT_LT(music, 0.4);
    // ナギ at -6 for her name: 18 dB down (0.13), still heard.
    const double nagi = NagiOverMio(sound);
    EXPECT_GT(nagi, 0.08);
    EXPECT_LT(nagi, 0.2);
}

}  // namespace
