// Nested runs with their arguments and the continual effects bounded by
// the label scope that started them.
#include <gtest/gtest.h>

#include <functional>

#include "core/sjis.h"
#include "scenario/scenario.h"
#include "support/recording_director.h"
#include "support/scenario_fixture.h"

namespace {

using Log = std::vector<std::string>;

class NestedRuns : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // A's block ends on the empty row, before the subroutine's.
        ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,$call,", "3,,a2", ",,", "4,&S,", "5,,s1", "6,@B,", "7,,b1"},
                         "n"),
                  S_OK);
        director_ = ref_ptr<RecordingDirector>(new RecordingDirector());
    }
    std::string Arg(int n) {
        IGCDBDataString* s = player_->GetLocalCDB()->FindDataString(("define/arg" + std::to_string(n)).c_str());
        return s ? s->GetValue() : "<none>";
    }
    ref_ptr<RecordingDirector> director_;
};

TEST_F(NestedRuns, SubroutineRunsWithItsArgumentsAndRestoresTheOuterRun) {
    ref_ptr<RecordingDirector> inner(new RecordingDirector());
    inner->player = player_.get();
    std::vector<std::string> args_seen;
    inner->on_page = [&](IGCDBNode*) {
        for (int n = 1; n <= 3; ++n) args_seen.push_back(Arg(n));
        EXPECT_EQ(player_->StackDepth(), 1u);
        EXPECT_EQ(player_->RunLevel(), 2);
        EXPECT_EQ(player_->GetDirector(), inner.get());
        return KEST_SC_SEQ_CONTINUE;
    };
    director_->on_command = [&](const std::string&, const std::vector<std::string>&) {
        player_->RunSubroutine(inner.get(), "S", "one", "two", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
        return KEST_SC_SEQ_CONTINUE;
    };
    player_->Reset("A");
    ASSERT_EQ(player_->Run(director_.get()), S_OK);
    // The outer director kept the run; the inner one only served pages.
    EXPECT_EQ(director_->log, (Log{"set_player", "label:A", "cmd:$call", "page:a2@3", "clear_player"}));
    EXPECT_EQ(inner->log, (Log{"label:S", "page:s1@5"}));
    EXPECT_EQ(args_seen, (std::vector<std::string>{"one", "two", ""}));
    for (int n = 1; n <= 9; ++n) EXPECT_EQ(Arg(n), "") << n;
}

TEST_F(NestedRuns, SubroutineOutsideARunAttachesItsDirector) {
    player_->Reset(nullptr);
    EXPECT_EQ(player_->RunSubroutine(nullptr, "S", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr),
              E_FAIL);  // no director to run with
    EXPECT_EQ(player_->RunSubroutine(director_.get(), "S", "x", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr),
              S_OK);
    EXPECT_EQ(director_->log, (Log{"set_player", "label:S", "page:s1@5", "clear_player"}));
    EXPECT_EQ(player_->GetDirector(), nullptr);
    EXPECT_TRUE(player_->IsStackEmpty());
    EXPECT_EQ(player_->RunLevel(), 0);
    // A label that does not exist runs nothing.
    director_->log.clear();
    EXPECT_EQ(player_->RunMemory(director_.get(), "none", true), S_OK);
    EXPECT_TRUE(director_->log.empty());
}

// A nested run's label that is not there is named on the row that asked
// for the run (the page of an effect macro, the command row), not on the
// empty frame of a run that never began; the outer run goes on.
TEST_F(NestedRuns, ALabelThatIsNotThereIsNamedOnTheRowThatAskedForIt) {
    const struct {
        const char* what;
        std::function<void(KestScenario*)> run;
    } cases[] = {
        {"subroutine",
         [](KestScenario* p) {
             p->RunSubroutine(nullptr, "nowhere", "a", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr);
         }},
        {"memory", [](KestScenario* p) { p->RunMemory(nullptr, "nowhere", true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes_.clear();
        director_->log.clear();
        director_->on_command = [&](const std::string&, const std::vector<std::string>&) {
            c.run(player_.get());
            return KEST_SC_SEQ_CONTINUE;
        };
        player_->Reset("A");
        ASSERT_EQ(player_->Run(director_.get()), S_OK);
        EXPECT_EQ(boxes_, (Log{std::string("[n(2):2] ") + SJIS("go:指定ラベルが見つからない:(nowhere);")}));
        // The page after the row is shown (read the second time round).
        ASSERT_EQ(director_->log.size(), 5u);
        EXPECT_EQ(director_->log[2], "cmd:$call");
        EXPECT_EQ(director_->log[3].rfind("page:a2@3", 0), 0u) << director_->log[3];
        EXPECT_EQ(player_->GetVariable("%memory%"), 0);
    }
}

TEST_F(NestedRuns, MemoryRunKeepsTheOuterStack) {
    player_->Reset("B");
    EXPECT_EQ(player_->RunMemory(director_.get(), "S", false), S_OK);
    EXPECT_EQ(director_->log, (Log{"set_player", "label:S", "page:s1@5", "clear_player"}));
    ASSERT_EQ(player_->StackDepth(), 1u);
    EXPECT_EQ(player_->CurrentFrame()->label.key, "B");
}

// An effect as the page builder leaves it.
ref_ptr<IGCDBNode> Effect(int level, int count, const char* label) {
    ref_ptr<IGCDBNode> e = NewCDBNode();
    e->GetString("command")->SetValue("shake");
    e->GetLong("sys/stack_level")->SetValue(level);
    e->GetLong("sys/exec_count")->SetValue(count);
    e->GetString("sys/label")->SetValue(label);
    e->GetLong("sys/lifetime")->SetValue(0);
    return e;
}

TEST_F(NestedRuns, ContinualEffectsEndWithTheirScopeUnlessKept) {
    player_->Reset("A");
    IGCDBNode* page = player_->GetPageCDB();
    player_->AddContinualEffect("kept", Effect(1, 0, "A").get());
    player_->AddContinualEffect("plain", Effect(1, 0, "A").get());
    player_->AddContinualEffect("other_run", Effect(1, 5, "A").get());
    player_->KeepContinualEffect("kept");
    player_->KeepContinualEffect("missing");  // nothing to mark
    EXPECT_EQ(page->FindNode("effect/continual/missing"), nullptr);

    ASSERT_EQ(player_->Go("B"), S_OK);  // leaving A
    EXPECT_EQ(page->FindNode("effect/continual/plain"), nullptr);
    ASSERT_NE(page->FindNode("effect/continual/kept"), nullptr);
    EXPECT_STREQ(page->GetString("effect/continual/kept/sys/label")->GetValue(), "B");
    EXPECT_EQ(page->GetLong("effect/continual/kept/sys/continual")->GetValue(), 0);
    EXPECT_NE(page->FindNode("effect/continual/other_run"), nullptr);

    player_->AgeContinualEffects();
    EXPECT_EQ(page->GetLong("effect/continual/kept/sys/lifetime")->GetValue(), 1);

    ASSERT_EQ(player_->GoEx("A"), S_OK);  // leaving B ends it this time
    EXPECT_EQ(page->FindNode("effect/continual/kept"), nullptr);
    EXPECT_NE(page->FindNode("effect/continual/other_run"), nullptr);
    player_->RemoveContinualEffect("other_run");
    EXPECT_EQ(page->FindNode("effect/continual/other_run"), nullptr);
}

// Lifetimes as a save may hand them back: each grows by one per page and
// stops at the largest, never wrapping into a new effect's 0.
TEST_F(NestedRuns, ContinualEffectLifetimesGrowAndStopAtTheLargest) {
    player_->Reset("A");
    IGCDBNode* page = player_->GetPageCDB();
    const struct {
        const char* id;
        int32_t saved, aged;
    } cases[] = {{"new", 0, 1}, {"old", 41, 42}, {"near_end", INT32_MAX - 1, INT32_MAX}, {"at_end", INT32_MAX, INT32_MAX},
                 {"negative", INT32_MIN, INT32_MIN + 1}};
    for (const auto& c : cases) {
        ref_ptr<IGCDBNode> e = Effect(1, 0, "A");
        e->GetLong("sys/lifetime")->SetValue(c.saved);
        player_->AddContinualEffect(c.id, e.get());
        page->GetLong((std::string("effect/continual/") + c.id + "/sys/lifetime").c_str())->SetValue(c.saved);
    }
    player_->AgeContinualEffects();
    for (const auto& c : cases)
        EXPECT_EQ(page->GetLong((std::string("effect/continual/") + c.id + "/sys/lifetime").c_str())->GetValue(),
                  c.aged)
            << c.id;
}

TEST_F(NestedRuns, SubroutineEffectEndsAtItsReturn) {
    player_->Reset("A");
    ASSERT_EQ(player_->Gosub("S", "B"), S_OK);
    player_->AddContinualEffect("sub", Effect(2, 0, "S").get());
    player_->AddContinualEffect("outer", Effect(1, 0, "B").get());
    player_->Return();
    IGCDBNode* page = player_->GetPageCDB();
    EXPECT_EQ(page->FindNode("effect/continual/sub"), nullptr);
    EXPECT_NE(page->FindNode("effect/continual/outer"), nullptr);
    // Re-adding replaces the node whole.
    ref_ptr<IGCDBNode> again = Effect(1, 0, "B");
    again->GetString("command")->SetValue("flash");
    player_->AddContinualEffect("outer", again.get());
    EXPECT_STREQ(page->GetString("effect/continual/outer/command")->GetValue(), "flash");
}

}  // namespace
