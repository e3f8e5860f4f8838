// The run loop driving a recording director over small tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "core/app_base.h"
#include "core/diag.h"
#include "core/kest_exception.h"
#include "core/sjis.h"
#include "support/file_bytes.h"
#include "scenario/scenario.h"
#include "support/recording_director.h"
#include "support/scenario_fixture.h"

namespace {

using Log = std::vector<std::string>;

class RunLoop : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        director_ = ref_ptr<RecordingDirector>(new RecordingDirector());
    }
    Log Play(const char* label) {
        director_->log.clear();
        EXPECT_EQ(player_->Reset(label), S_OK);
        EXPECT_EQ(player_->Run(director_.get()), S_OK);
        EXPECT_TRUE(player_->IsStackEmpty());
        return director_->log;
    }
    ref_ptr<RecordingDirector> director_;
};

// The run that stops before the subroutine ends there, the story with it:
// named in a box on the subroutine's row, which nothing else would say.
TEST_F(RunLoop, BigLabelFallsIntoTheNextAndStopsBeforeASubroutine) {
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,,a1", "3,@B,", "4,,b1", "5,&S,", "6,,s1"}), S_OK);
    EXPECT_EQ(Play("A"), (Log{"set_player", "label:A", "page:a1@2", "label:B", "page:b1@4", "clear_player"}));
    EXPECT_EQ(player_->GetGlobalCDB()->GetLong("labels/B")->GetValue(), 4);
    EXPECT_EQ(player_->GetDirector(), nullptr);
    EXPECT_EQ(boxes_, (std::vector<std::string>{"[t(5):5] " +
                                                std::string(SJIS("サブラベルに達したため、実行を終了します(S)"))}));
}

TEST_F(RunLoop, SubroutineBlockStopsBeforeTheNextBigLabel) {
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,&S,", "2,,s1", "3,*in,", "4,,s2", "5,@B,", "6,,b1"}), S_OK);
    EXPECT_EQ(Play("S"), (Log{"set_player", "label:S", "page:s1@2", "label:S.in", "page:s2@4", "clear_player"}));
}

TEST_F(RunLoop, EmptyLineCellEndsTheBlockAtRunTime) {
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,,a1", ",#note,", "4,,never"}), S_OK);
    EXPECT_EQ(Play("A"), (Log{"set_player", "label:A", "page:a1@2", "clear_player"}));
}

TEST_F(RunLoop, ContinuationRowKeepsTheLineAndSecondPlayIsRead) {
    const std::string arrow = SJIS("↓");
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,,first", arrow + ",,more", "3,,last"}), S_OK);
    EXPECT_EQ(Play("A"), (Log{"set_player", "label:A", "page:first@2", "page:more@2 (read)", "page:last@3", "clear_player"}));
    // The continuation row counts as read: the row above it was.
    // Read marks live in the global tree, so a later game reads them.
    EXPECT_EQ(Play("A"),
              (Log{"set_player", "label:A", "page:first@2 (read)", "page:more@2 (read)", "page:last@3 (read)", "clear_player"}));
}

TEST_F(RunLoop, CommandsReachTheDirectorWithTheirParameters) {
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,\"$say a b, \"\"c,d\"\",e\",", "3,,after"}), S_OK);
    EXPECT_EQ(Play("A"), (Log{"set_player", "label:A", "cmd:$say [a b] [c,d] [] [e]", "page:after@3", "clear_player"}));
}

TEST_F(RunLoop, JumpEntersTheLabelWithoutShowingItsRow) {
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,$jump,", "3,,skipped", "4,@B,", "5,,b1"}), S_OK);
    director_->on_command = [this](const std::string&, const std::vector<std::string>&) {
        EXPECT_EQ(player_->Go("B"), S_OK);
        return KEST_SC_SEQ_CONTINUE;
    };
    EXPECT_EQ(Play("A"), (Log{"set_player", "label:A", "cmd:$jump", "label:B", "page:b1@5", "clear_player"}));
}

// A table that repeats a label fails to load but keeps its rows; running
// into the second definition must not move back to the first (or to
// another table's), which would play the same rows for ever.
TEST_F(RunLoop, RepeatedLabelRowIsPassedOver) {
    int pages = 0;
    director_->on_page = [&pages](IGCDBNode*) { return ++pages > 8 ? KEST_SC_SEQ_EXIT : KEST_SC_SEQ_CONTINUE; };
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@a,", "2,,one", "3,@a,", "4,,two"}, "t1"), E_FAIL);
    EXPECT_EQ(boxes_, std::vector<std::string>{"[t1(3)] " + std::string(SJIS("同名のラベルが存在します[")) + "@a]"});
    EXPECT_EQ(Play("a"), (Log{"set_player", "label:a", "page:one@2", "page:two@4", "clear_player"}));

    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@b,", "2,,b1", "3,@a,", "4,,b2"}, "t2"), E_FAIL);
    pages = 0;
    EXPECT_EQ(Play("b"), (Log{"set_player", "label:b", "page:b1@2", "page:b2@4", "clear_player"}));
    EXPECT_EQ(player_->GetGlobalCDB()->GetLong("labels/b")->GetValue(), 4) << "the run stayed in b";
}

// Counts frames; the frame after the last one allowed asks to quit, as a
// reader closing the window does.
class QuitAfterApp final : public KestAppBase {
public:
    explicit QuitAfterApp(int frames) : allowed(frames) {}
    void Yield() override {
        if (++frames > allowed) RequestQuit(0);
        KestAppBase::Yield();
    }
    int allowed;
    int frames = 0;
};

// A story that goes round without a page keeps its meaning but still runs
// frames now and then, so the window is served and a close ends the run.
// A ring of jumps is named once, on each jump's row in the check's words;
// a loop the check cannot call a ring (a condition on its way) is logged
// once as rows without a page, where it grew long.
TEST_F(RunLoop, ALoopWithoutAPageRunsFramesAndIsNamedOnce) {
    const std::string arrow = SJIS("↓");
    const struct {
        const char* what;
        std::vector<std::string> rows;
        std::string logged;  // the system log's lines of rows without a page
        std::vector<std::string> boxes;
    } cases[] = {
        {"a jump to its own label",
         {"%line%,%seq%", "1,@A", "2,$go A"},
         "",
         {"[t(2):2] " + std::string(SJIS("go:ページのないループです(A)"))}},
        {"a ring of two jumps",
         {"%line%,%seq%", "1,@A", "2,$go B", "3,@B", "4,#note", "5,$go A"},
         "",
         {"[t(2):2] " + std::string(SJIS("go:ページのないループです(B)")),
          "[t(5):5] " + std::string(SJIS("go:ページのないループです(A)"))}},
        {"a loop through a condition",
         {"%line%,%seq%", "1,@A", "2,\"$cmp 1,==,1\"", "3,$true", arrow + ",$go A"},
         "[t(4):3] [RowsWithoutPage] 4096 rows ran without a page\n",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string log_path = (dir_ / "log_system.txt").string();
        std::filesystem::remove(log_path);
        SystemLog().SetFileName(log_path.c_str());
        ref_ptr<QuitAfterApp> app(new QuitAfterApp(6));
        RegisterCurrentApp(app.get());
        player_->ClearScenarioFiles();
        ASSERT_EQ(Append(c.rows), S_OK);
        player_->Reset("A");
        boxes_.clear();
        EXPECT_THROW(player_->Run(director_.get()), KestAppQuitException);
        EXPECT_EQ(app->frames, 7);
        EXPECT_FALSE(player_->IsStackEmpty()) << "the position is kept";
        RegisterCurrentApp(nullptr);
        SystemLog().SetFileName("log_system.txt");
        // Each box is in the log too.
        std::string logged;
        std::istringstream lines(FileBytes(log_path));
        for (std::string line; std::getline(lines, line);)
            if (line.find("[RowsWithoutPage]") != std::string::npos) logged += line + "\n";
        EXPECT_EQ(logged, c.logged);
        EXPECT_EQ(boxes_, c.boxes);
    }
}

// A long computation between two pages that ends is no loop: the log says
// what it saw, many rows without a page.
TEST_F(RunLoop, ALongComputationBetweenPagesIsLoggedAsManyRows) {
    const std::string log_path = (dir_ / "log_system.txt").string();
    SystemLog().SetFileName(log_path.c_str());
    // Past two frames' worth of rows, and ended.
    constexpr int kRows = 10000;
    std::vector<std::string> rows = {"%line%,%seq%,%text%", "1,@A,", "2,,before", "3,\"$fset n,0\","};
    for (int i = 0; i < kRows; ++i) rows.push_back(std::to_string(4 + i) + ",\"$fadd n,1\",");
    rows.push_back(std::to_string(4 + kRows) + ",,after");
    ASSERT_EQ(Append(rows), S_OK);
    player_->DefineVariable("n", true, 0, true);
    EXPECT_EQ(Play("A"),
              (Log{"set_player", "label:A", "page:before@2", "page:after@" + std::to_string(4 + kRows), "clear_player"}));
    SystemLog().SetFileName("log_system.txt");
    EXPECT_EQ(player_->GetVariable("n"), kRows);
    const std::string log = FileBytes(log_path);
    EXPECT_EQ(log, "[t(4098):4098] [RowsWithoutPage] 4096 rows ran without a page\n");
    EXPECT_EQ(log.find("Loop"), std::string::npos) << log;
    EXPECT_TRUE(boxes_.empty()) << boxes_[0];
}

// A subroutine that calls itself before any page would add a frame for
// ever: the call past the depth bound is refused on its row and reported
// once, the calls made return in turn, and the story goes on after the
// first call.
TEST_F(RunLoop, ASubroutineCallingItselfWithoutAPageStopsAtTheDepthBound) {
    ref_ptr<QuitAfterApp> app(new QuitAfterApp(200));  // a run that never ends fails
    RegisterCurrentApp(app.get());
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,,one", "3,\"$gosub S,R\",", "4,@R,", "5,,two", "6,&S,",
                      "7,\"$gosub S,r\",", "8,*r,", "9,$return,"}),
              S_OK);
    Log log;
    EXPECT_NO_THROW(log = Play("A"));
    RegisterCurrentApp(nullptr);
    EXPECT_EQ(std::count(log.begin(), log.end(), "label:S"), std::ptrdiff_t(KestScenario::kMaxCallDepth - 1));
    const Log pages = {"page:one@2", "page:two@5"};
    Log shown;
    std::copy_if(log.begin(), log.end(), std::back_inserter(shown), [](const std::string& e) { return e.rfind("page:", 0) == 0; });
    EXPECT_EQ(shown, pages);
    // Then R's rows run onto the subroutine's label, which ends the story.
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_NE(boxes_[0].find(SJIS("gosub:呼び出しが深すぎます(S)")), std::string::npos) << boxes_[0];
    EXPECT_EQ(boxes_[0].rfind("[t(7):7] ", 0), 0u) << boxes_[0];
    EXPECT_EQ(boxes_[1], "[t(6):6] " + std::string(SJIS("サブラベルに達したため、実行を終了します(S)")));
}

TEST_F(RunLoop, RemovingTheRunningTableLeavesTheFrameItsRows) {
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,$drop,", "3,,still here", "4,,and here"}), S_OK);
    director_->on_command = [this](const std::string&, const std::vector<std::string>&) {
        EXPECT_EQ(player_->RemoveScenario("t"), S_OK);
        return KEST_SC_SEQ_CONTINUE;
    };
    EXPECT_EQ(Play("A"),
              (Log{"set_player", "label:A", "cmd:$drop", "page:still here@3", "page:and here@4", "clear_player"}));
    EXPECT_TRUE(player_->Labels().empty());
}

TEST_F(RunLoop, ExitResultKeepsTheCodeTheCommandSet) {
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,$end,", "3,,never"}), S_OK);
    director_->on_command = [this](const std::string&, const std::vector<std::string>&) {
        player_->GetSystemCDB()->GetString("exit/code")->SetValue("to_title");
        return KEST_SC_SEQ_EXIT;
    };
    EXPECT_EQ(Play("A"), (Log{"set_player", "label:A", "cmd:$end", "clear_player"}));
    EXPECT_STREQ(player_->GetSystemCDB()->GetString("exit/code")->GetValue(), "to_title");
}

TEST_F(RunLoop, PageResultTwoEndsTheRunWithAnEmptyCode) {
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,,one", "3,,two"}), S_OK);
    player_->GetSystemCDB()->GetString("exit/code")->SetValue("old");
    director_->on_page = [](IGCDBNode*) { return KEST_SC_SEQ_EXIT; };
    EXPECT_EQ(Play("A"), (Log{"set_player", "label:A", "page:one@2", "clear_player"}));
    EXPECT_STREQ(player_->GetSystemCDB()->GetString("exit/code")->GetValue(), "");
}

TEST_F(RunLoop, FirstPageOfARunHasAnEmptyPreviousPage) {
    ASSERT_EQ(Append({"%line%,%seq%,%text%,%name%", "1,@A,,", "2,,one,Tom", "3,,two,"}), S_OK);
    std::vector<std::string> previous;
    director_->on_page = [&](IGCDBNode*) {
        IGCDBNode* prev = player_->GetPrevPageCDB();
        IGCDBDataString* text = prev->FindDataString("text/text");
        previous.push_back(text ? text->GetValue() : "<empty>");
        return KEST_SC_SEQ_CONTINUE;
    };
    Play("A");
    EXPECT_EQ(previous, (std::vector<std::string>{"<empty>", "one"}));
    EXPECT_STREQ(player_->GetPageCDB()->GetString("text/text")->GetValue(), "two");
    EXPECT_STREQ(player_->GetPageCDB()->GetString("exec_ptr/label")->GetValue(), "A");
}

TEST_F(RunLoop, NothingToPlayAndNoDirector) {
    ASSERT_EQ(Append({"%line%,%seq%"}), S_OK);  // a header only: no empty page is shown
    EXPECT_EQ(Play("__label_0__"), (Log{"set_player", "clear_player"}));
    EXPECT_EQ(Play(nullptr), (Log{"set_player", "clear_player"}));
    EXPECT_EQ(player_->Run(nullptr), E_FAIL);
}

TEST_F(RunLoop, PlayModesAreClearedAroundATopLevelRun) {
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,,one"}), S_OK);
    IGCDBNode* s = player_->GetSystemCDB();
    s->GetLong("avg/auto_play/state")->SetValue(1);
    s->GetLong("avg/viewpoint/frametype")->SetValue(3);
    director_->on_page = [s](IGCDBNode*) {
        EXPECT_EQ(s->GetLong("avg/auto_play/state")->GetValue(), 0);
        s->GetLong("avg/skip_to_menu/state")->SetValue(1);
        return KEST_SC_SEQ_CONTINUE;
    };
    Play("A");
    EXPECT_EQ(s->GetLong("avg/skip_to_menu/state")->GetValue(), 0);
    EXPECT_EQ(s->GetLong("avg/viewpoint/frametype")->GetValue(), 0);
}

}  // namespace
