// The demo story built next to the program passes the script check with
// nothing to report: the title's own commands are known to the check, and
// every file the tables and pages name is there and loads.
#include <sstream>

#include "platform/text_codec.h"
#include "tools/verb_runner.h"

namespace {

using verbs_test::DataVerbs;
using verbs_test::ToolRun;
namespace fs = std::filesystem;

// The demo's data folders copied from the build into the scratch folder.
class DemoCheck : public DataVerbs {
protected:
    void SetUp() override {
        DataVerbs::SetUp();
        const fs::path built(BRUME_BINARY_DIR);
        fs::create_directories(dir_ / "demo");
        for (const char* folder : {"scenario", "pic", "se", "voice", "music"})
            fs::copy(built / folder, dir_ / "demo" / folder, fs::copy_options::recursive);
    }
};

TEST_F(DemoCheck, TheDemoStoryChecksClean) {
    ToolRun r = Tool("check " + P("demo"));
    EXPECT_EQ(r.status, 0) << Err();
    EXPECT_EQ(Err(), "");
    // Every table loaded: a table that did not would check no rows.
    EXPECT_NE(r.out.find("・・・・OK!\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("エラー件数"), std::string::npos) << r.out;

    // The report holds its section titles and nothing else.
    const std::string report = platform::SjisToUtf8(Read("demo/debug.txt"));
    std::istringstream lines(report);
    std::string line;
    int sections = 0;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        EXPECT_EQ(line.rfind("§", 0), 0u) << line;
        ++sections;
    }
    EXPECT_EQ(sections, 3) << report;
}

// Files that are there but do not load are named on the rows whose pages
// show them: a character file cut short and a voice cut short.
TEST_F(DemoCheck, FilesThatAreThereButDoNotLoadFailTheCheck) {
    Write("demo/pic/st/nagi.stx", Read("demo/pic/st/nagi.stx").substr(0, 5000));
    Write("demo/voice/nagi_001.wav", Read("demo/voice/nagi_001.wav").substr(0, 100));
    ToolRun r = Tool("check " + P("demo"));
    EXPECT_EQ(r.status, 1) << Err();
    const std::string report = platform::SjisToUtf8(Read("demo/debug.txt"));
    EXPECT_NE(report.find("[opening(3):3] ボイスファイルが読み込めない:nagi_001.wav"), std::string::npos) << report;
    const bool stand_named = report.find("[opening(3):3] キャラファイルが読み込めない:st/nagi.stx") != std::string::npos ||
                             report.find("[opening(3):3] 立ち絵の画像が読み込めない:st/nagi.stx:") != std::string::npos;
    EXPECT_TRUE(stand_named) << report;
}

}  // namespace
