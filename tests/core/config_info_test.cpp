#include "core/config_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/sjis.h"
#include "support/failing_writes.h"
#include "support/told_lines.h"

namespace {

namespace fs = std::filesystem;

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("brume_cfg_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        path_ = (dir_ / "config.cfg").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    void WriteFile(const std::string& text) {
        std::ofstream(path_, std::ios::binary) << text;
    }
    std::string ReadFile() {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir_;
    std::string path_;
};

TEST_F(SettingsFile, ReadsKeysWithoutRegardToCase) {
    WriteFile("[System]\r\nModule = ./mod/ \r\n[setting]\r\nSCREEN=Full16\r\npos=100\r\n; comment\r\n");
    ConfigInfo cfg(path_.c_str());
    EXPECT_EQ(cfg.Read("system/module"), "./mod/");
    EXPECT_EQ(cfg.Read("setting/screen"), "Full16");
    EXPECT_EQ(cfg.Read("setting/pos"), "100");
    EXPECT_EQ(cfg.Read("setting/missing"), "");
    EXPECT_EQ(cfg.Read("nosection/pos"), "");
    EXPECT_EQ(cfg.Read("noslash"), "");
}

TEST_F(SettingsFile, MissingFileReadsEmptyAndWritingCreatesIt) {
    ConfigInfo cfg(path_.c_str());
    EXPECT_EQ(cfg.Read("setting/pos"), "");
    cfg.Write("setting/pos", "10,20");
    cfg.Write("setting/screen", "window");
    EXPECT_EQ(ReadFile(), "[setting]\r\npos=10,20\r\nscreen=window\r\n");
}

TEST_F(SettingsFile, WritingKeepsEveryOtherLine) {
    WriteFile("; my settings\r\n[archive]\r\npic=data\\pic.arc\r\n\r\n[setting]\r\nPos=1,2\r\nscreen=full32\r\n"
              "[config]\r\nuse_d3d=true\r\n");
    ConfigInfo cfg(path_.c_str());
    cfg.Write("setting/pos", "-50,7");
    cfg.Write("config/new_key", "x");
    cfg.Write("extra/k", "v");
    EXPECT_EQ(ReadFile(),
              "; my settings\r\n[archive]\r\npic=data\\pic.arc\r\n\r\n[setting]\r\npos=-50,7\r\nscreen=full32\r\n"
              "[config]\r\nuse_d3d=true\r\nnew_key=x\r\n[extra]\r\nk=v\r\n");
}

TEST_F(SettingsFile, ShiftJisValuesRoundTrip) {
    ConfigInfo cfg(path_.c_str());
    // A trail byte of 0x5C must not be taken for anything special.
    std::string value = SJIS("表示ソフト");
    cfg.Write("archive/pic", value);
    EXPECT_EQ(cfg.Read("archive/pic"), value);
}

// A settings file that could not be read (a passing error, or one the
// reader may not read) is not replaced by the few keys being written: it
// would lose every other setting. Said once however many keys are written.
TEST_F(SettingsFile, AFileThatCouldNotBeReadIsNeverWrittenBack) {
    const std::string kept = "[system]\r\nmodule=./module/\r\n[archive]\r\npic=pic\r\n";
    WriteFile(kept);
    fs::permissions(path_, fs::perms::none);
    fs::permissions(dir_, fs::perms::all);
    const int result = AsUnprivilegedUser([&] {
        ToldLines told(dir_ / "log_system.txt");
        ConfigInfo cfg(path_.c_str());
        cfg.Write("setting/pos", "10,20");
        cfg.Write("setting/screen", "window");
        std::ofstream(dir_ / "stderr.txt") << told.Stderr();
        return 0;
    });
    ASSERT_EQ(result, 0);
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFile(), kept);
    const std::string line = "brume: the file \"" + path_ +
                             "\" could not be written (it could not be read first (Permission denied), and writing "
                             "it would lose its other settings); what was on disk is kept\n";
    EXPECT_EQ(FileBytes(dir_ / "stderr.txt"), line);
    EXPECT_EQ(FileBytes(dir_ / "log_system.txt"), line);
    EXPECT_FALSE(fs::exists(path_ + ".tmp"));
}

TEST_F(SettingsFile, AFailedWriteIsNamedOnceWithItsReasonAndKeepsTheFile) {
    const std::string kept = "[setting]\r\npos=1,2\r\n";
    WriteFile(kept);
    // Nothing can be made where the temporary file should go.
    fs::create_directory(path_ + ".tmp");
    {
        ToldLines told(dir_ / "log_system.txt");
        ConfigInfo cfg(path_.c_str());
        cfg.Write("setting/pos", "10,20");
        cfg.Write("setting/screen", "window");
        const std::string line = "brume: the file \"" + path_ +
                                 "\" could not be written (its temporary name config.cfg.tmp is taken: it is a folder); "
                                 "what was on disk is kept\n";
        EXPECT_EQ(told.Stderr(), line);
        EXPECT_EQ(told.Log(), line);
    }
    EXPECT_EQ(ReadFile(), kept);

    // Under a limit on file sizes the write stops part-way.
    fs::remove(path_ + ".tmp");
    const int result = WithFileSizeLimit(8, [&] {
        ConfigInfo(path_.c_str()).Write("setting/pos", "10,20");
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(), kept);
    EXPECT_FALSE(fs::exists(path_ + ".tmp"));
}

// A file is a settings file by the keys of the program it holds, not by
// the shape of its lines; the window's place and mode alone, which the
// program writes back itself, are none of the story's settings.
TEST_F(SettingsFile, TheStateOfAFileIsToldByTheKeysItHolds) {
    std::string noise;
    for (int i = 0; i < 3000; ++i) noise += static_cast<char>((i * 7919 + i / 13) & 0xFF);
    const struct {
        const char* name;
        std::string bytes;
        SettingsFileState state;
    } cases[] = {
        {"empty", "", SettingsFileState::kNotSettings},
        {"zeros left by a crash", std::string(300, '\0'), SettingsFileState::kNotSettings},
        {"blank and comments", "\r\n; nothing\r\n[setting]\r\n", SettingsFileState::kNotSettings},
        {"key=value lines of another program", "[window]\r\npos=1,2\r\nscreen=window\r\nx=y\r\n",
         SettingsFileState::kNotSettings},
        {"a key before any section", "pic=pic\r\n[archive]\r\n", SettingsFileState::kNotSettings},
        {"noise", noise + "\r\nab=cd\r\n", SettingsFileState::kNotSettings},
        {"the window's place and mode", "[setting]\r\npos=1,2\r\nscreen=window\r\n",
         SettingsFileState::kNoStorySettings},
        {"the window's place alone", "[Setting]\r\nPOS=1,2\r\n", SettingsFileState::kNoStorySettings},
        {"a module folder", "[system]\r\nmodule=mods\r\n", SettingsFileState::kSettings},
        {"an archive list, any case", "[ARCHIVE]\r\n Add = extra.arc\r\n", SettingsFileState::kSettings},
        {"a display setting", "[setting]\r\npos=1,2\r\n[config]\r\nuse_d3d=true\r\n",
         SettingsFileState::kSettings},
    };
    std::string why;
    EXPECT_EQ(CheckSettingsFile(ConfigInfo(path_.c_str()), &why), SettingsFileState::kMissing);
    for (const auto& c : cases) {
        WriteFile(c.bytes);
        EXPECT_EQ(CheckSettingsFile(ConfigInfo(path_.c_str()), &why), c.state) << c.name;
    }
    fs::remove(path_);
    fs::create_directory(path_);
    EXPECT_EQ(CheckSettingsFile(ConfigInfo(path_.c_str()), &why), SettingsFileState::kUnreadable);
    EXPECT_EQ(why, "Is a directory");
}

TEST(AppendPathSeparator, AddsOnlyWhenMissing) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"data", "data\\"}, {"data/", "data/"}, {"data\\", "data\\"}, {"", ""}};
    for (const auto& c : cases) {
        std::string s = c.in;
        AppendPathSeparator(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

// The second byte of 表, ソ and 能 is 0x5C, the byte of '\\': only a whole
// last character counts, so such a folder still gets its separator
// ("データ表" + "loader.dll" would name a file beside the folder).
TEST(AppendPathSeparator, LooksAtTheLastCharacterNotTheLastByte) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {SJIS("データ表"), SJIS("データ表\\")},
        {SJIS("ソ"), SJIS("ソ\\")},
        {SJIS("module/性能"), SJIS("module/性能\\")},
        {SJIS("表/"), SJIS("表/")},
        {SJIS("能\\"), SJIS("能\\")},
        {SJIS("a表b"), SJIS("a表b\\")},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        AppendPathSeparator(s);
        EXPECT_EQ(s, c.out) << platform::SjisToUtf8(c.in);
    }
}

}  // namespace
