// The debug information dump: its sections, in their order and with their
// exact headers.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/sjis.h"
#include "scenario/scenario.h"
#include "support/scenario_fixture.h"
#include "support/scenario_probe.h"

namespace {

using DebugDump = PlayerTest;

// Each call gets a fresh stream, so dumps never accumulate and two results can be compared
// directly. EXPECT rather than ASSERT lets the helper return its text even after a failed status.
std::string Dump(KestScenario* player, int flags) {
    ref_ptr<KestMemStream> out(new KestMemStream());
    EXPECT_EQ(player->DumpDebugInfo(out.get(), flags), S_OK);
    return StreamText(out.get());
}

TEST_F(DebugDump, CallStackMarksTheTopFrame) {
    const std::string header = SJIS("\n[シーケンス情報]  (scroll lockで消えます)\n");
    // With no frames pushed the section is its header alone, which then serves as the prefix of
    // the longer result.
    EXPECT_EQ(Dump(player_.get(), 0x1), header);

    player_->GetLocalCDB()->GetString("system/chaptor/title")->SetValue(SJIS("第一章"));
    KestScenarioProbe::PushFrame(player_.get(), "t", 1, 3, "start");
    KestScenarioProbe::PushFrame(player_.get(), "t", 5, 12, "sub");
    KestScenarioProbe::PushFrame(player_.get(), "t", 9, 40, "sub.inner");
    // Frames print oldest first, with the last argument but one of PushFrame as the line number.
    // The star is two bytes in Shift-JIS and replaces the two spaces, so the columns stay aligned.
    EXPECT_EQ(Dump(player_.get(), 0x1),
              header + SJIS("[  00] ラベル:start 行番号:3 （章タイトル:\"第一章\"） \n"
                            "[  01] ラベル:sub 行番号:12 （章タイトル:\"第一章\"） \n"
                            "[★02] ラベル:sub.inner 行番号:40 （章タイトル:\"第一章\"） \n"));
}

TEST_F(DebugDump, HistorySummaryKeepsTheTenNewest) {
    for (int i = 0; i < 15; ++i) {
        ref_ptr<IGCDBNode> page = NewCDBNode();
        page->GetString("text/name")->SetValue(i % 2 ? "Ken" : "");
        page->GetString("text/text")->SetValue(("line " + std::to_string(i)).c_str());
        player_->AddHistory(page.get(), true);
    }
    std::string want = SJIS("\n[ヒストリー要約]\n");
    for (int i = 0; i < 10; ++i) {
        const int n = 14 - i;
        want += "[0" + std::to_string(i) + "]" + (n % 2 ? "Ken" : "") + SJIS("　") + "line " + std::to_string(n) + "\n";
    }
    EXPECT_EQ(Dump(player_.get(), 0x100), want);
}

TEST_F(DebugDump, SectionsComeInTheirFixedOrder) {
    player_->GetPageCDB()->GetString("text/text")->SetValue("now");
    player_->GetPrevPageCDB()->GetString("text/text")->SetValue("before");
    const std::string all = Dump(player_.get(), 0x1ff);
    // The first header has no closing newline because more text follows it on the same line.
    const char* headers[] = {"\n[シーケンス情報]", "\n[現在のページ情報]\n", "\n[一つ前のページ情報]\n",
                             "\n[ヒストリー要約]\n", "\n[ローカルCDB]\n",     "\n[グローバルCDB]\n",
                             "\n[テーブルCDB]\n",    "\n[システムCDB]\n"};
    size_t at = 0;
    for (const char* h : headers) {
        // The dump is Shift-JIS, so the UTF-8 literal must be converted before the byte search.
        const std::string sjis = platform::Utf8ToSjis(h);
        const size_t found = all.find(sjis, at);
        // Searching from the end of the previous header makes a swapped section fail. ASSERT stops
        // here because adding to npos would wrap the offset.
        ASSERT_NE(found, std::string::npos) << h;
        at = found + sjis.size();
    }
    // Each tree as its own text dump.
    ref_ptr<KestMemStream> page(new KestMemStream());
    player_->GetPageCDB()->Dump(page.get(), 0);
    EXPECT_NE(all.find(StreamText(page.get())), std::string::npos);
    EXPECT_NE(all.find("before"), std::string::npos);
    // Only what the flags ask for.
    EXPECT_EQ(Dump(player_.get(), 0x20).rfind(SJIS("\n[グローバルCDB]\n"), 0), 0u);
    EXPECT_EQ(Dump(player_.get(), 0), "");
}

TEST_F(DebugDump, ToFileWritesTheSameTextAndSkipsAnUnwritableName) {
    const std::string path = (dir_ / "dump.txt").string();
    EXPECT_EQ(player_->DumpDebugInfoToFile(path.c_str(), 0x21), S_OK);
    // Binary mode keeps newline translation from hiding a difference in bytes.
    std::ifstream in(path, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), Dump(player_.get(), 0x21));
    // A file that cannot be opened still yields S_OK, so the status does not tell callers whether
    // anything was written.
    EXPECT_EQ(player_->DumpDebugInfoToFile((dir_ / "no/such/folder/x.txt").c_str(), 0x21), S_OK);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "no"));
}

}  // namespace
