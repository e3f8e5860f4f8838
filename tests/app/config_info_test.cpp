/*
 * Checks how ConfigInfo reads and rewrites an INI-style settings file, and how AppendPathSeparator
 * ends a folder path. The file tests share a fixture with a scratch folder: a test may first put
 * raw bytes at path_, then works through a ConfigInfo on that path and compares the values read or
 * the exact bytes left on disk. The separator tests touch no file and walk tables of input and
 * expected output.
 */
#include "app/config_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/sjis.h"

namespace {

namespace fs = std::filesystem;

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id plus test name keeps parallel runs apart. config.cfg itself is not created
        // here, which the missing-file test relies on.
        dir_ = fs::temp_directory_path() / ("brume_cfg_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        path_ = (dir_ / "config.cfg").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Binary mode keeps \r\n as given, and the temporary stream closes at the end of the
    // statement, so the bytes are written before a ConfigInfo opens the path.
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
    // Blanks around '=' and at the line end are dropped, while the value keeps its case.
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
    // Read while cfg is still alive, so Write itself must have put the bytes on disk.
    EXPECT_EQ(ReadFile(), "[setting]\r\npos=10,20\r\nscreen=window\r\n");
}

TEST_F(SettingsFile, WritingKeepsEveryOtherLine) {
    WriteFile("; my settings\r\n[archive]\r\npic=data\\pic.arc\r\n\r\n[setting]\r\nPos=1,2\r\nscreen=full32\r\n"
              "[config]\r\nuse_d3d=true\r\n");
    ConfigInfo cfg(path_.c_str());
    // Matches "Pos" and replaces that line in place, taking the caller's spelling: "Pos=1,2"
    // becomes "pos=-50,7".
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

TEST(AppendPathSeparator, AddsOnlyWhenMissing) {
    struct Case {
        const char* in;
        // Either slash counts as a separator, and an empty path stays empty.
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
        // Converted to UTF-8 so that a failure message is readable.
        EXPECT_EQ(s, c.out) << platform::SjisToUtf8(c.in);
    }
}

}  // namespace
