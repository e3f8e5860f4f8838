// The mixer as a listener hears it: buffers played in capture mode under a
// clock advanced by hand, and the samples rendered compared.
#include "platform/sound_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/device_notice.h"
#include "platform/ima_adpcm.h"
#include "platform/sound_mixer.h"

namespace {

struct BufferRelease {
    void operator()(IUnknown* p) const { p->Release(); }
};

// Every test here runs with capture on and the clock under its control. Capture starts before the
// DirectSound object is created, and teardown goes the other way: buffers, then the object, then
// capture.
class SoundCapture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::StartSoundCapture();
        ASSERT_EQ(platform::DirectSoundCreate(&ds_), S_OK);
    }
    void TearDown() override {
        for (IDirectSoundBuffer* b : buffers_) b->Release();
        if (ds_) ds_->Release();
        platform::StopSoundCapture();
    }

    // The fixture keeps the buffer's reference and releases it in TearDown, so tests must not
    // release what they get from here. The buffer is exactly as long as bytes, and the default
    // flags allow volume, pan and frequency changes; tests for missing controls pass fewer.
    IDirectSoundBuffer* Make(uint16_t channels, uint16_t bits, uint32_t rate, const std::vector<uint8_t>& bytes,
                             DWORD flags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY) {
        WAVEFORMATEX f{WAVE_FORMAT_PCM, channels, rate, rate * channels * bits / 8,
                       static_cast<uint16_t>(channels * bits / 8), bits, 0};
        DSBUFFERDESC d{sizeof(DSBUFFERDESC), flags, static_cast<DWORD>(bytes.size()), 0, &f};
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds_->CreateSoundBuffer(&d, &b, nullptr), S_OK);
        if (!b) return nullptr;
        Fill(b, bytes);
        buffers_.push_back(b);
        return b;
    }
    // Returns void because the ASSERT macros need it; a failure ends only this helper, not the
    // calling test.
    static void Fill(IDirectSoundBuffer* b, const std::vector<uint8_t>& bytes) {
        void *p1, *p2;
        DWORD n1, n2;
        // With the entire-buffer flag the zero offset and length do not matter, and the whole
        // buffer comes back as the first region, so one copy of n1 bytes is enough.
        ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), S_OK);
        std::memcpy(p1, bytes.data(), n1);
        ASSERT_EQ(b->Unlock(p1, n1, p2, n2), S_OK);
    }
    // Renders ms of output and returns it (interleaved stereo).
    std::vector<int16_t> Run(uint32_t ms) {
        // Throws away what was captured earlier, so the result holds only the sound of this step.
        // At 44100 Hz, 10 ms give 441 frames, which is 882 samples.
        platform::TakeCapturedSound();
        clock_.Advance(ms);
        return platform::TakeCapturedSound();
    }

    platform::ManualClock clock_{1000};
    IDirectSound* ds_ = nullptr;
    std::vector<IDirectSoundBuffer*> buffers_;
};

// Lays the samples out as bytes in the host's own byte order.
std::vector<uint8_t> Pcm16(const std::vector<int16_t>& s) {
    std::vector<uint8_t> b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    return b;
}

TEST_F(SoundCapture, RendersFortyFourPointOneFramesAMillisecondAndSilenceWithoutBuffers) {
    // 10 ms are exactly 441 frames and leave no fraction behind, so the 1 ms step after it gets 44
    // frames and not 45.
    std::vector<int16_t> out = Run(10);
    EXPECT_EQ(out.size(), 2u * 441);
    for (int16_t s : out) ASSERT_EQ(s, 0);
    EXPECT_EQ(Run(1).size(), 2u * 44);  // 44.1 frames: the tenths carry over
}

TEST_F(SoundCapture, VolumeScalesByTenToTheVolumeOverTwoThousand) {
    std::vector<int16_t> mono(44100, 20000);
    IDirectSoundBuffer* b = Make(1, 16, 44100, Pcm16(mono));
    // The gain is 10^(volume/2000): -600 gives 20000 * 0.5012 = 10024, and -2000 gives a tenth.
    // Values outside -10000 to 0 are accepted and act like the nearest end, so 5 plays at full
    // level and -20000 is silent.
    struct Case {
        int32_t volume;
        int16_t expect;
    } cases[] = {{0, 20000}, {-600, 10024}, {-2000, 2000}, {-10000, 0}, {-20000, 0}, {5, 20000}};
    for (const Case& c : cases) {
        ASSERT_EQ(b->SetVolume(c.volume), S_OK);
        // From the second case on the buffer is already playing. All its samples are equal, so the
        // position it has reached does not affect the result.
        ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), S_OK);
        std::vector<int16_t> out = Run(2);
        ASSERT_FALSE(out.empty());
        EXPECT_NEAR(out[0], c.expect, 1) << c.volume;
        EXPECT_EQ(out[0], out[1]) << "mono goes to both sides";
    }
    // -600 is half the amplitude, to within a rounding.
    ASSERT_EQ(b->SetVolume(-600), S_OK);
    EXPECT_NEAR(Run(1)[0] / 20000.0, 0.5, 0.002);
    int32_t v = 0;
    ASSERT_EQ(b->GetVolume(&v), S_OK);
    EXPECT_EQ(v, -600);
}

TEST_F(SoundCapture, PanLowersTheOtherSide) {
    IDirectSoundBuffer* b = Make(1, 16, 44100, Pcm16(std::vector<int16_t>(4410, 10000)));
    // A negative pan leaves the left side alone and lowers the right by the same law as volume:
    // 10000 * 10^(-2000/2000) = 1000.
    ASSERT_EQ(b->SetPan(-2000), S_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), S_OK);
    std::vector<int16_t> out = Run(1);
    EXPECT_EQ(out[0], 10000);
    EXPECT_NEAR(out[1], 1000, 1);
    // Unlike a volume out of range, a pan out of range is an error.
    EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
}

TEST_F(SoundCapture, EightBitMonoAt22050IsCentredAndInterpolated) {
    // Bytes 128 + 2k: levels (2k) << 8; each source frame spans two output
    // frames, the second halfway to the next.
    std::vector<uint8_t> bytes(100);
    for (int i = 0; i < 100; ++i) bytes[i] = static_cast<uint8_t>(128 + 2 * (i % 50) - 50);
    IDirectSoundBuffer* b = Make(1, 8, 22050, bytes, DSBCAPS_CTRLVOLUME);
    ASSERT_EQ(b->Play(0, 0, 0), S_OK);
    // 4 ms are 176 output frames, and the loop checks the first 80 of them. For i = 0 the levels
    // are -12800 and -12288, so the frame between them must be -12544.
    std::vector<int16_t> out = Run(4);
    for (int i = 0; i < 40; ++i) {
        int level0 = (2 * (i % 50) - 50) << 8;
        int level1 = (2 * ((i + 1) % 50) - 50) << 8;
        ASSERT_EQ(out[4 * i], level0) << i;
        ASSERT_EQ(out[4 * i + 1], level0);
        ASSERT_EQ(out[4 * i + 2], (level0 + level1) / 2) << i;
    }
}

TEST_F(SoundCapture, SumsClipToSixteenBits) {
    IDirectSoundBuffer* a = Make(2, 16, 44100, Pcm16(std::vector<int16_t>(882, 30000)));
    IDirectSoundBuffer* b = Make(2, 16, 44100, Pcm16(std::vector<int16_t>(882, 30000)));
    IDirectSoundBuffer* c = Make(2, 16, 44100, Pcm16(std::vector<int16_t>(882, -20000)));
    for (IDirectSoundBuffer* x : {a, b}) ASSERT_EQ(x->Play(0, 0, DSBPLAY_LOOPING), S_OK);
    EXPECT_EQ(Run(1)[0], 32767);
    // Tells one clip of the total from a clip after each addition: had the first two been cut to
    // 32767 before this buffer was added, the result would be 12767.
    ASSERT_EQ(c->Play(0, 0, DSBPLAY_LOOPING), S_OK);
    EXPECT_EQ(Run(1)[0], 32767);  // 40000 still clips
    ASSERT_EQ(a->Stop(), S_OK);
    ASSERT_EQ(b->Stop(), S_OK);
    EXPECT_EQ(Run(1)[0], -20000);
}

TEST_F(SoundCapture, LoopWrapsAndAOneShotEndsAtCursorZero) {
    std::vector<int16_t> ramp(100);
    for (int i = 0; i < 100; ++i) ramp[i] = static_cast<int16_t>(i * 100);
    IDirectSoundBuffer* loop = Make(1, 16, 44100, Pcm16(ramp));
    ASSERT_EQ(loop->Play(0, 0, DSBPLAY_LOOPING), S_OK);
    std::vector<int16_t> out = Run(10);  // 441 frames: 4 wraps and 41 more
    for (int i = 0; i < 441; ++i) ASSERT_EQ(out[2 * i], (i % 100) * 100) << i;
    DWORD play = 0, status = 0;
    ASSERT_EQ(loop->GetCurrentPosition(&play, nullptr), S_OK);
    // The cursor counts bytes, so 41 frames of 16-bit mono read as 82.
    EXPECT_EQ(play, 41u * 2);
    // A loop left playing would be added to the one-shot's samples below.
    ASSERT_EQ(loop->Stop(), S_OK);

    IDirectSoundBuffer* once = Make(1, 16, 44100, Pcm16(ramp));
    ASSERT_EQ(once->Play(0, 0, 0), S_OK);
    out = Run(10);
    for (int i = 0; i < 441; ++i) ASSERT_EQ(out[2 * i], i < 100 ? i * 100 : 0) << i;
    ASSERT_EQ(once->GetStatus(&status), S_OK);
    // A one-shot that reaches its end clears its playing state by itself, without a call to Stop.
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(once->GetCurrentPosition(&play, nullptr), S_OK);
    EXPECT_EQ(play, 0u);
}

TEST_F(SoundCapture, PlayOnAPlayingBufferOnlySetsTheLoopFlag) {
    IDirectSoundBuffer* b = Make(1, 16, 44100, Pcm16(std::vector<int16_t>(4410, 1)));
    ASSERT_EQ(b->Play(0, 0, 0), S_OK);
    Run(10);
    // The second Play must neither rewind nor restart: the cursor still stands 441 frames in,
    // where the first 10 ms left it.
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), S_OK);
    DWORD play = 0, status = 0;
    ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), S_OK);
    EXPECT_EQ(play, 441u * 2);
    ASSERT_EQ(b->GetStatus(&status), S_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // The buffer holds 100 ms, so 200 more pass its end twice; without the loop flag it would have
    // stopped.
    Run(200);  // past the end: it loops now
    ASSERT_EQ(b->GetStatus(&status), S_OK);
    EXPECT_EQ(status & DSBSTATUS_PLAYING, DSBSTATUS_PLAYING);
}

TEST_F(SoundCapture, FrequencyChangesTheStepAndMissingControlsAreErrors) {
    IDirectSoundBuffer* b = Make(1, 16, 44100, Pcm16(std::vector<int16_t>(1000, 7)));
    ASSERT_EQ(b->SetFrequency(88200), S_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), S_OK);
    // At twice the output rate each output frame steps two source frames, so 441 output frames
    // move the cursor 882 frames, still short of the wrap at 1000.
    Run(10);
    DWORD play = 0, hz = 0;
    ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), S_OK);
    EXPECT_EQ(play, (882u % 1000) * 2);
    ASSERT_EQ(b->GetFrequency(&hz), S_OK);
    EXPECT_EQ(hz, 88200u);
    EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
    // Goes back to the rate the buffer was created with.
    ASSERT_EQ(b->SetFrequency(DSBFREQUENCY_ORIGINAL), S_OK);
    ASSERT_EQ(b->GetFrequency(&hz), S_OK);
    EXPECT_EQ(hz, 44100u);

    // A control works only if its flag was given at creation; even a value that would change
    // nothing, such as pan 0, is refused without it.
    IDirectSoundBuffer* plain = Make(1, 16, 44100, Pcm16(std::vector<int16_t>(10, 0)), DSBCAPS_CTRLVOLUME);
    EXPECT_EQ(plain->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetPan(0), DSERR_CONTROLUNAVAIL);
    IDirectSoundBuffer* bare = Make(1, 16, 44100, Pcm16(std::vector<int16_t>(10, 0)), 0);
    EXPECT_EQ(bare->SetVolume(0), DSERR_CONTROLUNAVAIL);
}

TEST_F(SoundCapture, LockGivesTwoRegionsOnAWrapAndUnlockWritesThemBack) {
    std::vector<uint8_t> bytes(16);
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(i);
    IDirectSoundBuffer* b = Make(1, 16, 44100, bytes);
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // Eight bytes from offset 12 of 16 run past the end: 4 bytes up to it, then 4 from the start.
    ASSERT_EQ(b->Lock(12, 8, &p1, &n1, &p2, &n2, 0), S_OK);
    ASSERT_EQ(n1, 4u);
    ASSERT_EQ(n2, 4u);
    EXPECT_EQ(static_cast<uint8_t*>(p1)[0], 12);
    EXPECT_EQ(static_cast<uint8_t*>(p2)[0], 0);
    std::memset(p1, 0xAA, n1);
    std::memset(p2, 0xBB, n2);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), S_OK);
    // Locks again to read what Unlock stored. Bytes 4 to 11 were outside the locked range and must
    // be unchanged.
    ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), S_OK);
    const uint8_t* all = static_cast<uint8_t*>(p1);
    EXPECT_EQ(all[0], 0xBB);
    EXPECT_EQ(all[3], 0xBB);
    EXPECT_EQ(all[4], 4);
    EXPECT_EQ(all[11], 11);
    EXPECT_EQ(all[12], 0xAA);
    EXPECT_EQ(all[15], 0xAA);
    ASSERT_EQ(b->Unlock(p1, n1, nullptr, 0), S_OK);
    EXPECT_EQ(b->Unlock(p1, n1, nullptr, 0), DSERR_INVALIDPARAM) << "one Unlock per Lock";
    // An offset equal to the buffer's size is already outside it, and a length may not exceed the
    // size, even though a lock can wrap.
    EXPECT_EQ(b->Lock(16, 1, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, 17, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
}

TEST_F(SoundCapture, BuffersOutsideTheSupportedFormatsAreRefused) {
    // The rates 100 and 200000 are the accepted ends, with 99 and 200001 just beyond them. Three
    // bytes are one and a half 16-bit frames, and tag 17 is IMA ADPCM, which has to be decoded to
    // PCM before it can go into a buffer.
    struct Case {
        uint16_t tag, channels, bits;
        uint32_t rate, bytes;
        bool ok;
    } cases[] = {
        {1, 1, 8, 100, 4, true},         {1, 2, 16, 200000, 4096, true}, {1, 3, 16, 44100, 64, false},
        {1, 0, 16, 44100, 64, false},    {1, 1, 24, 44100, 64, false},         {1, 1, 16, 99, 64, false},
        {1, 1, 16, 200001, 64, false},   {1, 1, 16, 44100, 3, false},          {1, 1, 16, 44100, 0x10000000, false},
        {17, 1, 4, 22050, 512, false},
    };
    for (const Case& c : cases) {
        uint16_t align = static_cast<uint16_t>(c.channels * c.bits / 8);
        WAVEFORMATEX f{c.tag, c.channels, c.rate, c.rate * align, align, c.bits, 0};
        DSBUFFERDESC d{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME, c.bytes, 0, &f};
        IDirectSoundBuffer* b = nullptr;
        HRESULT hr = ds_->CreateSoundBuffer(&d, &b, nullptr);
        EXPECT_EQ(SUCCEEDED(hr), c.ok) << c.tag << " " << c.channels << " " << c.bits << " " << c.rate << " "
                                       << c.bytes;
        // These buffers are not handed to the fixture, so each is released here.
        if (b) {
            DSBCAPS caps{sizeof(DSBCAPS), 0, 0, 0, 0};
            ASSERT_EQ(b->GetCaps(&caps), S_OK);
            EXPECT_EQ(caps.dwBufferBytes, c.bytes);
            b->Release();
        }
    }
    // The primary buffer is created without a size or a format. It takes a format afterwards, but
    // its memory cannot be locked.
    DSBUFFERDESC primary{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    IDirectSoundBuffer* p = nullptr;
    ASSERT_EQ(ds_->CreateSoundBuffer(&primary, &p, nullptr), S_OK);
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    EXPECT_EQ(p->SetFormat(&f), S_OK);
    void *p1, *p2;
    DWORD n1, n2;
    EXPECT_EQ(p->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDCALL);
    p->Release();
}

// Writing a long buffer back at Unlock holds the mixer a slice at a time:
// the output callback, on its own thread, gets in between slices instead of
// waiting for the whole copy, and may find its start written and its end
// not yet. The bytes arrive whole, on both sides of a wrap.
TEST_F(SoundCapture, UnlockOfALongBufferLetsTheMixerInBetweenSlices) {
    // 32 MiB, long enough that the copy at Unlock takes many slices and the other thread has a
    // chance to get in.
    const size_t size = size_t(32) << 20;
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    DSBUFFERDESC d{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME, static_cast<DWORD>(size), 0, &f};
    IDirectSoundBuffer* raw = nullptr;
    ASSERT_EQ(ds_->CreateSoundBuffer(&d, &raw, nullptr), S_OK);
    buffers_.push_back(raw);
    ASSERT_EQ(raw->Play(0, 0, DSBPLAY_LOOPING), S_OK);

    // With the mixer held, the first and the last frame as the callback
    // would mix them: they differ only while an Unlock is half done.
    std::atomic<bool> stop{false};
    std::atomic<int> halfway{0};
    std::thread callback([&] {
        int16_t out[2];
        while (!stop.load()) {
            {
                // Held over both reads, so that no slice can land between them and the two frames
                // belong to the same moment. The mutex is recursive, so the calls made under it
                // may lock it again.
                std::lock_guard<std::recursive_mutex> hold(platform::Mixer().mutex);
                raw->SetCurrentPosition(0);
                platform::MixSoundFrames(out, 1);
                const int16_t first = out[0];
                // Mixing moves the cursor on, so it is set before each frame. The last stereo
                // 16-bit frame starts 4 bytes before the end.
                raw->SetCurrentPosition(static_cast<DWORD>(size - 4));
                platform::MixSoundFrames(out, 1);
                if (out[0] != first) ++halfway;
            }
            std::this_thread::yield();
        }
    });
    std::vector<int16_t> fill(size / 2);
    // Whether the callback gets in during a given copy is up to the scheduler, so up to 50 copies
    // are tried and the first sighting ends the loop.
    for (int round = 1; round <= 50 && halfway.load() == 0; ++round) {
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        ASSERT_EQ(raw->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), S_OK);
        // The value differs from the previous round's, or a half-written buffer would look the
        // same at both ends. From round 33 on it wraps to negative numbers, which still differ.
        std::fill(fill.begin(), fill.end(), static_cast<int16_t>(1000 * round));
        std::memcpy(p1, fill.data(), n1);
        ASSERT_EQ(raw->Unlock(p1, n1, p2, n2), S_OK);
    }
    stop = true;
    // The thread uses locals of this test by reference, so it has to end before they do.
    callback.join();
    EXPECT_GT(halfway.load(), 0) << "the mixer waited for whole copies";

    std::vector<uint8_t> pattern(size);
    // i * 7 alone repeats every 256 bytes and would hide a slice written a multiple of 256 away.
    // The second term changes every 64 KiB and shows such a shift.
    for (size_t i = 0; i < size; ++i) pattern[i] = static_cast<uint8_t>(i * 7 + (i >> 16));
    // Starts 16384 bytes before the end, so the first region is short and nearly the whole copy
    // lies beyond the wrap.
    const DWORD offset = static_cast<DWORD>(size - 4 * 4096);
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(raw->Lock(offset, static_cast<DWORD>(size), &p1, &n1, &p2, &n2, 0), S_OK);
    ASSERT_EQ(n1 + n2, size);
    std::memcpy(p1, pattern.data(), n1);
    std::memcpy(p2, pattern.data() + n1, n2);
    ASSERT_EQ(raw->Unlock(p1, n1, p2, n2), S_OK);
    // The same range is locked again, so the regions split at the same place and compare with the
    // same parts of the pattern.
    ASSERT_EQ(raw->Lock(offset, static_cast<DWORD>(size), &p1, &n1, &p2, &n2, 0), S_OK);
    EXPECT_EQ(std::memcmp(p1, pattern.data(), n1), 0) << "up to the end of the buffer";
    EXPECT_EQ(std::memcmp(p2, pattern.data() + n1, n2), 0) << "on from its start";
    ASSERT_EQ(raw->Unlock(p1, n1, p2, n2), S_OK);
}

TEST_F(SoundCapture, APausedOutputRendersNothingAndResumesWhereItStopped) {
    std::vector<int16_t> ramp(44100);
    for (int i = 0; i < 44100; ++i) ramp[i] = static_cast<int16_t>(i % 30000);
    IDirectSoundBuffer* b = Make(1, 16, 44100, Pcm16(ramp));
    ASSERT_EQ(b->Play(0, 0, 0), S_OK);
    // Plays frames 0 to 440, so the next sample due is 441.
    Run(10);
    platform::PauseSoundOutput(true);
    platform::PauseSoundOutput(true);  // a box over a box
    EXPECT_TRUE(Run(500).empty());
    platform::PauseSoundOutput(false);
    // Pauses nest: after two of them, one resume still leaves the output silent.
    EXPECT_TRUE(Run(500).empty());
    platform::PauseSoundOutput(false);
    std::vector<int16_t> out = Run(10);
    ASSERT_EQ(out.size(), 2u * 441);
    // The 1000 ms that passed on the clock while paused are not made up; playback goes on with the
    // very next frame.
    EXPECT_EQ(out[0], 441);
}

TEST(ImaAdpcm, NibbleSevenFromRestGivesElevenAndStepIndexEight) {
    platform::ImaChannelState s;
    // At index 0 the step is 7, and nibble 7 adds 7 + 3 + 1 and 7 >> 3 = 0, giving 11. The index
    // then rises by 8.
    EXPECT_EQ(platform::ImaDecodeNibble(s, 7), 11);
    EXPECT_EQ(s.index, 8);
    // At index 8 the step is 16, and the nibble's top bit makes the change negative: 11 - 30 =
    // -19.
    EXPECT_EQ(platform::ImaDecodeNibble(s, 0xF), 11 - (2 + 4 + 8 + 16));
    EXPECT_EQ(s.index, 16);
    // 88 is the last index of the step table, so here both the sample and the index have to be
    // held at their limits.
    platform::ImaChannelState top{32760, 88};
    EXPECT_EQ(platform::ImaDecodeNibble(top, 7), 32767) << "clamped";
    EXPECT_EQ(top.index, 88);
}

TEST(ImaAdpcm, SamplesPerBlockFollowTheBlockLayout) {
    // A mono block has a 4-byte header that carries one sample, then two samples a byte: 1 + 508 *
    // 2 = 1017. Stereo doubles both header and data, so 1024 bytes give the same count per
    // channel.
    EXPECT_EQ(platform::ImaSamplesPerBlock(512, 1), 1017u);
    EXPECT_EQ(platform::ImaSamplesPerBlock(1024, 2), 1017u);
    EXPECT_EQ(platform::ImaSamplesPerBlock(4, 1), 0u);
    EXPECT_EQ(platform::ImaSamplesPerBlock(10, 1), 0u) << "not whole 4-byte groups";
    // After the two 4-byte headers only 4 bytes remain, while stereo data comes in groups of 4
    // bytes for each channel.
    EXPECT_EQ(platform::ImaSamplesPerBlock(12, 2), 0u);
    EXPECT_EQ(platform::ImaSamplesPerBlock(512, 3), 0u);
}

}  // namespace

namespace {

TEST(SoundDevice, OpensSdlsDummyDeviceAndReportsAMissingOneOnce) {
    // The device is what is tested here, so a capture left on by an earlier test would make the
    // rest meaningless.
    ASSERT_FALSE(platform::IsSoundCaptureOn());
    const char* old = std::getenv("SDL_AUDIODRIVER");
    // Copied, because setenv below may invalidate the pointer getenv returned.
    std::string saved = old ? old : "";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    IDirectSound* ds = nullptr;
    ASSERT_EQ(platform::DirectSoundCreate(&ds), S_OK) << "SDL's dummy driver opens";
    ds->Release();

    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(platform::DirectSoundCreate(&ds), DSERR_NODRIVER);
    // ds still held the released object from the first call, so this shows that a failed create
    // clears the pointer.
    EXPECT_EQ(ds, nullptr);
    EXPECT_TRUE(platform::NoAudioDeviceReported());
    if (old) setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
}

}  // namespace

namespace {

// A live output on SDL's dummy driver with one looping buffer playing, so
// the audio thread mixes for real while the main thread works the output.
class LiveOutput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(platform::IsSoundCaptureOn());
        const char* old = std::getenv("SDL_AUDIODRIVER");
        saved_ = old ? old : "";
        // Tells an unset variable from an empty one, so that TearDown can restore either state.
        had_driver_ = old != nullptr;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(platform::DirectSoundCreate(&ds_), S_OK);
        WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
        // One second of 16-bit stereo at 44100 Hz.
        DSBUFFERDESC d{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME, 44100 * 4, 0, &f};
        ASSERT_EQ(ds_->CreateSoundBuffer(&d, &loop_, nullptr), S_OK);
        ASSERT_EQ(loop_->Play(0, 0, DSBPLAY_LOOPING), S_OK);
    }
    void TearDown() override {
        // Either pointer can still be null if SetUp stopped at a failed assertion.
        if (loop_) loop_->Release();
        if (ds_) ds_->Release();
        if (had_driver_) setenv("SDL_AUDIODRIVER", saved_.c_str(), 1);
        else unsetenv("SDL_AUDIODRIVER");
    }

    // Runs round() `least` times whatever the time, then on until `rounds`
    // have passed or budget_ms of wall time; rounds that do not end within
    // a minute are a deadlock, reported before the process is ended
    // (nothing can unwind a thread stuck on two locks).
    template <class Round>
    static void RoundsWithin(int least, int rounds, int budget_ms, Round round) {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(m);
            // The predicate is checked before sleeping and after each wake-up, so an early notify
            // is not lost and a spurious one does not end the wait. The minute covers all rounds
            // together, so budget_ms has to stay well below it.
            if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) {
                std::fprintf(stderr, "the main thread and the audio thread wait for each other\n");
                std::fflush(stderr);
                std::abort();
            }
        });
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget_ms);
        int n = 0;
        // With 1000, 400000 and 4000 at least 1000 rounds run however slow they are; after that
        // the loop ends at 400000 rounds or 4 seconds, whichever comes first.
        while (n < least || (n < rounds && std::chrono::steady_clock::now() < end)) {
            round();
            ++n;
        }
        {
            // Setting the flag under the mutex keeps it from changing between the watchdog's check
            // and its sleep, where the notify would be missed.
            std::lock_guard<std::mutex> lock(m);
            done = true;
        }
        cv.notify_one();
        // The watchdog refers to m, cv and done, which are locals of this call.
        watchdog.join();
    }

    IDirectSound* ds_ = nullptr;
    IDirectSoundBuffer* loop_ = nullptr;
    std::string saved_;
    bool had_driver_ = false;
};

TEST_F(LiveOutput, PausingAndResumingAroundMessageBoxesNeverDeadlocks) {
    // Each round pairs its pause with a resume, so however many rounds the time allows, the output
    // ends up running.
    RoundsWithin(1000, 400000, 4000, [] {
        platform::PauseSoundOutput(true);
        platform::PauseSoundOutput(false);
    });
    DWORD status = 0;
    ASSERT_EQ(loop_->GetStatus(&status), S_OK);
    EXPECT_TRUE(status & DSBSTATUS_PLAYING) << "the output plays on after the last resume";
}

TEST_F(LiveOutput, SwitchingToCaptureWhileTheDeviceMixesNeverDeadlocks) {
    // The fixture's ds_ and its looping buffer stay alive through every round, so each switch
    // happens with a sound still playing.
    RoundsWithin(10, 300, 4000, [] {
        platform::StartSoundCapture();
        platform::StopSoundCapture();  // the device opens again: an output is still alive
    });
    // Capture must be off again when the rounds end, because the device tests check for that
    // before they start.
    EXPECT_FALSE(platform::IsSoundCaptureOn());
}

}  // namespace
