// Replays every file under the given folders through one fuzz entry point,
// so the corpus and saved crashers run in ordinary builds without libFuzzer.
//   fuzz_replay NAME DIR...
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_targets.inc"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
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
    return 0;
}
