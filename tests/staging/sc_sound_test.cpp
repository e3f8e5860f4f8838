// The scenario's music fade and voice manager against a capture device on a
// hand-advanced clock, with the reader's settings in trees of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/sjis.h"
#include "platform/text_codec.h"
#include "sound/music_mng.h"
#include "staging/sc_music_mng.h"
#include "staging/sc_voice_mng.h"
#include "staging/support/sound_stage.h"
#include "store/cdb_node.h"
#include "support/told_lines.h"

using namespace soundtest;

namespace {

TEST(ScVoiceMng, ScaleFoldsAReaderStep) {
    struct Case {
        int64_t v;
        int32_t k;
        int64_t want;
    } cases[] = {
        {0, -10, -5000}, {-3000, 0, -3000}, {-3000, 3, -3000}, {-3000, -12, -6500},
        {0, -1, -50},     {-10000, -5, -10000}, {300000, 0, 300000}, {300000, -10, 145000},
    };
    for (const Case& c : cases) EXPECT_EQ(KestScVoiceMng::Scale(c.v, c.k), c.want) << c.v << " " << c.k;
}

TEST(ScVoiceMng, ItemsAreCutAtTheFullWidthAtSignOnly) {
    const std::string at = SJIS("＠");
    struct Case {
        std::string text;
        std::vector<std::string> items;
    } cases[] = {
        {"", {""}},
        {"a" + at + "b" + at + "c", {"a", "b", "c"}},
        {"a" + at, {"a", ""}},
        // "メ" (83 81) then a kanji (97 40): the bytes 81 97 are no at sign.
        {"\x83\x81\x97\x40", {"\x83\x81\x97\x40"}},
    };
    for (const Case& c : cases) EXPECT_EQ(KestScVoiceMng::SplitItems(c.text.c_str()), c.items) << c.text;
}

TEST(ScVoiceMng, AlternativeNames) {
    struct Case {
        std::string file, alt;
    } cases[] = {
        {"voice/kaz001.wav", "voice/kazb.wav"},
        {"voice/kaz001.ogg", "voice/kaz001.ogg"},
        {"ab.wav", "b.wav"},
        {"voice/a.wav.wav", "voice/a.b.wav"},
        // Three characters, whole: two double-byte ones and a digit.
        {"voice/\x83\x41\x83\x43\x83\x45" "1.wav", "voice/\x83\x41" "b.wav"},
    };
    for (const Case& c : cases) EXPECT_EQ(KestScVoiceMng::AlternativeName(c.file), c.alt) << c.file;
}

// The sound stage with the device and a music manager published.
class ScSoundTest : public SoundStage {
protected:
    void SetUp() override {
        SoundStage::SetUp();
        if (HasFatalFailure()) return;
        Publish(KEY_PcmDevice, device_.get());
        music_ = NewById<IGMusicMng>(CLSID_KestMusicMng);
        ASSERT_TRUE(music_);
        music_->Init(device_.get());
        Publish(KEY_MusicMng, music_.get());
        global_ = NewCDBNode();
        local_ = NewCDBNode();
    }
    void DropParts() override { music_.reset(); }
    std::vector<int16_t> Frame(uint32_t ms) { return StageFrame(ms); }
    // Stereo 44100 Hz, constant on both channels.
    std::string Voice(double seconds, int16_t value = 20000) {
        std::vector<int16_t> s(static_cast<size_t>(44100 * seconds) * 2, value);
        return platform::MakeWaveFile(PcmFmt(2, 44100, 16), Samples16(s));
    }
    void SetGlobal(const std::string& path, int32_t v) { global_->GetLong(path.c_str())->SetValue(v); }
    // The level a stream was given, read off the samples of a 20000 voice.
    static double Level(int16_t a) { return a <= 0 ? -10000.0 : 2000.0 * std::log10(a / 20000.0); }

    ref_ptr<IGMusicMng> music_;
    ref_ptr<IGCDBNode> global_, local_;
};

TEST_F(ScSoundTest, AFadeOfNoTimeSetsItsVolumeAtTheNextFrame) {
    ref_ptr<KestScMusicMng> fade(new KestScMusicMng());
    root_->AddChild(fade.get(), 0);
    Frame(10);
    fade->StartFade(-2000, -2000, 0);
    EXPECT_EQ(music_->GetMasterVolume(), 0);
    Frame(10);
    EXPECT_EQ(music_->GetMasterVolume(), -2000);
    EXPECT_FALSE(fade->IsFading());
    // A linear fade, then StopFade sets the end at once.
    fade->StartFade(0, -1000, 1000);
    Frame(500);
    EXPECT_EQ(music_->GetMasterVolume(), -500);
    EXPECT_TRUE(fade->IsFading());
    fade->StopFade();
    EXPECT_EQ(music_->GetMasterVolume(), -1000);
    music_->SetMasterVolume(-7);
    Frame(10);
    EXPECT_EQ(music_->GetMasterVolume(), -7) << "idle";
    fade->StartFade(0, -1000, 100);
    Frame(100);
    EXPECT_TRUE(fade->IsFading()) << "ends only once time < elapsed";
    Frame(1);
    EXPECT_EQ(music_->GetMasterVolume(), -1000);
    EXPECT_FALSE(fade->IsFading());
}

TEST_F(ScSoundTest, EachVoiceGetsItsOwnSpeakersSetting) {
    const std::string at = SJIS("＠");
    for (const char* name : {"voice/a.wav", "voice/b.wav", "voice/c.wav"}) folder_.Write(name, Voice(1));
    SetGlobal("config/volume/voice", -2);
    SetGlobal("config/volume/name/A", -4);
    SetGlobal("config/volume/name/B", -6);
    SetGlobal(std::string("config/volume/name/") + SJIS("その他"), -8);
    struct Case {
        std::string voices, speakers;
        std::vector<int> want;  // per voice, in order
    } cases[] = {
        {"a.wav" + at + "b.wav" + at + "c.wav", "A" + at + "B",
         {int(KestScVoiceMng::Scale(KestScVoiceMng::Scale(-1000, -2), -4)),
          int(KestScVoiceMng::Scale(KestScVoiceMng::Scale(-1000, -2), -6)), int(KestScVoiceMng::Scale(-1000, -2))}},
        // A speaker without a setting of its own: the one for all others.
        {"a.wav", "Z", {int(KestScVoiceMng::Scale(KestScVoiceMng::Scale(-1000, -2), -8))}},
        // A missing file among two: the other one plays, no message.
        {"none.wav" + at + "b.wav", "A" + at + "B", {int(KestScVoiceMng::Scale(KestScVoiceMng::Scale(-1000, -2), -6))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voices);
        KestScVoiceMng voice(global_.get(), local_.get());
        voice.PlayVoice(c.voices.c_str(), c.speakers.c_str(), -1000);
        EXPECT_FALSE(voice.IsVoicePlaying()) << "nothing before StartVoice";
        voice.StartVoice();
        EXPECT_TRUE(voice.IsVoicePlaying());
        std::vector<int16_t> out = Run(150);
        // The voices sum: compare the total with the levels expected.
        double want = 0;
        for (int v : c.want) want += 20000 * std::pow(10.0, v / 2000.0);
        EXPECT_NEAR(out[out.size() - 2], want, 2.0 * c.want.size());
        voice.StopVoice(0);
        Run(150);
    }
}

TEST_F(ScSoundTest, AMissingOwnSettingIsMadeForOthersWithZero) {
    folder_.Write("voice/a.wav", Voice(1));
    KestScVoiceMng voice(global_.get(), local_.get());
    voice.PlayVoice("a.wav", "Y", 0);
    IGCDBDataLong* others = global_->FindDataLong((std::string("config/volume/name/") + SJIS("その他")).c_str());
    ASSERT_NE(others, nullptr);
    EXPECT_EQ(others->GetValue(), 0);
    EXPECT_EQ(global_->FindDataLong("config/volume/name/Y"), nullptr);
    ASSERT_NE(global_->FindDataLong("config/volume/voice"), nullptr);
    ASSERT_NE(local_->FindDataLong("namemod/enable"), nullptr);
}

// An alternative that is not there is no missing file: nothing is said of
// it, while a missing voice is named.
TEST_F(ScSoundTest, TheAlternativeFileIsTriedFirstWhenNamesAreReplaced) {
    ToldLines told("log_system.txt");
    folder_.Write("voice/kaz001.wav", Voice(1, 1000));
    struct Case {
        bool alt_present;
        int enable;
        int16_t heard;
    } cases[] = {{true, 1, 3000}, {false, 1, 1000}, {true, 0, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alt_present);
        if (c.alt_present) folder_.Write("voice/kazb.wav", Voice(1, 3000));
        local_->GetLong("namemod/enable")->SetValue(c.enable);
        KestScVoiceMng voice(global_.get(), local_.get());
        voice.PlayVoice("kaz001.wav", "", 0);
        voice.StartVoice();
        std::vector<int16_t> out = Run(150);
        EXPECT_EQ(out[out.size() - 2], c.heard);
        voice.StopVoice(0);
        Run(150);
        if (c.alt_present) folder_.Remove("voice/kazb.wav");
    }
    local_->GetLong("namemod/enable")->SetValue(1);
    KestScVoiceMng voice(global_.get(), local_.get());
    voice.PlayVoice("nagi001.wav", "", 0);
    EXPECT_EQ(ToldLines::Count(told.Stderr(), "kazb.wav"), 0) << told.Stderr();
    EXPECT_EQ(ToldLines::Count(told.Stderr(), "nagib.wav"), 0) << told.Stderr();
    EXPECT_EQ(ToldLines::Count(told.Stderr(), "the sound file \"voice/nagi001.wav\" is missing"), 1) << told.Stderr();
}

TEST_F(ScSoundTest, AStoppedVoiceFadesOutWhileTheNextPagePrepares) {
    folder_.Write("voice/a.wav", Voice(3));
    folder_.Write("voice/b.wav", Voice(3, 0));
    KestScVoiceMng voice(global_.get(), local_.get());
    voice.PlayVoice("a.wav", "", 0);
    voice.StartVoice();
    Run(300);
    voice.StopVoice(300);
    EXPECT_FALSE(voice.IsVoicePlaying()) << "at once";
    EXPECT_EQ(voice.FadingCount(), 1u);
    voice.PlayVoice("b.wav", "", 0);  // the next page
    std::vector<int16_t> out = Run(500);
    // The level falls from 0 to -4000 over 300 ms, then the stream ends.
    size_t last = 0;
    for (size_t i = 0; i < out.size(); i += 2)
        if (out[i] != 0) last = i;
    ASSERT_GT(last, 0u);
    EXPECT_GT(Level(out[0]), -1000.0);
    EXPECT_NEAR(Level(out[last]), -4000.0, 300.0);
    // The next pass starts the fade; the first pass past its 300 ms ends it.
    const double heard_ms = last / 2 / 44.1;
    EXPECT_GE(heard_ms, 300.0);
    EXPECT_LE(heard_ms, 401.0);
    for (size_t i = last + 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0);
    voice.StartVoice();  // prunes the ended stream
    EXPECT_EQ(voice.FadingCount(), 0u) << "released once silent";
}

TEST_F(ScSoundTest, AHugePageVolumeIsClamped) {
    folder_.Write("voice/a.wav", Voice(1, 1000));
    KestScVoiceMng voice(global_.get(), local_.get());
    voice.PlayVoice("a.wav", "", 300000);
    voice.StartVoice();
    std::vector<int16_t> out = Run(150);
    EXPECT_EQ(out[out.size() - 2], 1000) << "full level, not an overflow";
    voice.PlayVoice("a.wav", "", -300000);
    voice.StartVoice();
    Run(150);
    for (int16_t s : Run(100)) ASSERT_EQ(s, 0);
}

}  // namespace
