// Packing and unpacking speed of the LZSS codec on text-like data, and
// appending to a growable memory stream. Unpacking is what the player does
// with every packed picture: an 800x600 one (1.83 MiB) within a 16.7 ms
// frame is 110 MiB/s. Appending is how saves are written: a MiB within a
// quarter frame is 240 MiB/s. Packing is brumetool's alone, timed as a
// reference. The goals are in the bytes_per_second column's unit.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "goal.h"
#include "store/lzss.h"
#include "store/stream.h"
#include "timed_calls.h"

namespace {
std::vector<uint8_t> TextLike(size_t n) {
    static const char* words[] = {"scene ", "bg ", "voice ", "0001 ", "text ", "wait ", "name=", "ok\r\n"};
    std::mt19937 rng(3);
    std::vector<uint8_t> out;
    while (out.size() < n) {
        const char* w = words[rng() % 8];
        while (*w && out.size() < n) out.push_back(static_cast<uint8_t>(*w++));
    }
    return out;
}

// MiB per second of this thread's processor time since `times` began.
double MiBPerSecond(benchmark::State& state, const Stopwatch& times, double bytes_per_iteration) {
    return bytes_per_iteration * double(state.iterations()) / times.CpuSeconds() / (1 << 20);
}
}  // namespace

static void BM_LzssPack(benchmark::State& state) {
    auto data = TextLike(static_cast<size_t>(state.range(0)));
    KestLZSS lz;
    for (auto _ : state) {
        uint8_t* out = nullptr;
        uint32_t packed = 0;
        lz.Encode(data.data(), &out, static_cast<uint32_t>(data.size()), &packed, true);
        benchmark::DoNotOptimize(packed);
        delete[] out;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    state.SetLabel(bench::Reference("brumetool's packing, no goal"));
}
BENCHMARK(BM_LzssPack)->Arg(1 << 16)->Arg(1 << 20);

static void BM_LzssUnpack(benchmark::State& state) {
    auto data = TextLike(static_cast<size_t>(state.range(0)));
    KestLZSS lz;
    uint8_t* packed = nullptr;
    uint32_t packed_size = 0;
    lz.Encode(data.data(), &packed, static_cast<uint32_t>(data.size()), &packed_size, true);
    std::vector<uint8_t> out(data.size());
    const Stopwatch times;
    for (auto _ : state) {
        uint8_t* dst = out.data();
        lz.Decode(packed, packed_size, &dst, static_cast<uint32_t>(out.size()), false);
        benchmark::DoNotOptimize(out.data());
    }
    const double speed = MiBPerSecond(state, times, double(state.range(0)));
    delete[] packed;
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    state.counters["goal_MiB_s"] = 110;
    state.SetLabel(bench::AtLeast("MiB/s", speed, 110) + ", a frame-sized picture within a frame");
}
BENCHMARK(BM_LzssUnpack)->Arg(1 << 16)->Arg(1 << 20);

static void BM_MemStreamAppend(benchmark::State& state) {
    std::vector<uint8_t> chunk(257, 0x5A);
    const Stopwatch times;
    for (auto _ : state) {
        ref_ptr<KestMemStream> s(new KestMemStream);
        for (int i = 0; i < 4000; ++i) s->Write(chunk.data(), static_cast<uint32_t>(chunk.size()));
        benchmark::DoNotOptimize(s->GetSize());
    }
    const double speed = MiBPerSecond(state, times, 4000 * 257);
    state.SetBytesProcessed(int64_t(state.iterations()) * 4000 * 257);
    state.counters["goal_MiB_s"] = 240;
    state.SetLabel(bench::AtLeast("MiB/s", speed, 240) + ", a MiB within a quarter frame");
}
BENCHMARK(BM_MemStreamAppend);
