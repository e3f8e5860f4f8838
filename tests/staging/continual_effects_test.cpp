// The director's continual effects: made, refreshed, restarted and ended
// page by page to match the page's continual-effect nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "staging/support/director_stage.h"
#include "store/cdb_node.h"

namespace {

using namespace director_stage;

std::vector<std::string> g_log;

// Logs what the director asks of it, tagged with its serial number.
class LoggingEffect final : public KestScEffect {
public:
    explicit LoggingEffect(int serial) : serial_(serial) {}
    HRESULT Init(const char* command, KestScDirector* director) override {
        g_log.push_back(Tag() + "init:" + command);
        return KestScEffect::Init(command, director);
    }
    void SetCommand(IGCDBNode* node, IGCDBNode*) override {
        if (!node) {
            g_log.push_back(Tag() + "end");
            Detach();
            return;
        }
        IGCDBDataLong* life = node->FindDataLong("sys/lifetime");
        g_log.push_back(Tag() + "set:" + node->GetName() + "," + std::to_string(life ? life->GetValue() : -1));
    }

private:
    std::string Tag() const { return "#" + std::to_string(serial_) + " "; }
    int serial_;
};

// Makes logging effects for "fx" commands; the lines it is asked to run
// are logged and may run a hook.
class EffectDirector final : public KestScDirector {
public:
    HRESULT SetupFonts() override { return S_OK; }
    ref_ptr<KestScEffect> CreateEffect(IGCDBNode* command) override {
        IGCDBDataString* name = command->FindDataString("command");
        if (!name || std::string(name->GetValue()) != "fx") return {};
        return ref_ptr<KestScEffect>(new LoggingEffect(++made));
    }
    HRESULT ExecEffectCommand(IGCDBNode* command, IGCDBNode* page, bool checkOnly) override {
        g_log.push_back(std::string("line:") + command->FindDataString("command")->GetValue());
        if (on_line) on_line(command, page);
        (void)checkOnly;
        return S_OK;
    }
    int made = 0;
    std::function<void(IGCDBNode*, IGCDBNode*)> on_line;
};

class ContinualEffects : public DirectorStage {
protected:
    void SetUp() override {
        DirectorStage::SetUp();
        g_log.clear();
        director = ref_ptr<EffectDirector>(new EffectDirector());
        director->Open();
        director->SetPlayer(player.get());
    }
    void TearDown() override {
        director->ClearPlayer();
        director->Close();
        director.reset();
        DirectorStage::TearDown();
    }
    IGCDBNode* Page() { return player->GetPageCDB(); }
    // A continual node as the player leaves it on the page.
    void Issue(const char* id, const char* command = "fx") {
        IGCDBNode* node = Page()->CreateNode((std::string("effect/continual/") + id).c_str());
        node->GetString("command")->SetValue(command);
        node->GetLong("sys/lifetime")->SetValue(0);
    }
    void Age() {
        IGCDBNode* all = Page()->CreateNode("effect/continual");
        KestCDBIter* it = all->BeginChildren();
        while (IGCDBNode* node = all->NextChild(it)) {
            IGCDBDataLong* life = node->GetLong("sys/lifetime");
            life->SetValue(life->GetValue() + 1);
        }
        all->EndChildren(it);
    }
    std::vector<std::string> RunPage() {
        g_log.clear();
        EXPECT_EQ(director->RunPageEffects(Page()), S_OK);
        Frames(1);
        return g_log;
    }
    std::vector<std::string> Ids() {
        std::vector<std::string> out;
        for (const auto& [id, entry] : director->GetContinualEffects()) {
            EXPECT_FALSE(entry.touched) << id;
            out.push_back(id);
        }
        return out;
    }

    ref_ptr<EffectDirector> director;
};

using Log = std::vector<std::string>;

// Children in the node's own walk order.
Log ChildNames(IGCDBNode* node) {
    Log out;
    KestCDBIter* it = node->BeginChildren();
    while (IGCDBNode* child = node->NextChild(it)) out.push_back(child->GetName());
    node->EndChildren(it);
    return out;
}

TEST_F(ContinualEffects, MadeRefreshedRestartedAndEnded) {
    Issue("rain");
    EXPECT_EQ(RunPage(), (Log{"#1 init:fx", "#1 set:rain,0"}));
    KestScEffect* first = director->FindContinualEffect("rain");
    ASSERT_NE(first, nullptr);
    ref_ptr<KestScEffect> held(first);
    EXPECT_EQ(first->GetParent(), director->GetBaseSprite());
    EXPECT_EQ(first->GetPriority(), 0);
    EXPECT_EQ(first->GetDirector(), director.get());
    EXPECT_EQ(first->GetCommandName(), "fx");

    Age();
    EXPECT_EQ(RunPage(), (Log{"#1 set:rain,1"}));
    EXPECT_EQ(director->FindContinualEffect("rain"), first);

    // Issued again: the old one ends, a new one starts on the same page.
    Issue("rain");
    EXPECT_EQ(RunPage(), (Log{"#1 end", "#2 init:fx", "#2 set:rain,0"}));
    EXPECT_FALSE(held->HasParent());
    EXPECT_NE(director->FindContinualEffect("rain"), first);

    Page()->RemoveNode("effect/continual/rain");
    EXPECT_EQ(RunPage(), (Log{"#2 end"}));
    EXPECT_TRUE(Ids().empty());
}

TEST_F(ContinualEffects, ChildOrderToMakeKeyOrderToSweep) {
    const Log ids = {"d", "a", "c", "b"};
    for (const std::string& id : ids) Issue(id.c_str());
    Issue("made_up", "no_such_effect");
    Log walk = ChildNames(Page()->FindNode("effect/continual"));
    walk.erase(std::find(walk.begin(), walk.end(), "made_up"));
    ASSERT_NE(walk, (Log{"a", "b", "c", "d"})) << "the walk order must differ from the key order here";
    Log expected;
    std::map<std::string, int> serial;
    for (const std::string& id : walk) {
        serial[id] = static_cast<int>(serial.size()) + 1;
        const std::string tag = "#" + std::to_string(serial[id]) + " ";
        expected.push_back(tag + "init:fx");
        expected.push_back(tag + "set:" + id + ",0");
    }
    EXPECT_EQ(RunPage(), expected);
    EXPECT_EQ(Ids(), (Log{"a", "b", "c", "d"}));
    // Added at priority 0 in the order they were made.
    std::vector<KestJob*> order, made;
    KestJob* base = director->GetBaseSprite();
    KestJobEnumHandle* h = base->BeginEnum();
    while (KestJob* child = base->EnumNext(h))
        if (dynamic_cast<KestScEffect*>(child)) order.push_back(child);
    base->EndEnum(h);
    for (const std::string& id : walk) made.push_back(director->FindContinualEffect(id));
    EXPECT_EQ(order, made);
    // A node without an effect class stays on the page, effect-less.
    EXPECT_NE(Page()->FindNode("effect/continual/made_up"), nullptr);

    // A page without continual nodes ends every effect, in key order.
    Page()->RemoveNode("effect/continual");
    expected.clear();
    for (const char* id : {"a", "b", "c", "d"}) expected.push_back("#" + std::to_string(serial[id]) + " end");
    EXPECT_EQ(RunPage(), expected);
    EXPECT_TRUE(Ids().empty());
}

TEST_F(ContinualEffects, ReissuedAsACommandWithoutEffectLeavesNoEntry) {
    Issue("rain");
    RunPage();
    Issue("rain", "no_such_effect");
    EXPECT_EQ(RunPage(), (Log{"#1 end"}));
    EXPECT_TRUE(Ids().empty());
    Age();
    EXPECT_EQ(RunPage(), Log{});
}

TEST_F(ContinualEffects, LinesRunFirstAndMayAddOrStopEffects) {
    IGCDBNode* lines = Page()->CreateNode("effect/line");
    lines->CreateNode("0")->GetString("command")->SetValue("start");
    lines->CreateNode("1")->GetString("command")->SetValue("stop");
    Issue("old");
    RunPage();
    Age();
    director->on_line = [&](IGCDBNode* line, IGCDBNode* page) {
        EXPECT_EQ(page, Page());
        const std::string name = line->FindDataString("command")->GetValue();
        if (name == "start") Issue("new");
        if (name == "stop") player->RemoveContinualEffect("old");
    };
    EXPECT_EQ(RunPage(), (Log{"line:start", "line:stop", "#2 init:fx", "#2 set:new,0", "#1 end"}));
    EXPECT_EQ(Ids(), (std::vector<std::string>{"new"}));
}

// A line that copies another page over the page (as a macro does) leaves
// the lines still to run intact.
TEST_F(ContinualEffects, LinesAreHeldWhileTheyRun) {
    IGCDBNode* lines = Page()->CreateNode("effect/line");
    for (const char* n : {"0", "1", "2"}) lines->CreateNode(n)->GetString("command")->SetValue(n);
    ref_ptr<IGCDBNode> other = NewCDBNode();
    other->CreateNode("effect/line/9")->GetString("command")->SetValue("9");
    ref_ptr<IGCDBNode> saved = NewCDBNode();
    saved->CopyFrom(Page());
    director->on_line = [&](IGCDBNode*, IGCDBNode* page) {
        page->CopyFrom(other.get());
        page->CopyFrom(saved.get());
    };
    EXPECT_EQ(RunPage(), (Log{"line:0", "line:1", "line:2"}));
}

// The page's commands run in the order of the row, whatever order the
// node keeps its children in: a wait for a stand's move must come after
// the move.
TEST_F(ContinualEffects, LinesRunInRowOrder) {
    IGCDBNode* lines = Page()->CreateNode("effect/line");
    Log row;
    for (int i = 0; i < 6; ++i) {
        const std::string n = std::to_string(i);
        lines->CreateNode(n.c_str())->GetString("command")->SetValue(n.c_str());
        row.push_back("line:" + n);
    }
    Log walk;
    for (const std::string& n : ChildNames(lines)) walk.push_back("line:" + n);
    ASSERT_NE(walk, row) << "the node's own order must differ from the row's here";
    EXPECT_EQ(RunPage(), row);
}

}  // namespace
