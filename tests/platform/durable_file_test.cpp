// Whole-file writes that leave the old file or the new one and nothing
// else: a write that fails part-way, a write killed before its rename, a
// folder that is a plain file; the mode a reader gave the file, the
// temporary files of interrupted writes cleared away and those of others
// left, folders made.
#include "platform/durable_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/path.h"
#include "support/failing_writes.h"
#include "support/file_bytes.h"

namespace {

namespace fs = std::filesystem;

class DurableFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               (std::string("brume_durable_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    void Put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    std::set<std::string> Names(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
        return names;
    }
    fs::path dir_;
};

TEST_F(DurableFile, ReplacesTheFileOrKeepsItWhole) {
    const fs::path file = dir_ / "config.cfg";
    Put(file, "old");
    platform::WriteOutcome done = platform::WriteFileDurably(file.string(), "new text");
    EXPECT_TRUE(done.ok) << done.reason;
    EXPECT_EQ(FileBytes(file), "new text");
    EXPECT_EQ(Names(dir_), std::set<std::string>{"config.cfg"});

    // The bytes are safe in the temporary file, then the caller refuses:
    // the old file stays and the temporary file goes.
    done = platform::WriteFileDurably(file.string(), "newer", [](std::string* why) {
        *why = "refused";
        return false;
    });
    EXPECT_FALSE(done.ok);
    EXPECT_EQ(done.reason, "refused");
    EXPECT_EQ(FileBytes(file), "new text");
    EXPECT_EQ(Names(dir_), std::set<std::string>{"config.cfg"});
}

TEST_F(DurableFile, AWriteThatFailsPartWayLeavesTheOldFileAndNoTemporaryFile) {
    const fs::path file = dir_ / "data0000.sav";
    const std::string old(3000, 'o');
    Put(file, old);
    // The child's files cannot grow past 4 KB; the new content is 64 KB.
    const int result = WithFileSizeLimit(4096, [&] {
        const platform::WriteOutcome done = platform::WriteFileDurably(file.string(), std::string(65536, 'n'));
        std::ofstream(dir_ / "reason.txt") << done.reason;
        return done.ok ? 0 : 1;
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(FileBytes(file), old);
    EXPECT_EQ(FileBytes(dir_ / "reason.txt"), "File too large");
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"data0000.sav", "reason.txt"}));
}

TEST_F(DurableFile, AWriteKilledBeforeItsRenameLeavesTheOldFileAndTheNextWriteClearsItsTemporaryFile) {
    fs::create_directories(dir_ / "savestream");
    const fs::path file = dir_ / "savestream" / "ss20260101000000.sav";
    Put(file, "old save");
    // Killed with the new bytes synced in the temporary file, as by a power
    // cut or SIGKILL between the two steps.
    const int result = InChild([] {}, [&] {
        platform::WriteFileDurably(file.string(), "new save", [](std::string*) {
            ::kill(::getpid(), SIGKILL);
            return true;
        });
        return 0;
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(FileBytes(file), "old save");
    ASSERT_TRUE(fs::exists(file.string() + ".tmp"));

    // The next write of the file goes over its own temporary file.
    EXPECT_TRUE(platform::WriteFileDurably(file.string(), "new save").ok);
    EXPECT_EQ(FileBytes(file), "new save");
    EXPECT_EQ(Names(dir_ / "savestream"), std::set<std::string>{"ss20260101000000.sav"});
}

// Files ending in ".tmp" that no write of this file made are someone
// else's, whatever their extension: writes beside them, with an extension
// and without, leave them all. Only a writer's own pattern removes its
// stale temporary files, once per folder in a run.
TEST_F(DurableFile, WritesLeaveTheTemporaryFilesOfOthers) {
    const std::set<std::string> others = {"notes.sav.tmp",  "slot-backup.sav.tmp", "game-notes.cfg.tmp",
                                          "photo.dat.tmp",  "notes.tmp",           "ss20250101000000.sav.tmp"};
    for (const std::string& name : others) Put(dir_ / name, "not this write's");
    for (const char* name : {"ss20260101000001.sav", "config.cfg", "data0000.sav", "savetest.dat", "data"})
        EXPECT_TRUE(platform::WriteFileDurably((dir_ / name).string(), "written").ok) << name;
    std::set<std::string> expected = others;
    expected.insert({"ss20260101000001.sav", "config.cfg", "data0000.sav", "savetest.dat", "data"});
    EXPECT_EQ(Names(dir_), expected);
    for (const std::string& name : others) EXPECT_EQ(FileBytes(dir_ / name), "not this write's") << name;

    const auto stale_save = [](const std::string& name) { return name == "ss20250101000000.sav.tmp"; };
    fs::create_directory(dir_ / "ss20240101000000.sav.tmp");  // a folder is never removed
    platform::RemoveStaleTemporaries(dir_.string(), [&](const std::string& name) {
        return stale_save(name) || name == "ss20240101000000.sav.tmp";
    });
    expected.erase("ss20250101000000.sav.tmp");
    expected.insert("ss20240101000000.sav.tmp");
    EXPECT_EQ(Names(dir_), expected);
    // Later temporary files there are the run's own.
    Put(dir_ / "ss20250101000000.sav.tmp", "being written");
    platform::RemoveStaleTemporaries(dir_.string(), stale_save);
    EXPECT_TRUE(fs::exists(dir_ / "ss20250101000000.sav.tmp"));
}

// Beside other writers of the folder (tools of a parallel build), their
// temporary files are left alone: removing one would fail their rename.
TEST_F(DurableFile, AWriteBesideOthersLeavesTheirTemporaryFiles) {
    fs::create_directories(dir_ / "scenario");
    Put(dir_ / "scenario" / "_bg.csv.tmp", "being written by another tool");
    const fs::path file = dir_ / "scenario" / "_cg.csv";
    EXPECT_TRUE(platform::WriteFileDurablyBesideOthers(file.string(), "table").ok);
    EXPECT_EQ(Names(dir_ / "scenario"), (std::set<std::string>{"_bg.csv.tmp", "_cg.csv"}));
    EXPECT_EQ(FileBytes(file), "table");
}

TEST_F(DurableFile, AFolderThatIsAPlainFileFailsAtTheOpenAndIsNotMadeHere) {
    Put(dir_ / "save", "a file where the folder should be");
    platform::WriteOutcome done = platform::WriteFileDurably((dir_ / "save" / "data0000.sav").string(), "data");
    EXPECT_FALSE(done.ok);
    EXPECT_EQ(done.reason, "Not a directory");
    EXPECT_EQ(FileBytes(dir_ / "save"), "a file where the folder should be");
    // The writer makes no folder: the caller decides which ones it may.
    done = platform::WriteFileDurably((dir_ / "missing" / "data0000.sav").string(), "data");
    EXPECT_EQ(done.reason, "No such file or directory");
    EXPECT_FALSE(fs::exists(dir_ / "missing"));

    std::string why;
    EXPECT_TRUE(platform::MakeFolder((dir_ / "made" / "deeper").string(), &why));
    EXPECT_TRUE(fs::is_directory(dir_ / "made" / "deeper"));
    EXPECT_TRUE(platform::MakeFolder((dir_ / "made").string(), &why));
    EXPECT_FALSE(platform::MakeFolder((dir_ / "save" / "below").string(), &why));
    EXPECT_EQ(why, "a file stands in its place");
}

TEST_F(DurableFile, TheNewFileKeepsTheModeOfTheOneItReplaces) {
    const fs::path file = dir_ / "savetest.dat";
    for (const fs::perms mode : {fs::perms(0444), fs::perms(0600), fs::perms(0640)}) {
        Put(file, "old");
        fs::permissions(file, mode);
        ASSERT_TRUE(platform::WriteFileDurably(file.string(), "new").ok);
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, mode) << int(mode);
        EXPECT_EQ(FileBytes(file), "new");
        fs::remove(file);
    }
}

}  // namespace
