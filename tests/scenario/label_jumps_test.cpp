// Go and GoEx under their scope rules, Gosub, Return, Exit, and placing the
// run at a line.
#include <gtest/gtest.h>

#include "core/sjis.h"
#include "scenario/scenario.h"
#include "support/scenario_fixture.h"

namespace {

// Runs on one table, "j", with the big labels A (rows 1 to 3), B (4 and 5) and C (9 to 11) and the
// sublabel S (6 to 8). The small label "s" exists under both A and B, and "u" lies inside S, so
// each scope rule has a label to meet or break it. Line and row numbers are equal here, which is
// why reports read "[j(1):1]".
class LabelJumps : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        log_ = ref_ptr<KestMemStream>(new KestMemStream());
        player_->SetMessageOutput(log_.get(), false);
        ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,*s,", "3,,a", "4,@B,", "5,*s,", "6,&S,", "7,*u,",
                          "8,,in sub", "9,@C,", "10,,c1", "11,,c2"},
                         "j"),
                  S_OK);
    }
    // Returns what was reported since the last call. It swaps in an empty stream and hands that to
    // the player, so calling it and ignoring the result discards earlier messages.
    std::string Logged() {
        std::string out = StreamText(log_.get());
        log_ = ref_ptr<KestMemStream>(new KestMemStream());
        player_->SetMessageOutput(log_.get(), false);
        return out;
    }
    // Gives the full key of the top frame's label and its row, such as "A.s@2", or "none" when the
    // stack is empty.
    std::string Where() {
        SequenceFrame* f = player_->CurrentFrame();
        return f ? f->label.key + "@" + std::to_string(f->row) : "none";
    }
    ref_ptr<KestMemStream> log_;
};

// A plain "s" is looked up under the current big label, so from A it reaches A.s at row 2 and not
// B.s at row 5. A refused jump leaves the frame where it was: from S to A it stays at "S@6".
TEST_F(LabelJumps, GoFollowsTheScopeRules) {
    const struct {
        const char* from;  // entered with GoEx first
        const char* to;
        HRESULT hr;
        const char* at;  // where the frame is afterwards
        std::string report;
    } cases[] = {
        {"A", "s", S_OK, "A.s@2", ""},
        {"A", "B", S_OK, "B@4", ""},
        {"A", "__label_0__", S_OK, "__label_0__@1", ""},
        {"A", "B.s", E_FAIL, "A@1",
         std::string("[j(1):1] ") + SJIS("go:飛び先が、他の大ラベルまたはサブラベルに属している(B.s)") + "\r\n"},
        {"A", "S", E_FAIL, "A@1", std::string("[j(1):1] ") + SJIS("go:飛び先が、サブラベルです(S)") + "\r\n"},
        {"S", "u", S_OK, "S.u@7", ""},
        {"S", "A", E_FAIL, "S@6",
         std::string("[j(6):6] ") + SJIS("go:サブラベル内から、大ラベルへのgoはできません(A)") + "\r\n"},
        {"A", "nowhere", E_FAIL, "A@1",
         std::string("[j(1):1] ") + SJIS("go:指定ラベルが見つからない:(nowhere);") + "\r\n"},
    };
    for (const auto& c : cases) {
        player_->Reset(nullptr);
        ASSERT_EQ(player_->GoEx(c.from), S_OK);
        // Drops anything logged while the case was set up, so that the report compared below comes
        // from Go alone.
        Logged();
        EXPECT_EQ(player_->Go(c.to), c.hr) << c.from << "->" << c.to;
        EXPECT_EQ(Where(), c.at) << c.from << "->" << c.to;
        EXPECT_EQ(Logged(), c.report) << c.from << "->" << c.to;
        // GoEx takes every label that exists, without a report.
        player_->Reset(nullptr);
        player_->GoEx(c.from);
        // The targets that Go refuses, such as "B.s" and "S" from A, are accepted here; "nowhere"
        // fails because no such label exists.
        EXPECT_EQ(player_->GoEx(c.to), std::string(c.to) == "nowhere" ? E_FAIL : S_OK) << c.to;
    }
}

// Without a frame there is no scope to leave, so the sublabel that is refused from A is entered
// here. It becomes the single frame, with no caller below it to return to.
TEST_F(LabelJumps, GoOnAnEmptyStackStartsInsideASubroutine) {
    player_->Reset(nullptr);
    EXPECT_EQ(player_->Go("S"), S_OK);
    EXPECT_EQ(Where(), "S@6");
    EXPECT_EQ(player_->StackDepth(), 1u);
    EXPECT_EQ(Logged(), "");
}

TEST_F(LabelJumps, GosubMovesTheCallerThenPushesTheSubroutine) {
    player_->Reset("A");
    // The second label is where the run continues after the subroutine. The caller's frame is
    // moved there before S is pushed, so Return uncovers "B@4" and not "A@1".
    EXPECT_EQ(player_->Gosub("S", "B"), S_OK);
    EXPECT_EQ(player_->StackDepth(), 2u);
    EXPECT_EQ(Where(), "S@6");
    player_->Return();
    EXPECT_EQ(Where(), "B@4");

    // To a big label: refused after the caller has moved, and named on the
    // calling row all the same.
    player_->Reset("A");
    EXPECT_EQ(player_->Gosub("C", "B"), E_FAIL);
    EXPECT_EQ(Where(), "B@4");
    EXPECT_EQ(player_->StackDepth(), 1u);
    EXPECT_EQ(Logged(), std::string("[j(1):1] ") + SJIS("gosub:飛び先ラベルがサブラベルではありません(C)") + "\r\n");

    player_->Reset("A");
    EXPECT_EQ(player_->Gosub("none", "B"), E_FAIL);
    EXPECT_EQ(Logged(), std::string("[j(1):1] ") + SJIS("gosub:飛び先ラベルが見つからない(none)") + "\r\n");
}

// The return label is resolved first, through the same check as Go. When that fails, both steps
// report, the caller stays at its row and S is not pushed, although S exists.
TEST_F(LabelJumps, GosubWithoutReturnLabelIsRefused) {
    player_->Reset("A");
    EXPECT_EQ(player_->Gosub("S", "missing"), E_FAIL);
    EXPECT_EQ(player_->StackDepth(), 1u);
    EXPECT_EQ(Where(), "A@1");
    EXPECT_EQ(Logged(), std::string("[j(1):1] ") + SJIS("go:指定ラベルが見つからない:(missing);") + "\r\n" +
                            "[j(1):1] " + SJIS("gosub:戻り先ラベル設定失敗(missing)") + "\r\n");
}

TEST_F(LabelJumps, ReturnAndExit) {
    player_->Reset(nullptr);
    EXPECT_EQ(player_->Return(), S_OK);  // nothing to pop
    EXPECT_TRUE(player_->IsStackEmpty());
    // Exit empties the stack, so each check that needs a frame resets to A first.
    player_->Reset("A");
    EXPECT_EQ(player_->Exit(nullptr), S_OK);
    EXPECT_TRUE(player_->IsStackEmpty());
    // A null code is stored as an empty string; the next Exit replaces it with its own.
    EXPECT_STREQ(player_->GetSystemCDB()->GetString("exit/code")->GetValue(), "");
    player_->Reset("A");
    player_->Exit("title");
    EXPECT_STREQ(player_->GetSystemCDB()->GetString("exit/code")->GetValue(), "title");
    // Check-only moves nothing.
    player_->Reset("A");
    // With the second argument true the jump is judged but not carried out, so the frame is still
    // at A after both calls.
    EXPECT_EQ(player_->Go("B", true), S_OK);
    EXPECT_EQ(player_->Exit("x", true), S_OK);
    EXPECT_EQ(Where(), "A@1");
}

TEST_F(LabelJumps, EnterLabelAtLineAndJumpToLine) {
    player_->Reset(nullptr);
    EXPECT_EQ(player_->EnterLabelAtLine("C", 11), S_OK);
    EXPECT_EQ(Where(), "C@11");
    EXPECT_EQ(player_->CurrentFrame()->line, 11);
    EXPECT_EQ(player_->EnterLabelAtLine("C", 99), E_FAIL);
    EXPECT_EQ(Where(), "C@9");
    EXPECT_EQ(player_->EnterLabelAtLine("none", 1), E_FAIL);

    // The innermost label above the row becomes the frame's label: row 3 follows "*s" inside A,
    // which gives "A.s@3", and row 8 follows "*u" inside S.
    const struct {
        int row;
        const char* at;
    } rows[] = {{3, "A.s@3"}, {8, "S.u@8"}, {10, "C@10"}};
    for (const auto& r : rows) {
        player_->Reset(nullptr);
        // The table was added as "j", so asking for "J" also shows that the name matches
        // regardless of case.
        EXPECT_EQ(player_->JumpToLine("J", r.row), S_OK) << r.row;
        EXPECT_EQ(Where(), r.at) << r.row;
    }
    EXPECT_EQ(player_->JumpToLine("other", 3), E_FAIL);
}

// Rows 1 and 2 come before "@L", so they belong to the label made for the table itself. The table
// "k" is the second one appended after "j", whose own is "__label_0__", hence the 1 in the name.
TEST_F(LabelJumps, JumpToLineBeforeTheFirstLabelEntersTheImplicitLabel) {
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,,p1", "2,,p2", "3,@L,"}, "k"), S_OK);
    player_->Reset(nullptr);
    EXPECT_EQ(player_->JumpToLine("k", 2), S_OK);
    EXPECT_EQ(Where(), "__label_1__@2");
}

}  // namespace
