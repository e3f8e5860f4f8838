// The script check report and the table compiler on a small project.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/callback_proc.h"
#include "core/data_notice.h"
#include "core/diag.h"
#include "core/root_job.h"
#include "core/sjis.h"
#include "display/bg_mng.h"
#include "scenario/scenario.h"
#include "scenario/script_check.h"
#include "sprite/font_maker.h"
#include "sprite/sprite.h"
#include "sprite/text_sprite.h"
#include "core/instance_mng.h"
#include "store/archive.h"
#include "store/csv_read.h"
#include "store/stream_mng.h"
#include "support/null_director.h"
#include "support/packed_tables.h"
#include "support/recording_director.h"
#include "support/scenario_fixture.h"

namespace {

namespace fs = std::filesystem;

// Reports twice for a page whose text is "bad", through the player as the
// staging director's check does; once for such a page of a macro body,
// whose texts it keeps.
class CheckingDirector final : public NullDirector {
public:
    HRESULT CheckPage(IGScPlayer* p, IGCDBNode* page, IGStream*) override {
        IGCDBDataString* text = page->FindDataString("text/text");
        if (text && std::string(text->GetValue()) == "bad") {
            p->ReportError("first");
            p->ReportError("second");
        }
        ++pages;
        return S_OK;
    }
    HRESULT CheckMacroBodyPage(IGScPlayer* p, IGCDBNode* page) override {
        IGCDBDataString* text = page->FindDataString("text/text");
        macro_texts.push_back(text ? text->GetValue() : "");
        if (macro_texts.back() == "bad") p->ReportError("named file");
        return S_OK;
    }
    int pages = 0;
    std::vector<std::string> macro_texts;
};

class ScriptCheck : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        fs::create_directories(dir_ / "pic");
        fs::create_directories(dir_ / "music");
        for (const char* f : {"pic/c1.png", "pic/c1s.png", "pic/b1.png"}) WriteBytes(f, "x");
        WriteTable("_cg.csv", {"%no%,%filename%,%thumbnail%,%info%", "1,c1.png,c1s.png,one", "2,c2.png,c2s.png,two"});
        WriteTable("_bg.csv", {"%no%,%filename%,%info%", "1,b1.png,sky", "2,b2.png,sea"});
        WriteTable("_music.csv", {"%no%,%filename%,%info%", "0,silence.ogg,none", "3,m3.ogg,theme"});
    }
    void StartPlayer() {
        player_ = NewPlayer();
        ref_ptr<IGCDBNode> settings = Settings();
        settings->GetString("folder/pic")->SetValue((dir_ / "pic").c_str());
        settings->GetString("folder/music")->SetValue((dir_ / "music").c_str());
        ASSERT_EQ(player_->Initialize(settings.get(), true), S_OK);
        check_ = std::make_unique<KestScriptCheck>(player_.get());
    }
    ScriptCheckOptions Headless() {
        ScriptCheckOptions o;
        report_ = (dir_ / "debug.txt").string();
        o.report_path = report_.c_str();
        o.retry_open = false;
        o.wait_for_key = false;
        return o;
    }
    HRESULT Append(const std::vector<std::string>& rows, const char* name = "t") {
        return player_->AppendFile(TableStream(rows).get(), name);
    }
    // The rows after "1,@A," (a label B follows them) played from A, then
    // checked: the lines that name a row of the table, as the run said them
    // (its boxes after its log) and as the report holds them. The columns
    // after %seq% and %text% are the header's. checking, when given, is the
    // check's director.
    struct RanAndChecked {
        std::vector<std::string> ran, checked;
    };
    RanAndChecked RunThenCheck(const std::vector<std::string>& rows, const char* header = "%line%,%seq%,%text%",
                               IGScDirector* checking = nullptr) {
        player_->ClearScenarioFiles();
        std::vector<std::string> table = {header, "1,@A,"};
        table.insert(table.end(), rows.begin(), rows.end());
        for (const char* row : {",,", "90,@B,", "91,,at B"}) table.push_back(row);
        EXPECT_EQ(Append(table), S_OK);

        ref_ptr<KestMemStream> log(new KestMemStream());
        player_->SetMessageOutput(log.get(), false);
        ref_ptr<RecordingDirector> director(new RecordingDirector());
        boxes_.clear();
        EXPECT_EQ(player_->Reset("A"), S_OK);
        EXPECT_EQ(player_->Run(director.get()), S_OK);
        player_->SetMessageOutput(nullptr, false);
        // A variable not defined is said in a box.
        std::string said = StreamText(log.get());
        for (const std::string& box : boxes_) said += box + "\n";
        boxes_.clear();
        EXPECT_EQ(check_->Run(checking, Headless()), S_OK);
        return {RowLines(said), RowLines(FileBytes(report_))};
    }
    // The run and the check name exactly `named` of the rows, in order.
    void ExpectBothName(const std::vector<std::string>& rows, const std::vector<std::string>& named,
                        const char* header = "%line%,%seq%,%text%") {
        const auto [ran, checked] = RunThenCheck(rows, header);
        EXPECT_EQ(ran, named) << "run";
        EXPECT_EQ(checked, named) << "check";
    }
    static std::vector<std::string> RowLines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind("[t(", 0) == 0) lines.push_back(line);
        }
        return lines;
    }

    ref_ptr<KestScenario> player_;
    std::unique_ptr<KestScriptCheck> check_;
    std::string report_;
};

TEST_F(ScriptCheck, ReportOfScriptErrorsMissingAndUnusedFiles) {
    StartPlayer();
    ASSERT_EQ(Append({"%line%,%seq%,%cg%,%bg%,%music%,%text%", "1,@A,,,,", "2,,1,,\"3,-300\",hello", "3,$nosuch a,,,,",
                      "4,$return,,,,", "5,#macro_begin ,,,,", "6,$inmacro,,,,", "7,*s,,,,", "8,,,,,bad",
                      "9,,,,,<!arg1>.pgx", "10,#macro_end ,,,,", "11,,,,,bad", "12,$go s,,,,"}),
              S_OK)
        << (boxes_.empty() ? "" : boxes_[0]);
    player_->Reset("A");
    const size_t depth = player_->StackDepth();
    IGCDBNode* page = player_->GetPageCDB();
    page->GetString("text/text")->SetValue("on screen");
    // A macro the game ran left its argument: the check's macro bodies
    // still have none.
    player_->GetLocalCDB()->GetString("define/arg1")->SetValue("left");
    ref_ptr<CheckingDirector> director(new CheckingDirector());

    ASSERT_EQ(check_->Run(director.get(), Headless()), S_OK);

    const std::string expected =
        std::string(SJIS("§スクリプトエラーチェック\r\n")) + SJIS("■[エラー発生:       3行目(3)]\r\n") +
        "[t(3):3] " + SJIS("未定義のシーケンスコマンドかも知れません:$nosuch") + "\r\n" +
        SJIS("■[エラー発生:       8行目(8)]\r\n") + "[t(8):8] named file\r\n" +
        SJIS("■[エラー発生:      11行目(11)]\r\n") + "[t(11):11] first\r\n[t(11):11] second\r\n" +
        SJIS("\r\n\r\n§ファイル存在チェック\r\n") + SJIS("[ファイルが存在しない]:BG 2:b2.png:sea\n") +
        SJIS("[ファイルが存在しない]:CG 2:c2.png:two\n") + SJIS("[ファイルが存在しない]:Thumbnail 2:c2s.png:two\n") +
        SJIS("[ファイルが存在しない]:MUSIC 3:m3.ogg:theme\n") + SJIS("\r\n\r\n§ファイル未使用チェック\r\n") +
        SJIS("[ファイル未使用]:CG 2\n") + "\n" + SJIS("[ファイル未使用]:BG 1\n") + SJIS("[ファイル未使用]:BG 2\n") +
        "\n" + SJIS("[ファイル未使用]:BGM 0\n") + "\n";
    EXPECT_EQ(FileBytes(report_), expected);
    // "hello", the "bad" after the macro and the empty row the closing CRLF
    // leaves; the macro's pages only for the files they name.
    EXPECT_EQ(director->pages, 3);
    const std::vector<std::string> macro_texts = {"bad", std::string(SJIS("[置き換えエラー]")) + ".pgx"};
    EXPECT_EQ(director->macro_texts, macro_texts);
    EXPECT_STREQ(player_->GetLocalCDB()->GetString("define/arg1")->GetValue(), "left");

    const std::string progress =
        std::string(SJIS("スクリプトエラーチェック・・・・エラー件数 3/13\n")) + SJIS("ファイル存在チェック\n") +
        SJIS("　　ＢＧ・・・・エラー件数 1/2\n") + SJIS("　　ＣＧ・・・・エラー件数 2/2\n") +
        SJIS("　　ＳＴ・・・・OK!\n") + SJIS("　　音楽・・・・エラー件数 1/1\n") + SJIS("ファイル未使用チェック\n") +
        SJIS("　　ＣＧ・・・・エラー件数 1/2\n") + SJIS("　　ＢＧ・・・・エラー件数 2/2\n") +
        SJIS("　　ＢＧＭ・・・・エラー件数 1/2\n") + SJIS("終了\n");
    EXPECT_EQ(check_->Progress(), progress);

    // The game is where it was; the label inside the macro block was entered.
    EXPECT_EQ(player_->StackDepth(), depth);
    EXPECT_EQ(player_->CurrentFrame()->label.key, "A");
    EXPECT_EQ(player_->GetPageCDB(), page);
    EXPECT_NE(player_->GetGlobalCDB()->FindDataLong("labels/A.s"), nullptr);
    EXPECT_TRUE(boxes_.empty());
}

// An entry is used when a page shows it: its number is read from the
// page's cell as the page reads it, blanks around it, a position after it
// and all. A cell whose page shows another entry, or none, leaves it
// unused.
TEST_F(ScriptCheck, AnEntryAPageShowsIsNotListedUnused) {
    StartPlayer();
    const struct {
        const char* column;
        std::string cell;
        const char* entry;  // as the unused list names it
        bool used;
    } cases[] = {
        {"%bg%", " 2", "BG 2", true},
        {"%bg%", "2 ", "BG 2", true},
        {"%bg%", SJIS("2　"), "BG 2", true},
        {"%bg%", "2\t", "BG 2", true},
        {"%bg%", "+2", "BG 2", true},
        {"%bg%", "2,10,-5,1.5", "BG 2", true},
        {"%cg%", " 2 ", "CG 2", true},
        {"%music%", " 3 ", "BGM 3", true},
        {"%music%", "3 ,-300", "BGM 3", true},
        {"%bg%", SJIS("２"), "BG 2", false},
        {"%bg%", ",10,10", "BG 2", false},
        {"%bg%", "12", "BG 1", false},
        {"%music%", ",-300", "BGM 3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " \"" + c.cell + "\"");
        player_->ClearScenarioFiles();
        ASSERT_EQ(Append({std::string("%line%,%seq%,") + c.column + ",%text%", "1,@A,,", "2,,\"" + c.cell + "\",t"}),
                  S_OK);
        ASSERT_EQ(check_->Run(nullptr, Headless()), S_OK);
        const std::string report = FileBytes(report_);
        const std::string unused = SJIS("[ファイル未使用]:") + std::string(c.entry) + "\n";
        EXPECT_EQ(report.find(unused) == std::string::npos, c.used) << report;
    }
}

// A jump that comes back to itself through labels, plain value commands
// and more jumps, with no page on the way, would run for ever without
// showing anything: each such jump is reported. A page, a condition or a
// command the player does not know breaks the loop.
TEST_F(ScriptCheck, LoopsThatNoPageBreaks) {
    StartPlayer();
    const std::string arrow = SJIS("↓");
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,$go A,", "3,@B,", "4,*s,", "5,\"$fset f,1\",",
                      "6,$go C,", "7,@C,", "8,#note,", "9,$go B,", "10,@D,", "11,,text", "12,$go D,", "13,@E,",
                      "14,$true,", arrow + ",$go E,", "16,@F,", "17,\"$cmp 1,==,1\",", "18,@G,", "19,$go F,",
                      "20,&S,", "21,*t,", "22,$go t,"}),
              S_OK);
    player_->DefineVariable("f", true, 0, true);  // as the story's variable table would
    player_->Reset(nullptr);
    ASSERT_EQ(check_->Run(nullptr, Headless()), S_OK);
    const std::string report = FileBytes(report_);
    auto block = [](int row, const char* label) {
        return KestFormat(SJIS("■[エラー発生:%8d行目(%d)]\r\n"), row, row) + KestFormat("[t(%d):%d] ", row, row) +
               KestFormat(SJIS("go:ページのないループです(%s)"), label) + "\r\n";
    };
    const std::string script = std::string(SJIS("§スクリプトエラーチェック\r\n")) + block(2, "A") + block(6, "C") +
                               block(9, "B") + block(19, "F") + block(22, "t") + SJIS("\r\n\r\n§ファイル存在チェック");
    EXPECT_EQ(report.substr(0, script.size()), script);
}

// A subroutine that calls itself, or two that call each other, before any
// page would add a frame on every turn: each such call is reported. A call
// from outside, a call that shows a page first and a call whose subroutine
// returns first are not.
TEST_F(ScriptCheck, SubroutinesThatCallThemselvesWithoutAPage) {
    StartPlayer();
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,,one", "3,\"$gosub S,R\",", "4,@R,", "5,,two", "6,&S,",
                      "7,\"$gosub S,r\",", "8,*r,", "9,$return,", "10,&T,", "11,,shown", "12,\"$gosub T,t\",",
                      "13,*t,", "14,$return,", "15,&U,", "16,\"$gosub V,u\",", "17,*u,", "18,$return,", "19,&V,",
                      "20,\"$gosub U,v\",", "21,*v,", "22,$return,", "23,&W,", "24,\"$gosub X,w\",", "25,*w,",
                      "26,$return,", "27,&X,", "28,$return,"}),
              S_OK);
    player_->Reset(nullptr);
    ASSERT_EQ(check_->Run(nullptr, Headless()), S_OK);
    auto block = [](int row, const char* label, const char* words = SJIS("gosub:ページのない再帰呼び出しです(%s)")) {
        return KestFormat(SJIS("■[エラー発生:%8d行目(%d)]\r\n"), row, row) + KestFormat("[t(%d):%d] ", row, row) +
               KestFormat(words, label) + "\r\n";
    };
    // R's rows run onto S's label, where the story ends.
    const std::string script = std::string(SJIS("§スクリプトエラーチェック\r\n")) +
                               block(6, "S", SJIS("サブラベルに達したため、実行を終了します(%s)")) + block(7, "S") +
                               block(16, "V") + block(20, "U") + SJIS("\r\n\r\n§ファイル存在チェック");
    const std::string report = FileBytes(report_);
    EXPECT_EQ(report.substr(0, script.size()), script);
    EXPECT_EQ(check_->Errors(), 4 + 4);  // and the four files the data tables miss
}

// A long story of labels and jumps is checked in time: a chain of jumps
// that ends in a jump to its own label reports only that one, a ring of
// jumps reports each of them however far round it goes, and jumps into a
// long column of labels that ends in a jump back to its top report only
// that last jump.
TEST_F(ScriptCheck, LoopsInAHundredThousandRowsOfJumps) {
    StartPlayer();
    constexpr int kChain = 12500, kRing = 12500, kColumn = 25000, kInto = 12500;
    std::vector<std::string> rows{"%line%,%seq%,%text%"};
    auto add = [&rows](const std::string& seq) {
        const int line = static_cast<int>(rows.size());
        rows.push_back(std::to_string(line) + "," + seq + ",");
        return line;
    };
    auto block = [](int row, const std::string& label) {
        return KestFormat(SJIS("■[エラー発生:%8d行目(%d)]\r\n"), row, row) + KestFormat("[t(%d):%d] ", row, row) +
               KestFormat(SJIS("go:ページのないループです(%s)"), label.c_str()) + "\r\n";
    };
    auto label = [](const char* prefix, int i) { return prefix + std::to_string(i); };
    std::string expected = SJIS("§スクリプトエラーチェック\r\n");
    for (int i = 0; i < kChain; ++i) {
        add("@" + label("a", i));
        add("$go " + label("a", i + 1));
    }
    add("@" + label("a", kChain));
    expected += block(add("$go " + label("a", kChain)), label("a", kChain));
    for (int i = 0; i < kRing; ++i) {
        add("@" + label("b", i));
        expected += block(add("$go " + label("b", (i + 1) % kRing)), label("b", (i + 1) % kRing));
    }
    for (int i = 0; i < kColumn; ++i) add("@" + label("c", i));
    expected += block(add("$go c0"), "c0");
    for (int i = 0; i < kInto; ++i) {
        add("@" + label("d", i));
        add("$go " + label("c", i * (kColumn / kInto)));
    }
    ASSERT_EQ(Append(rows), S_OK);
    player_->Reset(nullptr);
    ASSERT_EQ(check_->Run(nullptr, Headless()), S_OK);
    expected += SJIS("\r\n\r\n§ファイル存在チェック");
    const std::string report = FileBytes(report_);
    EXPECT_TRUE(report.compare(0, expected.size(), expected) == 0) << report.substr(0, 2000);
}

TEST_F(ScriptCheck, NoTablesAndAReportThatCannotBeWritten) {
    StartPlayer();
    ASSERT_EQ(check_->Run(nullptr, Headless()), S_OK);
    const std::string report = FileBytes(report_);
    EXPECT_EQ(report.rfind(SJIS("§スクリプトエラーチェック\r\n\r\n\r\n§ファイル存在チェック\r\n"), 0), 0u);
    EXPECT_EQ(check_->Progress().rfind(SJIS("スクリプトエラーチェック・・・・OK!\n"), 0), 0u);
    EXPECT_NE(report.find(SJIS("[ファイル未使用]:CG 1\n[ファイル未使用]:CG 2\n\n")), std::string::npos);

    ScriptCheckOptions o = Headless();
    const std::string blocked = (dir_ / "no_folder" / "debug.txt").string();
    o.report_path = blocked.c_str();
    EXPECT_EQ(check_->Run(nullptr, o), E_FAIL);
    EXPECT_EQ(check_->Progress(), SJIS("debug.txtがオープンできません。開いている場合は閉じてください。\n"));
}

// A label row can move the frame into another table (here the first "@A",
// since the second table's own "@A" is refused as a duplicate while its
// rows stay registered); the next row is still read from the table walked.
TEST_F(ScriptCheck, EveryRowIsReadFromTheTableWalked) {
    StartPlayer();
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,,fine"}, "one"), S_OK);
    EXPECT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,$nosuch,"}, "two"), E_FAIL);
    ASSERT_EQ(boxes_.size(), 1u);
    ref_ptr<CheckingDirector> director(new CheckingDirector());
    ASSERT_EQ(check_->Run(director.get(), Headless()), S_OK);
    const std::string report = FileBytes(report_);
    EXPECT_NE(report.find(std::string(SJIS("■[エラー発生:       2行目(2)]\r\n")) + "[two(2):2] " +
                          SJIS("未定義のシーケンスコマンドかも知れません:$nosuch") + "\r\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(director->pages, 3);  // "fine" and the two closing empty rows
}

// What a command meets is named on the command's row in a run as in the
// check, though the run has moved the frame on by then: a subroutine looked
// for after its return label has moved the caller (on rows of one line as
// well), a menu whose items stand on rows of their own; an item's own fault
// (its parameters, its show variable) and the label of the item chosen, on
// the item's row.
TEST_F(ScriptCheck, AFaultIsNamedOnTheSameRowInARunAsInTheCheck) {
    StartPlayer();
    player_->DefineVariable("%jump%", true, 1, true);
    const std::string v = SJIS("↓");
    const struct {
        const char* what;
        std::vector<std::string> rows;  // after "1,@A,"
        const char* at;                 // where both name every fault
    } cases[] = {
        {"a subroutine not there", {"2,\"$gosub nowhere_g,back\",", "3,*back,", "4,,after"}, "[t(2):2] "},
        {"a subroutine not there, rows of one line",
         {"20,\"$gosub nowhere_g,back\",", "20,*back,", "20,,after"},
         "[t(2):20] "},
        {"a menu's items on rows of their own",
         {"3,$menu_begin Q,", "3,\"$menu_item 1,one,B\",", "3,$menu_end,", "4,,after"},
         "[t(2):3] "},
        {"a chosen item's label not there",
         {"3,$menu_begin Q,", v + ",\"$menu_item 1,one,nowhere_m\",", v + ",$menu_end,", "4,,after"},
         "[t(3):3] "},
        {"an item's show variable not defined",
         {"3,$menu_begin Q,", v + ",\"$menu_item 1,one,B,nothing_v\",", v + ",$menu_end,"},
         "[t(3):3] "},
        {"an item short of parameters",
         {"3,$menu_begin Q,", v + ",\"$menu_item 1,one\",", v + ",\"$menu_item 2,two,B\",", v + ",$menu_end,"},
         "[t(3):3] "},
        {"a jump list item's label not there",
         {"3,$jump_begin,", v + ",\"$jump_item 1,one,nowhere_j\",", v + ",$jump_end,", "4,,after"},
         "[t(3):3] "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [ran, checked] = RunThenCheck(c.rows);
        EXPECT_FALSE(ran.empty());
        EXPECT_FALSE(checked.empty());
        for (const std::string& line : ran) EXPECT_EQ(line.rfind(c.at, 0), 0u) << "run: " << line;
        for (const std::string& line : checked) EXPECT_EQ(line.rfind(c.at, 0), 0u) << "check: " << line;
    }
}

// What a run meets on a command's rows, the check names alike, each line
// once: a menu or jump list the run refuses on a row not its own is named
// once on its first row, and of its items only what the run reads before
// the refusal (a show variable), never a label, which the run does not go
// to; a subroutine that reads a macro's arguments, called by "$gosub",
// which passes none, is named on the call's row, but not called from a
// macro body, where the arguments are in place; the rows of a macro body
// the run falls into are checked as it plays them, up to where it leaves
// (a subroutine's label there ends the run, named on its row).
TEST_F(ScriptCheck, WhatARunMeetsTheCheckNamesOnceOnTheSameRow) {
    StartPlayer();
    const std::string v = SJIS("↓");
    const std::string lined = SJIS("$menu_begin:同一の行番号である必要があります");
    const struct {
        const char* what;
        std::vector<std::string> rows;   // after "1,@A,"
        std::vector<std::string> named;  // the lines both say, in the check's order
    } cases[] = {
        {"a menu refused at its first item, whose label is not there",
         {"3,$menu_begin Q,", "3,\"$menu_item 1,one,nowhere_m\",", "3,$menu_end,", "4,,after"},
         {"[t(2):3] " + lined}},
        {"a menu refused at its second item, the first showing by a variable not defined",
         {"3,$menu_begin Q,", v + ",\"$menu_item 1,one,nowhere_m,nothing_v\",", "4,\"$menu_item 2,two,nowhere_n\",",
          v + ",$menu_end,", "5,,after"},
         {"[t(2):3] " + lined,
          "[t(3):3] " + std::string(SJIS("定義されていない変数が参照されました(nothing_v)"))}},
        {"a menu that never ends",
         {"3,$menu_begin Q,", v + ",\"$menu_item 1,one,B\",", "4,,after", "5,,more"},
         {"[t(2):3] " + lined}},
        {"a jump list refused at its first item, whose label is not there",
         {"3,$jump_begin,", "3,\"$jump_item 1,one,nowhere_j\",", "3,$jump_end,", "4,,after"},
         {"[t(2):3] " + std::string(SJIS("$jump_begin:同一の行番号である必要があります"))}},
        {"a macro body called by $gosub",
         {"2,\"$gosub M,back\",", "3,*back,", "4,,after", ",,", "10,&M,", "11,,<! arg1 >", "12,$return,"},
         {"[t(2):2] " + std::string(SJIS("gosub:飛び先ラベルが引数を読むマクロ本体です(M)"))}},
        {"a macro body called by $macro, and a subroutine reading a define of the tables by $gosub",
         {"2,\"$macro M,back,x\",", "3,*back,", "4,\"$gosub N,on\",", "5,*on,", ",,", "10,&M,", "11,,<!arg1>",
          "12,$return,", "13,&N,", "14,,<!arg>", "15,$return,"},
         {}},
        {"a subroutine that reads the arguments, called by $gosub from a macro body and from one it calls",
         {"2,\"$macro H,back,x\",", "3,*back,", "4,,after", ",,", "10,&H,", "11,\"$gosub M,hb\",", "12,*hb,",
          "13,\"$gosub G,hg\",", "14,*hg,", "15,$return,", "16,&G,", "17,\"$gosub M,gb\",", "18,*gb,",
          "19,$return,", "20,&M,", "21,,<!arg1>", "22,$return,"},
         {}},
        {"a macro body the run falls into",
         {"2,,before", "3,#macro_begin,", "4,$go nowhere_m,", "5,*inside,", "6,$go nowhere_n,", "7,#macro_end,",
          "8,,after"},
         {"[t(4):4] " + std::string(SJIS("go:指定ラベルが見つからない:(nowhere_m);")),
          "[t(6):6] " + std::string(SJIS("go:指定ラベルが見つからない:(nowhere_n);"))}},
        {"a macro body the run falls into past a refused jump, up to a jump taken",
         {"2,$go nowhere_a,", "3,#macro_begin,", "4,$go inside,", "5,$go nowhere_m,", "6,*inside,", "7,#macro_end,",
          "8,,after"},
         {"[t(2):2] " + std::string(SJIS("go:指定ラベルが見つからない:(nowhere_a);"))}},
        {"a macro body after a jump, after a return, and one whose own label ends the frame fallen into",
         {"2,$go C,", "3,#macro_begin,", "4,$go nowhere_m,", "5,#macro_end,", "6,*C,", "7,,after",
          "8,#macro_begin,", "9,&M,", "10,$go nowhere_n,", "11,$return,", "12,#macro_end,", "13,&N,", "14,$return,",
          "15,#macro_begin,", "16,$go nowhere_p,", "17,#macro_end,"},
         {"[t(9):9] " + std::string(SJIS("サブラベルに達したため、実行を終了します(M)"))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [ran, checked] = RunThenCheck(c.rows);
        // The run says a variable not defined in a box of its own, before
        // what the row's log holds.
        std::vector<std::string> said = ran, expected = c.named;
        std::sort(said.begin(), said.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(said, expected) << "run";
        EXPECT_EQ(checked, c.named) << "check";
    }
}

// The rows of a macro body are checked as a run plays them only where a
// run outside any macro call steps into them, as the check follows it from
// the big labels: not under the body's own subroutine label when a macro
// call enters it (the page there is built from the call's arguments), nor
// under a label no run reaches; but as a subroutine called by "$gosub"
// plays them, from a jump into the body, and along every way a run may
// take past a row that branches: a condition's skip or not, a condition
// block skipped or entered, a menu's or jump list's item or the row after
// it (the item rows read as the menu's own), a request run with none
// pending. A flag the run knows, from a condition it came through, leaves
// one way, until a row sets it again.
TEST_F(ScriptCheck, AMacroBodyIsCheckedAsPlayedOnlyWhereARunOutsideAMacroStepsIntoIt) {
    StartPlayer();
    player_->DefineVariable("%jump%", true, 1, true);
    const std::string v = SJIS("↓");
    auto go = [](int row, int line, const char* label) {
        return KestFormat("[t(%d):%d] ", row, line) + KestFormat(SJIS("go:指定ラベルが見つからない:(%s);"), label);
    };
    const struct {
        const char* what;
        std::vector<std::string> rows;   // after "1,@A,"; %effect% after %text%
        std::vector<std::string> named;  // the lines both say
    } cases[] = {
        {"a body right under its subroutine label, entered by $macro with the argument it reads",
         {"2,\"$macro M,back,<hide>\",", "3,*back,", "4,,after", ",,", "10,&M,", "11,#macro_begin,",
          "12,,body,<!arg1>", "13,#macro_end,", "14,$return,"},
         {}},
        {"a body under a label no run reaches",
         {"2,$go C,", "3,*dead,", "4,#macro_begin,", "5,$go nowhere_m,", "6,#macro_end,", "7,*C,", "8,,after"},
         {}},
        {"a body right under a subroutine label that $gosub enters",
         {"2,\"$gosub S,back\",", "3,*back,", "4,,after", ",,", "10,&S,", "11,#macro_begin,", "12,$go nowhere_s,",
          "13,#macro_end,", "14,$return,"},
         {"[t(8):12] " + std::string(SJIS("go:指定ラベルが見つからない:(nowhere_s);"))}},
        {"a body a jump enters past its first rows",
         {"2,$go inside,", "3,#macro_begin,", "4,$go nowhere_m,", "5,*inside,", "6,$go nowhere_n,", "7,#macro_end,",
          "8,,after"},
         {"[t(6):6] " + std::string(SJIS("go:指定ラベルが見つからない:(nowhere_n);"))}},
        {"a body under a jump on a condition's row that a false flag skips",
         {"2,\"$cmp 1,==,0\",", "3,$true,", v + ",$go C,", "4,#macro_begin,", "5,$go nowhere_t,", "6,#macro_end,",
          "7,*C,", "8,,after"},
         {go(6, 5, "nowhere_t")}},
        {"a body under a jump on a $false row that a true flag skips",
         {"2,\"$cmp 1,==,1\",", "3,$false,", v + ",$go C,", "4,#macro_begin,", "5,$go nowhere_f,",
          "6,#macro_end,", "7,*C,", "8,,after"},
         {go(6, 5, "nowhere_f")}},
        {"a body after a block on continuation rows that a false flag skips",
         {"2,\"$cmp 1,==,0\",", "3,$true_begin,", v + ",$go C,", v + ",$true_end,", "4,#macro_begin,",
          "5,$go nowhere_k,", "6,#macro_end,", "7,*C,", "8,,after"},
         {go(7, 5, "nowhere_k")}},
        {"a body on the row a $false_begin block's skip stops at, a row of its own",
         {"2,\"$cmp 1,==,1\",", "3,$false_begin,", "4,#macro_begin,", "5,$go nowhere_s,", "6,#macro_end,",
          "7,,after"},
         {"[t(3):3] " + std::string(SJIS("$false_begin:スコープ対応が異常です")), go(5, 5, "nowhere_s")}},
        {"a body under a menu choice's label",
         {"2,$menu_begin Q,", v + ",\"$menu_item 1,one,ch\",", v + ",$menu_end,", "3,$go C,", "4,*ch,",
          "5,#macro_begin,", "6,$go nowhere_c,", "7,#macro_end,", "8,*C,", "9,,after"},
         {go(8, 6, "nowhere_c")}},
        {"a body after a menu shown only in a memory run",
         {"2,\"$menu_begin Q,mem_only\",", v + ",\"$menu_item 1,one,C\",", v + ",$menu_end,", "3,#macro_begin,",
          "4,$go nowhere_o,", "5,#macro_end,", "6,*C,", "7,,after"},
         {go(6, 4, "nowhere_o")}},
        {"a body under a jump list item's label",
         {"2,$jump_begin,", v + ",\"$jump_item 1,one,ch\",", v + ",$jump_end,", "3,$go C,", "4,*ch,",
          "5,#macro_begin,", "6,$go nowhere_j,", "7,#macro_end,", "8,*C,", "9,,after"},
         {go(8, 6, "nowhere_j")}},
        {"a body past a jump list with no item for %jump%",
         {"2,$jump_begin,", v + ",\"$jump_item 2,two,C\",", v + ",$jump_end,", "3,#macro_begin,",
          "4,$go nowhere_p,", "5,#macro_end,", "6,*C,", "7,,after"},
         {go(6, 4, "nowhere_p")}},
        {"a menu in a body the run falls into, its item's label not there",
         {"2,,before", "3,#macro_begin,", "4,$menu_begin Q,", v + ",\"$menu_item 1,one,nowhere_mi\",",
          v + ",$menu_end,", "5,#macro_end,", "6,,after"},
         {go(5, 4, "nowhere_mi")}},
        {"a body past $request_proc with no request pending",
         {"2,,before", "3,$request_proc,", "4,#macro_begin,", "5,$go nowhere_q,", "6,#macro_end,", "7,,after"},
         {go(5, 5, "nowhere_q")}},
        // The run comes to the second group of an if/else, or to the block
        // after the first, only with the flag that leaves it the way in:
        // no run falls past the pair when both groups jump.
        {"a body past an if/else whose groups both jump",
         {"2,\"$cmp 1,==,0\",", "3,$true,", v + ",$go C,", v + ",$false,", v + ",$go C,", "4,#macro_begin,",
          "5,$go nowhere_ie,", "6,#macro_end,", "7,*C,", "8,,after"},
         {}},
        {"a body past an if/else with $false first whose groups both jump",
         {"2,\"$cmp 1,==,1\",", "3,$false,", v + ",$go C,", v + ",$true,", v + ",$go C,", "4,#macro_begin,",
          "5,$go nowhere_ie,", "6,#macro_end,", "7,*C,", "8,,after"},
         {}},
        {"a body past a block pair whose blocks both jump",
         {"2,\"$cmp 1,==,0\",", "3,$true_begin,", v + ",$go C,", v + ",$true_end,", v + ",$false_begin,",
          v + ",$go C,", v + ",$false_end,", "4,#macro_begin,", "5,$go nowhere_bp,", "6,#macro_end,", "7,*C,",
          "8,,after"},
         {}},
        {"a body past a block pair with $false_begin first whose blocks both jump",
         {"2,\"$cmp 1,==,1\",", "3,$false_begin,", v + ",$go C,", v + ",$false_end,", v + ",$true_begin,",
          v + ",$go C,", v + ",$true_end,", "4,#macro_begin,", "5,$go nowhere_bp,", "6,#macro_end,", "7,*C,",
          "8,,after"},
         {}},
        {"a body past a $false row that a skipped $true group left false, across rows that keep the flag",
         {"2,\"$cmp 1,==,0\",", "3,$true,", v + ",$go C,", "4,$request_enable,", "5,#comment,", "6,$false,",
          v + ",$go C,", "7,#macro_begin,", "8,$go nowhere_kf,", "9,#macro_end,", "10,*C,", "11,,after"},
         {}},
        // A row that sets the flag again leaves the run either way.
        {"a body past a $false row after a comparison that sets the flag again",
         {"2,\"$cmp 1,==,0\",", "3,$true,", v + ",$go C,", "4,\"$cmp 1,==,1\",", "5,$false,", v + ",$go C,",
          "6,#macro_begin,", "7,$go nowhere_fc,", "8,#macro_end,", "9,*C,", "10,,after"},
         {go(9, 7, "nowhere_fc")}},
        {"a body past a $false row after a value command that sets the flag",
         {"2,\"$cmp 1,==,0\",", "3,$true,", v + ",$go C,", "4,\"$fset %cmp_flag%,1\",", "5,$false,",
          v + ",$go C,", "6,#macro_begin,", "7,$go nowhere_fv,", "8,#macro_end,", "9,*C,", "10,,after"},
         {go(9, 7, "nowhere_fv")}},
        {"a body past a $false row after a value command that sets the flag from a variable",
         {"2,\"$cmp 1,==,0\",", "3,\"$fset %cmp_flag%,%jump%\",", "4,$false,", v + ",$go C,", "5,#macro_begin,",
          "6,$go nowhere_fw,", "7,#macro_end,", "8,*C,", "9,,after"},
         {go(7, 6, "nowhere_fw")}},
        {"a body past a $true row after $and_cmp turns a true flag false",
         {"2,\"$cmp 1,==,1\",", "3,$false,", v + ",$go C,", "4,\"$and_cmp 1,==,0\",", "5,$true,", v + ",$go C,",
          "6,#macro_begin,", "7,$go nowhere_an,", "8,#macro_end,", "9,*C,", "10,,after"},
         {go(9, 7, "nowhere_an")}},
        // The flag is kept where the run keeps it: across a label stepped
        // onto or jumped to, value commands that write other variables,
        // "$and_cmp" on a false flag and "$or_cmp" on a true one, and a
        // comparison refused; and a number written into it is known.
        {"a body past a $false row after a label stepped onto",
         {"2,\"$cmp 1,==,0\",", "3,$true,", v + ",$go C,", "4,*mid,", "5,$false,", v + ",$go C,",
          "6,#macro_begin,", "7,$go nowhere_kl,", "8,#macro_end,", "9,*C,", "10,,after"},
         {}},
        {"a body past a $false row after a jump",
         {"2,\"$cmp 1,==,0\",", "3,$true,", v + ",$go C,", "4,$go D,", "5,,skipped", "6,*D,", "7,$false,",
          v + ",$go C,", "8,#macro_begin,", "9,$go nowhere_kj,", "10,#macro_end,", "11,*C,", "12,,after"},
         {}},
        {"a body past a $false row after value commands that write other variables",
         {"2,\"$cmp 1,==,0\",", "3,$true,", v + ",$go C,", "4,\"$fset %jump%,1\",", "5,\"$fadd %jump%,2\",",
          "6,\"$fcdb_set_local flags/%jump%,1\",", "7,\"$fcdb_get_local %jump%,flags/%cmp_flag%\",",
          "8,\"$fcdb_set_global flags/%cmp_flag%,1\",", "9,$false,", v + ",$go C,", "10,#macro_begin,",
          "11,$go nowhere_kv,", "12,#macro_end,", "13,*C,", "14,,after"},
         {}},
        {"a body past a $false row after a value command writes the flag 0",
         {"2,\"$fset %cmp_flag%,0\",", "3,$false,", v + ",$go C,", "4,#macro_begin,", "5,$go nowhere_k0,",
          "6,#macro_end,", "7,*C,", "8,,after"},
         {}},
        {"a body past a $true row after a value command writes the flag's tree value 1",
         {"2,\"$fcdb_set_local flags/%cmp_flag%,1\",", "3,$true,", v + ",$go C,", "4,#macro_begin,",
          "5,$go nowhere_k1,", "6,#macro_end,", "7,*C,", "8,,after"},
         {}},
        {"a body past a $false row after $and_cmp on a false flag",
         {"2,\"$cmp 1,==,0\",", "3,$true,", v + ",$go C,", "4,\"$and_cmp 1,==,1\",", "5,$false,", v + ",$go C,",
          "6,#macro_begin,", "7,$go nowhere_ka,", "8,#macro_end,", "9,*C,", "10,,after"},
         {}},
        {"a body past a $true row after $or_cmp on a true flag",
         {"2,\"$cmp 1,==,1\",", "3,$false,", v + ",$go C,", "4,\"$or_cmp 1,==,0\",", "5,$true,", v + ",$go C,",
          "6,#macro_begin,", "7,$go nowhere_ko,", "8,#macro_end,", "9,*C,", "10,,after"},
         {}},
        {"a body past a $false row after comparisons refused",
         {"2,\"$cmp 1,==,0\",", "3,$true,", v + ",$go C,", "4,\"$cmp 1,=<,1\",", "5,\"$or_cmp 1,==\",",
          "6,$false,", v + ",$go C,", "7,#macro_begin,", "8,$go nowhere_kr,", "9,#macro_end,", "10,*C,",
          "11,,after"},
         {"[t(5):4] " + std::string(SJIS("$cmp:演算子が異常です")),
          "[t(6):5] " + std::string(SJIS("$cmp:パラメータが異常です"))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectBothName(c.rows, c.named, "%line%,%seq%,%text%,%effect%");
    }
}

// A command takes nothing from a macro call's arguments: a macro body's
// command rows that a call plays are checked as the call plays them, a
// block's skip and a jump among them, though the body's pages are built
// from the arguments only as it plays.
TEST_F(ScriptCheck, AMacroBodysCommandsAreCheckedWhereAMacroCallPlaysThem) {
    StartPlayer();
    const std::string v = SJIS("↓");
    const std::string call = "2,\"$macro M,back,<hide>\",";
    const struct {
        const char* what;
        std::vector<std::string> rows;   // after "1,@A,"; %effect% after %text%
        std::vector<std::string> named;  // the lines both say
    } cases[] = {
        {"a block on rows of its own that a false flag skips",
         {call, "3,*back,", "4,,after", ",,", "10,&M,", "11,#macro_begin,", "12,\"$cmp 1,==,0\",",
          "13,$true_begin,", "14,,inside,<!arg1>", v + ",$true_end,", "15,#macro_end,", "16,$return,"},
         {"[t(9):13] " + std::string(SJIS("$true_begin:スコープ対応が異常です"))}},
        {"a jump to a label not there",
         {call, "3,*back,", "4,,after", ",,", "10,&M,", "11,#macro_begin,", "12,,body,<!arg1>",
          "13,$go nowhere_mc,", "14,#macro_end,", "15,$return,"},
         {"[t(9):13] " + std::string(SJIS("go:指定ラベルが見つからない:(nowhere_mc);"))}},
        {"a body under a label no run reaches",
         {"2,,after", ",,", "10,&M,", "11,#macro_begin,", "12,$go nowhere_mc,", "13,#macro_end,", "14,$return,"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectBothName(c.rows, c.named, "%line%,%seq%,%text%,%effect%");
    }
}

// A request run by "$request_proc" may end the run or come back, and with
// none pending the run goes on below. A request posted on the way that
// ends the run (the director says which do) ends it there, and the body
// past it is played by no run: unless the post was refused (requests
// turned off before it, and not on again) or another request took its
// place. Turned off after the post, requests still run the one pending.
TEST_F(ScriptCheck, ABodyPastARequestRunIsCheckedAsTheRunMayFallIntoIt) {
    StartPlayer();
    player_->RegisterRequest("return", CreateCallBackProc<KEST_SC_SEQ_RESULT, const char*, const char*, IGScPlayer*>(
                                           [](const char*, const char*, IGScPlayer*) { return KEST_SC_SEQ_EXIT; })
                                           .get());
    player_->RegisterRequest("back", CreateCallBackProc<KEST_SC_SEQ_RESULT, const char*, const char*, IGScPlayer*>(
                                         [](const char*, const char*, IGScPlayer*) { return KEST_SC_SEQ_CONTINUE; })
                                         .get());
    // The check's director knows what the run's requests do.
    class EndingDirector final : public NullDirector {
    public:
        bool RequestEndsRun(const char* name) override { return std::string(name) == "return"; }
    };
    ref_ptr<EndingDirector> director(new EndingDirector());
    auto named = [](int row, int line) {
        return std::vector<std::string>{KestFormat("[t(%d):%d] ", row, line) +
                                        SJIS("go:指定ラベルが見つからない:(nowhere_m);")};
    };
    const std::vector<std::string> body = {"#macro_begin,", "$go nowhere_m,", "#macro_end,"};
    const struct {
        const char* what;
        std::vector<std::string> rows;  // after "1,@A,", each followed by the body and a page
        std::vector<std::string> named;
    } cases[] = {
        {"a request that ends the run", {"2,,before", "3,$request return,", "4,$request_proc,"}, {}},
        {"a request that comes back", {"2,,before", "3,$request back,", "4,$request_proc,"}, named(6, 5)},
        {"a request that ends the run, replaced by one that comes back",
         {"2,$request return,", "3,$request back,", "4,$request_proc,"},
         named(6, 5)},
        {"a request that comes back, replaced by one that ends the run",
         {"2,$request back,", "3,$request return,", "4,$request_proc,"},
         {}},
        {"a request posted while requests are off",
         {"2,$request_disable,", "3,$request return,", "4,$request_proc,"},
         named(6, 5)},
        {"a request posted with requests on again, then turned off",
         {"2,$request_disable,", "3,$request_enable,", "4,$request return,", "5,$request_disable,",
          "6,$request_proc,"},
         {}},
        {"a request that ends the run, then one that comes back posted while requests are off",
         {"2,$request_enable,", "3,$request return,", "4,$request_disable,", "5,$request back,",
          "6,$request_proc,"},
         {}},
        // Turned on again, requests stay on across a page or a subroutine
        // come back, unless a call may turn them off.
        {"a request posted after a page, requests turned off and on again before it",
         {"2,$request_disable,", "3,$request_enable,", "4,,page", "5,$request return,", "6,$request_proc,"},
         {}},
        {"a request posted after a subroutine come back, requests turned off and on again before it",
         {"2,$request_disable,", "3,$request_enable,", "4,$go E,", "5,&S,", "6,,in S", "7,$return,", "8,@E,",
          "9,\"$gosub S,back\",", "10,*back,", "11,$request return,", "12,$request_proc,"},
         {}},
        {"a request posted after a subroutine that turns requests off",
         {"2,$go E,", "3,&S,", "4,$request_disable,", "5,$return,", "6,@E,", "7,$request_enable,",
          "8,\"$gosub S,back\",", "9,*back,", "10,$request return,", "11,$request_proc,"},
         named(13, 12)},
        {"a request posted in a big label a jump enters with requests off",
         {"2,$request_disable,", "3,$go E,", "4,@E,", "5,$request return,", "6,$request_proc,"},
         named(8, 7)},
        {"a request carried over rows that keep it, a jump and a label",
         {"2,$request return,", "3,\"$cmp 1,==,1\",", "4,$go C,", "5,,skipped", "6,*C,", "7,$request_proc,"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        player_->EnableRequests(true);
        std::vector<std::string> rows = c.rows;
        const int line = std::stoi(rows.back()) + 1;
        for (const std::string& row : body) rows.push_back(KestFormat("%d,", line) + row);
        rows.push_back(KestFormat("%d,,after", line + 1));
        const auto [ran, checked] = RunThenCheck(rows, "%line%,%seq%,%text%", director.get());
        EXPECT_EQ(ran, c.named) << "run";
        EXPECT_EQ(checked, c.named) << "check";
    }
}

// A condition block written on rows of its own is skipped by a false flag
// across them: "$true_begin" keeps skipping, naming each such row on its
// own row, up to a "$true_end" on a continuation row or the frame's end;
// "$false_begin" names the first and the run goes on from there. The check
// names the block's row alike; a block on continuation rows is skipped
// without a word by both.
TEST_F(ScriptCheck, ABlockSkippedAcrossRowsOfTheirOwnIsNamedOnItsRow) {
    StartPlayer();
    const std::string v = SJIS("↓");
    const std::string true_begin = "[t(3):3] " + std::string(SJIS("$true_begin:スコープ対応が異常です"));
    const struct {
        const char* what;
        std::vector<std::string> rows;  // after "1,@A,"
        std::set<std::string> named;    // the lines both say, each once
    } cases[] = {
        {"a $true_begin block on numbered rows",
         {"2,\"$cmp 1,==,0\",", "3,$true_begin,", "4,,inside", "5,$true_end,", "6,,after"},
         {true_begin}},
        {"a $true_begin block closed on a continuation row after a row of its own",
         {"2,\"$cmp 1,==,0\",", "3,$true_begin,", "4,,inside", v + ",$true_end,", "5,,after"},
         {true_begin}},
        {"a $true_begin block the frame's end closes first",
         {"2,\"$cmp 1,==,0\",", "3,$true_begin,", v + ",,inside"},
         {true_begin}},
        {"a $false_begin block on numbered rows",
         {"2,\"$cmp 1,==,1\",", "3,$false_begin,", "4,,inside", "5,,after"},
         {"[t(3):3] " + std::string(SJIS("$false_begin:スコープ対応が異常です"))}},
        {"blocks on continuation rows",
         {"2,\"$cmp 1,==,0\",", "3,$true_begin,", v + ",,inside", v + ",$true_end,", "4,\"$cmp 1,==,1\",",
          "5,$false_begin,", v + ",,inside", v + ",$false_end,", "6,,after"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [ran, checked] = RunThenCheck(c.rows);
        EXPECT_EQ(std::set<std::string>(ran.begin(), ran.end()), c.named) << "run";
        EXPECT_EQ(std::set<std::string>(checked.begin(), checked.end()), c.named) << "check";
        EXPECT_EQ(checked.size(), c.named.size()) << "check";
    }
}

// A subroutine's label ends the block of a big label that runs onto it:
// the frame, the bottom one of its run, goes and the run ends there (at the
// top level, the story). The run names it on the label's row, as it steps
// down onto it or a skip lands there, and the check names it there on
// every way it follows onto the row, once. A subroutine's own rows that
// run onto the next label only come back to the caller.
TEST_F(ScriptCheck, ARunOntoASubroutinesLabelFromABigLabelsRowsIsNamedOnTheLabel) {
    StartPlayer();
    const std::string v = SJIS("↓");
    auto fell = [](int row, int line, const char* label) {
        return KestFormat("[t(%d):%d] ", row, line) +
               KestFormat(SJIS("サブラベルに達したため、実行を終了します(%s)"), label);
    };
    const struct {
        const char* what;
        std::vector<std::string> rows;   // after "1,@A,"
        std::vector<std::string> named;  // the lines both say
    } cases[] = {
        {"a page's row above the label", {"2,,before", "3,&S,", "4,$return,"}, {fell(3, 3, "S")}},
        {"a big label entered by a jump, right above the label",
         {"2,$go D,", "3,@D,", "4,&S,", "5,$return,"},
         {fell(4, 4, "S")}},
        {"a small label's rows", {"2,$go C,", "3,*C,", "4,,at C", "5,&S,", "6,$return,"}, {fell(5, 5, "S")}},
        {"the skip of a $true row that a false flag skips",
         {"2,\"$cmp 1,==,0\",", "3,$true,", v + ",$go B,", "4,&S,", "5,$return,"},
         {fell(5, 4, "S")}},
        {"the skip of a $true_begin block that a false flag skips",
         {"2,\"$cmp 1,==,0\",", "3,$true_begin,", v + ",$go B,", v + ",$true_end,", "4,&S,", "5,$return,"},
         {fell(6, 4, "S")}},
        {"the label a $false row's continuation rows end on, both ways",
         {"2,\"$cmp 1,==,0\",", "3,$false,", v + ",,inside", "4,&S,", "5,$return,"},
         {fell(5, 4, "S")}},
        {"a subroutine's rows onto the next subroutine's label, and back",
         {"2,\"$gosub S,back\",", "3,*back,", "4,,after", ",,", "10,&S,", "11,,in S", "12,&T,", "13,$return,"},
         {}},
        {"a subroutine's rows onto a big label", {"2,\"$gosub S,back\",", "3,*back,", "4,,after", ",,", "10,&S,",
                                                  "11,,in S", "12,@E,", "13,,at E"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectBothName(c.rows, c.named);
    }
}

// A page's effect macro sets the arguments as "$macro" does: the rows it
// enters, and the subroutines they call, may call a body that reads them;
// a call from rows no macro enters is still named.
TEST_F(ScriptCheck, ACallFromRowsAnEffectMacroEntersFindsTheArgumentsThere) {
    StartPlayer();
    ASSERT_EQ(Append({"%line%,%seq%,%effect%,%text%", "1,@A,,", "2,,\"<macro label=H param='x'>\",page",
                      "3,\"$gosub M,back\",,", "4,*back,,", ",,,", "10,&H,,", "11,\"$gosub G,hb\",,", "12,*hb,,",
                      "13,$return,,", "14,&G,,", "15,\"$gosub M,gb\",,", "16,*gb,,", "17,$return,,", "18,&M,,",
                      "19,,,<!arg1>", "20,$return,,"}),
              S_OK);
    ASSERT_EQ(check_->Run(nullptr, Headless()), S_OK);
    const std::string reads = SJIS("gosub:飛び先ラベルが引数を読むマクロ本体です(M)");
    const std::vector<std::string> named = {"[t(3):3] " + reads};
    EXPECT_EQ(RowLines(FileBytes(report_)), named);
}

// The check leaves nothing of its own in the player: a run afterwards hands
// its commands to the run's director and shows its pages, and a second
// check counts afresh.
TEST_F(ScriptCheck, APlayerPlaysAsBeforeAfterACheckAndEachCheckCountsAfresh) {
    StartPlayer();
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,$mine,", "3,,hello"}), S_OK);
    ref_ptr<CheckingDirector> checking(new CheckingDirector());
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(check_->Run(checking.get(), Headless()), S_OK);
        EXPECT_EQ(check_->Errors(), 1 + 4);  // "$mine" and the four files the data tables miss
        EXPECT_EQ(check_->Progress().rfind(SJIS("スクリプトエラーチェック・・・・エラー件数 1/4\n"), 0), 0u);
    }
    ref_ptr<RecordingDirector> playing(new RecordingDirector());
    ASSERT_EQ(player_->Reset("A"), S_OK);
    ASSERT_EQ(player_->Run(playing.get()), S_OK);
    EXPECT_EQ(playing->log, (std::vector<std::string>{"set_player", "label:A", "cmd:$mine", "page:hello@3",
                                                      "clear_player"}));
    EXPECT_TRUE(boxes_.empty());
}

// Reports through the engine's channels, as parts of the program below the
// director make them while a page is looked at: a box, an entry of the
// system log that gives the row itself, and a note of a file (twice).
class ChannelsDirector final : public NullDirector {
public:
    HRESULT CheckPage(IGScPlayer* p, IGCDBNode* page, IGStream*) override {
        IGCDBDataString* text = page->FindDataString("text/text");
        const std::string said = text ? text->GetValue() : "";
        if (said == "box") ShowErrorMessage(ErrorBox(), "%s", "box fault");
        if (said == "log")
            WriteLog(SystemLog(), "%s[UnknownEffect:x]", dynamic_cast<KestScenario*>(p)->PositionPrefix().c_str());
        if (said == "note") {
            NoteDataProblem("brume: row note");
            NoteDataProblem("brume: row note");
        }
        return S_OK;
    }
};

// Whatever any part of the program reports from the check's making to the
// end of its report is the check's: on a row's page under that row with its
// position, elsewhere (the set-up before the run) in a section of its own;
// each counts, once however often it is said, and what the report itself
// did not put on standard error is told as a finding. A fault before the
// check is made is not its own.
TEST_F(ScriptCheck, FaultsReportedThroughTheChannelsAreTheChecks) {
    const std::string log_before = SystemLog().FileName();
    SystemLog().SetFileName((dir_ / "log_system.txt").c_str());
    NoteDataProblem("brume: before the check");
    StartPlayer();
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,,box", "2,,log", "3,,note", "4,,fine"}), S_OK);
    ShowErrorMessage(ErrorBox(), "%s", "set-up box");
    NoteDataProblem("brume: set-up note");
    NoteDataProblem("brume: set-up note");
    ref_ptr<ChannelsDirector> director(new ChannelsDirector());
    ScriptCheckOptions o = Headless();
    std::vector<std::string> told;
    o.finding = [&](const std::string& line) { told.push_back(line); };
    ASSERT_EQ(check_->Run(director.get(), o), S_OK);
    SystemLog().SetFileName(log_before.c_str());

    const std::string report = FileBytes(report_);
    const std::string rows = std::string(SJIS("§スクリプトエラーチェック\r\n")) +
                             SJIS("■[エラー発生:       1行目(1)]\r\n") + "[t(1):1] box fault\r\n" +
                             SJIS("■[エラー発生:       2行目(2)]\r\n") + "[t(2):2] [UnknownEffect:x]\r\n" +
                             SJIS("■[エラー発生:       3行目(3)]\r\n") + "[t(3):3] brume: row note\r\n" +
                             SJIS("\r\n\r\n§ファイル存在チェック\r\n");
    EXPECT_EQ(report.rfind(rows, 0), 0u) << report;
    const std::string section = std::string(SJIS("\n\r\n\r\n§チェック中のエラー報告\r\n")) +
                                SJIS("[エラー報告]:") + "set-up box\n" + SJIS("[エラー報告]:") +
                                "brume: set-up note\n";
    ASSERT_GE(report.size(), section.size());
    EXPECT_EQ(report.substr(report.size() - section.size()), section) << report;
    EXPECT_EQ(report.find("before the check"), std::string::npos);
    // Three rows, two faults of the set-up and the four files the data
    // tables miss.
    EXPECT_EQ(check_->Errors(), 3 + 2 + 4);
    const std::string progress = check_->Progress();
    EXPECT_NE(progress.find(std::string(SJIS("　　ＢＧＭ・・・・エラー件数 2/2\n")) +
                            SJIS("チェック中のエラー報告・・・・エラー件数 2\n") + SJIS("終了\n")),
              std::string::npos)
        << progress;

    // The boxes said themselves on standard error; the rest is told.
    auto was_told = [&](const std::string& line) { return std::find(told.begin(), told.end(), line) != told.end(); };
    EXPECT_TRUE(was_told("[t(2):2] [UnknownEffect:x]"));
    EXPECT_TRUE(was_told("[t(3):3] brume: row note"));
    EXPECT_TRUE(was_told(SJIS("[エラー報告]:") + std::string("brume: set-up note")));
    EXPECT_FALSE(was_told("[t(1):1] box fault"));
    EXPECT_FALSE(was_told(SJIS("[エラー報告]:") + std::string("set-up box")));
}

// A picture of the data tables under a name no picture reader takes is
// named in the words the program says as it comes to show it, whether a
// file is there or not; the missing one is also named missing, and a name
// a reader takes says nothing more.
TEST_F(ScriptCheck, APictureNameNoReaderTakesIsNamedAsTheProgramNamesIt) {
    for (const char* f : {"pic/b3", "music/m3.ogg"}) WriteBytes(f, "x");
    WriteTable("_bg.csv", {"%no%,%filename%,%info%", "1,b1.png,sky", "3,b3,fog"});
    WriteTable("_cg.csv", {"%no%,%filename%,%thumbnail%,%info%", "1,c1.png,c1s,one"});
    // Heard before the check is made, so that it is not the check's.
    std::vector<std::string> said;
    {
        KestFaultWatch watch([&](const KestFault& f) { said.push_back(f.text); });
        ref_ptr<KestBgMng> pictures(new KestBgMng());
        for (const char* name : {"pic/b3", "pic/c1s"}) {
            ref_ptr<IGBg> picture;
            EXPECT_EQ(pictures->Load(name, picture.out_ptr(), 0), E_FAIL) << name;
        }
    }
    ASSERT_EQ(said.size(), 2u);

    StartPlayer();
    ASSERT_EQ(check_->Run(nullptr, Headless()), S_OK);
    const std::string report = FileBytes(report_);
    const std::string missing = std::string(SJIS("§ファイル存在チェック\r\n")) +
                                SJIS("[ファイルが存在しない]:Thumbnail 1:c1s:one\n") + SJIS("\r\n\r\n§");
    EXPECT_NE(report.find(missing), std::string::npos) << report;
    const std::string section = std::string(SJIS("\n\r\n\r\n§チェック中のエラー報告\r\n")) + SJIS("[エラー報告]:") +
                                said[0] + "\n" + SJIS("[エラー報告]:") + said[1] + "\n";
    ASSERT_GE(report.size(), section.size());
    EXPECT_EQ(report.substr(report.size() - section.size()), section) << report;
    EXPECT_EQ(check_->Errors(), 3);
}

// A report that does not reach the disk whole fails the check, and the
// old one stays: it is written whole through a temporary file beside it,
// and here nothing can be made where that goes.
TEST_F(ScriptCheck, AReportThatCannotBeWrittenWholeFails) {
    StartPlayer();
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,$nosuch,"}), S_OK);
    ScriptCheckOptions o = Headless();
    std::ofstream(report_, std::ios::binary) << "the old report";
    fs::create_directory(report_ + ".tmp");
    EXPECT_EQ(check_->Run(nullptr, o), E_FAIL);
    EXPECT_EQ(FileBytes(report_), "the old report");
    fs::remove(report_ + ".tmp");
}

// Where a root job shows things, a 640 by 480 sprite sits over everything
// while the check runs, and goes when it ends.
class ViewWatchingDirector final : public NullDirector {
public:
    explicit ViewWatchingDirector(KestRootJob* root) : root_(root) {}
    HRESULT CheckPage(IGScPlayer*, IGCDBNode*, IGStream*) override {
        root_->Flush();
        views = TopSprites(root_);
        return S_OK;
    }
    // The root's children at the progress sprite's priority, with their sizes.
    static std::vector<std::pair<int32_t, int32_t>> TopSprites(KestRootJob* root) {
        std::vector<std::pair<int32_t, int32_t>> found;
        KestJobEnumHandle* h = root->BeginEnum();
        while (KestJob* job = root->EnumNext(h)) {
            auto* sprite = dynamic_cast<KestSprite*>(job);
            if (!sprite || job->GetPriority() != 100000) continue;
            int32_t w = 0, hgt = 0;
            sprite->GetSize(&w, &hgt);
            found.emplace_back(w, hgt);
        }
        root->EndEnum(h);
        return found;
    }
    std::vector<std::pair<int32_t, int32_t>> views;

private:
    KestRootJob* root_;
};

TEST_F(ScriptCheck, ProgressSpriteOverEverythingWhileTheCheckRuns) {
    KestRootJob* root = PublishRoot();
    StartPlayer();
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,,page"}), S_OK);
    ref_ptr<ViewWatchingDirector> director(new ViewWatchingDirector(root));
    ASSERT_EQ(check_->Run(director.get(), Headless()), S_OK);
    EXPECT_EQ(director->views, (std::vector<std::pair<int32_t, int32_t>>{{640, 480}}));
    root->Flush();
    EXPECT_TRUE(ViewWatchingDirector::TopSprites(root).empty());
    GetInterfaceManager()->SetInterface(KEY_RootJob, nullptr);
}

// With fonts published the progress is text the author can read: the
// check's heading is its first line.
TEST_F(ScriptCheck, ProgressShowsAsTextWhereFontsArePublished) {
    KestRootJob* root = PublishRoot();
    ref_ptr<IUnknown> counter;
    GetInterfaceManager()->CreateInstance(CLSID_KestCounter, counter.out_ptr());
    GetInterfaceManager()->SetInterface(KEY_Counter, counter.get());
    ref_ptr<KestFontMaker> maker(new KestFontMaker);
    RegisterDefaultFontSets(maker.get());
    GetInterfaceManager()->SetInterface(KEY_FontMakerText, maker.get());
    StartPlayer();
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,,page"}), S_OK);
    struct TextWatchingDirector final : NullDirector {
        explicit TextWatchingDirector(KestRootJob* r) : root(r) {}
        HRESULT CheckPage(IGScPlayer*, IGCDBNode*, IGStream*) override {
            root->Flush();
            KestJobEnumHandle* h = root->BeginEnum();
            while (KestJob* job = root->EnumNext(h)) {
                auto* text = dynamic_cast<KestTextSprite*>(job);
                if (!text || job->GetPriority() != 100000) continue;
                for (const KestTextGlyph& g : text->GetGlyphs()) {
                    if (g.flags & kGlyphLineBreak) break;
                    if (g.code > 0xFF) first_line += char(g.code >> 8);
                    first_line += char(g.code & 0xFF);
                }
            }
            root->EndEnum(h);
            return S_OK;
        }
        KestRootJob* root;
        std::string first_line;
    };
    ref_ptr<TextWatchingDirector> director(new TextWatchingDirector(root));
    ASSERT_EQ(check_->Run(director.get(), Headless()), S_OK);
    EXPECT_EQ(director->first_line.rfind(SJIS("スクリプトエラーチェック"), 0), 0u) << director->first_line;
    GetInterfaceManager()->SetInterface(KEY_FontMakerText, nullptr);
    GetInterfaceManager()->SetInterface(KEY_Counter, nullptr);
    GetInterfaceManager()->SetInterface(KEY_RootJob, nullptr);
}

TEST_F(ScriptCheck, CompilerPacksTheTreeAndTheProjectsTables) {
    fs::create_directories(dir_ / "scenario");
    WriteTable("_project.csv", {"%filename%", "one", "two"});
    WriteTable("scenario/one.csv", {"%line%,%seq%,%text%", "1,@One,", "2,,x"});
    WriteTable("scenario/two.csv", {"%line%,%seq%,%text%", "1,@Two,", "2,,y"});
    player_ = NewPlayer();
    ref_ptr<IGCDBNode> settings = Settings();
    settings->GetString("folder/scenario")->SetValue(dir_.c_str());
    ASSERT_EQ(player_->Initialize(settings.get(), false), S_OK);
    // The tables are read from the "scenario" mount: mount it on the folder
    // holding the project's tables.
    GetStreamMng()->SetMount("scenario", (dir_ / "scenario").string().append("/").c_str());
    const std::string out = (dir_ / "tables.arc").string();
    ASSERT_EQ(player_->CompileTables(out.c_str()), S_OK);

    PackedTables packed(out);
    ASSERT_TRUE(packed.IsOpen());
    ref_ptr<IGCDBNode> tree = packed.Tree();
    ASSERT_TRUE(tree);
    EXPECT_NE(tree->FindData("project/files"), nullptr);
    for (const char* name : {"one", "two"}) {
        KestCsvRead table;
        ASSERT_TRUE(packed.Table(name, table)) << name;
        EXPECT_EQ(table.GetCellString(2, 2), name == std::string("one") ? "x" : "y") << name;
    }

    // A table that is gone fails the compile and leaves the archive alone.
    const std::string before = FileBytes(out);
    fs::remove(dir_ / "scenario" / "two.csv");
    EXPECT_EQ(player_->CompileTables(out.c_str()), E_FAIL);
    EXPECT_EQ(FileBytes(out), before);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("two"), std::string::npos);
    fs::create_directories(dir_ / "scenario");
    WriteTable("scenario/two.csv", {"%line%,%seq%,%text%", "1,@Two,"});
    EXPECT_EQ(player_->CompileTables((dir_ / "no_folder" / "t.arc").c_str()), E_FAIL);
    EXPECT_EQ(boxes_.size(), 2u);
}

}  // namespace
