// The replays run the program from a folder of their own: the folder it was
// built in may hold a reader's own settings beside it (make play's), which
// the program would look at before the current folder's; a replay neither
// reads nor writes them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "e2e/support/program_run.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A reader's settings: full screen, the window elsewhere.
const char kReadersConfig[] =
    "[system]\r\nmodule=./module/\r\n[setting]\r\npos=7,9\r\nscreen=full32\r\n[archive]\r\nscenario=scenario\r\n";

// A build folder standing in for the reader's: the program and its module
// with the reader's settings beside them.
class ProgramFolder : public e2e::ProgramRun {
protected:
    void SetUp() override {
        ASSERT_TRUE(built_.Made());
        const fs::path program = e2e::ProgramDir();
        fs::create_directories(built_ / "module");
        e2e::LinkOrCopy(e2e::ProgramDir() / "brume", built_ / "brume");
        fs::copy_file(e2e::ProgramDir() / "module" / "loader.so", built_ / "module" / "loader.so");
        WriteText(built_ / "config.cfg", kReadersConfig);
        if (const char* old = std::getenv("BRUME_PROGRAM_DIR")) old_program_dir_ = old;
        ::setenv("BRUME_PROGRAM_DIR", built_.path().c_str(), 1);
        ProgramRun::SetUp();
        // The story, without which the program ends after its logos.
        for (const char* folder : {"pic", "se", "voice", "music", "scenario"})
            fs::create_directory_symlink(program / folder, dir_ / folder);
    }
    void TearDown() override {
        ProgramRun::TearDown();
        if (old_program_dir_) ::setenv("BRUME_PROGRAM_DIR", old_program_dir_->c_str(), 1);
        else ::unsetenv("BRUME_PROGRAM_DIR");
    }

    testfs::TempFolder built_{"brume_built"};
    std::optional<std::string> old_program_dir_;
};

// Without settings of its own the run says so and runs on the defaults (a
// window), and writes its settings into its own folder; Alt+Enter's full
// screen is saved there too. The reader's file stays as it was.
TEST_F(ProgramFolder, TheSettingsBesideTheBuiltProgramAreNeitherReadNorWritten) {
    int rc = Run("0 clock hand 20\n10 close\n");
    EXPECT_EQ(rc, 0);
    const std::string err = ReadText(dir_ / "stderr.txt");
    EXPECT_EQ(Count(err, "the settings file \"config.cfg\" is in neither"), 1) << err;
    EXPECT_NE(ReadText(dir_ / "config.cfg").find("screen=window"), std::string::npos) << ReadText(dir_ / "config.cfg");

    rc = Run("2 key Left Alt down\n2 key Return down\n3 key Return up\n3 key Left Alt up\n8 close\n");
    EXPECT_EQ(rc, 0);
    EXPECT_NE(ReadText(dir_ / "config.cfg").find("screen=full32"), std::string::npos) << ReadText(dir_ / "config.cfg");
    EXPECT_EQ(ReadText(built_ / "config.cfg"), kReadersConfig);
}

}  // namespace
