// The save folder: saves listed by title, automatic saves named by the
// time with a digit, and the rotation that moves the oldest to the trash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/local_time.h"
#include "scenario/scenario.h"
#include "support/failing_writes.h"
#include "support/file_bytes.h"
#include "support/scenario_fixture.h"
#include "support/told_lines.h"

namespace {

namespace fs = std::filesystem;

class SaveFolder : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        fs::create_directories(dir_ / "saves");
        ref_ptr<IGCDBNode> settings = Settings();
        settings->GetString("savestream/path")->SetValue((dir_ / "saves").c_str());
        settings->GetString("app/name")->SetValue("brume");
        player_ = NewPlayer();
        ASSERT_EQ(player_->Initialize(settings.get(), false), S_OK);
        ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,,a1"}), S_OK);
        player_->Reset("A");
        player_->TakeSavePoint();
        platform::SetLocalTimeOverride([] { return platform::LocalTime{2026, 3, 4, 5, 6, 7, 0}; });
        const char* old = std::getenv("XDG_DATA_HOME");
        if (old) old_data_home_ = old;
        had_data_home_ = old != nullptr;
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    }
    void TearDown() override {
        platform::SetLocalTimeOverride(nullptr);
        if (had_data_home_) ::setenv("XDG_DATA_HOME", old_data_home_.c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
        PlayerTest::TearDown();
    }

    void Save(const std::string& name, const char* title) {
        ASSERT_EQ(player_->SaveToFile((dir_ / "saves" / name).c_str(), title), S_OK);
    }
    void SetLimit(const char* kind, const char* text) {
        player_->GetGlobalCDB()->GetString((std::string("config/system/max_save/") + kind).c_str())->SetValue(text);
    }
    // File names in the save folder and in the trash.
    std::set<std::string> Names(const fs::path& folder) {
        std::set<std::string> out;
        if (fs::exists(folder))
            for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
        return out;
    }
    std::set<std::string> Saves() { return Names(dir_ / "saves"); }
    std::set<std::string> Trashed() { return Names(dir_ / "data" / "Trash" / "files"); }
    std::vector<std::string> Listed() {
        std::vector<std::string> out;
        SaveFileInfo info;
        while (player_->FindNextSaveFile(&info)) {
            const std::string path = info.path;
            EXPECT_EQ(path.rfind(player_->SaveFolder(), 0), 0u) << path;
            out.push_back(path.substr(player_->SaveFolder().size()));
        }
        player_->EndFindSaveFile();
        std::sort(out.begin(), out.end());
        return out;
    }

    bool had_data_home_ = false;
    std::string old_data_home_;
};

TEST_F(SaveFolder, ListsValidSavesByTitle) {
    Save("one.sav", "slot");
    Save("TWO.SAV", "slot");
    Save("three.sav", "autosave");
    Save("four.dat", "slot");  // not "*.sav"
    WriteBytes("saves/broken.sav", "SAVEDATA_Ver_2.00 \r\n and nothing else");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"TWO.SAV", "one.sav", "three.sav"}));
    player_->SetSaveTitle("slot");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"TWO.SAV", "one.sav"}));
    player_->SetSaveTitle(nullptr);

    SaveFileInfo info;
    ASSERT_TRUE(player_->FindNextSaveFile(&info));
    EXPECT_GT((uint64_t(info.last_write_high) << 32) | info.last_write_low, 132223104000000000ull);
    while (player_->FindNextSaveFile(&info)) {
    }
    EXPECT_FALSE(player_->FindNextSaveFile(&info));  // stays at its end
    Save("five.sav", "slot");
    EXPECT_FALSE(player_->FindNextSaveFile(&info));
    player_->EndFindSaveFile();
    EXPECT_EQ(Listed().size(), 4u);

    // Another application's saves are not listed.
    player_->GetSystemCDB()->GetString("app/name")->SetValue("other");
    EXPECT_TRUE(Listed().empty());
}

TEST_F(SaveFolder, AutoSavesInOneSecondTakeTheNextDigitUpToNine) {
    SetLimit("autosave", "infinite");
    for (int i = 0; i < 11; ++i) player_->AutoSave("autosave");
    std::set<std::string> expected;
    for (int n = 0; n < 10; ++n) expected.insert("ss20260304050607" + std::to_string(n) + ".sav");
    EXPECT_EQ(Saves(), expected);  // the eleventh was not written
    EXPECT_TRUE(Trashed().empty());
    player_->SetSaveTitle("autosave");
    EXPECT_EQ(Listed().size(), 10u);
}

TEST_F(SaveFolder, RotationByTheKindsLimit) {
    const struct {
        const char* limit;
        bool writes;
        size_t kept;  // saves of the kind left, the new one included
    } cases[] = {
        {"3", true, 3}, {"0", false, 0}, {"none", false, 0}, {"-1", false, 3}, {"infinite", true, 4}, {"", false, 0},
        // Past the range the limit holds at its end rather than wrapping.
        {"4294967298", true, 4}, {"-4294967295", false, 3},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir_ / "saves");
        fs::remove_all(dir_ / "data");
        fs::create_directories(dir_ / "saves");
        Save("ss20250101000000" "0.sav", "autosave");
        Save("ss20250101000001" "0.sav", "autosave");
        Save("ss20250101000002" "0.sav", "autosave");
        Save("ss20240101000000" "0.sav", "history");  // another kind: never counted
        Save("aaa.sav", "slot");                        // another title
        SetLimit("autosave", c.limit);
        player_->AutoSave("autosave");

        const std::set<std::string> left = Saves();
        EXPECT_EQ(left.count("ss202603040506070.sav"), c.writes ? 1u : 0u) << c.limit;
        size_t of_kind = 0;
        for (const std::string& n : left) of_kind += n.rfind("ss2025", 0) == 0 || n.rfind("ss2026", 0) == 0;
        EXPECT_EQ(of_kind, c.kept) << c.limit;
        EXPECT_TRUE(left.count("aaa.sav")) << c.limit;
        // Everything that left the folder is in the trash, oldest first.
        const std::set<std::string> trashed = Trashed();
        EXPECT_EQ(trashed.size(), (c.writes ? 4 : 3) - c.kept) << c.limit;
        if (!trashed.empty()) {
            EXPECT_TRUE(trashed.count("ss202501010000000.sav")) << c.limit;
        }
        EXPECT_EQ(left.size() + trashed.size(), 5u + (c.writes ? 1 : 0)) << c.limit;
    }
}

// An automatic save interrupted before its rename leaves a temporary file
// under a name no later save takes: the next run's first automatic save
// removes those, and only those; a reader's own files ending in ".tmp" stay.
TEST_F(SaveFolder, AutoSavesClearTheirOwnStaleTemporaryFilesOnly) {
    SetLimit("autosave", "infinite");
    const std::set<std::string> stale = {"ss202501010000000.sav.tmp", "ss202512312359599.sav.tmp"};
    const std::set<std::string> others = {"notes.sav.tmp", "slot-backup.sav.tmp", "ss2025.sav.tmp",
                                          "ss20250101000000x.sav.tmp", "ss202501010000000.dat.tmp", "notes.tmp"};
    for (const std::string& name : stale) WriteBytes("saves/" + name, "cut");
    for (const std::string& name : others) WriteBytes("saves/" + name, "the reader's");
    player_->AutoSave("autosave");
    std::set<std::string> expected = others;
    expected.insert("ss202603040506070.sav");
    EXPECT_EQ(Saves(), expected);
    for (const std::string& name : others) EXPECT_EQ(FileBytes(dir_ / "saves" / name), "the reader's") << name;
}

TEST_F(SaveFolder, NothingToSaveLeavesNoEmptyFile) {
    SetLimit("autosave", "infinite");
    player_->Reset("A");  // no save point
    player_->AutoSave("autosave");
    EXPECT_TRUE(Saves().empty());
}

TEST_F(SaveFolder, WithoutASaveFolderNothingHappens) {
    ref_ptr<KestScenario> player = NewPlayer();
    ASSERT_EQ(player->Initialize(Settings().get(), false), S_OK);
    ASSERT_EQ(player->SaveFolder(), "");
    player->GetGlobalCDB()->GetString("config/system/max_save/autosave")->SetValue("infinite");
    player->Reset(nullptr);
    player->TakeSavePoint();
    EXPECT_EQ(player->AutoSave("autosave"), 0);
    EXPECT_EQ(player->SetSaveTitle("x"), S_OK);
    EXPECT_FALSE(fs::exists("ss202603040506070.sav"));
}

// Each write that fails is named once with its file and reason on
// standard error and in the system log, and what was on disk stays.
TEST_F(SaveFolder, EachFailedWriteIsNamedOnceAndKeepsWhatWasOnDisk) {
    SetLimit("autosave", "20");
    fs::permissions(dir_, fs::perms::all);
    // An automatic save that stops part-way: files cannot grow past 500
    // bytes in the child (a save's header alone takes 620).
    const int result = WithFileSizeLimit(500, [&] {
        ToldLines told(dir_ / "log_system.txt");
        player_->AutoSave("autosave");
        std::ofstream(dir_ / "stderr.txt") << told.Stderr();
        return 0;
    });
    ASSERT_EQ(result, 0);
    const std::string line = "brume: the file \"" + (dir_ / "saves" / "ss202603040506070.sav").string() +
                             "\" could not be written (File too large); what was on disk is kept\n";
    EXPECT_EQ(FileBytes(dir_ / "stderr.txt"), line);
    EXPECT_EQ(FileBytes(dir_ / "log_system.txt"), line);
    EXPECT_TRUE(Saves().empty()) << "no save and no temporary file are left";

    // A save into a folder that is a plain file, and the global data there.
    WriteBytes("plain", "kept");
    ToldLines told(dir_ / "log_system.txt");
    const std::string save = (dir_ / "plain" / "savetest.dat").string();
    EXPECT_EQ(player_->SaveToFile(save.c_str(), nullptr), E_FAIL);
    const std::string global = (dir_ / "plain" / "data0000.sav").string();
    player_->GetSystemCDB()->GetString("global_savedata/filename")->SetValue(global.c_str());
    EXPECT_EQ(player_->SaveGlobalData(), E_FAIL);
    EXPECT_EQ(player_->SaveGlobalData(), E_FAIL);
    const std::string lines = "brume: the file \"" + save +
                              "\" could not be written (Not a directory); what was on disk is kept\n" +
                              "brume: the file \"" + global +
                              "\" could not be written (its folder could not be made: a file stands in its place); "
                              "what was on disk is kept\n";
    EXPECT_EQ(told.Stderr(), lines);
    EXPECT_EQ(told.Log(), lines);
    EXPECT_EQ(FileBytes(dir_ / "plain"), "kept");
}

}  // namespace
