// Replays every file under the given folders through one fuzz entry point,
// so the corpus and saved crashers run in ordinary builds without libFuzzer.
//   fuzz_replay NAME DIR...
// It runs with a temp folder and a home of its own; a replay that passed
// but left a file in either fails, naming the files.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_targets.inc"

namespace {

namespace fs = std::filesystem;

std::string g_own_root;
bool g_replayed = false;

// Run at exit after the targets' own clean-ups (registered later, run first).
void CheckNothingLeft() {
    if (g_own_root.empty()) return;
    std::string left;
    for (const char* sub : {"tmp", "home"}) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(fs::path(g_own_root) / sub, ec))
            left += std::string("\n  ") + sub + "/" + e.path().filename().string();
    }
    if (!left.empty() && !g_replayed) return;  // a failed run keeps them for a look
    std::error_code ignored;
    fs::remove_all(g_own_root, ignored);
    if (!left.empty()) {
        std::fprintf(stderr, "fuzz_replay: the replay left files in the temp folder or the home:%s\n", left.c_str());
        std::fflush(nullptr);
        ::_exit(1);
    }
}

void UseOwnTempAndHome() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "brume_replay_XXXXXX").string();
    if (ec || !::mkdtemp(pattern.data())) return;
    if (::mkdir((pattern + "/tmp").c_str(), 0700) != 0 || ::mkdir((pattern + "/home").c_str(), 0700) != 0) {
        fs::remove_all(pattern, ec);
        return;
    }
    g_own_root = pattern;
    ::setenv("TMPDIR", (pattern + "/tmp").c_str(), 1);
    ::setenv("HOME", (pattern + "/home").c_str(), 1);
    for (const char* name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) ::unsetenv(name);
    std::atexit(CheckNothingLeft);
}

}  // namespace

int main(int argc, char** argv) {
    UseOwnTempAndHome();
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_replay NAME DIR...\n");
        return 2;
    }
    int (*entry)(const uint8_t*, size_t) = nullptr;
    for (const BrumeFuzzTarget* t = kBrumeFuzzTargets; t->name; ++t) {
        if (std::strcmp(t->name, argv[1]) == 0) entry = t->entry;
    }
    if (!entry) {
        std::fprintf(stderr, "fuzz_replay: no target '%s'\n", argv[1]);
        return 2;
    }
    int count = 0;
    for (int i = 2; i < argc; ++i) {
        fs::path dir(argv[i]);
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            if (!e.is_regular_file()) continue;
            std::ifstream f(e.path(), std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            entry(bytes.data(), bytes.size());
            ++count;
        }
    }
    std::printf("%s: replayed %d inputs\n", argv[1], count);
    g_replayed = true;
    return 0;
}
