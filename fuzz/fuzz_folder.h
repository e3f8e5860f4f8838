// A scratch folder of a few small files, made once per process and entered
// for the run (the sounds open their files by relative name); removed at
// exit. One folder a process: a fuzz program runs one target.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

inline void EnterFuzzFolder(const std::string& stem, const std::vector<std::pair<std::string, std::string>>& files) {
    static bool made = false;
    if (made) return;
    made = true;
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / (stem + "_" + std::to_string(::getpid()));
    for (const auto& [name, bytes] : files) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    fs::current_path(dir);
    static const fs::path made_dir = dir;
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(made_dir, ignored);
    });
}
