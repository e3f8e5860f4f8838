// The user's trash: files moved with their ".trashinfo" record, never
// deleted, and the folder search behind the save enumeration.
#include "platform/trash.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/file_find.h"
#include "support/file_bytes.h"

namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the text is in the file before the
// next line of a test runs. An existing file is overwritten. The parent folder must exist, since a
// failed open is not reported.
void Touch(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Points XDG_DATA_HOME into a folder of the test's own, so that MoveToTrash fills dir_/data/Trash
// and leaves the trash of whoever runs the tests alone.
class Trash : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name and process id keep tests running at the same time out of each other's
        // folders.
        dir_ = fs::temp_directory_path() /
               (std::string("brume_trash_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                std::to_string(::getpid()));
        fs::remove_all(dir_);
        // Only "work" is made here; the data folder is left for MoveToTrash to create.
        fs::create_directories(dir_ / "work");
        const char* old = std::getenv("XDG_DATA_HOME");
        // Remembered apart from the text, because a variable set to nothing must be restored as
        // set, not unset.
        had_old_ = old != nullptr;
        if (old) old_ = old;
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    }
    void TearDown() override {
        if (had_old_) ::setenv("XDG_DATA_HOME", old_.c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
        fs::remove_all(dir_);
    }
    fs::path dir_;
    bool had_old_ = false;
    std::string old_;
};

TEST_F(Trash, MovesTheFileBesideItsRecordAndKeepsBothOfOneName) {
    const fs::path file = dir_ / "work" / "a b.sav";
    const fs::path trash = dir_ / "data" / "Trash";
    Touch(file, "first");
    ASSERT_TRUE(platform::MoveToTrash(file.string()));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(FileBytes(trash / "files" / "a b.sav"), "first");
    const std::string info = FileBytes(trash / "info" / "a b.sav.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
    // The record holds the absolute original path with the space escaped as %20 and the slashes
    // left plain.
    EXPECT_NE(info.find("Path=" + (dir_ / "work").string() + "/a%20b.sav\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nDeletionDate="), std::string::npos);

    // The number goes after the whole name, extension included, and the record takes the same
    // numbered name, so the pair still matches.
    Touch(file, "second");
    ASSERT_TRUE(platform::MoveToTrash(file.string()));
    EXPECT_EQ(FileBytes(trash / "files" / "a b.sav"), "first");
    EXPECT_EQ(FileBytes(trash / "files" / "a b.sav.2"), "second");
    EXPECT_TRUE(fs::exists(trash / "info" / "a b.sav.2.trashinfo"));

    EXPECT_FALSE(platform::MoveToTrash((dir_ / "work" / "missing.sav").string()));
    EXPECT_FALSE(fs::exists(trash / "info" / "missing.sav.trashinfo"));
}

TEST_F(Trash, ARelativePathIsTakenFromTheWorkingFolder) {
    const fs::path old = fs::current_path();
    fs::current_path(dir_);
    Touch(dir_ / "work" / "r.sav", "r");
    const bool moved = platform::MoveToTrash("work\\r.sav");
    // The working folder belongs to the whole process, so it is put back before the ASSERT, which
    // leaves the test at once on failure.
    fs::current_path(old);
    ASSERT_TRUE(moved);
    const std::string info = FileBytes(dir_ / "data" / "Trash" / "info" / "r.sav.trashinfo");
    EXPECT_NE(info.find("Path=" + (dir_ / "work").string() + "/r.sav\n"), std::string::npos) << info;
}

TEST_F(Trash, FolderSearchBySuffixWithoutRegardToCase) {
    for (const char* name : {"a.sav", "B.SAV", "c.sav.tmp", "d.txt"}) Touch(dir_ / "work" / name, "x");
    fs::create_directories(dir_ / "work" / "e.sav");  // a folder is no save
    std::vector<platform::FoundFile> found;
    // The trailing backslash is part of the test: the folder may be given with it, or without as
    // in the last check.
    ASSERT_TRUE(platform::ListFilesWithSuffix((dir_ / "work").string() + "\\", ".sav", &found));
    std::set<std::string> names;
    for (const auto& f : found) {
        names.insert(f.name);
        // Written just now: after 2020 in the Windows count.
        EXPECT_GT(f.last_write, 132223104000000000ull) << f.name;
    }
    EXPECT_EQ(names, (std::set<std::string>{"a.sav", "B.SAV"}));
    EXPECT_FALSE(platform::ListFilesWithSuffix((dir_ / "none").string(), ".sav", &found));
}

}  // namespace
