// The real program run headless from a bench: a scratch folder with the
// demo's settings, data and the loader module, and the program started
// there with an input script.
#pragma once
#include <filesystem>
#include <string>

#include "program_run.h"
#include "scratch_folder.h"

namespace bench {

// A folder the program runs in: the demo's settings and its data built
// next to the program (reached through links), its loader module, a script,
// save folders of its own. It goes when the bench ends, a crash too.
class RunFolder {
public:
    RunFolder() : folder_("brume_bench"), dir_(folder_.dir()) {
        fs::create_directories(dir_ / "module");
        fs::create_directories(dir_ / "run");
        fs::create_directories(dir_ / "save");
        fs::create_directories(dir_ / "savestream");
        fs::copy_file(fs::path(BRUME_BINARY_DIR) / "module" / "loader.so", dir_ / "module" / "loader.so");
        fs::copy_file(fs::path(BRUME_SOURCE_DIR) / "demo" / "config.cfg", dir_ / "config.cfg");
        const fs::path data(BRUME_BINARY_DIR);
        for (const char* folder : {"pic", "se", "voice", "music", "scenario"})
            fs::create_directory_symlink(data / folder, dir_ / folder);
        fs::create_symlink(data / "extra.arc", dir_ / "extra.arc");
    }
    const fs::path& dir() const { return dir_; }

private:
    ScratchFolder folder_;
    const fs::path& dir_;
};

// The real program built beside the benches, run in such a folder.
class DemoProgram : public Program {
public:
    DemoProgram(const RunFolder& folder, const std::string& script)
        : Program(fs::path(BRUME_BINARY_DIR) / "brume", folder.dir(), script) {}
};

}  // namespace bench
