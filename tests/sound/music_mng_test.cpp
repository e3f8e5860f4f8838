// The music manager on a capture device: which tracks it keeps, what it
// starts and stops, and what a listener hears of it.
#include "sound/music_mng.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "support/device_fixture.h"
#include "support/wav_fixture.h"

using namespace soundtest;

namespace {

// Stereo 44100 Hz, seconds long; left rises frame by frame from 1000, right is constant.
std::string RampFile(double seconds, int16_t right = 0) {
    // Frames times two channels: 3 seconds are 132300 frames and 264600 samples.
    std::vector<int16_t> s(static_cast<size_t>(44100 * seconds) * 2);
    for (size_t i = 0; i < s.size() / 2; ++i) {
        // The ramp starts again every 20000 frames, so it runs from 1000 to 20999 and stays within
        // 16 bits.
        s[2 * i] = static_cast<int16_t>(1000 + i % 20000);
        s[2 * i + 1] = right;
    }
    return platform::MakeWaveFile(PcmFmt(2, 44100, 16), Samples16(s));
}

// The base fixture owns the device. Run lets it play on and returns the samples that came out, so
// the tests need no real waiting.
class MusicMngTest : public DeviceCase {
protected:
    // The base comes first because Init needs its device.
    void SetUp() override {
        DeviceCase::SetUp();
        music_ = NewById<IGMusicMng>(CLSID_KestMusicMng);
        ASSERT_TRUE(music_);
        ASSERT_EQ(music_->Init(device_.get()), 0);
        for (const char* name : {"music/a.wav", "music/b.wav", "music/c.wav", "music/d.wav"})
            folder_.Write(name, RampFile(3));
    }
    // The manager was given the device, so it is released while the device still exists.
    void TearDown() override {
        music_.reset();
        DeviceCase::TearDown();
    }
    size_t Tracks() { return static_cast<KestMusicMng*>(music_.get())->TrackCount(); }

    WorkFolder folder_;
    ref_ptr<IGMusicMng> music_;
};

TEST_F(MusicMngTest, TheSameNameInOtherLetterCaseChangesNothing) {
    ASSERT_EQ(music_->PlayFile("music/a.wav", true, 0, 0, 0), 0);
    Run(400);
    const int before = music_->GetPlayPosition();
    EXPECT_GE(before, 250);
    // Other loop, fades and start: the music goes on as it was.
    ASSERT_EQ(music_->PlayFile("MUSIC/A.WAV", false, 1000, 1000, 30000), 0);
    EXPECT_EQ(Tracks(), 1u);
    Run(200);
    EXPECT_TRUE(music_->IsPlaying());
    // A restart would put the position near 200 here, well below the earlier one plus 150.
    EXPECT_GE(music_->GetPlayPosition(), before + 150) << "not restarted";
    // A trail byte is never folded: 0x83 0x41 and 0x83 0x61 are two names.
    folder_.Write(platform::SjisToUtf8("music/\x83\x41.wav"), RampFile(1));
    ASSERT_EQ(music_->PlayFile("music/\x83\x41.wav", true, 0, 0, 0), 0);
    // Only the 0x41 file was written. If 0x61 were folded to 0x41 as the letter a is, the name
    // would match the current music and the call would give 0 instead of failing.
    EXPECT_LT(music_->PlayFile("music/\x83\x61.wav", true, 0, 0, 0), 0) << "tried to open the other name";
}

// The four starts are only 100 ms apart and the fades last 2000 ms, so the earlier tracks are
// still fading when the fourth begins. The count must stay at three even then.
TEST_F(MusicMngTest, AtMostThreeTracksWhileOldOnesFadeOut) {
    for (const char* name : {"music/a.wav", "music/b.wav", "music/c.wav", "music/d.wav"}) {
        ASSERT_EQ(music_->PlayFile(name, true, 0, 2000, 0), 0);
        EXPECT_LE(Tracks(), 3u) << name;
        Run(100);
    }
    EXPECT_EQ(Tracks(), 3u);
    EXPECT_TRUE(music_->IsPlaying());
    // The faded tracks go once their sound has ended.
    Run(2500);
    // By now the 2000 ms fades are over, so purging leaves just the current track.
    music_->PurgeFinished();
    EXPECT_EQ(Tracks(), 1u);
}

// Each case starts from a.wav playing for 300 ms, does its act and runs 300 ms more. Music that
// had gone on untouched would stand near 600 by then, so a position below 300 shows a new start.
TEST_F(MusicMngTest, StartsStopsAndSwitches) {
    struct Case {
        const char* what;
        void (*act)(IGMusicMng*);
        bool playing;
    } cases[] = {
        {"a stopped file plays again", [](IGMusicMng* m) { m->Stop(0); m->PlayFile("music/a.wav", true, 0, 0, 0); },
         true},
        {"an unset alias stops", [](IGMusicMng* m) { EXPECT_EQ(m->PlayAlias(7, true, 0, 0, 0), 0); }, false},
        {"an alias plays its file",
         [](IGMusicMng* m) {
             m->SetAlias(3, "music/b.wav");
             m->PlayAlias(3, true, 0, 0, 0);
         },
         true},
        {"an erased alias stops",
         [](IGMusicMng* m) {
             m->SetAlias(3, "music/b.wav");
             m->SetAlias(3, nullptr);
             m->PlayAlias(3, true, 0, 0, 0);
         },
         false},
        {"a missing file fails and the old music fades",
         [](IGMusicMng* m) { EXPECT_LT(m->PlayFile("music/none.wav", true, 0, 0, 0), 0); }, false},
        {"off and on within 500 ms restarts",
         [](IGMusicMng* m) {
             // No Run comes between the two calls, so no sound is played while the music is off.
             m->Enable(false);
             m->Enable(true);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(music_->Init(device_.get()), 0);
        ASSERT_EQ(music_->PlayFile("music/a.wav", true, 0, 0, 0), 0);
        Run(300);
        c.act(music_.get());
        Run(300);
        EXPECT_EQ(music_->IsPlaying(), c.playing);
        if (c.playing) {
            EXPECT_LT(music_->GetPlayPosition(), 300) << "started afresh";
        }
    }
}

// PlayFile still gives 0 while the manager is disabled, but the new track is dropped. Enabling it
// again brings back neither file, and every sample that follows is 0.
TEST_F(MusicMngTest, WhileDisabledANewTrackIsNotKept) {
    ASSERT_EQ(music_->PlayFile("music/a.wav", true, 0, 0, 0), 0);
    Run(300);
    music_->Enable(false);
    EXPECT_FALSE(music_->IsEnabled());
    ASSERT_EQ(music_->PlayFile("music/b.wav", true, 0, 0, 0), 0);
    EXPECT_FALSE(music_->IsPlaying());
    // Longer than the 500 ms within which turning the music on again restarts it.
    Run(800);
    music_->PurgeFinished();
    EXPECT_EQ(Tracks(), 0u);
    music_->Enable(true);
    EXPECT_FALSE(music_->IsPlaying());
    for (int16_t s : Run(300)) ASSERT_EQ(s, 0);
}

TEST_F(MusicMngTest, TheVolumeReachesTheCurrentMusic) {
    folder_.Write("music/r.wav", RampFile(2, 20000));
    ASSERT_EQ(music_->PlayFile("music/r.wav", true, 0, 0, 0), 0);
    music_->SetMasterVolume(-1000);
    music_->SetVolume(-1000);
    EXPECT_EQ(music_->GetVolume(), -1000);
    EXPECT_EQ(music_->GetMasterVolume(), -1000);
    Run(300);
    // The volumes are hundredths of a decibel, so -1900 scales by 10 to the power -0.95, about
    // 0.112, and 20000 becomes about 2244. Index 1 is the right channel of the first frame, which
    // is constant, so the exact play position does not matter.
    std::vector<int16_t> out = Run(50);
    // CombinedVolume(-1000, -1000) = -1900.
    EXPECT_NEAR(out[1], 20000 * std::pow(10.0, -1900 / 2000.0), 1.5);
}

TEST_F(MusicMngTest, LevelsLengthAndTheDevice) {
    // A null pointer gives 1. With no music the call gives 0 and leaves the structure as it was,
    // which the preset 77 shows.
    EXPECT_EQ(music_->GetLevels(nullptr), 1);
    KestPcmLevels untouched;
    untouched.flags = KestPcmLevels::kPosition;
    untouched.position = 77;
    EXPECT_EQ(music_->GetLevels(&untouched), 0);
    EXPECT_EQ(untouched.position, 77) << "no music";
    EXPECT_EQ(music_->GetLengthMs(), 0);
    folder_.Write("music/r.wav", RampFile(2, 1234));
    ASSERT_EQ(music_->PlayFile("music/r.wav", true, 0, 0, 0), 0);
    Run(300);
    EXPECT_EQ(music_->GetLengthMs(), 2000);
    KestPcmLevels l;
    l.flags = KestPcmLevels::kChannels | KestPcmLevels::kAverages;
    l.instant[1] = 55;
    ASSERT_EQ(music_->GetLevels(&l), 0);
    EXPECT_EQ(l.channels, 2);
    // The right channel is constant, so its average equals the sample value whatever part is
    // measured.
    EXPECT_EQ(l.average100[1], 1234);
    EXPECT_EQ(l.instant[1], 55) << "only what the flags ask";
    ref_ptr<IGPcmDevice> d;
    ASSERT_EQ(music_->GetDevice(d.out_ptr()), 0);
    EXPECT_EQ(d.get(), device_.get());
}

// Runs once without Init and once after Init with a null device, and both must behave alike.
// Playing fails with E_FAIL, while stopping, enabling and purging have nothing to act on and still
// give 0.
TEST_F(MusicMngTest, WithoutADevicePlayingFails) {
    ref_ptr<IGMusicMng> m = NewById<IGMusicMng>(CLSID_KestMusicMng);
    for (bool init : {false, true}) {
        if (init) m->Init(nullptr);
        ref_ptr<IGPcmDevice> d;
        EXPECT_EQ(m->GetDevice(d.out_ptr()), E_FAIL);
        EXPECT_EQ(m->PlayFile("music/a.wav", true, 0, 0, 0), E_FAIL);
        EXPECT_EQ(m->PlayStream(MemStream(RampFile(1)).get(), true, 0, 0, 0), E_FAIL);
        // The alias has to be set, because playing an unset one only stops the music and would not
        // reach the device.
        m->SetAlias(1, "music/a.wav");
        EXPECT_EQ(m->PlayAlias(1, true, 0, 0, 0), E_FAIL);
        EXPECT_EQ(m->Stop(0), 0);
        EXPECT_EQ(m->Enable(false), 0);
        EXPECT_EQ(m->Enable(true), 0);
        EXPECT_EQ(m->PurgeFinished(), 0);
        EXPECT_FALSE(m->IsPlaying());
    }
}

// A stream is recognised by its object, as it has no name. Passing the same one again lets the
// music go on; a restart would put the position near 100, below the one noted before.
TEST_F(MusicMngTest, AStreamPlaysOnceForTheSameObject) {
    ref_ptr<IGStream> source = MemStream(RampFile(2));
    ASSERT_EQ(music_->PlayStream(source.get(), true, 0, 0, 0), 0);
    Run(300);
    const int before = music_->GetPlayPosition();
    ASSERT_EQ(music_->PlayStream(source.get(), true, 0, 0, 0), 0);
    EXPECT_EQ(Tracks(), 1u);
    Run(100);
    EXPECT_GE(music_->GetPlayPosition(), before);
    // A stream that is not a WAVE file still gives 0.
    EXPECT_EQ(music_->PlayStream(MemStream("not a wave").get(), true, 0, 0, 0), 0);
    // The music that was playing is stopped even though the new stream cannot be played, and the
    // result of 0 does not tell the caller so.
    EXPECT_FALSE(music_->IsPlaying());
}

}  // namespace
