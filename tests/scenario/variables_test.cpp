// Variables: storage, lookup order, defining, reading, writing, reset.
#include <gtest/gtest.h>

#include "core/sjis.h"
#include "scenario/scenario.h"
#include "support/scenario_fixture.h"

namespace {

using Variables = PlayerTest;

// The local flag picks the tree in which a variable must be stored, under "flags/" and its name.
// Reading the tree and then asking GetVariable checks that storage and lookup agree.
TEST_F(Variables, TablesAndThePlayerDefineTheirVariables) {
    ref_ptr<KestScenario> player = NewPlayer();
    ASSERT_EQ(player->Initialize(Settings(SampleProject()).get(), false), S_OK);
    const struct {
        const char* name;
        int value;
        bool local;
    } cases[] = {{"hp", 10, true},       {"mp", 5, true},         {"clear", 1, false},
                 {"seen", 0, false},     {"%memory%", 0, false},  {"%cmp_flag%", 0, true},
                 {"%jump%", 0, true}};
    for (const auto& c : cases) {
        IGCDBNode* tree = c.local ? player->GetLocalCDB() : player->GetGlobalCDB();
        IGCDBDataLong* v = tree->FindDataLong((std::string("flags/") + c.name).c_str());
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_EQ(v->GetValue(), c.value) << c.name;
        EXPECT_EQ(player->GetVariable(c.name), c.value) << c.name;
    }
    EXPECT_FALSE(player->IsVariableDefined("odd"));
    // The starting value of a local variable is also kept in a tree of defaults.
    EXPECT_EQ(player->GetLocalDefaultsCDB()->FindDataLong("flags/hp")->GetValue(), 10);
}

// Both names exist in both trees, local with 1 and global with 2, so the value read tells which
// tree was searched first: "v" gives the local 1, "$v" the global 2. Writing follows the same
// order.
TEST_F(Variables, DollarNamesAreGlobalFirst) {
    for (const char* name : {"v", "$v"}) {
        player_->DefineVariable(name, true, 1, true);
        player_->DefineVariable(name, false, 2, true);
    }
    EXPECT_EQ(player_->GetVariable("v"), 1);
    EXPECT_EQ(player_->GetVariable("$v"), 2);
    player_->SetVariable("$v", 20);
    player_->SetVariable("v", 10);
    EXPECT_EQ(player_->GetGlobalCDB()->FindDataLong("flags/$v")->GetValue(), 20);
    EXPECT_EQ(player_->GetLocalCDB()->FindDataLong("flags/v")->GetValue(), 10);
    // The global "v" keeps its 2, so the write of 10 changed the local one alone.
    EXPECT_EQ(player_->GetGlobalCDB()->FindDataLong("flags/v")->GetValue(), 2);
}

// The last argument decides whether an existing value is replaced. Here 3 is stored, then 5 is
// defined without overwriting: the value stays 3, the default becomes 5, and the reset brings 5
// back.
TEST_F(Variables, DefiningWithoutOverwriteKeepsTheValueButSetsTheDefault) {
    player_->DefineVariable("n", true, 3, true);
    EXPECT_TRUE(player_->DefineVariable("n", true, 5, false));
    EXPECT_EQ(player_->GetVariable("n"), 3);
    player_->ResetLocalVariables();
    EXPECT_EQ(player_->GetVariable("n"), 5);

    player_->DefineVariable("g", false, 7, true);
    player_->DefineVariable("g", false, 8, false);
    EXPECT_EQ(player_->GetVariable("g"), 7);
    player_->DefineVariable("g", false, 8, true);
    EXPECT_EQ(player_->GetVariable("g"), 8);
    // Only local variables have a default, so a global one leaves no entry in that tree.
    EXPECT_EQ(player_->GetLocalDefaultsCDB()->FindDataLong("flags/g"), nullptr);

    // A new game starts from the defaults.
    player_->SetVariable("n", 42);
    player_->Reset(nullptr);
    EXPECT_EQ(player_->GetVariable("n"), 5);
}

// An entry under "flags/" that holds a string does not count as a variable. Reading it gives 0 and
// one message in the log, with no box.
TEST_F(Variables, UndefinedNamesAreReportedAndNeverCreated) {
    ref_ptr<KestMemStream> log(new KestMemStream());
    player_->SetMessageOutput(log.get(), false);
    player_->GetLocalCDB()->GetString("flags/text")->SetValue("not a number");
    EXPECT_FALSE(player_->IsVariableDefined("text"));
    EXPECT_EQ(player_->GetVariable("text"), 0);
    EXPECT_EQ(StreamText(log.get()), std::string(SJIS("定義されていない変数が参照されました(text)")) + "\r\n");
    EXPECT_TRUE(boxes_.empty());

    // Writing one goes to the box only, without position, and stores nothing.
    player_->SetVariable("nothing", 1);
    EXPECT_EQ(boxes_, std::vector<std::string>{SJIS("定義されていない変数が参照されました(nothing)")});
    EXPECT_FALSE(player_->IsVariableDefined("nothing"));
    EXPECT_EQ(StreamText(log.get()), std::string(SJIS("定義されていない変数が参照されました(text)")) + "\r\n");
}

// GetValue looks for a variable first, so "-3" gives the 99 stored under that name, while ValueOf
// takes the same text as the number -3. An unknown name is 0 for both, but only ValueOf reports
// it. Numbers beyond the int range stop at its limits: 99999999999 becomes 2147483647.
TEST_F(Variables, TextsAsValues) {
    ref_ptr<KestMemStream> log(new KestMemStream());
    player_->SetMessageOutput(log.get(), false);
    player_->DefineVariable("-3", true, 99, true);
    player_->DefineVariable("x", true, 4, true);
    const struct {
        const char* text;
        int get_value;
        int value_of;
        bool reported;  // by ValueOf
    } cases[] = {
        {"12", 12, 12, false},
        {"x", 4, 4, false},
        {"-3", 99, -3, false},
        {"+7", 7, 7, false},
        {"unknown", 0, 0, true},
        {"99999999999", 2147483647, 2147483647, false},
        {"-99999999999", -2147483647 - 1, -2147483647 - 1, false},
        {"", 0, 0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(player_->GetValue(c.text), c.get_value) << c.text;
        // Checked before ValueOf runs, so that a message can be traced to the right one of the two
        // calls.
        EXPECT_EQ(log->GetSize(), 0u) << c.text;
        EXPECT_EQ(player_->ValueOf(c.text), c.value_of) << c.text;
        EXPECT_EQ(log->GetSize() > 0, c.reported) << c.text;
        // Each case needs an empty log, or the message of an earlier case would count as its own.
        log = ref_ptr<KestMemStream>(new KestMemStream());
        player_->SetMessageOutput(log.get(), false);
    }
}

}  // namespace
