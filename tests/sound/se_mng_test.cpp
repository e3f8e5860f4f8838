// The sound-effect manager on a capture device: voices, the once-per-frame
// rule, handles, volumes, and what a listener hears.
#include "sound/se_mng.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/device_fixture.h"
#include "support/wav_fixture.h"

using namespace soundtest;

namespace {

// Builds mono 16-bit audio at 22050 Hz in which every sample has the same value, so the level
// heard tells how many voices sound and how loud: with 8000, one voice at full volume gives 8000
// and two give 16000.
std::string ConstantFile(double seconds, int16_t value) {
    std::vector<int16_t> s(static_cast<size_t>(22050 * seconds), value);
    return platform::MakeWaveFile(PcmFmt(1, 22050, 16), Samples16(s));
}

class SeMngTest : public DeviceCase {
protected:
    void SetUp() override {
        DeviceCase::SetUp();
        se_ = NewById<IGSeMng>(CLSID_KestSeMng);
        ASSERT_TRUE(se_);
        ASSERT_EQ(se_->Init(device_.get()), 0);
        folder_.Write("se/long.wav", ConstantFile(2, 8000));
        folder_.Write("se/short.wav", ConstantFile(0.1, 8000));
    }
    void TearDown() override {
        // The manager goes first, while the device and window it was initialised with still exist;
        // the base class tears those down next.
        se_.reset();
        DeviceCase::TearDown();
    }
    // VoiceCount and StartedCount are read through the concrete class, so the tests cast down from
    // the interface.
    KestSeMng* Mng() { return static_cast<KestSeMng*>(se_.get()); }
    int Play(int id, bool loop = false) {
        int h = -2;
        // Starts at -2, which no test expects, so a play that leaves the handle unwritten can be
        // told from one that reports -1.
        EXPECT_GE(se_->PlayRegistered(id, loop, &h), 0);
        return h;
    }

    WorkFolder folder_;
    ref_ptr<IGSeMng> se_;
};

TEST_F(SeMngTest, RegisterMakesAtLeastOneVoice) {
    struct Case {
        int asked;
        size_t made;
    } cases[] = {{0, 1}, {-3, 1}, {1, 1}, {4, 4}};
    // The same id is registered each time round, so the counts also show that a new registration
    // replaces the old one: asking for 4 after three single voices gives 4, not 7.
    for (const Case& c : cases) {
        ASSERT_EQ(se_->Register(1, "se/long.wav", c.asked), 0);
        EXPECT_EQ(Mng()->VoiceCount(1), c.made) << c.asked;
    }
    EXPECT_EQ(Mng()->VoiceCount(2), 0u);
}

TEST_F(SeMngTest, OneIdSoundsOncePerFrame) {
    ASSERT_EQ(se_->Register(1, "se/long.wav", 2), 0);
    EXPECT_EQ(Play(1), 0);
    // The call itself still succeeds, as Play checks; only the handle of -1 says that no new sound
    // was started.
    EXPECT_EQ(Play(1), -1) << "second play in the frame";
    std::vector<int16_t> out = Run(20);
    EXPECT_EQ(out[0], 8000) << "one voice heard, not two";
    // Update opens the next frame and clears the mark. The first voice has most of its 2 s left,
    // so the second adds to it: 8000 + 8000.
    se_->Update();
    EXPECT_EQ(Play(1), 1);
    out = Run(20);
    EXPECT_EQ(out[0], 16000) << "both voices now";
    EXPECT_TRUE(se_->IsRegisteredPlaying(1));
}

TEST_F(SeMngTest, WithEveryVoiceBusyTheOldestIsTakenOver) {
    ASSERT_EQ(se_->Register(1, "se/long.wav", 2), 0);
    const int h0 = Play(1);
    se_->Update();
    // Set between the two plays so that the voices differ: the first ends up at -1000 and the
    // second at -2000. The volume read from h2 then shows which voice was reused, and that the
    // default was not applied to it again.
    se_->SetDefaultVolume(-2000);
    const int h1 = Play(1);
    se_->SetVolume(h0, -1000);
    se_->Update();
    const int h2 = Play(1);
    EXPECT_EQ(h2, 2);
    EXPECT_FALSE(se_->IsPlaying(h0)) << "its voice was taken over";
    EXPECT_TRUE(se_->IsPlaying(h1));
    EXPECT_TRUE(se_->IsPlaying(h2));
    EXPECT_EQ(Mng()->StartedCount(), 2u);
    EXPECT_EQ(se_->GetVolume(h2), -1000) << "the taken voice keeps its volume";
    EXPECT_EQ(se_->GetVolume(h1), -2000);
}

TEST_F(SeMngTest, ALoopIsAStreamOfItsOwn) {
    ASSERT_EQ(se_->Register(1, "se/short.wav", 1), 0);
    Play(1);
    // Both loops start in the frame of the one-shot and of each other, with a single voice
    // registered, so neither the once-per-frame rule nor the voice count limits them.
    const int a = Play(1, true), b = Play(1, true);
    EXPECT_GE(a, 0);
    EXPECT_GE(b, 0);
    EXPECT_NE(a, b);
    // Four times the length of the 0.1 s file: the one-shot is over, and a loop has to have
    // wrapped to be playing still.
    Run(400);
    se_->Update();
    EXPECT_TRUE(se_->IsPlaying(a));
    EXPECT_TRUE(se_->IsPlaying(b));
    EXPECT_EQ(Mng()->StartedCount(), 2u) << "the one-shot was dropped, the loops stay";
    se_->StopAll();
    EXPECT_EQ(Mng()->StartedCount(), 0u);
}

TEST_F(SeMngTest, UpdateDropsFinishedSoundsInHandleOrder) {
    ASSERT_EQ(se_->Register(1, "se/short.wav", 1), 0);
    int h = -2;
    // File plays and registered plays draw from one handle sequence, hence 0 here and 1 for the
    // next.
    ASSERT_EQ(se_->PlayFile("se/short.wav", false, &h), 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(Play(1), 1);
    Run(300);
    // Both sounds ended long before, but they stay in the started list until Update looks at them.
    EXPECT_EQ(Mng()->StartedCount(), 2u);
    se_->Update();
    EXPECT_EQ(Mng()->StartedCount(), 0u);
    EXPECT_FALSE(se_->IsPlaying(h));
    // A handle that was dropped is not an error: Stop returns 0 and the volume reads 0.
    EXPECT_EQ(se_->Stop(h), 0);
    EXPECT_EQ(se_->GetVolume(h), 0);
}

TEST_F(SeMngTest, DisabledPlaysGetAHandleAndNoSound) {
    ASSERT_EQ(se_->Register(1, "se/long.wav", 1), 0);
    se_->Enable(false);
    EXPECT_FALSE(se_->IsEnabled());
    // A disabled manager still numbers the play and marks the id, so callers see the same results
    // as with sound on.
    EXPECT_EQ(Play(1), 0);
    EXPECT_EQ(Play(1), -1) << "marked played";
    for (int16_t s : Run(100)) ASSERT_EQ(s, 0);
    se_->Update();
    EXPECT_EQ(Mng()->StartedCount(), 0u);
}

TEST_F(SeMngTest, VolumesFoldUnderTheMaster) {
    ASSERT_EQ(se_->Register(1, "se/long.wav", 1), 0);
    const int h = Play(1);
    se_->SetVolume(h, -5000);
    se_->SetMasterVolume(-5000);
    EXPECT_EQ(se_->GetMasterVolume(), -5000);
    // Each volume is halfway down the range from 0 to -10000, and half of a half leaves a quarter:
    // -7500, where a plain sum would give -10000.
    EXPECT_EQ(se_->GetVolume(h), -7500);
    std::vector<int16_t> out = Run(20);
    // Volumes are hundredths of a decibel, so the factor is 10^(v/2000); here the sample comes to
    // about 1.4.
    EXPECT_NEAR(out[0], 8000 * std::pow(10.0, -7500 / 2000.0), 1.0);
}

TEST_F(SeMngTest, VolumesOutsideTheRangeArePlayedAtItsEnds) {
    ASSERT_EQ(se_->Register(1, "se/long.wav", 1), 0);
    struct Case {
        int volume, master, want;
    } cases[] = {
        {300000, 0, 0},          {0, 300000, 0},         {300000, -5000, -5000},
        {-300000, 0, -10000},    {INT32_MAX, INT32_MAX, 0}, {INT32_MIN, -5000, -10000},
        {-5000, INT32_MIN, -10000}, {1, -2000, -2000},
    };
    for (const Case& c : cases) {
        // Clears the mark of the round before; without it Play would return -1 and the volume
        // calls would have no sound to act on.
        se_->Update();
        const int h = Play(1);
        se_->SetMasterVolume(c.master);
        se_->SetVolume(h, c.volume);
        EXPECT_EQ(se_->GetVolume(h), c.want) << c.volume << " under " << c.master;
        std::vector<int16_t> out = Run(20);
        ASSERT_FALSE(out.empty());
        EXPECT_NEAR(out.back(), c.want == -10000 ? 0 : 8000 * std::pow(10.0, c.want / 2000.0), 1.0)
            << c.volume << " under " << c.master;
        se_->Stop(h);
        se_->SetMasterVolume(0);
    }
}

TEST_F(SeMngTest, ResetForgetsHandlesAndKeepsRegistrations) {
    ASSERT_EQ(se_->Register(1, "se/long.wav", 2), 0);
    Play(1);
    se_->Update();
    Play(1);
    ASSERT_EQ(se_->Init(device_.get()), 0);
    EXPECT_EQ(Mng()->VoiceCount(1), 2u);
    se_->Update();  // the frame's mark outlives a Reset
    // Numbering starts again from 0, so the file played next gets 1, a number already given out
    // before the second Init.
    EXPECT_EQ(Play(1), 0);
    int file = -2;
    ASSERT_EQ(se_->PlayFile("se/long.wav", false, &file), 0);
    EXPECT_EQ(file, 1);
    // The second voice still carries handle 1 from before the Reset: stopping
    // the id must not end the file's sound, which has that number now.
    EXPECT_EQ(se_->StopRegistered(1), 0);
    Run(100);
    EXPECT_TRUE(se_->IsPlaying(file));
    EXPECT_FALSE(se_->IsRegisteredPlaying(1));
}

TEST_F(SeMngTest, UnknownIdsMissingFilesAndNoDevice) {
    int h = -2;
    EXPECT_EQ(se_->PlayRegistered(9, false, &h), E_FAIL);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(se_->StopRegistered(9), E_FAIL);
    EXPECT_FALSE(se_->IsRegisteredPlaying(9));
    h = -2;
    EXPECT_LT(se_->PlayFile("se/none.wav", false, &h), 0);
    EXPECT_EQ(h, -1);
    // A registration whose file does not load still hands out a handle.
    ASSERT_EQ(se_->Register(2, "se/none.wav", 3), 0);
    // The first handle is 0 because the failed calls above used up no number.
    EXPECT_EQ(Play(2), 0);
    se_->Update();
    EXPECT_EQ(Mng()->StartedCount(), 0u);

    ref_ptr<IGSeMng> bare = NewById<IGSeMng>(CLSID_KestSeMng);
    // The checks run once before any Init and once after Init with no device, and both must behave
    // alike: registering works, playing fails with handle -1, and Update and StopRegistered still
    // succeed.
    for (bool init : {false, true}) {
        if (init) bare->Init(nullptr);
        ref_ptr<IGPcmDevice> d;
        EXPECT_EQ(bare->GetDevice(d.out_ptr()), E_FAIL);
        EXPECT_EQ(bare->Register(1, "se/long.wav", 2), 0);
        EXPECT_EQ(static_cast<KestSeMng*>(bare.get())->VoiceCount(1), 2u);
        h = -2;
        EXPECT_EQ(bare->PlayRegistered(1, false, &h), E_FAIL);
        EXPECT_EQ(h, -1);
        EXPECT_EQ(bare->PlayRegistered(1, true, &h), E_FAIL);
        EXPECT_EQ(bare->PlayFile("se/long.wav", false, &h), E_FAIL);
        EXPECT_EQ(bare->Update(), 0);
        EXPECT_EQ(bare->StopRegistered(1), 0);
    }
}

}  // namespace
