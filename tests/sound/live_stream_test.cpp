// A streamed sound on a live output (SDL's dummy driver): the audio thread
// mixes on its own while the main thread refills, and never waits for the
// main thread's decoding.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "platform/sound_output.h"
#include "platform/wave_file.h"
#include "sound/pcm_decoder.h"
#include "sound/pcm_device.h"
#include "support/wav_fixture.h"

using namespace soundtest;

namespace {

// Once armed, its next Read stalls the main thread until the output has
// played 200 ms on, or gives up after 10 s; it records which.
class StallingDecoder final : public KestPcmDecoder {
public:
    int Read(void* dst, int bytes) override {
        if (armed.exchange(false)) {
            const uint64_t from = platform::OutputFramesPlayed();
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (platform::OutputFramesPlayed() < from + kFrames && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            played_on = platform::OutputFramesPlayed() >= from + kFrames;
            stalled = true;
        }
        return KestPcmDecoder::Read(dst, bytes);
    }
    static constexpr uint64_t kFrames = 8820;
    std::atomic<bool> armed{false};
    bool stalled = false;
    bool played_on = false;
};

TEST(LiveStream, TheOutputPlaysOnWhileARefillDecodesSlowly) {
    ASSERT_EQ(CreateInterfaceManager(), S_OK);
    ASSERT_FALSE(platform::IsSoundCaptureOn());
    {
        ref_ptr<IGPcmDevice> device = NewById<IGPcmDevice>(CLSID_KestPcmDevice);
        ASSERT_TRUE(device);
        ASSERT_EQ(device->Init(nullptr), 0);
        ASSERT_TRUE(static_cast<KestPcmDevice*>(device.get())->HasOutput()) << "the dummy driver opens";
        ref_ptr<IGPcmStream> stream;
        ASSERT_EQ(device->CreatePcmStream(stream.out_ptr()), 0);
        ref_ptr<StallingDecoder> decoder(new StallingDecoder());
        const std::vector<int16_t> samples(44100 * 2 * 10, 8000);
        ASSERT_GE(stream->Open(MemStream(platform::MakeWaveFile(PcmFmt(2, 44100, 16), Samples16(samples))).get(),
                               decoder.get()),
                  0);
        ASSERT_EQ(stream->Play(true), 0);
        KestRootJob* root = device->GetRootJob();
        ASSERT_TRUE(root);
        root->RunFrame();  // begins with two seconds written ahead
        decoder->armed = true;
        // The device's passes, as its timer would run them, until a refill
        // has read (the cursor moves 10 KB in about 58 ms).
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!decoder->stalled && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            root->RunFrame();
        }
        EXPECT_TRUE(decoder->stalled) << "a refill read";
        EXPECT_TRUE(decoder->played_on) << "the output played on while the refill decoded";
        EXPECT_TRUE(stream->IsPlaying());
        stream->Close();
        device->Term();
    }
    ReleaseInterfaceManager();
}

}  // namespace
