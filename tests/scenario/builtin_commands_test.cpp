// The player's built-in "$" commands: dispatch, parameter rule, check mode,
// variables, tree values, requests, costumes and macros.
#include <gtest/gtest.h>

#include <climits>

#include "core/pseudo_random.h"
#include "core/sjis.h"
#include "scenario/scenario.h"
#include "support/recording_director.h"
#include "support/scenario_fixture.h"

namespace {

class BuiltinCommands : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        log_ = ref_ptr<KestMemStream>(new KestMemStream());
        player_->SetMessageOutput(log_.get(), false);
        ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,,a", "3,*s,", "4,&S,", "5,,s", "6,@B,", "7,,b"}, "c"),
                  S_OK);
        player_->Reset("A");
        director_ = ref_ptr<RecordingDirector>(new RecordingDirector());
    }
    // Runs one command as the run loop would after tokenizing its row.
    KEST_SC_SEQ_RESULT Exec(const std::string& line, bool check_only = false) {
        CommandLine c;
        player_->ParseCommandLine(line.c_str(), c);
        IGCDBNode* page = player_->GetPageCDB();
        page->RemoveNode("sequence");
        page->GetString("sequence/command")->SetValue(c.name.c_str());
        for (size_t i = 0; i < c.params.size(); ++i)
            page->GetStringArray("sequence/param")->SetValue(c.params[i].c_str(), static_cast<int>(i));
        return player_->ExecSequenceCommand(check_only);
    }
    std::string Reports() {
        std::string text = StreamText(log_.get());
        log_ = ref_ptr<KestMemStream>(new KestMemStream());
        player_->SetMessageOutput(log_.get(), false);
        return text;
    }
    int Var(const char* name) { return player_->GetVariable(name); }
    ref_ptr<KestMemStream> log_;
    ref_ptr<RecordingDirector> director_;
};

TEST_F(BuiltinCommands, ParameterRuleAndDispatch) {
    const std::string at = "[c(1):1] ";
    const struct {
        const char* line;
        KEST_SC_SEQ_RESULT result;
        std::string report;
    } cases[] = {
        {"$go", KEST_SC_SEQ_ERROR, at + SJIS("$go:パラメータの数が不足しています") + "\r\n"},
        {"$go a,b", KEST_SC_SEQ_ERROR, at + SJIS("$go:パラメータの数が多すぎます(2/1)") + "\r\n"},
        {"$RETURN x", KEST_SC_SEQ_ERROR, at + SJIS("$return:パラメータの数が多すぎます(1/0)") + "\r\n"},
        {"$macro a", KEST_SC_SEQ_ERROR, at + SJIS("$macro:パラメータの数が不足しています") + "\r\n"},
        {"$and_cmp 1,==", KEST_SC_SEQ_ERROR, at + SJIS("$cmp:パラメータが異常です") + "\r\n"},
        {"$cmp 1,=,1", KEST_SC_SEQ_ERROR, at + SJIS("$cmp:演算子が異常です") + "\r\n"},
        {"$go nowhere", KEST_SC_SEQ_CONTINUE, at + SJIS("go:指定ラベルが見つからない:(nowhere);") + "\r\n"},
        {"$fset nothing,1", KEST_SC_SEQ_CONTINUE, ""},  // shown in the box only
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Exec(c.line), c.result) << c.line;
        EXPECT_EQ(Reports(), c.report) << c.line;
    }
    EXPECT_EQ(player_->CurrentFrame()->label.key, "A");
}

TEST_F(BuiltinCommands, UnknownAndUpperCaseCommandsGoToTheDirector) {
    // Outside a run there is no director: the command does nothing.
    EXPECT_EQ(Exec("$CMP 1,==,1"), KEST_SC_SEQ_CONTINUE);
    EXPECT_EQ(Exec("$CMP 1,==,1", true), KEST_SC_SEQ_CONTINUE);
    EXPECT_EQ(Reports(), std::string("[c(1):1] ") + SJIS("未定義のシーケンスコマンドかも知れません:$CMP") + "\r\n");
    EXPECT_EQ(Exec("$menu_disable 1", true), KEST_SC_SEQ_CONTINUE);
    EXPECT_NE(Reports(), "");

    ASSERT_EQ(Append({"%line%,%seq%", "1,@R", "2,\"$CMP 1,==,1\"", "3,\"$Gosub S,B\"", "4,$own x"}, "r"), S_OK);
    player_->Reset("R");
    player_->Run(director_.get());
    EXPECT_EQ(director_->log, (std::vector<std::string>{"set_player", "label:R", "cmd:$CMP [1] [==] [1]", "label:S",
                                                        "page:s@5", "label:B", "page:b@7", "clear_player"}));
    (void)Reports();
}

TEST_F(BuiltinCommands, Arithmetic) {
    player_->DefineVariable("v", true, 0, true);
    player_->DefineVariable("w", true, 4, true);
    const struct {
        int before;
        const char* line;
        int after;
        KEST_SC_SEQ_RESULT result;
    } cases[] = {
        {0, "$fset v,w", 4, KEST_SC_SEQ_CONTINUE},
        {0, "$fset v,-x", 0, KEST_SC_SEQ_CONTINUE},
        {1, "$fadd v,word", 1, KEST_SC_SEQ_CONTINUE},
        {1, "$fadd v,w", 5, KEST_SC_SEQ_CONTINUE},
        {INT_MAX, "$fadd v,1", INT_MIN, KEST_SC_SEQ_CONTINUE},
        {INT_MIN, "$fsub v,1", INT_MAX, KEST_SC_SEQ_CONTINUE},
        {0x10000, "$fmul v,65536", 0, KEST_SC_SEQ_CONTINUE},
        {-7, "$fdiv v,3", -2, KEST_SC_SEQ_CONTINUE},
        {10, "$fmod v,3", 3, KEST_SC_SEQ_CONTINUE},
        {3, "$fmod v,10", 1, KEST_SC_SEQ_CONTINUE},
        {3, "$fmod v,-10", -1, KEST_SC_SEQ_CONTINUE},
        {5, "$fdiv v,0", 5, KEST_SC_SEQ_ERROR},
        {0, "$fmod v,7", 0, KEST_SC_SEQ_ERROR},
        {INT_MIN, "$fdiv v,-1", INT_MIN, KEST_SC_SEQ_ERROR},
        {-1, "$fmod v,-2147483648", -1, KEST_SC_SEQ_ERROR},
        {9, "$frand v,0", 0, KEST_SC_SEQ_CONTINUE},
        {9, "$frand v,w", 0, KEST_SC_SEQ_CONTINUE},
    };
    for (const auto& c : cases) {
        player_->SetVariable("v", c.before);
        EXPECT_EQ(Exec(c.line), c.result) << c.line;
        EXPECT_EQ(Var("v"), c.after) << c.line;
        EXPECT_EQ(Reports().empty(), c.result != KEST_SC_SEQ_ERROR) << c.line;
    }
}

TEST_F(BuiltinCommands, FrandDrawsFromTheProgramsSequence) {
    KestSeedRand(1);
    EXPECT_EQ(KestRand(), 41);
    EXPECT_EQ(KestRand(), 18467);
    EXPECT_EQ(KestRand(), 6334);
    KestSeedRand(1);
    player_->DefineVariable("v", true, 0, true);
    const int expect[] = {41 % 6, 18467 % 6, 6334 % 6};
    for (int e : expect) {
        Exec("$frand v,-6");
        EXPECT_EQ(Var("v"), e);
    }
}

TEST_F(BuiltinCommands, TreeValuesChangeOnlyWhereALongIs) {
    player_->DefineVariable("v", true, 0, true);
    player_->GetTableCDB()->GetLong("x/n")->SetValue(12);
    player_->GetGlobalCDB()->GetLong("g/n")->SetValue(1);
    player_->GetGlobalCDB()->GetString("g/s")->SetValue("text");
    Exec("$fcdb_get_table v,x/n");
    EXPECT_EQ(Var("v"), 12);
    Exec("$fcdb_get_global v,g/s");
    EXPECT_EQ(Var("v"), 12);
    Exec("$fcdb_set_global g/n,v");
    EXPECT_EQ(player_->GetGlobalCDB()->FindDataLong("g/n")->GetValue(), 12);
    Exec("$fcdb_set_global g/missing,3");
    Exec("$fcdb_set_local l/missing,3");
    EXPECT_EQ(player_->GetGlobalCDB()->FindData("g/missing"), nullptr);
    EXPECT_EQ(player_->GetLocalCDB()->FindData("l/missing"), nullptr);
    EXPECT_EQ(Reports(), "");
}

TEST_F(BuiltinCommands, CostumesMacrosRequestsAndExit) {
    Exec("$stand " + std::string(SJIS("美咲")) + ",swim");
    Exec("$stand ken");
    IGCDBNode* page = player_->GetPageCDB();
    EXPECT_STREQ(page->GetString((std::string("cloth_info/") + SJIS("美咲")).c_str())->GetValue(), "swim");
    EXPECT_STREQ(page->GetString("cloth_info/ken")->GetValue(), "default");
    Exec("$stand_reset");
    EXPECT_EQ(page->FindNode("cloth_info"), nullptr);

    Exec("$macro S,B,one");
    EXPECT_STREQ(player_->GetLocalCDB()->GetString("define/arg1")->GetValue(), "one");
    EXPECT_STREQ(player_->GetLocalCDB()->GetString("define/arg9")->GetValue(), "");
    EXPECT_EQ(player_->StackDepth(), 2u);
    EXPECT_EQ(player_->CurrentFrame()->label.key, "S");

    Exec("$request_disable");
    Exec("$request quit");
    EXPECT_EQ(player_->GetPendingRequest(), nullptr);
    Exec("$request_enable");
    Exec("$request quit,now");
    EXPECT_STREQ(player_->GetPendingRequest(), "quit");

    Exec("$event_return");  // not a memory run: nothing
    EXPECT_EQ(player_->StackDepth(), 2u);
    Exec("$return");
    EXPECT_EQ(player_->StackDepth(), 1u);
    player_->GetSystemCDB()->GetString("exit/code")->SetValue("old");
    Exec("$exit \"\"");
    EXPECT_TRUE(player_->IsStackEmpty());
    EXPECT_STREQ(player_->GetSystemCDB()->GetString("exit/code")->GetValue(), "");
    EXPECT_EQ(Reports(), "");
}

// Writing a variable the story does not define changes nothing, and the
// box names the row, as a read of it does.
TEST_F(BuiltinCommands, AnUndefinedVariableIsNamedAtItsRow) {
    const std::string said = std::string("[c(1):1] ") + SJIS("定義されていない変数が参照されました(nothing)");
    for (const char* line : {"$fset nothing,1", "$frand nothing,6"}) {
        boxes_.clear();
        EXPECT_EQ(Exec(line), KEST_SC_SEQ_CONTINUE) << line;
        EXPECT_EQ(boxes_, std::vector<std::string>{said}) << line;
        EXPECT_FALSE(player_->IsVariableDefined("nothing"));
    }
    (void)Reports();
}

// In check mode every variable a command reads or writes by name is looked
// up as the run would find it, and one the story does not define is
// reported on the row, once; a value that is a number, or that the command
// reads as a number when no variable has its name, is none.
TEST_F(BuiltinCommands, CheckModeLooksUpTheVariablesACommandNames) {
    player_->DefineVariable("v", true, 1, true);
    player_->DefineVariable("$g", false, 1, true);
    const struct {
        const char* line;
        std::vector<const char*> undefined;
    } cases[] = {
        {"$fset x,1", {"x"}},
        {"$fset v,y", {"y"}},
        {"$fset x,x", {"x"}},
        {"$fset x,y", {"x", "y"}},
        {"$fset v,-y", {}},
        {"$fset $g,v", {}},
        {"$frand x,6", {"x"}},
        {"$fadd x,1", {"x"}},
        {"$fsub x,1", {"x"}},
        {"$fmul x,1", {"x"}},
        {"$fdiv x,2", {"x"}},
        {"$fmod x,2", {"x"}},
        {"$fadd v,word", {}},
        {"$fcdb_get_local x,a/b", {"x"}},
        {"$fcdb_get_table x,a/b", {"x"}},
        {"$fcdb_set_global a/b,y", {"y"}},
        {"$fcdb_set_local a/b,3", {}},
        {"$menu_item 1,one,B,y", {"y"}},
        {"$menu_item 1,one,B,v", {}},
        {"$menu_item 1,one,B", {}},
        {"$cmp x,==,1", {"x"}},
        {"$go B", {}},
    };
    for (const auto& c : cases) {
        std::string expected;
        for (const char* name : c.undefined)
            expected += std::string("[c(1):1] ") + SJIS("定義されていない変数が参照されました(") + name + ")\r\n";
        EXPECT_EQ(Exec(c.line, true), KEST_SC_SEQ_CONTINUE) << c.line;
        EXPECT_EQ(Reports(), expected) << c.line;
        EXPECT_TRUE(boxes_.empty()) << c.line;
    }
    EXPECT_EQ(Var("v"), 1);
    EXPECT_EQ(player_->CurrentFrame()->label.key, "A");
}

TEST_F(BuiltinCommands, CheckModeChangesNothing) {
    player_->DefineVariable("v", true, 1, true);
    const char* lines[] = {"$fset v,5", "$fadd v,1", "$go B", "$gosub S,B", "$macro S,B,x", "$exit", "$return",
                           "$stand a,b", "$request quit", "$cmp 1,==,0"};
    player_->SetConditionFlag(1);
    for (const char* line : lines) EXPECT_EQ(Exec(line, true), KEST_SC_SEQ_CONTINUE) << line;
    EXPECT_EQ(Var("v"), 1);
    EXPECT_EQ(player_->ConditionFlag(), 1);
    EXPECT_EQ(player_->StackDepth(), 1u);
    EXPECT_EQ(player_->CurrentFrame()->label.key, "A");
    EXPECT_EQ(player_->GetPendingRequest(), nullptr);
    EXPECT_EQ(player_->GetPageCDB()->FindNode("cloth_info"), nullptr);
    EXPECT_EQ(Reports(), "");
    Exec("$go nowhere", true);
    EXPECT_NE(Reports(), "");
    EXPECT_EQ(player_->CurrentFrame()->label.key, "A");
}

}  // namespace
