// Sound through the whole engine: a KestApp started headless, frames run by
// Yield on a clock advanced by hand (the 50 ms sound timer arriving in each
// frame's message wait), music and effects reached through their published
// keys, and the mixer's captured output checked sample by sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "platform/clock.h"
#include "platform/sound_output.h"
#include "platform/window_system.h"
#include "sound/music_mng.h"
#include "sound/pcm_device.h"
#include "sound/se_mng.h"
#include "support/wav_fixture.h"

using namespace soundtest;

namespace {

// 16-bit stereo 44100 Hz; each frame's left and right sample from f(i).
template <class F>
std::string StereoFile(size_t frames, F f, const std::string& chunks = std::string()) {
    // Samples are interleaved, left then right, so frame i sits at 2 * i and 2 * i + 1; the tests
    // index the captured output the same way.
    std::vector<int16_t> s(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        auto [l, r] = f(i);
        s[2 * i] = l;
        s[2 * i + 1] = r;
    }
    return platform::MakeWaveFile(PcmFmt(2, 44100, 16), Samples16(s), chunks);
}

// Never zero, and never equal to the sample 4 s (176400 frames) earlier.
int16_t Ramp(size_t i) { return static_cast<int16_t>(1 + i % 30011); }

// Starts and stops a whole engine for each test. The managers and the device are looked up by key
// after Init and kept as plain pointers that hold no reference, so they are valid only until Term,
// and TearDown clears them right after it.
class SoundFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateInterfaceManager(), S_OK);
        // The clock is in place before the app is created and outlives it, since the app's frames
        // run on it.
        clock_ = std::make_unique<platform::ManualClock>(1000);
        // Capture has to be on before Init, which brings up the sound device.
        if (capture_) platform::StartSoundCapture();
        app_ = ref_ptr<KestApp>(new KestApp());
        KestAppInfo info;
        info.module_folder = std::string(BRUME_BINARY_DIR) + "/module";
        app_->SetAppInfo(&info, nullptr);
        RegisterCurrentApp(app_.get());
        app_->Init();
        ref_ptr<IUnknown> p;
        ASSERT_EQ(GetInterfaceManager()->GetInterface(KEY_MusicMng, p.out_ptr()), S_OK);
        music_ = dynamic_cast<IGMusicMng*>(p.get());
        ASSERT_EQ(GetInterfaceManager()->GetInterface(KEY_SeMng, p.out_ptr()), S_OK);
        se_ = dynamic_cast<IGSeMng*>(p.get());
        ASSERT_EQ(GetInterfaceManager()->GetInterface(KEY_PcmDevice, p.out_ptr()), S_OK);
        device_ = dynamic_cast<IGPcmDevice*>(p.get());
        ASSERT_TRUE(music_ && se_ && device_);
    }
    void TearDown() override {
        app_->Term();
        music_ = nullptr;
        se_ = nullptr;
        device_ = nullptr;
        app_.reset();
        if (capture_) platform::StopSoundCapture();
        ReleaseInterfaceManager();
        clock_.reset();
        platform::ShutdownWindowSystem();
    }
    // Runs frames until ms have passed and returns what was heard meanwhile.
    std::vector<int16_t> Frames(uint32_t ms) {
        std::vector<int16_t> out;
        // The loop tests the signed difference, so it survives a wrap of the 32-bit clock: with
        // end at 10 and the clock at 0xFFFFFFF0 the difference is 26, still positive. Nothing here
        // moves the clock except Yield, and the last frame may run past the end.
        const uint32_t end = clock_->Now() + ms;
        while (static_cast<int32_t>(end - clock_->Now()) > 0) Frame(&out);
        return out;
    }
    // Takes the captured sound right after each Yield, so the part appended is what was rendered
    // since the last take, including any time the test advanced by hand before the call.
    void Frame(std::vector<int16_t>* out) {
        app_->Yield();
        std::vector<int16_t> part = platform::TakeCapturedSound();
        out->insert(out->end(), part.begin(), part.end());
    }
    // Returns an index in samples, not frames, or the size if all the rest is silent. For a file
    // whose left channel is never zero the result is a left sample, and the tests count frames
    // from there.
    static size_t FirstNonZero(const std::vector<int16_t>& s, size_t from = 0) {
        for (size_t i = from; i < s.size(); ++i)
            if (s[i] != 0) return i;
        return s.size();
    }

    // Read by both SetUp and TearDown, so a derived fixture must change it before calling the base
    // SetUp.
    bool capture_ = true;
    WorkFolder folder_;
    std::unique_ptr<platform::ManualClock> clock_;
    ref_ptr<KestApp> app_;
    IGMusicMng* music_ = nullptr;
    IGSeMng* se_ = nullptr;
    IGPcmDevice* device_ = nullptr;
};

TEST_F(SoundFrameTest, MusicPlaysItsFileSampleForSampleThenLoopsFromItsLabel) {
    // 66150 frames with the label at 22050: the looped part is 44100 frames, or 1 s, which is how
    // far the second check runs. Both checks need 2.5 s of output, and 3 s are run.
    const size_t n = 44100 * 3 / 2, loop_at = 22050;
    folder_.Write("music/theme.wav",
                  StereoFile(n, [](size_t i) { return std::pair<int16_t, int16_t>(Ramp(i), int16_t(-Ramp(i))); },
                             CueChunk({{1, loop_at}}) + LabelList({{1, "loop"}})));
    Frames(20);
    ASSERT_EQ(music_->PlayFile("music/theme.wav", true, 0, 0, 0), 0);
    std::vector<int16_t> out = Frames(3000);
    const size_t start = FirstNonZero(out);
    ASSERT_LT(start, out.size());
    ASSERT_GT(out.size(), start + 2 * (n + 44100));
    size_t wrong = 0;
    for (size_t i = 0; i < n; ++i)
        wrong += out[start + 2 * i] != Ramp(i) || out[start + 2 * i + 1] != -Ramp(i);
    EXPECT_EQ(wrong, 0u) << "the file, sample for sample";
    // Output frame n + k must be file frame loop_at + k: the frame after the last one is
    // Ramp(22050), not Ramp(0).
    for (size_t k = 0; k < 44100; ++k) wrong += out[start + 2 * (n + k)] != Ramp(loop_at + k);
    EXPECT_EQ(wrong, 0u) << "after its end, on from the loop label";
    EXPECT_TRUE(music_->IsPlaying());
}

TEST_F(SoundFrameTest, AChangeOfTrackCrossFades) {
    // The old music only on the left, the new only on the right.
    const size_t n = 44100 * 4;
    folder_.Write("music/old.wav", StereoFile(n, [](size_t) { return std::pair<int16_t, int16_t>(20000, 0); }));
    folder_.Write("music/new.wav", StereoFile(n, [](size_t) { return std::pair<int16_t, int16_t>(0, 20000); }));
    ASSERT_EQ(music_->PlayFile("music/old.wav", true, 0, 0, 0), 0);
    Frames(500);
    ASSERT_EQ(music_->PlayFile("music/new.wav", true, 1000, 1000, 0), 0);
    std::vector<int16_t> out = Frames(1600);
    // Turns a sample into hundredths of a decibel below the files' level of 20000: 20000 gives 0
    // and 200 gives -4000. Zero has no logarithm, so it counts as the floor, -10000.
    auto level = [](int16_t a) { return a <= 0 ? -10000.0 : 2000.0 * std::log10(a / 20000.0); };
    // Sampled every 10 ms: the old level falls from 0, the new one rises from -4000.
    size_t new_start = out.size();
    // Odd indices are the right channel, where only the new music sounds, so new_start is odd and
    // new_start - 1 is the left sample of the same frame.
    for (size_t i = 1; i < out.size(); i += 2)
        if (out[i] != 0) {
            new_start = i;
            break;
        }
    ASSERT_LT(new_start, out.size());
    EXPECT_NEAR(level(out[new_start]), -4000.0, 100.0) << "the new music starts 40 dB down";
    EXPECT_NEAR(level(out[new_start - 1]), 0.0, 400.0) << "while the old one has only begun to fall";
    // Starting values beyond either end of the scale, so that the first comparison holds whatever
    // the levels are.
    double old_prev = 1, new_prev = -20000;
    size_t old_end = out.size();
    // A step of 882 samples is 441 stereo frames, or 10 ms, and keeps i on the left channel.
    for (size_t i = new_start - 1; i + 1 < out.size(); i += 2 * 441) {
        const double lo = level(out[i]), ln = level(out[i + 1]);
        EXPECT_LE(lo, old_prev + 1e-9) << i;
        EXPECT_GE(ln, new_prev - 1e-9) << i;
        // The first silent left sample found marks the end of the old music, to within one 10 ms
        // step.
        if (out[i] == 0 && old_end == out.size()) old_end = i;
        if (out[i] != 0) {
            EXPECT_GE(lo, -4000.0 - 100.0) << "never below -4000 before it stops";
        }
        old_prev = lo;
        new_prev = ln;
    }
    ASSERT_LT(old_end, out.size()) << "the old music ended";
    // Samples to frames to milliseconds: 88200 samples are 44100 frames, and at 44.1 frames per ms
    // that is 1000 ms. The tolerance is a little over two periods of the 50 ms sound timer.
    const double fade_ms = (old_end - new_start) / 2 / 44.1;
    EXPECT_NEAR(fade_ms, 1000.0, 120.0);
    // The output ends on a whole stereo frame, so the last sample is on the right and the one
    // before it on the left.
    EXPECT_EQ(out[out.size() - 1], 20000) << "the new music at full level";
    EXPECT_EQ(out[out.size() - 2], 0);
    music_->PurgeFinished();
    EXPECT_EQ(static_cast<KestMusicMng*>(music_)->TrackCount(), 1u);
}

TEST_F(SoundFrameTest, AnEffectSoundsInTheFrameItIsPlayedOnce) {
    // 0.1 s, mono 22050.
    std::vector<int16_t> tick(2205, 8000);
    folder_.Write("se/text.wav", platform::MakeWaveFile(PcmFmt(1, 22050, 16), Samples16(tick)));
    // Two voices, so that the second play below is turned down by the once-per-frame rule and not
    // for want of a voice.
    ASSERT_EQ(se_->Register(0, "se/text.wav", 2), 0);
    std::vector<int16_t> out = Frames(50);
    for (int16_t s : out) ASSERT_EQ(s, 0);
    int h = -2, again = -2;
    ASSERT_EQ(se_->PlayRegistered(0, false, &h), 0);
    ASSERT_EQ(se_->PlayRegistered(0, false, &again), 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(again, -1);
    // Drops the silence recorded so far, so out[0] is the first sample rendered after the play.
    out.clear();
    Frame(&out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], 8000) << "heard in the frame it was played, once";
    std::vector<int16_t> rest = Frames(300);
    out.insert(out.end(), rest.begin(), rest.end());
    size_t heard = 0;
    // Looks at the left channel only, so heard counts frames.
    for (size_t i = 0; i < out.size(); i += 2) {
        ASSERT_TRUE(out[i] == 0 || out[i] == 8000) << i;
        heard += out[i] != 0;
    }
    // 2205 samples at 22050 Hz last 4410 frames at the output's 44100 Hz; two frames are allowed
    // for the edges.
    EXPECT_NEAR(static_cast<double>(heard), 4410.0, 2.0);
    // The test never calls Update itself, so the engine's frames must have done it.
    EXPECT_FALSE(se_->IsPlaying(h)) << "dropped by a later frame";
    EXPECT_EQ(static_cast<KestSeMng*>(se_)->StartedCount(), 0u);
}

TEST_F(SoundFrameTest, NestedFrameLoopsKeepALongTrackRefilled) {
    // 10 s of music is longer than the 4 s buffer, so the track plays right only if it is refilled
    // while the frames run. The calls below cover at least 1 + 3 * 2 + 3.5 = 10.5 s, enough for
    // the whole file and some silence after it.
    const size_t n = 44100 * 10;
    folder_.Write("music/long.wav",
                  StereoFile(n, [](size_t i) { return std::pair<int16_t, int16_t>(Ramp(i), Ramp(i + 7)); }));
    ASSERT_EQ(music_->PlayFile("music/long.wav", false, 0, 0, 0), 0);
    std::vector<int16_t> out = Frames(1000);
    auto append = [&out](const std::vector<int16_t>& part) { out.insert(out.end(), part.begin(), part.end()); };
    // A message box opened during a page runs a loop of frames of its own
    // inside the page's loop.
    auto message_box = [&](uint32_t ms) { append(Frames(ms)); };
    for (int page = 0; page < 3; ++page) {
        for (int f = 0; f < 20; ++f) Frame(&out);
        message_box(2000);
    }
    append(Frames(3500));
    const size_t start = FirstNonZero(out);
    ASSERT_GE(out.size(), start + 2 * n);
    size_t wrong = 0;
    // The right channel runs 7 steps ahead of the left, so swapped or shifted channels count as
    // wrong too.
    for (size_t i = 0; i < n; ++i) wrong += out[start + 2 * i] != Ramp(i) || out[start + 2 * i + 1] != Ramp(i + 7);
    EXPECT_EQ(wrong, 0u) << "every sample once, in order: nothing of the 4 s buffer repeated";
    for (size_t i = start + 2 * n; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "silence after the end";
    music_->PurgeFinished();
    EXPECT_FALSE(music_->IsPlaying());
}

TEST_F(SoundFrameTest, LongFramesLeaveNoGapInALoopingTrack) {
    // 1.5 s looping whole: every output sample follows from the one before.
    const size_t n = 44100 * 3 / 2;
    folder_.Write("music/loop.wav", StereoFile(n, [](size_t i) { return std::pair<int16_t, int16_t>(Ramp(i), 1); }));
    ASSERT_EQ(music_->PlayFile("music/loop.wav", true, 0, 0, 0), 0);
    std::vector<int16_t> out = Frames(600);
    for (int stall = 0; stall < 12; ++stall) {
        // A frame that loads a scene: the clock moves 100 ms within it.
        clock_->Advance(100);
        Frame(&out);
        // The pause changes each time (20, 57, 94, 131, 168, 45 ms and so on), so the stalls fall
        // at different points of the 50 ms timer period.
        std::vector<int16_t> rest = Frames(stall * 37 % 160 + 20);
        out.insert(out.end(), rest.begin(), rest.end());
    }
    std::vector<int16_t> rest = Frames(500);
    out.insert(out.end(), rest.begin(), rest.end());
    const size_t start = FirstNonZero(out);
    // At least 3 s, two full passes of the loop. The run covers 600 + 12 * 100 + 1082 + 500 = 3382
    // ms, where 1082 is the sum of the varying pauses.
    ASSERT_LT(start + 2 * 44100 * 3, out.size());
    size_t wrong = 0, first_wrong = out.size();
    for (size_t i = start; i + 1 < out.size(); i += 2) {
        const size_t frame = (i - start) / 2;
        // Frame 66150 is the first of the second pass and must be Ramp(0) again. Counting goes on
        // after a mismatch, so the message gives both the first wrong frame and the total.
        if (out[i] != Ramp(frame % n) || out[i + 1] != 1) {
            ++wrong;
            first_wrong = std::min(first_wrong, frame);
        }
    }
    EXPECT_EQ(wrong, 0u) << "first differing frame " << first_wrong << " of " << (out.size() - start) / 2;
}

// Runs the engine with capture off and SDL told to use an audio driver that does not exist, so no
// sound output can be opened.
class NoAudioDriverTest : public SoundFrameTest {
protected:
    void SetUp() override {
        capture_ = false;
        const char* old = std::getenv("SDL_AUDIODRIVER");
        // Copied at once, because the pointer from getenv may not outlast the setenv that follows.
        old_driver_ = old ? old : "";
        ::setenv("SDL_AUDIODRIVER", "brume_no_such_driver", 1);
        SoundFrameTest::SetUp();
    }
    void TearDown() override {
        SoundFrameTest::TearDown();
        // The environment belongs to the whole process and would leak into later tests. A variable
        // that was unset and one that was empty are both stored as an empty string, and both end
        // up unset.
        if (old_driver_.empty()) {
            ::unsetenv("SDL_AUDIODRIVER");
        } else {
            ::setenv("SDL_AUDIODRIVER", old_driver_.c_str(), 1);
        }
    }
    std::string old_driver_;
};

TEST_F(NoAudioDriverTest, TheDeviceIsPublishedSilentAndTheGameRunsOnMute) {
    EXPECT_FALSE(static_cast<KestPcmDevice*>(device_)->HasOutput());
    folder_.Write("music/theme.wav", StereoFile(44100, [](size_t i) { return std::pair<int16_t, int16_t>(Ramp(i), 0); }));
    folder_.Write("se/text.wav", StereoFile(4410, [](size_t) { return std::pair<int16_t, int16_t>(100, 100); }));
    ref_ptr<IGPcmStream> stream;
    ASSERT_EQ(device_->CreatePcmStream(stream.out_ptr()), 0);
    ASSERT_TRUE(stream);
    EXPECT_NE(dynamic_cast<KestNullPcmStream*>(stream.get()), nullptr);
    // Playing still reports success without an output, and the effect below even gets its normal
    // handle, so callers need no special case.
    EXPECT_EQ(music_->PlayFile("music/theme.wav", true, 0, 0, 0), 0);
    ASSERT_EQ(se_->Register(0, "se/text.wav", 1), 0);
    int h = -2;
    EXPECT_EQ(se_->PlayRegistered(0, false, &h), 0);
    EXPECT_EQ(h, 0);
    Frames(300);
    // The track was asked to loop, yet it does not count as playing on a silent stream, and the
    // frames purge it.
    EXPECT_FALSE(music_->IsPlaying());
    EXPECT_EQ(static_cast<KestMusicMng*>(music_)->TrackCount(), 0u) << "purged by the frames";
    EXPECT_EQ(static_cast<KestSeMng*>(se_)->StartedCount(), 0u);
}

}  // namespace
