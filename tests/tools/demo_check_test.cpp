// The demo story built next to the program passes the script check: the
// only findings are the title's own commands, which the player's check
// cannot know and names as possibly undefined.
#include <set>
#include <sstream>

#include "platform/text_codec.h"
#include "tools/verb_runner.h"

namespace {

using verbs_test::DataVerbs;
using verbs_test::ToolRun;
namespace fs = std::filesystem;

TEST_F(DataVerbs, DemoStoryChecksClean) {
    const fs::path built(BRUME_BINARY_DIR);
    fs::create_directories(dir_ / "demo");
    for (const char* folder : {"scenario", "pic", "se", "voice", "music"})
        fs::copy(built / folder, dir_ / "demo" / folder, fs::copy_options::recursive);
    ToolRun r = Tool("check " + P("demo"));
    ASSERT_EQ(r.status, 0) << Err();
    EXPECT_EQ(Err(), "");
    // Every table loaded: a table that did not would check no rows.
    EXPECT_NE(r.out.find("/75\n"), std::string::npos) << r.out;

    const std::string report = platform::SjisToUtf8(Read("demo/debug.txt"));
    const std::set<std::string> own = {"$f3_logic_main", "$input", "$on_input_goto", "$regist_wordchain",
                                       "$init_goto_count"};
    const std::string maybe = "未定義のシーケンスコマンドかも知れません:";
    std::istringstream lines(report);
    std::string line;
    int findings = 0;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.rfind("§", 0) == 0 || line.rfind("■", 0) == 0) continue;
        ++findings;
        const size_t at = line.find(maybe);
        ASSERT_NE(at, std::string::npos) << line;
        EXPECT_TRUE(own.count(line.substr(at + maybe.size()))) << line;
    }
    EXPECT_EQ(findings, 10) << report;
    // Files named by the tables exist, and every entry is used.
    EXPECT_EQ(r.out.find("エラー件数", r.out.find("ファイル存在チェック")), std::string::npos) << r.out;
}

}  // namespace
