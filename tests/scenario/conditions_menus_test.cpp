// Comparisons, single-row conditions, condition blocks, menus and jump
// lists, run through the run loop with a director that answers menus.
#include <gtest/gtest.h>

#include "core/sjis.h"
#include "scenario/scenario.h"
#include "support/recording_director.h"
#include "support/scenario_fixture.h"

namespace {

using Log = std::vector<std::string>;

class Branching : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        log_ = ref_ptr<KestMemStream>(new KestMemStream());
        player_->SetMessageOutput(log_.get(), false);
        director_ = ref_ptr<RecordingDirector>(new RecordingDirector());
        player_->DefineVariable("f", true, 0, true);
    }
    // Plays rows under a label "A"; "|" separates the %line% and %seq% cells
    // from the text, written as "line|seq|text". memory 1 or 2 plays them as
    // a replay run of that mode. A new game starts from the variables'
    // defaults, so tests set values with Default.
    Log Play(const std::vector<std::string>& rows, int memory = 0) {
        std::vector<std::string> table = {"%line%,%seq%,%text%", "1,@A,"};
        for (const std::string& r : rows) {
            // The text follows the last "|": a "||" operator stays in the seq.
            const size_t first = r.find('|'), last = r.rfind('|');
            std::string line = r.substr(0, first);
            std::string seq = r.substr(first + 1, last - first - 1);
            std::string text = r.substr(last + 1);
            table.push_back((line == "v" ? std::string(SJIS("↓")) : line) + ",\"" + seq + "\"," + text);
        }
        table.push_back(",,");  // ends A's block
        table.push_back("90,@B,");
        table.push_back("91,,at B");
        table.push_back(",,");  // ends B's block before the subroutine's
        table.push_back("92,&S,");
        player_->ClearScenarioFiles();
        EXPECT_EQ(Append(table), S_OK);
        director_->log.clear();
        if (memory == 0) {
            player_->Reset("A");
            player_->Run(director_.get());
        } else {
            player_->Reset(nullptr);
            player_->RunMemory(director_.get(), "A", memory == 1);
        }
        Log pages;
        for (const std::string& e : director_->log)
            if (e.rfind("page:", 0) == 0 || e.rfind("menu:", 0) == 0) pages.push_back(e.substr(0, e.find('@')));
        return pages;
    }
    void Default(const char* name, int value) { player_->DefineVariable(name, true, value, true); }
    std::string Reports() {
        std::string text = StreamText(log_.get());
        log_ = ref_ptr<KestMemStream>(new KestMemStream());
        player_->SetMessageOutput(log_.get(), false);
        return text;
    }
    ref_ptr<KestMemStream> log_;
    ref_ptr<RecordingDirector> director_;
};

TEST_F(Branching, Comparisons) {
    const struct {
        int flag_before;
        const char* line;
        int flag_after;
    } cases[] = {
        {0, "$cmp -1,<,0", 1},      {1, "$cmp 0,||,0", 0},      {0, "$cmp 2,&&,3", 1},
        {1, "$or_cmp 1,==,2", 1},   {0, "$and_cmp 1,==,1", 0},  {0, "$cmp f,==,0", 1},
        {0, "$cmp 5,>=,5", 1},      {0, "$cmp 5,!=,5", 0},      {1, "$cmp 1,=,1", 1},
    };
    for (const auto& c : cases) {
        Default("%cmp_flag%", c.flag_before);
        Play({"2|" + std::string(c.line) + "|"});
        EXPECT_EQ(player_->ConditionFlag(), c.flag_after) << c.line;
    }
    EXPECT_NE(Reports().find(SJIS("$cmp:演算子が異常です")), std::string::npos);
}

TEST_F(Branching, SingleRowConditions) {
    const std::vector<std::string> rows = {"2|$cmp f,==,1|", "3||top", "v|$true|", "v||t1", "v||t2",
                                           "v|$false|",      "v||f1",  "4||after"};
    EXPECT_EQ(Play(rows), (Log{"page:top", "page:f1", "page:after"}));
    Default("f", 1);
    EXPECT_EQ(Play(rows), (Log{"page:top", "page:t1", "page:t2", "page:after"}));
    // No continuation rows after it: an ordinary row.
    Default("f", 1);
    EXPECT_EQ(Play({"2|$cmp f,==,0|", "3|$true|", "4||next"}), (Log{"page:next"}));
}

TEST_F(Branching, BlocksSkipNestedPairsAndRestoreTheFlag) {
    const std::vector<std::string> rows = {"2|$cmp f,==,1|", "3|$true_begin|", "v||in",        "v|$false_begin|",
                                           "v||nested",      "v|$false_end|",  "v|$cmp 0,==,1|", "v|$true_end|",
                                           "4||after"};
    EXPECT_EQ(Play(rows), (Log{"page:after"}));
    EXPECT_EQ(player_->ConditionFlag(), 0);
    Default("f", 1);
    // Entered with 1: the "$cmp" inside sets 0, the end row brings 1 back.
    EXPECT_EQ(Play(rows), (Log{"page:in", "page:after"}));
    EXPECT_EQ(player_->ConditionFlag(), 1);
    EXPECT_EQ(Reports(), "");

    Play({"2|$true_end|"});
    EXPECT_NE(Reports().find(SJIS("$true_end:スコープ対応が異常です")), std::string::npos);
    // A skip that reaches the end of its block stops there, reported.
    Default("f", 0);
    EXPECT_EQ(Play({"2|$cmp f,==,1|", "3|$true_begin|", "v||in"}), (Log{}));
    EXPECT_NE(Reports().find(SJIS("$true_begin:スコープ対応が異常です")), std::string::npos);
}

// A big label ends a subroutine's frame but not another's: a block's skip
// across one is cut short in a subroutine, and reads on past it, named,
// in the caller's frame of the same table.
TEST_F(Branching, ABlockSkipAcrossABigLabelEndsOnlyASubroutinesFrame) {
    EXPECT_EQ(Play({"2|$gosub T,back|", "3|*back|", "4|$cmp 1,==,0|", "5|$true_begin|", "v||skipped", "6|@C|",
                    "v|$true_end|", "7||after", "10|&T|", "11|$cmp 1,==,0|", "12|$true_begin|", "13|@D|",
                    "v|$true_end|", "14||in T", "15|$return|"}),
              (Log{"page:after"}));
    const std::string reports = Reports();
    const std::string named = SJIS("$true_begin:スコープ対応が異常です");
    const size_t first = reports.find(named);
    ASSERT_NE(first, std::string::npos) << reports;
    EXPECT_NE(reports.find(named, first + 1), std::string::npos) << "both skips are named: " << reports;
}

// A game that ends inside a block leaves its scope behind; the next game,
// started anew or from a save, must not close it with a stray end row.
TEST_F(Branching, AScopeLeftOpenDoesNotReachTheNextGame) {
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,\"$cmp 1,==,1\",", "3,$true_begin,", "4,,in", ",,",
                      "10,@B,", "11,,b", "12,\"$cmp 0,==,1\",", "13,$true_end,", "14,,after"}),
              S_OK);
    ref_ptr<KestMemStream> save(new KestMemStream());
    director_->on_page = [&](IGCDBNode* page) {
        const std::string text = page->GetString("text/text")->GetValue();
        if (text == "b" && save->GetSize() == 0) {
            EXPECT_EQ(player_->WriteSaveData(save.get(), "s"), S_OK);
        }
        return text == "after" ? KEST_SC_SEQ_CONTINUE : KEST_SC_SEQ_EXIT;
    };
    player_->Reset("B");
    player_->Run(director_.get());
    ASSERT_GT(save->GetSize(), 0u);

    for (const char* next : {"reset", "restore"}) {
        SCOPED_TRACE(next);
        player_->Reset("A");
        player_->Run(director_.get());  // ends inside the block
        Reports();
        if (std::string(next) == "reset") {
            player_->Reset("B");
        } else {
            save->Seek(0);
            ASSERT_EQ(player_->RestoreState(save.get()), S_OK);
        }
        director_->on_page = [](IGCDBNode*) { return KEST_SC_SEQ_CONTINUE; };
        player_->Run(director_.get());
        EXPECT_EQ(player_->ConditionFlag(), 0);
        EXPECT_NE(Reports().find(SJIS("$true_end:スコープ対応が異常です")), std::string::npos);
        director_->on_page = [](IGCDBNode* page) {
            return std::string(page->GetString("text/text")->GetValue()) == "after" ? KEST_SC_SEQ_CONTINUE
                                                                                     : KEST_SC_SEQ_EXIT;
        };
    }
}

TEST_F(Branching, MenuGoesToTheChosenLabel) {
    director_->on_menu = [](IGCDBNode* menu) {
        EXPECT_STREQ(menu->GetString("menu_info/title")->GetValue(), "Q");
        EXPECT_EQ(menu->GetLong("menu_item/2/jumpflag")->GetValue(), 0);
        menu->GetLong("result/id")->SetValue(2);
        return KEST_SC_SEQ_CONTINUE;
    };
    player_->DefineVariable("zero", true, 0, true);
    const std::vector<std::string> rows = {"2||before",          "3|$menu_begin Q|",      "v|$menu_disable 3|",
                                           "v|$menu_item 1,one,x|", "v|$menu_item 2,two,B|", "v|$menu_item 3,three,B,zero|",
                                           "v|$menu_item 1,again,x|", "v|$menu_end|",        "4||not reached"};
    EXPECT_EQ(Play(rows), (Log{"page:before", "menu:1/1 2/1 3/0 1/1", "page:at B"}));
    EXPECT_EQ(Reports(), "");
}

TEST_F(Branching, MenuBeforeAnyPageShowsTheHeldPageAndAnEmptyMenuEnds) {
    EXPECT_EQ(Play({"2|$menu_begin|", "v|$menu_item 1,one,B|", "v|$menu_end|"}), (Log{"page:", "menu:1/1", "page:at B"}));
    // Every item left out (a replay of labels never read): the run ends.
    EXPECT_EQ(Play({"2|$menu_begin|", "v|$menu_item 1,one,C|", "v|$menu_end|", "3||after"}, 2), (Log{}));
    // A row that is not the menu's own stops it, reported.
    EXPECT_EQ(Play({"2|$menu_begin|", "v|$menu_item 1,one,B|", "3||stray"}), (Log{"page:stray"}));
    EXPECT_NE(Reports().find(SJIS("$menu_begin:同一の行番号である必要があります")), std::string::npos);
}

TEST_F(Branching, MenuModesInAMemoryRun) {
    // mem_only outside a replay is passed over; in one it records the choice.
    EXPECT_EQ(Play({"2|$menu_begin t,MEM_ONLY|", "v|$menu_item 1,one,B|", "v|$menu_end|", "3||after"}),
              (Log{"page:after"}));
    director_->on_menu = [](IGCDBNode* menu) {
        menu->GetLong("result/id")->SetValue(7);
        return KEST_SC_SEQ_CONTINUE;
    };
    EXPECT_EQ(Play({"2|$menu_begin t,mem_only|", "v|$menu_item 7,seven,B|", "v|$menu_end|", "3||after"}, 1),
              (Log{"page:", "menu:7/1", "page:after"}));
    EXPECT_EQ(player_->GetLocalCDB()->GetLong("system/menu/memory/pre_select")->GetValue(), 7);
    // mem_no in a replay jumps to the recorded item without asking (the
    // record is kept across the new game this test starts).
    player_->GetLocalDefaultsCDB()->GetLong("system/menu/memory/pre_select")->SetValue(7);
    EXPECT_EQ(Play({"2|$menu_begin t,mem_no|", "v|$menu_item 7,seven,B|", "v|$menu_end|", "3||after"}, 1),
              (Log{"page:at B"}));
}

TEST_F(Branching, JumpListsFollowTheJumpVariable) {
    Default("%jump%", 3);
    const std::vector<std::string> rows = {"2|$jump_begin|", "v|$jump_item 1,one,x|", "v|$jump_item 3,three,B|",
                                           "v|$jump_end|", "3||after"};
    EXPECT_EQ(Play(rows), (Log{"page:at B"}));
    Default("%jump%", 9);  // past the last item: on after the list
    EXPECT_EQ(Play(rows), (Log{"page:after"}));
    // With "%debug%" 1 the list is a menu whose first item follows the flag.
    player_->DefineVariable("%debug%", false, 1, true);
    Default("%jump%", 3);
    EXPECT_EQ(Play(rows), (Log{"menu:99999/1 1/1 3/1", "page:at B"}));
    EXPECT_EQ(Reports(), "");
}

}  // namespace
