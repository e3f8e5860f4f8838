// Define references "<!name>" in cells: local defines over table defines.
#include <gtest/gtest.h>

#include "core/sjis.h"
#include "scenario/define_substitution.h"
#include "scenario/scenario.h"
#include "support/scenario_fixture.h"

namespace {

using Defines = ScenarioTest;

// All cases share one pair of trees and differ in the cell text alone, so each result shows one
// rule: local before table, blanks trimmed at both ends of the cell and inside the brackets, and
// everything that is not a complete reference copied through.
TEST_F(Defines, ReferencesTakeLocalThenTableDefines) {
    ref_ptr<IGCDBNode> local = NewCDBNode();
    ref_ptr<IGCDBNode> table = NewCDBNode();
    table->GetString("define/hero")->SetValue("Ken");
    table->GetString("define/loop")->SetValue("<!hero>");
    table->GetString("define/kanji")->SetValue(SJIS("健"));
    local->GetString("define/arg1")->SetValue("first");
    local->GetLong("define/kanji")->SetValue(3);  // not a String: passed over

    // Takes the place of the failed reference and nothing more: "a<!nope>b" keeps its "a" and "b".
    // An empty name, "<!>", counts as a missing one.
    const std::string error = SJIS("[置き換えエラー]");
    struct Case {
        std::string text;
        std::string result;
    } cases[] = {
        {" \t<! hero >\r\n", "Ken"},
        {"<!hero><!arg1>", "Kenfirst"},
        {"a<!nope>b", "a" + error + "b"},
        {"<!>", error},
        {"<!loop>", "<!hero>"},  // inserted text is not scanned again
        {"<!kanji>", SJIS("健")},
        {"a<b>c>d<", "a<b>c>d<"},
        {"x<!hero", "x<!hero"},  // unclosed: as written
        {"x<!", "x<!"},
        {std::string("\x95\x5C<!hero>\x83\x5C"), std::string("\x95\x5C" "Ken\x83\x5C")},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandDefines(c.text.c_str(), local.get(), table.get()), c.result) << c.text;

    // Set after the loop, because from here on the local "hero" hides the table's "Ken" that the
    // cases above expect.
    local->GetString("define/hero")->SetValue("Local");
    EXPECT_EQ(ExpandDefines("<!hero>", local.get(), table.get()), "Local");
    EXPECT_EQ(ExpandDefines("<!hero>", nullptr, nullptr), error);
    // Only reads: nothing was made for the missing name.
    EXPECT_EQ(local->FindData("define/nope"), nullptr);
    EXPECT_EQ(table->FindData("define/nope"), nullptr);
}

TEST_F(Defines, PlayerReadsTheDefineTableAndItsLocalTree) {
    ref_ptr<KestScenario> player = NewPlayer();
    ASSERT_EQ(player->Initialize(Settings(SampleProject()).get(), true), S_OK);
    // The outer blanks go, while the one after the colon stays because it lies inside the cell.
    EXPECT_EQ(player->SubstituteDefines(" <!place>: <!hero> "), std::string(SJIS("東京")) + ": " + SJIS("健"));
    player->GetLocalCDB()->GetString("define/hero")->SetValue("arg");
    EXPECT_EQ(player->SubstituteDefines("<!hero>"), "arg");
    player->Terminate();
}

}  // namespace
