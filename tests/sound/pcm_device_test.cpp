// The sound device, static and streamed sounds as a listener hears them: a
// real window whose 50 ms timer messages run the device's pass, a clock
// advanced by hand, and the mixer's captured output.
#include "sound/pcm_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/window.h"
#include "platform/clock.h"
#include "platform/sound_output.h"
#include "sound/pcm_mem.h"
#include "sound/pcm_stream.h"
#include "sound/volume.h"
#include "platform/audio_codec.h"
#include "sound/pcm_decoder.h"
#include "support/damaged_ogg.h"
#include "support/device_fixture.h"
#include "support/told_lines.h"
#include "support/wav_fixture.h"

using namespace soundtest;

namespace {

TEST(Volume, CombinedVolumeTruncatesAndSaturates) {
    struct Case {
        // The wanted values fit (volume + 10000) * (master + 10000) / 10000 - 10000. For -5000
        // twice that is 2500 - 10000 = -7500. For -1 twice, 9998.0001 is cut to 9998, which gives
        // -2.
        int32_t volume, master, want;
    } cases[] = {
        {0, 0, 0},
        {-10000, -3000, -10000},
        {-5000, -5000, -7500},
        {-1, -1, -2},
        // Outside -10000..0 each side counts as its nearest end.
        {300000, 0, 0},
        {0, 300000, 0},
        {300000, -5000, -5000},
        {-20000, -5000, -10000},
        {INT32_MAX, INT32_MAX, 0},
        {INT32_MIN, INT32_MIN, -10000},
        {INT32_MIN, INT32_MAX, -10000},
    };
    for (const Case& c : cases) EXPECT_EQ(CombinedVolume(c.volume, c.master), c.want) << c.volume << " " << c.master;
    // The sweep claims no exact values, only that every combination of two volumes in range stays
    // in range.
    for (int v = -10000; v <= 0; v += 997)
        for (int m = -10000; m <= 0; m += 1013) {
            int c = CombinedVolume(v, m);
            ASSERT_GE(c, -10000);
            ASSERT_LE(c, 0);
        }
}

TEST(Volume, InterpolateByCurveFInSinglePrecision) {
    // The arguments are curve type, duration, elapsed time, start and end value. A duration of 0
    // has to be handled before any division: time 0 already counts as finished, and a negative
    // time as not yet begun.
    EXPECT_EQ(InterpolateByCurveF(0, 0, 0, 1.0f, 2.0f), 2.0f);
    EXPECT_EQ(InterpolateByCurveF(0, 0, -5, 1.0f, 2.0f), 1.0f);
    for (int type = 0; type <= 4; ++type) {
        EXPECT_EQ(InterpolateByCurveF(type, 100, 100, 3.0f, 7.0f), 7.0f);
        EXPECT_EQ(InterpolateByCurveF(type, 100, 0, 3.0f, 7.0f), 3.0f);
    }
    // A type outside the known curves stays at the start value, even halfway through.
    EXPECT_EQ(InterpolateByCurveF(7, 100, 50, 3.0f, 7.0f), 3.0f);
    // Half the time on curve 1 gives 0.75, which is 1 - 0.5 * 0.5: fast at first, then slowing.
    // Curve 4 is at 0.5 there.
    EXPECT_FLOAT_EQ(InterpolateByCurveF(1, 100, 50, 0.0f, 1.0f), 0.75f);
    EXPECT_FLOAT_EQ(InterpolateByCurveF(4, 100, 50, 0.0f, 1.0f), 0.5f);
    // 0.6f lies slightly above 0.6, but the float product rounds to exactly 6000. In double
    // precision a small remainder would stay and the result would not be exactly -4000, the level
    // from which the fade-in test below starts.
    EXPECT_EQ(InterpolateByCurveF(0, 1000, 0, 0.6f, 1.0f) * 10000.0f - 10000.0f, -4000.0f);
}

// Adds nothing to the fixture; the device, the hand-driven clock and Run all come from DeviceCase.
class SoundDeviceTest : public DeviceCase {};

TEST_F(SoundDeviceTest, BuffersAreAskedForInSoftware) {
    std::vector<uint8_t> bytes(400);
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    struct Case {
        DWORD in, out;
    } cases[] = {{0x8082, 0x8088}, {0x80AA, 0x80A8}};
    // The descriptor is changed in place, so the caller sees the flags really used. Bit 0x02 is
    // cleared and bit 0x08 is set; the second case has 0x08 already and keeps its other bits.
    for (const Case& c : cases) {
        DSBUFFERDESC d{sizeof(DSBUFFERDESC), c.in, 400, 0, &f};
        ref_ptr<IDirectSoundBuffer> b;
        ASSERT_EQ(device_->CreateSoundBuffer(&d, b.out_ptr()), S_OK);
        EXPECT_EQ(d.dwFlags, c.out);
    }
}

TEST_F(SoundDeviceTest, WithoutOutputTheObjectsAreSilent) {
    // The device is ended before the sounds are created, so they never have an output. The calls
    // below must then succeed without doing anything, so that a game without sound runs on
    // unchanged.
    device_->Term();
    EXPECT_EQ(device_->GetRootJob(), nullptr);
    ref_ptr<IGPcmMem> mem = NewMem();
    ref_ptr<IGPcmStream> stream = NewStream();
    EXPECT_EQ(mem->GetVolume(), -10000);
    EXPECT_FALSE(mem->IsPlaying());
    EXPECT_EQ(stream->GetVolume(), 0);
    ref_ptr<IGStream> file = Pcm16File(std::vector<int16_t>(100, 1000), 1, 22050);
    EXPECT_EQ(mem->Open(file.get(), nullptr), 0);
    EXPECT_EQ(mem->Play(false), 0);
    // Without output the name is not even reported as missing: the result is 0, where a working
    // device gives E_FAIL.
    EXPECT_EQ(stream->OpenFile("missing.wav", nullptr), 0);
    EXPECT_EQ(stream->PlayFrom(true, -1), 0);
    KestPcmLevels levels;
    levels.flags = KestPcmLevels::kPosition;
    // 77 is a mark: GetLevels returns success but must leave the caller's structure as it was.
    levels.position = 77;
    EXPECT_EQ(stream->GetLevels(&levels), 0);
    EXPECT_EQ(levels.position, 77);
    ref_ptr<IGPcmMem> copy;
    EXPECT_EQ(mem->Duplicate(copy.out_ptr()), 0);
    EXPECT_TRUE(copy);
    for (int16_t s : Run(100)) ASSERT_EQ(s, 0);
}

// A sound file that is in no folder is named by its path, once in a run,
// whether a static or a streamed sound asked for it, and it is not played.
TEST_F(SoundDeviceTest, AMissingSoundFileIsNamedOnce) {
    WorkFolder folder;
    ToldLines told("log_system.txt");
    // The first name is asked for four times, by both kinds of sound, and the second twice. One
    // line for each shows that the memory of what was told is shared between the kinds and goes by
    // path.
    for (int turn = 0; turn < 2; ++turn) {
        EXPECT_EQ(NewMem()->OpenFile("se/wind.wav", nullptr), E_FAIL);
        EXPECT_EQ(NewStream()->OpenFile("se/wind.wav", nullptr), E_FAIL);
        EXPECT_EQ(NewStream()->OpenFile("music/m03.wav", nullptr), E_FAIL);
    }
    for (const char* name : {"se/wind.wav", "music/m03.wav"}) {
        const std::string line = std::string("the sound file \"") + name + "\" is missing; it is not played";
        EXPECT_EQ(ToldLines::Count(told.Stderr(), line), 1) << told.Stderr();
        EXPECT_EQ(ToldLines::Count(told.Log(), line), 1) << told.Log();
    }
}

// A decoder handed in by a caller: the engine's own, except that it says
// its data did not all decode. The sound objects ask it, not its class.
class SayingDamagedDecoder : public kest_unknown<IGPcmDecoder> {
public:
    int Open(IGStream* source) override { return inner_->Open(source); }
    int OpenFile(const char* name) override { return inner_->OpenFile(name); }
    int Close() override { return inner_->Close(); }
    int SetLoop(bool loop) override { return inner_->SetLoop(loop); }
    int SetLoopAt(bool loop, int start) override { return inner_->SetLoopAt(loop, start); }
    int Seek(uint32_t sample) override { return inner_->Seek(sample); }
    int Read(void* dst, int bytes) override { return inner_->Read(dst, bytes); }
    const WAVEFORMATEX* GetFormat() override { return inner_->GetFormat(); }
    int GetLengthMs() override { return inner_->GetLengthMs(); }
    int BytesForSeconds(int seconds) override { return inner_->BytesForSeconds(seconds); }
    // Starts from the inner decoder's own report and adds one flag, so whatever else that decoder
    // found is passed on unchanged.
    KestPcmDamage GetDamage() override {
        KestPcmDamage d = inner_->GetDamage();
        d.undecodable = true;
        return d;
    }

private:
    ref_ptr<KestPcmDecoder> inner_{new KestPcmDecoder()};
};

// Damaged sounds play what decodes, whole or streamed, and the damage is
// named once: a cut PCM and a cut Ogg sound alike. Bytes after an Ogg
// sound's last page are no damage, and only a sound that decodes to
// nothing is refused.
TEST_F(SoundDeviceTest, DamagedSoundsPlayWhatDecodesAndAreNamed) {
    WorkFolder folder;
    std::vector<int16_t> tone(2 * 22050 * 3);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(6000 * ((i / 41) % 2 ? 1 : -1) + i % 89);
    std::string ogg;
    ASSERT_TRUE(platform::EncodeVorbis(tone.data(), tone.size() / 2, 2, 22050, 0.4f, &ogg));
    const std::string vorbis_fmt = platform::FormatBytes(WAVEFORMATEX{0x674F, 2, 22050, 3030, 1, 16, 0});
    const std::string pcm = platform::MakeWaveFile(PcmFmt(2, 22050, 16), Samples16(tone));
    const std::string cut_short = "is cut short (";
    const std::string damaged = "is damaged (a part of its data does not decode); what decodes is played";
    struct Case {
        const char* name;
        std::string bytes;
        bool handed;       // opened with the caller's decoder
        bool plays;        // false: refused as unreadable
        // Where the cut is made decides the words. Cutting the Ogg data before it is wrapped
        // leaves a wave file whose sizes agree, so only decoding fails. Cutting the finished file
        // leaves a header that promises more than is there, and then only the shortness is told,
        // although the Ogg data inside is cut as well.
        std::string told;  // after the file's name; "" for nothing
    } cases[] = {
        {"whole.wav", platform::MakeWaveFile(vorbis_fmt, ogg), false, true, ""},
        {"padded.wav", platform::MakeWaveFile(vorbis_fmt, ogg + std::string(8, '\0')), false, true, ""},
        {"cut_ogg.wav", platform::MakeWaveFile(vorbis_fmt, damaged_ogg::Cut(ogg, 0.5)), false, true, damaged},
        {"cut_file.wav", damaged_ogg::Cut(platform::MakeWaveFile(vorbis_fmt, ogg), 0.5), false, true, cut_short},
        {"cut_pcm.wav", pcm.substr(0, pcm.size() / 2), false, true, cut_short},
        {"handed.wav", pcm, true, true, damaged},
        {"nothing.wav", platform::MakeWaveFile(vorbis_fmt, damaged_ogg::Cut(ogg, 0.02)), false, false,
         "could not be read"},
    };
    for (const Case& c : cases) folder.Write(c.name, c.bytes);
    for (const bool streamed : {false, true}) {
        // Each round listens afresh, so static and streamed sounds must each name every damaged
        // file once.
        ToldLines told("log_system.txt");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (streamed ? " streamed" : " whole"));
            // A null decoder leaves the choice to the sound object. The reference is held for the
            // whole turn, so a handed decoder outlives the sound that uses it.
            ref_ptr<IGPcmDecoder> handed(c.handed ? new SayingDamagedDecoder() : nullptr);
            if (streamed) {
                ref_ptr<IGPcmStream> s = NewStream();
                // Opening may return a positive value for decoded formats, so success is tested as
                // not negative.
                EXPECT_EQ(s->OpenFile(c.name, handed.get()) >= 0, c.plays);
                if (!c.plays) continue;
                ASSERT_EQ(s->PlayFrom(false, -1), 0);
                const std::vector<int16_t> heard = Run(1500);
                EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](int16_t v) { return v != 0; }));
            } else {
                ref_ptr<IGPcmMem> m = NewMem();
                EXPECT_EQ(m->OpenFile(c.name, handed.get()) >= 0, c.plays);
                if (c.plays) {
                    EXPECT_GT(m->GetSize(), 0);
                }
            }
        }
        const std::string err = told.Stderr();
        for (const Case& c : cases) {
            const std::string named = std::string("the sound file \"") + c.name + "\"";
            // First all lines naming the file are counted, then those with the expected reason.
            // Together they show that there is exactly one line and that it gives the right cause.
            // The text is read after all cases have run, so a report made during playback counts
            // too.
            EXPECT_EQ(ToldLines::Count(err, named), c.told.empty() ? 0 : 1) << c.name << "\n" << err;
            if (!c.told.empty()) {
                EXPECT_EQ(ToldLines::Count(err, named + " " + c.told), 1) << c.name << "\n" << err;
            }
        }
    }
}

TEST_F(SoundDeviceTest, StaticSoundsFollowTheMasterVolumeAndCopiesPlayOnTheirOwn) {
    // A constant level for one second: any captured sample then shows the attenuation directly.
    std::vector<int16_t> tone(22050, 16000);
    ref_ptr<IGPcmMem> mem = NewMem();
    ASSERT_EQ(mem->Play(false), E_FAIL) << "nothing opened yet";
    ASSERT_EQ(mem->Open(Pcm16File(tone, 1, 22050).get(), nullptr), 0);
    EXPECT_EQ(mem->GetSize(), 44100);
    EXPECT_EQ(mem->SetPan(-2000), 0);
    EXPECT_NE(mem->SetFrequency(11025), 0) << "no frequency control";
    mem->SetVolume(-5000);
    device_->SetMasterVolume(-5000);
    ASSERT_EQ(mem->Play(false), 0);
    std::vector<int16_t> out = Run(10);
    // -7500: 16000 * 10^(-3.75)
    EXPECT_NEAR(out[0], 16000 * std::pow(10.0, -7500 / 2000.0), 1.0);
    // SetVolume is not called again, so the device itself must have passed the new master volume
    // to the playing sound.
    device_->SetMasterVolume(0);
    out = Run(10);
    EXPECT_NEAR(out[0], 16000 * std::pow(10.0, -5000 / 2000.0), 1.0);

    // A copy is not live: the master volume reaches it only through its own SetVolume.
    ref_ptr<IGPcmMem> copy;
    ASSERT_EQ(mem->Duplicate(copy.out_ptr()), 0);
    EXPECT_EQ(copy->GetSize(), 0);
    // With the original stopped, the next capture holds the copy alone.
    mem->Stop();
    copy->SetVolume(0);
    ASSERT_EQ(copy->Play(false), 0);
    device_->SetMasterVolume(-2000);
    out = Run(10);
    EXPECT_EQ(out[0], 16000) << "the master change did not reach the copy";
    ASSERT_EQ(mem->Play(false), 0);  // mem plays at -5000 under -2000; both sum
    out = Run(10);
    // CombinedVolume(-5000, -2000) is 5000 * 8000 / 10000 - 10000 = -6000, a factor of 0.001. The
    // original therefore adds 16 to the copy's 16000, and the tolerance leaves room for rounding.
    EXPECT_NEAR(out[0], 16000 + 16000 * std::pow(10.0, CombinedVolume(-5000, -2000) / 2000.0), 2.0);
    // Longer than the one-second sound, so it ends by itself without a Stop.
    Run(1100);
    EXPECT_FALSE(mem->IsPlaying());
    mem->Close();
    EXPECT_EQ(mem->GetSize(), 0);
    ref_ptr<IGPcmMem> none;
    // Close dropped the data, so there is nothing left to copy and the out pointer stays null.
    EXPECT_EQ(mem->Duplicate(none.out_ptr()), E_FAIL);
    EXPECT_FALSE(none);
    EXPECT_EQ(mem->Open(MemStream(platform::MakeWaveFile(PcmFmt(1, 8000, 8), "")).get(), nullptr), E_FAIL);
}

TEST_F(SoundDeviceTest, StreamBeginsHalfFullAndRefillsAfterTenKilobytes) {
    // 16-bit stereo 44100: 705600-byte buffer, 352800 written at Begin.
    std::vector<int16_t> frames(2 * 44100 * 8);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<int16_t>((i / 2) & 0x3FFF);
    ref_ptr<IGPcmStream> s = NewStream();
    ASSERT_EQ(s->Open(Pcm16File(frames, 2, 44100).get(), nullptr), 0);
    ASSERT_EQ(s->PlayFrom(false, -1), 0);
    EXPECT_TRUE(s->IsPlaying());
    Run(50);  // the first pass attaches the job: Begin
    auto* stream = static_cast<KestPcmStream*>(s.get());
    EXPECT_EQ(stream->GetWritePos(), 352800u);
    // 10241 bytes is 2560.25 frames: a cursor 2561 frames in is 10244 bytes,
    // moved = 10243 -> refill; the write adds a quarter, 176400.
    platform::TakeCapturedSound();
    // 2557 frames are 10228 bytes, still under the 10241 needed. The next 50 ms bring the cursor
    // to 108 ms, about 19000 bytes, and the pass then writes.
    clock_.Advance(58);  // 58 ms = 2557 frames: below the threshold
    Pump();
    EXPECT_EQ(stream->GetWritePos(), 352800u);
    clock_.Advance(50);
    Pump();
    // A refill writes a fixed quarter of the buffer, not just the bytes played since the last one.
    EXPECT_EQ(stream->GetWritePos(), 352800u + 176400u);
}

TEST_F(SoundDeviceTest, FadeInLevelsAreMeasuredOnTheSamples) {
    std::vector<int16_t> frames(2 * 44100 * 4, 20000);
    ref_ptr<IGPcmStream> s = NewStream();
    ASSERT_EQ(s->Open(Pcm16File(frames, 2, 44100).get(), nullptr), 0);
    s->SetFades(1000, 0);
    ASSERT_EQ(s->PlayFrom(true, -1), 0);
    std::vector<int16_t> out = Run(50);  // Begin runs at 50 ms; its first pass applies -4000
    out = Run(50);
    EXPECT_NEAR(out[0], 20000 * std::pow(10.0, -4000 / 2000.0), 1.0);
    // The fade rises evenly from -4000 to 0 within 1000 ms, so half the time gives -2000. The
    // volume changes only in a pass, so the following 50 ms are captured to hear the level set at
    // this point.
    Run(450);  // 500 ms into the fade
    out = Run(50);
    EXPECT_NEAR(out[0], 20000 * std::pow(10.0, -2000 / 2000.0), 1.0);
    Run(600);
    out = Run(50);
    EXPECT_EQ(out[0], 20000);
    // Stop with a fade-out of 0 ends at the second pass.
    s->Stop();
    Run(50);
    EXPECT_TRUE(s->IsPlaying());
    Run(50);
    EXPECT_FALSE(s->IsPlaying());
    for (int16_t v : Run(50)) ASSERT_EQ(v, 0);
}

TEST_F(SoundDeviceTest, OwnVolumeUnderTheMasterAndTheLoopLabel) {
    // A file looping at sample 22050 goes on from byte 88200.
    std::vector<int16_t> frames(2 * 44100);
    // Both channels carry the frame number, so a captured sample tells its place in the file.
    // Numbers above 32767 wrap, but the one checked below, 26460, fits.
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<int16_t>(i / 2);
    ref_ptr<IGPcmStream> s = NewStream();
    ASSERT_EQ(s->Open(Pcm16File(frames, 2, 44100, CueChunk({{1, 22050}}) + LabelList({{1, "loop"}})).get(), nullptr),
              0);
    ASSERT_EQ(s->PlayFrom(true, -1), 0);
    std::vector<int16_t> out = Run(2500);
    // 50 ms before Begin, then the fade-in (0 ms: steady from the next pass).
    const size_t begin = 2205 * 2;
    // Counted in samples, two for each frame: 2205 frames of waiting, 44100 for the whole file,
    // then 4410 into the repeated part.
    const size_t at = begin + 2 * 44100 + 2 * 4410;  // 1.1 s into the sound
    ASSERT_GT(out.size(), at + 2);
    EXPECT_EQ(out[at], static_cast<int16_t>(22050 + 4410)) << "after the first second it loops from 22050";
}

TEST_F(SoundDeviceTest, AOneShotLongerThanTheBufferEndsInExactZeros) {
    // At 5.5 seconds the sound is longer than the 4-second buffer, so the buffer is used again
    // from its start. Old samples left behind the end of the sound would be heard once more; the
    // zeros checked below rule that out.
    std::vector<int16_t> frames(2 * 44100 * 11 / 2, 3000);  // 5.5 s
    ref_ptr<IGPcmStream> s = NewStream();
    ASSERT_EQ(s->Open(Pcm16File(frames, 2, 44100).get(), nullptr), 0);
    ASSERT_EQ(s->PlayFrom(false, -1), 0);
    std::vector<int16_t> out = Run(7000);
    EXPECT_FALSE(s->IsPlaying());
    const size_t begin = 2205 * 2;
    const size_t end = begin + frames.size();
    size_t wrong = 0;
    // The first half second and the last few samples are left out, so the check covers the steady
    // part, including the place where the buffer wraps.
    for (size_t i = begin + 44100; i < end - 10; ++i) wrong += out[i] != 3000;
    EXPECT_EQ(wrong, 0u) << "the whole sound is heard";
    for (size_t i = end + 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST_F(SoundDeviceTest, PlayFromReplacesTheRefillJobAndUnopenedStreamsDoNotPlay) {
    ref_ptr<IGPcmStream> s = NewStream();
    EXPECT_EQ(s->PlayFrom(false, -1), E_FAIL);
    EXPECT_FALSE(s->IsPlaying()) << "nothing would ever end it";
    std::vector<int16_t> frames(2 * 44100, 1000);
    ASSERT_EQ(s->Open(Pcm16File(frames, 2, 44100).get(), nullptr), 0);
    ASSERT_EQ(s->PlayFrom(true, -1), 0);
    Run(100);
    // The first sound's job is still attached here. Were it left to finish later, its end would
    // stop the buffer the new sound is using.
    ASSERT_EQ(s->PlayFrom(true, -1), 0);  // again, at once
    Run(500);
    EXPECT_TRUE(s->IsPlaying()) << "the old job's End did not stop the new sound";
    s->Close();
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(s->Seek(0), 0);
    EXPECT_EQ(s->PlayFrom(true, -1), E_FAIL) << "closed: the decoder is gone";
    // Runs further passes after Close, where a job still holding the closed stream would show
    // itself.
    Run(100);
}

TEST_F(SoundDeviceTest, CloseAfterTermAndDestroyedStreams) {
    std::vector<int16_t> frames(2 * 4410, 1000);
    ref_ptr<IGPcmStream> s = NewStream();
    ASSERT_EQ(s->Open(Pcm16File(frames, 2, 44100).get(), nullptr), 0);
    ASSERT_EQ(s->PlayFrom(true, -1), 0);
    Run(100);
    // The device goes first, while the stream is still playing. Close and the release that follow
    // must not depend on it, and the last passes run with both gone.
    device_->Term();
    EXPECT_EQ(s->Close(), 0);
    s.reset();
    Run(100);
}

TEST_F(SoundDeviceTest, LevelsAtTheCursor) {
    std::vector<int16_t> frames(2 * 44100 * 3);
    // Even indexes are the left channel and odd ones the right, so swapped channels or a lost sign
    // would show in the values below.
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<int16_t>(i % 2 ? -500 : 1000);
    ref_ptr<IGPcmStream> s = NewStream();
    KestPcmLevels none;
    EXPECT_EQ(s->GetLevels(&none), 1) << "no decoder";
    ASSERT_EQ(s->Open(Pcm16File(frames, 2, 44100).get(), nullptr), 0);
    EXPECT_EQ(s->GetLevels(nullptr), 1);
    ASSERT_EQ(s->PlayFrom(true, -1), 0);
    Run(300);
    KestPcmLevels l;
    l.flags = KestPcmLevels::kChannels | KestPcmLevels::kInstant | KestPcmLevels::kAverages | KestPcmLevels::kPeaks;
    ASSERT_EQ(s->GetLevels(&l), 0);
    EXPECT_EQ(l.channels, 2);
    EXPECT_EQ(l.instant[0], 1000);
    EXPECT_EQ(l.instant[1], -500);
    // The average is 500 where the instant value is -500: it is taken over magnitudes, since
    // signed values would average to -500.
    EXPECT_EQ(l.average100[1], 500);
    EXPECT_EQ(l.peak10[0], 1000);
    KestPcmLevels pos;
    pos.flags = KestPcmLevels::kPosition;
    ASSERT_EQ(s->GetLevels(&pos), 0);
    EXPECT_GT(pos.position, 0);
    // The structure starts with 0 channels, and a request for the position alone must not fill
    // them in.
    EXPECT_EQ(pos.channels, 0) << "only what the flags ask";
}

}  // namespace
