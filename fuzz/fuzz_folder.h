// Scratch folders of a fuzz target, under the temp folder ($TMPDIR) and
// removed at exit. One folder a process: a fuzz program runs one target.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

// "<temp folder>/<stem>_XXXXXX", made on the first call; later calls give
// the same folder. Aborts when it cannot be made: every input would fail.
inline const std::string& FuzzScratchFolder(const char* stem) {
    static const std::string made = [stem] {
        namespace fs = std::filesystem;
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / (std::string(stem) + "_XXXXXX")).string();
        if (ec || !::mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    static const bool removed_at_exit = std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    }) == 0;
    (void)removed_at_exit;
    return made;
}

// The scratch folder with a few small files, entered for the run (the
// sounds open their files by relative name).
inline void EnterFuzzFolder(const std::string& stem, const std::vector<std::pair<std::string, std::string>>& files) {
    static bool made = false;
    if (made) return;
    made = true;
    namespace fs = std::filesystem;
    const fs::path dir = FuzzScratchFolder(stem.c_str());
    for (const auto& [name, bytes] : files) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    fs::current_path(dir);
}
