// The script check (brumetool check) of the demo story with 20,000
// condition blocks written in its opening, in three shapes: one after
// another on continuation rows, nested in one another, and on numbered rows
// of their own (each of which the check names). A block's skip is found
// once for its table, so a deep nest, or blocks whose skips read on to the
// frame's end, check in about the time of blocks in a row. The figures are
// the check's processor time, which a busy machine leaves nearly unchanged,
// the smaller of two runs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "goal.h"
#include "program_run.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBlocks = 20000;
constexpr double kGoalRatio = 1.5;

enum class Shape { kInARow, kNested, kNumbered };

// A row of the opening table, its other cells empty: `cells` of them in all.
std::string Row(const std::string& line, const std::string& seq, size_t cells) {
    return line + "," + seq + std::string(cells - 2, ',') + "\r\n";
}

// The opening's row that goes to the slope, with the blocks before it: a
// false flag skips them all.
std::string Blocks(Shape shape, size_t cells) {
    const std::string v = "\x81\xAB";  // "↓"
    std::string rows = Row("7", "\"$cmp %j%,==,5\"", cells);
    for (int i = 0; i < kBlocks; ++i) {
        if (shape == Shape::kInARow) rows += Row(v, "$true_begin", cells) + Row(v, "$true_end", cells);
        if (shape == Shape::kNested) rows += Row(v, "$true_begin", cells);
        if (shape == Shape::kNumbered)
            rows += Row(std::to_string(8 + 2 * i), "$true_begin", cells) +
                    Row(std::to_string(9 + 2 * i), "$true_end", cells);
    }
    if (shape == Shape::kNested)
        for (int i = 0; i < kBlocks; ++i) rows += Row(v, "$true_end", cells);
    return rows + Row(v, "$go slope", cells);
}

// The demo's data built beside the benches, its opening with the blocks;
// "" when it is made, else why not.
std::string MakeProject(const fs::path& dir, Shape shape) {
    const fs::path data(BRUME_BINARY_DIR);
    fs::create_directories(dir);
    for (const char* folder : {"pic", "se", "voice", "music"}) fs::create_directory_symlink(data / folder, dir / folder);
    fs::copy(data / "scenario", dir / "scenario", fs::copy_options::recursive);
    const fs::path opening = dir / "scenario" / "opening.csv";
    std::ifstream in(opening, std::ios::binary);
    std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string go = "\r\n7,$go slope,";
    const size_t at = table.find(go);
    if (at == std::string::npos) return "the demo's opening has no row \"7,$go slope\"";
    const size_t end = table.find("\r\n", at + 2);
    const size_t cells = size_t(std::count(table.begin(), table.begin() + long(table.find("\r\n")), ',')) + 1;
    table.replace(at + 2, end == std::string::npos ? std::string::npos : end + 2 - (at + 2), Blocks(shape, cells));
    std::ofstream(opening, std::ios::binary | std::ios::trunc) << table;
    return "";
}

struct CheckRun {
    double cpu_s = -1;
    int status = -1;  // the check's exit status
    std::string failure;
};

// brumetool check on the folder, its output dropped.
CheckRun RunCheck(const fs::path& dir) {
    CheckRun run;
    const fs::path tool = fs::path(BRUME_BINARY_DIR) / "brumetool";
    const pid_t pid = bench::ForkEndingWithBench();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) ::_exit(122);
        ::execl(tool.c_str(), tool.c_str(), "check", dir.c_str(), static_cast<char*>(nullptr));
        ::_exit(121);
    }
    if (pid < 0) {
        run.failure = "brumetool could not be started";
        return run;
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        run.failure = "brumetool check: " + bench::EndOf(status);
        return run;
    }
    run.status = WEXITSTATUS(status);
    run.cpu_s = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return run;
}

void BM_CheckBlocks(benchmark::State& state) {
    const struct {
        Shape shape;
        const char* name;
        int status;  // blocks on rows of their own are each named
    } shapes[] = {{Shape::kInARow, "in_a_row", 0}, {Shape::kNested, "nested", 0}, {Shape::kNumbered, "numbered", 1}};
    double cpu_s[3] = {};
    for (auto _ : state) {
        bench::ScratchFolder folder("check_blocks");
        for (int s = 0; s < 3; ++s) {
            const fs::path dir = folder.dir() / shapes[s].name;
            const std::string why = MakeProject(dir, shapes[s].shape);
            if (!why.empty()) {
                state.SkipWithError(why.c_str());
                return;
            }
            cpu_s[s] = 0;
            for (int i = 0; i < 2; ++i) {
                const CheckRun run = RunCheck(dir);
                if (!run.failure.empty() || run.status != shapes[s].status) {
                    state.SkipWithError((std::string(shapes[s].name) + ": " +
                                         (run.failure.empty() ? "the check exited with status " +
                                                                    std::to_string(run.status)
                                                              : run.failure))
                                            .c_str());
                    return;
                }
                cpu_s[s] = i == 0 ? run.cpu_s : std::min(cpu_s[s], run.cpu_s);
            }
        }
    }
    for (int s = 0; s < 3; ++s) state.counters[std::string(shapes[s].name) + "_cpu_s"] = cpu_s[s];
    const double nested = cpu_s[1] / cpu_s[0], numbered = cpu_s[2] / cpu_s[0];
    state.counters["nested_x"] = nested;
    state.counters["numbered_x"] = numbered;
    state.SetLabel(bench::AtMost("nested / in a row", nested, kGoalRatio) + "; " +
                   bench::AtMost("on numbered rows / in a row", numbered, kGoalRatio) + "; in a row " +
                   bench::Figure(cpu_s[0]) + " s CPU");
}
BENCHMARK(BM_CheckBlocks)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
