// The text history and the save point.
#include <gtest/gtest.h>

#include "scenario/scenario.h"
#include "support/scenario_fixture.h"
#include "support/scenario_probe.h"

namespace {

using History = PlayerTest;

// The optional extra path gets a Long of 1, a mark by which a test can tell which page a history
// entry took its data from.
ref_ptr<IGCDBNode> Page(const std::string& text, const char* extra = nullptr) {
    ref_ptr<IGCDBNode> p = NewCDBNode();
    p->GetString("text/text")->SetValue(text.c_str());
    if (extra) p->GetLong(extra)->SetValue(1);
    return p;
}
// A missing entry and an entry without text give different strings, so a failed comparison shows
// which of the two happened.
std::string EntryText(IGCDBNode* entry) {
    if (!entry) return "<null>";
    IGCDBDataString* s = entry->FindDataString("text/text");
    return s ? s->GetValue() : "<none>";
}

TEST_F(History, NewestFirstWithinTheCapacity) {
    EXPECT_EQ(player_->GetHistoryCount(), 0);
    // One more than the default capacity of 200: page "0" drops out, index 0 holds "200" and index
    // 199 holds "1".
    for (int i = 0; i < 201; ++i) player_->AddHistory(Page(std::to_string(i)).get(), true);
    EXPECT_EQ(player_->GetHistoryCount(), 200);
    EXPECT_EQ(EntryText(player_->GetHistory(0)), "200");
    EXPECT_EQ(EntryText(player_->GetHistory(199)), "1");
    EXPECT_EQ(player_->GetHistory(200), nullptr);
    EXPECT_EQ(player_->GetHistory(-1), nullptr);
    player_->SetHistoryLimits(0, 10);  // no limit; clears
    EXPECT_EQ(player_->GetHistoryCount(), 0);
    for (int i = 0; i < 250; ++i) player_->AddHistory(Page("x").get(), true);
    EXPECT_EQ(player_->GetHistoryCount(), 250);
}

// The last argument of AddHistory says whether the entry is complete. After false, the next page
// is merged into the same entry: the texts are appended in order, "one" and "two" to "onetwo",
// while the other data comes from the newer page. Once a page was added with true, the next one
// starts an entry of its own.
TEST_F(History, AnOpenEntryJoinsTheNextPage) {
    player_->AddHistory(Page("one", "first_only").get(), false);  // nothing to join yet
    EXPECT_EQ(player_->GetHistoryCount(), 1);
    player_->AddHistory(Page("two", "second_only").get(), true);
    ASSERT_EQ(player_->GetHistoryCount(), 1);
    IGCDBNode* joined = player_->GetHistory(0);
    EXPECT_EQ(EntryText(joined), "onetwo");
    EXPECT_NE(joined->FindDataLong("second_only"), nullptr);
    EXPECT_EQ(joined->FindDataLong("first_only"), nullptr);
    player_->AddHistory(Page("three").get(), true);
    EXPECT_EQ(player_->GetHistoryCount(), 2);
    EXPECT_EQ(EntryText(player_->GetHistory(0)), "three");
}

// The save point must not see later joins. If joining wrote into a node that the save point also
// holds, its entry would read "ab" here instead of "a".
TEST_F(History, JoiningLeavesTheSavePointsEntryAsItWas) {
    player_->AddHistory(Page("a").get(), false);
    player_->TakeSavePoint();
    ASSERT_EQ(player_->GetSavePoint().history.size(), 1u);
    player_->AddHistory(Page("b").get(), true);
    EXPECT_EQ(EntryText(player_->GetHistory(0)), "ab");
    EXPECT_EQ(EntryText(player_->GetSavePoint().history[0].get()), "a");
}

TEST_F(History, SavePointKeepsPageStackLocalsAndNewestEntries) {
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,,a", "3,&S,", "4,,s"}), S_OK);
    for (int i = 0; i < 30; ++i) player_->AddHistory(Page(std::to_string(i)).get(), true);
    player_->Reset("A");
    for (int i = 0; i < 30; ++i) player_->AddHistory(Page(std::to_string(i)).get(), true);
    ASSERT_EQ(player_->Gosub("S", "A"), S_OK);
    player_->GetPageCDB()->GetString("text/text")->SetValue("on screen");
    player_->DefineVariable("v", true, 7, true);
    player_->TakeSavePoint();

    const SavePoint& sp = player_->GetSavePoint();
    EXPECT_TRUE(sp.thumbnail_pending);
    EXPECT_EQ(EntryText(sp.page.get()), "on screen");
    // The save point takes fewer entries than the history holds: the newest ten of the pages 0 to
    // 29, from 29 down to 20.
    ASSERT_EQ(sp.history.size(), 10u);
    EXPECT_EQ(EntryText(sp.history.front().get()), "29");
    EXPECT_EQ(EntryText(sp.history.back().get()), "20");
    EXPECT_STREQ(sp.stack->GetString("0/label")->GetValue(), "A");
    EXPECT_EQ(sp.stack->GetLong("0/lineno")->GetValue(), 1);
    EXPECT_STREQ(sp.stack->GetString("1/label")->GetValue(), "S");
    EXPECT_EQ(sp.stack->GetLong("1/lineno")->GetValue(), 3);
    EXPECT_EQ(sp.stack->FindNode("2"), nullptr);
    ref_ptr<IGCDBNode> local = NewCDBNode();
    // The locals are kept as a stream and not as a tree, so they are rewound and loaded into a
    // fresh node before the variable can be read.
    sp.local->Seek(0);
    ASSERT_GT(local->Load(sp.local.get()), 0);
    EXPECT_EQ(local->GetLong("flags/v")->GetValue(), 7);

    // The next request captures (and clears) the pending thumbnail.
    player_->RunPendingRequest();
    EXPECT_FALSE(player_->GetSavePoint().thumbnail_pending);
    // With save points off (a nested run) nothing changes.
    KestScenarioProbe::EnableSavePoints(player_.get(), false);
    player_->GetPageCDB()->GetString("text/text")->SetValue("later");
    player_->TakeSavePoint();
    EXPECT_EQ(EntryText(player_->GetSavePoint().page.get()), "on screen");
    EXPECT_FALSE(player_->GetSavePoint().thumbnail_pending);
}

// A page deep in calls (a subroutine that called itself up to the depth
// bound) takes a save point like any other: the frames that stayed as they
// were keep their entries, so a page costs what changed, not the depth.
TEST_F(History, ASavePointRewritesOnlyTheFramesThatChanged) {
    // Walks the children "0", "1" and so on until a number is missing. An entry left behind above
    // the top frame would therefore show up in the string.
    auto frames = [&](const SavePoint& sp) {
        std::string out;
        for (int i = 0; IGCDBNode* f = sp.stack->FindNode(std::to_string(i).c_str()); ++i)
            out += std::string(f->GetString("label")->GetValue()) + ":" +
                   std::to_string(f->GetLong("lineno")->GetValue()) + " ";
        return out;
    };
    KestScenarioProbe::PushFrame(player_.get(), "t", 1, 10, "A");
    KestScenarioProbe::PushFrame(player_.get(), "t", 1, 11, "S");
    KestScenarioProbe::PushFrame(player_.get(), "t", 1, 12, "S");
    player_->TakeSavePoint();
    // Fetched once and read again after later save points, so the checks below rely on it
    // following the player's current one.
    const SavePoint& sp = player_->GetSavePoint();
    ASSERT_TRUE(sp.stack);
    EXPECT_EQ(frames(sp), "A:10 S:11 S:12 ");
    // Plain pointers kept to compare identity: the same address later on means the entry was kept
    // and not built again. They hold no reference, so they must not be used once the stack node is
    // gone.
    IGCDBNode* bottom = sp.stack->FindNode("0");
    IGCDBNode* middle = sp.stack->FindNode("1");

    // The top frame moves on to another line, and calls one more.
    player_->Return();
    KestScenarioProbe::PushFrame(player_.get(), "t", 1, 20, "S");
    KestScenarioProbe::PushFrame(player_.get(), "t", 1, 30, "T");
    player_->TakeSavePoint();
    EXPECT_EQ(frames(sp), "A:10 S:11 S:20 T:30 ");
    EXPECT_EQ(sp.stack->FindNode("0"), bottom);
    EXPECT_EQ(sp.stack->FindNode("1"), middle);

    // Three frames return, and another label takes the place of the second.
    player_->Return();
    player_->Return();
    player_->Return();
    KestScenarioProbe::PushFrame(player_.get(), "t", 1, 11, "U");
    player_->TakeSavePoint();
    // The stack shrank from four frames to two, so the entries "2" and "3" have to be removed as
    // well.
    EXPECT_EQ(frames(sp), "A:10 U:11 ");
    EXPECT_EQ(sp.stack->FindNode("0"), bottom);

    // A reset empties the save point; the next one starts anew.
    player_->Reset(nullptr);
    EXPECT_FALSE(player_->GetSavePoint().stack);
    KestScenarioProbe::PushFrame(player_.get(), "t", 1, 5, "B");
    player_->TakeSavePoint();
    EXPECT_EQ(frames(player_->GetSavePoint()), "B:5 ");
}

}  // namespace
