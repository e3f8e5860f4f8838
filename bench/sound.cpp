// The sound path's cost, as multiples of real time ("x_realtime": the
// sound's length over the processor time this thread spent on it): mixing
// 1, 8 and 32 playing buffers, and decoding PCM, IMA ADPCM and Ogg Vorbis,
// with a plain copy of the same bytes beside them as the reference. Sound
// runs all the time beside the frames: each step's goal is at least 100
// times real time (1% of a core), Vorbis decoding's 20 (a stream of music
// at 5%).
#include <benchmark/benchmark.h>

#include <cmath>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/diag.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "platform/clock.h"
#include "sound/pcm_device.h"
#include "platform/audio_codec.h"
#include "platform/ima_adpcm.h"
#include "platform/sound_output.h"
#include "platform/wave_file.h"
#include "sound/music_mng.h"
#include "sound/pcm_decoder.h"
#include "sound/se_mng.h"
#include "goal.h"
#include "scratch_folder.h"
#include "timed_calls.h"

#include <unistd.h>

namespace {

constexpr uint32_t kRate = 44100;

std::vector<int16_t> Tone(uint32_t frames, int channels, uint32_t rate) {
    std::vector<int16_t> s(size_t(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[size_t(i) * channels + c] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * (440 + 110 * c) * i / rate));
    return s;
}

// The sound's length over the processor time since `times` began, beside
// the goal (none for a reference). Returns the verdict.
std::string SetRealtime(benchmark::State& state, double audio_seconds_per_iteration, const Stopwatch& times,
                        double goal = 100) {
    const double x = audio_seconds_per_iteration * double(state.iterations()) / times.CpuSeconds();
    state.counters["x_realtime"] = x;
    if (goal <= 0) return "";
    state.counters["goal_x_realtime"] = goal;
    const std::string verdict = bench::AtLeast("x_realtime", x, goal);
    state.SetLabel(verdict);
    return verdict;
}

void BM_Mix(benchmark::State& state) {
    platform::StartSoundCapture();  // no device: this thread mixes alone
    IDirectSound* ds = nullptr;
    if (platform::DirectSoundCreate(&ds) != S_OK) {
        state.SkipWithError("no output");
        return;
    }
    std::vector<int16_t> pcm = Tone(kRate, 2, kRate);
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 22050, 22050 * 4, 4, 16, 0};
    std::vector<IDirectSoundBuffer*> buffers;
    for (int i = 0; i < state.range(0); ++i) {
        DSBUFFERDESC d{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY,
                       static_cast<DWORD>(pcm.size() * 2), 0, &f};
        IDirectSoundBuffer* b = nullptr;
        ds->CreateSoundBuffer(&d, &b, nullptr);
        void *p1, *p2;
        DWORD n1, n2;
        b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER);
        std::memcpy(p1, pcm.data(), n1);
        b->Unlock(p1, n1, p2, n2);
        b->SetVolume(-300 * (i % 4));
        b->SetFrequency(22050 + 1000 * i);  // resampled, as most sounds are
        b->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(b);
    }
    std::vector<int16_t> out(2 * 4410);
    const Stopwatch times;
    for (auto _ : state) {
        platform::MixSoundFrames(out.data(), 4410);
        benchmark::DoNotOptimize(out.data());
    }
    SetRealtime(state, 0.1, times);
    for (IDirectSoundBuffer* b : buffers) b->Release();
    ds->Release();
    platform::StopSoundCapture();
}
BENCHMARK(BM_Mix)->Arg(1)->Arg(8)->Arg(32);

// One second of sound in each encoding, as a WAVE file in memory.
std::string PcmFile() {
    std::vector<int16_t> s = Tone(kRate, 2, kRate);
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0};
    return platform::MakeWaveFile(platform::FormatBytes(f), std::string(reinterpret_cast<char*>(s.data()), s.size() * 2));
}

std::string ImaFile() {
    const uint32_t rate = 22050, align = 512, spb = platform::ImaSamplesPerBlock(align, 1);
    std::vector<int16_t> s = Tone(rate, 1, rate);
    uint32_t blocks = (rate + spb - 1) / spb;
    s.resize(size_t(blocks) * spb);
    std::string data(size_t(blocks) * align, '\0');
    platform::ImaChannelState st[2];
    for (uint32_t b = 0; b < blocks; ++b)
        platform::ImaEncodeBlock(s.data() + size_t(b) * spb, align, 1, st, reinterpret_cast<uint8_t*>(&data[b * align]));
    WAVEFORMATEX f{WAVE_FORMAT_IMA_ADPCM, 1, rate, rate * align / spb, align, 4, 2};
    std::string fmt = platform::FormatBytes(f) + std::string{char(spb & 0xFF), char(spb >> 8)};
    std::string fact = {char(rate & 0xFF), char((rate >> 8) & 0xFF), 0, 0};
    return platform::MakeWaveFile(fmt, data, platform::WaveChunk("fact", fact));
}

std::string VorbisFile() {
    std::vector<int16_t> s = Tone(kRate, 2, kRate);
    std::string ogg;
    platform::EncodeVorbis(s.data(), kRate, 2, kRate, 0.4f, &ogg);
    WAVEFORMATEX f{0x674F, 2, kRate, static_cast<uint32_t>(ogg.size()), 1, 16, 0};
    return platform::MakeWaveFile(platform::FormatBytes(f), ogg);
}

void Decode(benchmark::State& state, const std::string& file, double goal = 100) {
    ErrorBox().enabled = false;
    std::vector<uint8_t> out(65536);
    const Stopwatch times;
    for (auto _ : state) {
        ref_ptr<KestMemStream> s(new KestMemStream(const_cast<char*>(file.data()), static_cast<uint32_t>(file.size())));
        ref_ptr<KestPcmDecoder> d(new KestPcmDecoder());
        d->Open(s.get());
        while (d->Read(out.data(), static_cast<int>(out.size())) == static_cast<int>(out.size())) {
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetRealtime(state, 1.0, times, goal);
}

void BM_DecodePcm(benchmark::State& state) { Decode(state, PcmFile()); }
void BM_DecodeIma(benchmark::State& state) { Decode(state, ImaFile()); }
void BM_DecodeVorbis(benchmark::State& state) { Decode(state, VorbisFile(), 20); }
BENCHMARK(BM_DecodePcm);
BENCHMARK(BM_DecodeIma);
BENCHMARK(BM_DecodeVorbis);

// One pass of the device's job tree every 50 ms of the clock for 1, 8 and
// 32 streams, half PCM 44100 Hz stereo and half IMA ADPCM 22050 Hz mono, all
// looping. In capture mode the pass also mixes the 50 ms it asks about.
// The first pass, which fills every stream's whole buffer as it starts, is
// a start and not a step of the playing: it is printed beside, untimed by
// the loop.
void BM_StreamPasses(benchmark::State& state) {
    ErrorBox().enabled = false;
    if (!GetInterfaceManager()) CreateInterfaceManager();
    platform::ManualClock clock(1000);
    platform::StartSoundCapture();
    {
        ref_ptr<IGPcmDevice> device = NewById<IGPcmDevice>(CLSID_KestPcmDevice);
        device->Init(nullptr);
        const std::string pcm = PcmFile(), ima = ImaFile();
        std::vector<ref_ptr<IGPcmStream>> streams;
        for (int i = 0; i < state.range(0); ++i) {
            const std::string& file = i % 2 ? ima : pcm;
            ref_ptr<KestMemStream> s(new KestMemStream(const_cast<char*>(file.data()), static_cast<uint32_t>(file.size())));
            ref_ptr<IGPcmStream> stream;
            device->CreatePcmStream(stream.out_ptr());
            stream->Open(s.get(), nullptr);
            stream->PlayFrom(true, -1);
            streams.push_back(stream);
        }
        auto pass = [&] {
            clock.Advance(50);
            device->GetRootJob()->RunFrame();
            platform::TakeCapturedSound();
        };
        Stopwatch times;
        pass();
        state.counters["start_cpu_ms"] = times.CpuSeconds() * 1e3;
        times.Restart();
        for (auto _ : state) pass();
        SetRealtime(state, 0.05, times);
        for (auto& s : streams) s->Close();
        device->Term();
    }
    platform::StopSoundCapture();
}
BENCHMARK(BM_StreamPasses)->Arg(1)->Arg(8)->Arg(32);

// A scene as a page plays it: looping Vorbis music through the music
// manager, an IMA ADPCM voice, and four registered effects each struck once
// a second, for 60 s of frames at 60 a second with the device's pass every
// 50 ms. One iteration is the whole minute; "managers_ns" is what the two
// managers' per-frame steps and plays cost in a frame. The goals: the
// scene's sound at a tenth of a core (10 times real time), about the sum
// of its steps' shares (the music's 5%, 1% each for the voice, the effects,
// the passes and the mixing); the managers' steps within 1% of a 16.7 ms
// frame, the share of a core each sound step is allowed.
constexpr double kSceneGoal = 10;
constexpr double kManagersGoalUs = 167;
void BM_SceneFrames(benchmark::State& state) {
    namespace fs = std::filesystem;
    ErrorBox().enabled = false;
    if (!GetInterfaceManager()) CreateInterfaceManager();
    const fs::path old_dir = fs::current_path();
    const bench::ScratchFolder scratch("brume_bench_scene");
    const fs::path& dir = scratch.dir();
    fs::create_directories(dir / "se");
    fs::current_path(dir);
    for (int i = 0; i < 4; ++i) {
        std::vector<int16_t> s = Tone(kRate / 10, 1, 22050);
        WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
        std::ofstream("se/" + std::to_string(i) + ".wav", std::ios::binary)
            << platform::MakeWaveFile(platform::FormatBytes(f),
                                      std::string(reinterpret_cast<char*>(s.data()), s.size() * 2));
    }
    platform::ManualClock clock(1000);
    platform::StartSoundCapture();
    {
        ref_ptr<IGPcmDevice> device = NewById<IGPcmDevice>(CLSID_KestPcmDevice);
        device->Init(nullptr);
        ref_ptr<IGMusicMng> music = NewById<IGMusicMng>(CLSID_KestMusicMng);
        ref_ptr<IGSeMng> se = NewById<IGSeMng>(CLSID_KestSeMng);
        music->Init(device.get());
        se->Init(device.get());
        for (int i = 0; i < 4; ++i) se->Register(i, ("se/" + std::to_string(i) + ".wav").c_str(), 2);
        const std::string vorbis = VorbisFile(), ima = ImaFile();
        ref_ptr<KestMemStream> music_file(
            new KestMemStream(const_cast<char*>(vorbis.data()), static_cast<uint32_t>(vorbis.size())));
        double managers_ns = 0;
        uint64_t frames = 0;
        const Stopwatch times;
        for (auto _ : state) {
            music->PlayStream(music_file.get(), true, 500, 500, 0);
            ref_ptr<KestMemStream> voice_file(
                new KestMemStream(const_cast<char*>(ima.data()), static_cast<uint32_t>(ima.size())));
            ref_ptr<IGPcmStream> voice;
            device->CreatePcmStream(voice.out_ptr());
            voice->Open(voice_file.get(), nullptr);
            voice->PlayFrom(true, -1);
            uint32_t since_pass = 0;
            for (int f = 0; f < 60 * 60; ++f) {
                const uint32_t step = f % 3 == 2 ? 16 : 17;
                clock.Advance(step);
                since_pass += step;
                const auto t0 = std::chrono::steady_clock::now();
                se->Update();
                music->PurgeFinished();
                if (f % 60 < 4) se->PlayRegistered(f % 60, false, nullptr);
                managers_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
                ++frames;
                if (since_pass >= 50) {
                    since_pass -= 50;
                    device->GetRootJob()->RunFrame();
                }
                platform::TakeCapturedSound();
            }
            voice->Close();
        }
        const double managers = frames ? managers_ns / double(frames) : 0;
        state.counters["managers_ns"] = managers;
        state.SetLabel(SetRealtime(state, 60.0, times, kSceneGoal) + "; " +
                       bench::AtMost("managers a frame", managers / 1e3, kManagersGoalUs, "us"));
        music->Reset();
        se->Reset();
        device->Term();
    }
    platform::StopSoundCapture();
    fs::current_path(old_dir);
}
BENCHMARK(BM_SceneFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: copying one second of 44100 Hz 16-bit stereo.
void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> src(kRate * 4, 1), dst(kRate * 4);
    const Stopwatch times;
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    SetRealtime(state, 1.0, times, 0);
    state.SetLabel(bench::Reference("the floor, no goal"));
}
BENCHMARK(BM_Memcpy);

}  // namespace
