// The demo story played by the real program, headless on the hand clock,
// from the logo to the ending of the light: the wall time of every frame
// (all the work between two presented frames) and the CPU time the
// presenting thread spent on it, which a machine busy with other work
// leaves nearly unchanged. A reader sees stutter in the largest frames, so
// the figures are the largest frame and the 99th percentile beside the
// frame budget of 60 Hz. Two plays are measured: a reader's first, in a
// fresh folder (no global save yet) with the demo's files out of the
// system's cache (how many of their pages stayed cached is printed beside),
// and a second in the same folder. On the hand clock frames run back to
// back, so a picture that a thread warms ahead may or may not be ready by
// its frame; the same walk is played twice more on the real clock, as a
// reader meets it, and their largest frames get a verdict of their own.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "demo_program.h"
#include "frame_log.h"
#include "frame_verdict.h"
#include "goal.h"
#include "e2e/support/demo_story.h"
#include "platform/png_file.h"

namespace {

using bench::FrameTime;

struct CachedPages {
    size_t cached = 0, total = 0;
};

// Pages of the file in the system's cache, and its pages in all.
CachedPages PagesCached(int fd) {
    CachedPages pages;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size <= 0) return pages;
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    void* map = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return pages;
    std::vector<unsigned char> resident((size_t(size) + page - 1) / page);
    if (::mincore(map, size_t(size), resident.data()) == 0) {
        pages.total = resident.size();
        for (unsigned char r : resident) pages.cached += r & 1;
    }
    ::munmap(map, size_t(size));
    return pages;
}

// Drops the system's cached pages of every file under the demo's data, as
// after a restart: a first play reads them from the disk. The build has
// just written them, and the system keeps pages not yet written back: each
// file is synced first. Returns the pages that stayed cached.
CachedPages DropCachedData() {
    const bench::fs::path data(BRUME_BINARY_DIR);
    std::vector<bench::fs::path> files{data / "extra.arc"};
    for (const char* folder : {"pic", "se", "voice", "music", "scenario"}) {
        std::error_code error;
        for (const auto& entry : bench::fs::recursive_directory_iterator(data / folder, error))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    CachedPages left;
    for (const bench::fs::path& file : files) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        const CachedPages pages = PagesCached(fd);
        left.cached += pages.cached;
        left.total += pages.total;
        ::close(fd);
    }
    return left;
}

struct PlayFigures {
    size_t frames = 0;
    double median_ms = 0, p99_ms = 0, largest_ms = 0, p99_cpu_ms = 0, largest_cpu_ms = 0;
};

PlayFigures Summarize(const std::vector<FrameTime>& times) {
    std::vector<double> ms, cpu;
    for (const FrameTime& t : times) {
        ms.push_back(t.ms);
        cpu.push_back(t.cpu_ms);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    auto at = [](const std::vector<double>& v, double q) {
        return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
    };
    return {ms.size(), at(ms, 0.5), at(ms, 0.99), ms.back(), at(cpu, 0.99), cpu.back()};
}

// The slowest frames (by wall time, by CPU or by their own time) with their
// own time, the run-queue wait taken off it, its processor time and the
// rest of it (blocked, or taken by the machine unseen), and their program
// time: page faults (first touches of new memory) and blocking waits (file
// syncs, locks, the worker) in its own time say what a slow frame spent
// its time on. On the hand clock a frame is 20 ms of program time; on the
// real clock the time is counted from `origin_ms`, when the play's first
// frame began.
enum class Slowest { kWall, kCpu, kOwn };
void PrintSlowest(const char* play, std::vector<FrameTime> times, Slowest by = Slowest::kWall, double origin_ms = -1) {
    auto seconds = [&](const FrameTime& t) { return origin_ms >= 0 ? (t.began_ms - origin_ms) / 1e3 : t.frame * 0.02; };
    auto key = [&](const FrameTime& t) {
        return by == Slowest::kCpu ? t.cpu_ms : by == Slowest::kOwn ? t.own_ms : t.ms;
    };
    std::sort(times.begin(), times.end(), [&](const FrameTime& a, const FrameTime& b) { return key(a) > key(b); });
    std::printf("%s frames of the %s play (frame@program time=ms/own ms/queued ms/run ms/neither run nor queued ms "
                "faults/blocking waits):",
                by == Slowest::kCpu ? "largest CPU" : by == Slowest::kOwn ? "largest own" : "slowest", play);
    for (size_t i = 0; i < std::min<size_t>(12, times.size()); ++i) {
        const FrameTime& t = times[i];
        std::printf(" %u@%.2fs=%.1f/%.1f/%s/%.1f/%.1f %ld/%ld", t.frame, seconds(t), t.ms, t.own_ms,
                    t.queue_read ? bench::Figure(t.queued_ms).c_str() : "-", t.run_ms, bench::OffProcessorMs(t),
                    t.faults, t.blocks);
    }
    std::printf("\n");
}

void BM_DemoStoryFrames(benchmark::State& state) {
    constexpr double kBudgetMs = 16.7;
    const char* const kPlays[2] = {"first", "second"};
    std::vector<FrameTime> times[2];
    CachedPages left;
    for (auto _ : state) {
        bench::RunFolder folder;
        const bench::fs::path log = folder.dir() / "frame_times.txt";
        e2e::Script script = e2e::DemoStoryScript();
        script.FrameTimes(log.string());
        left = DropCachedData();
        for (int pass = 0; pass < 2; ++pass) {
            bench::DemoProgram p(folder, script.Text());
            // A play cut by a crash or a failure is no play to measure.
            if (!p.WaitEnd(300)) {
                state.SkipWithError((std::string(kPlays[pass]) + " play: " + p.Failure()).c_str());
                return;
            }
            times[pass] = bench::ReadFrameLog(log.string()).frames;
            // BRUME_FRAME_LOG=FILE keeps the second play's log and FILE.first
            // the first's, to line their frames up with a profiler's record.
            if (const char* keep = std::getenv("BRUME_FRAME_LOG"))
                bench::fs::copy_file(log, std::string(keep) + (pass == 0 ? ".first" : ""),
                                     bench::fs::copy_options::overwrite_existing);
        }
    }
    // Goals on the largest frame of each play, in CPU and in wall time.
    std::string label = "goal: largest frame <= " + bench::Figure(kBudgetMs) + " ms:";
    for (int pass = 0; pass < 2; ++pass) {
        if (times[pass].size() < 1000) {
            state.SkipWithError("the demo presented too few frames");
            return;
        }
        const PlayFigures f = Summarize(times[pass]);
        const std::string play = kPlays[pass];
        state.counters[play + "_frames"] = double(f.frames);
        state.counters[play + "_median_ms"] = f.median_ms;
        state.counters[play + "_p99_ms"] = f.p99_ms;
        state.counters[play + "_largest_ms"] = f.largest_ms;
        state.counters[play + "_p99_cpu_ms"] = f.p99_cpu_ms;
        state.counters[play + "_largest_cpu_ms"] = f.largest_cpu_ms;
        std::printf("%s play: largest frame %.1f ms CPU (goal <= %.1f: %s), %.1f ms wall (goal <= %.1f: %s)\n",
                    kPlays[pass], f.largest_cpu_ms, kBudgetMs, f.largest_cpu_ms <= kBudgetMs ? "met" : "MISSED",
                    f.largest_ms, kBudgetMs, f.largest_ms <= kBudgetMs ? "met" : "MISSED");
        label += std::string(pass ? "; " : " ") + play + " play CPU " + bench::Figure(f.largest_cpu_ms) +
                 (f.largest_cpu_ms <= kBudgetMs ? " (met)" : " (MISSED)") + ", wall " + bench::Figure(f.largest_ms) +
                 (f.largest_ms <= kBudgetMs ? " (met)" : " (MISSED)");
        PrintSlowest(kPlays[pass], times[pass]);
    }
    state.counters["goal_ms"] = kBudgetMs;
    state.counters["first_cached_pages"] = double(left.cached);
    std::printf("the first play's data: %zu of %zu pages stayed in the system's cache%s\n", left.cached, left.total,
                left.cached ? ": that play is not wholly cold" : "");
    if (left.cached) label += "; first play not wholly cold (first_cached_pages)";
    state.SetLabel(label);
}
BENCHMARK(BM_DemoStoryFrames)->Iterations(1)->Unit(benchmark::kSecond);

// Whether the play reached the ending of the light: its lamp lit in the
// middle of the frame saved as "lamp". A script that fell out of step with
// the story (a machine so slow that a click came on the wrong page) played
// something else, and is no play to measure.
bool ReachedTheLamp(const bench::fs::path& dir) {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    if (!platform::LoadPng((dir / "lamp.png").string(), w, h, px) || w <= 400 || h <= 300) return false;
    const uint32_t lamp = px[size_t(300) * size_t(w) + 400];
    return ((lamp >> 16) & 0xFF) > 0xE0 && ((lamp >> 8) & 0xFF) > 0xD0;
}

// The same walk on the real clock, headless, played twice, each time in a
// fresh folder: frames come a frame period apart or as the work allows, as
// a reader's do. Each frame counts by its own time, from the present before
// it to its own less the wait for its slot and the time its thread (and
// the program's worker it waited on) stood on the run queue: a frame that
// waits on the program's own worker, a lock, a file read or a window
// message's handler costs the reader that time and counts it, one that the
// machine delayed does not. Beside the verdict each play's load and its
// largest frame taken apart tell the machine's misses from the program's:
// its processor time, the run-queue wait taken off it, and the rest, which
// in a frame that blocked on nothing the machine took unseen. The verdict is on the smaller of the two plays' largest frames: a
// stall of the program's comes in both plays of the same walk, a frame
// delayed by chance in one. The frames of each play's first second, which
// set the window, the renderer and the story up as the logo fades in, are
// left out.
void BM_DemoStoryRealClock(benchmark::State& state) {
    constexpr double kBudgetMs = 16.7;
    constexpr double kStartMs = 1000;
    const char* const kPlays[2] = {"first", "second"};
    std::vector<FrameTime> times[2];
    bench::PlayMachine machine[2];
    std::string unread;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            const std::string play = std::string("real-clock ") + kPlays[pass] + " play";
            bench::RunFolder folder;
            const bench::fs::path log = folder.dir() / "frame_times.txt";
            e2e::Script script = e2e::DemoStoryScript(true);
            script.FrameTimes(log.string());
            machine[pass].load_start = bench::LoadAverage();
            bench::DemoProgram p(folder, script.Text());
            const bool ended = p.WaitEnd(900);
            machine[pass].load_end = bench::LoadAverage();
            if (!ended) {
                state.SkipWithError((play + ": " + p.Failure()).c_str());
                return;
            }
            bench::FrameLog read = bench::ReadFrameLog(log.string());
            times[pass] = std::move(read.frames);
            if (unread.empty()) unread = read.unread;
            if (const char* keep = std::getenv("BRUME_FRAME_LOG"))
                bench::fs::copy_file(log, std::string(keep) + ".real" + (pass == 0 ? ".first" : ""),
                                     bench::fs::copy_options::overwrite_existing);
            if (!ReachedTheLamp(folder.dir())) {
                state.SkipWithError((play + ": the walk did not reach the ending of the light (lamp.png)").c_str());
                return;
            }
        }
    }
    std::vector<FrameTime> after_start[2];
    std::vector<double> own_ms[2];
    bool queue_read = unread.empty();
    for (int pass = 0; pass < 2; ++pass) {
        const std::string play = std::string("real-clock ") + kPlays[pass] + " play";
        if (times[pass].empty()) {
            state.SkipWithError((play + " logged no frame times").c_str());
            return;
        }
        double start_own_ms = 0;
        for (const FrameTime& t : times[pass]) {
            queue_read = queue_read && t.queue_read;
            if (t.began_ms - times[pass].front().began_ms < kStartMs) {
                start_own_ms = std::max(start_own_ms, t.own_ms);
            } else {
                after_start[pass].push_back(t);
                own_ms[pass].push_back(t.own_ms);
            }
        }
        if (after_start[pass].size() < 1000) {
            state.SkipWithError((play + " presented too few frames").c_str());
            return;
        }
        std::printf("%s: largest frame of its first second %.1f ms of its own (not held to the goal)\n",
                    play.c_str(), start_own_ms);
        state.counters[std::string(kPlays[pass]) + "_start_largest_ms"] = start_own_ms;
    }
    if (!queue_read)
        std::printf("real-clock frame log: %s\n",
                    unread.empty() ? "the run-queue wait could not be read: own times are wall times" : unread.c_str());
    const bench::TwoPlays verdict = bench::HoldSmallerLargest(own_ms[0], own_ms[1], kBudgetMs);
    FrameTime largest[2];
    for (int pass = 0; pass < 2; ++pass) {
        const std::string play = std::string("real-clock ") + kPlays[pass];
        const bench::PlayFrames& f = verdict.plays[pass];
        const PlayFigures all = Summarize(after_start[pass]);
        largest[pass] = bench::LargestOwn(after_start[pass]);
        std::printf("%s play: %s; largest frame %s, %zu of %zu frames over %.1f ms; largest CPU %.1f ms\n",
                    play.c_str(), bench::LoadOf(machine[pass]).c_str(), bench::DescribeFrame(largest[pass]).c_str(),
                    f.over_budget, f.frames, kBudgetMs, all.largest_cpu_ms);
        PrintSlowest(play.c_str(), after_start[pass], Slowest::kOwn, times[pass].front().began_ms);
        const std::string name = kPlays[pass];
        state.counters[name + "_frames"] = double(f.frames);
        state.counters[name + "_largest_ms"] = f.largest_ms;
        state.counters[name + "_over_budget"] = double(f.over_budget);
        state.counters[name + "_largest_cpu_ms"] = all.largest_cpu_ms;
        state.counters[name + "_largest_queued_ms"] = largest[pass].queued_ms;
        state.counters[name + "_largest_off_ms"] = bench::OffProcessorMs(largest[pass]);
        state.counters[name + "_load_start"] = machine[pass].load_start;
        state.counters[name + "_load_end"] = machine[pass].load_end;
    }
    state.counters["goal_ms"] = kBudgetMs;
    state.SetLabel(bench::RealClockLabel(verdict, machine, largest, queue_read, kBudgetMs));
}
BENCHMARK(BM_DemoStoryRealClock)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
