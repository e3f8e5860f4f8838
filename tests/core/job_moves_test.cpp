// Moves of jobs between parents and trees, and the frame's hold on what it
// walks, run through real frames of a root job (the sanitizers catch a job
// freed while a frame still names it).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/interface_mng.h"
#include "support/root_doubles.h"

using ::testing::ElementsAre;

namespace {

// A drawn input sprite that counts its hooks and may act in its step.
class MoveSprite final : public TestSprite {
public:
    MoveSprite(CallLog* log, std::string name) : TestSprite(log, std::move(name), 0x1003) { Place(10, 10, 20, 20); }
    void OnAttach() override { ++attaches; }
    void OnDetach() override {
        ++detaches;
        TestSprite::OnDetach();
    }
    void OnUpdate() override {
        TestSprite::OnUpdate();
        if (on_step) on_step();
    }
    int attaches = 0;
    int detaches = 0;
    std::function<void()> on_step;
};

class JobMoves : public ::testing::Test {
protected:
    void SetUp() override {
        root = NewRoot();
        mouse = ref_ptr<FakeMouse>(new FakeMouse);
        input = ref_ptr<FakeInput>(new FakeInput);
        root->SetInputDevices(mouse.get(), input.get());
    }
    ref_ptr<KestRootJob> NewRoot() {
        ref_ptr<KestRootJob> r(new KestRootJob);
        const SIZE size = {200, 200};
        r->InitDrawTarget(&size);
        const RECT screen = {0, 0, 200, 200};
        r->SetScreenRects(&screen, &screen);
        return r;
    }
    ref_ptr<MoveSprite> Make(const std::string& name) { return ref_ptr<MoveSprite>(new MoveSprite(&log, name)); }
    std::vector<std::string> Children(KestJob* job) {
        std::vector<std::string> names;
        KestJobEnumHandle* h = job->BeginEnum();
        while (KestJob* c = job->EnumNext(h)) names.push_back(static_cast<MoveSprite*>(c)->Name());
        job->EndEnum(h);
        return names;
    }

    KestInterfaceMng registry;
    CallLog log;
    // Outlives the root: steps that reach into a test's locals look first.
    bool stress_running = false;
    ref_ptr<KestRootJob> root;
    ref_ptr<FakeMouse> mouse;
    ref_ptr<FakeInput> input;
};

// Each shape: where the moved job a (with its child a1) sits, where it goes,
// and what it must be after the frames that follow.
TEST_F(JobMoves, MovesBetweenTreesAttachOnceAndStepFromTheNextFrame) {
    enum Where { kLoose, kLive, kOtherRoot };
    struct Case {
        const char* name;
        Where from, to;
        bool live_after;
        int attaches;  // of a over the whole case
        int detaches;
    } cases[] = {
        {"detached to attached", kLoose, kLive, true, 1, 0},
        {"attached to detached", kLive, kLoose, false, 1, 0},
        {"between two detached parents", kLoose, kLoose, false, 0, 0},
        {"between two attached parents", kLive, kLive, true, 1, 0},
        {"from another root's tree", kOtherRoot, kLive, true, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<KestRootJob> other = NewRoot();
        auto place = [&](Where w, const std::string& name) {
            auto p = Make(name);
            if (w == kLive) root->AddChild(p.get(), 1);
            if (w == kOtherRoot) other->AddChild(p.get(), 1);
            return p;
        };
        auto from = place(c.from, "from"), to = place(c.to, "to");
        auto a = Make("a"), a1 = Make("a1");
        from->AddChild(a.get(), 1);
        a->AddChild(a1.get(), 1);
        root->RunFrame();
        other->RunFrame();
        to->AddChild(a.get(), 2);
        // Listed under the new parent only (or waiting for its flush).
        EXPECT_TRUE(Children(from.get()).empty());
        EXPECT_EQ(a->GetParent(), to.get());
        const int steps_before = a->steps, child_steps_before = a1->steps;
        root->RunFrame();
        other->RunFrame();
        root->RunFrame();
        EXPECT_THAT(Children(to.get()), ElementsAre("a"));
        EXPECT_EQ(a->GetRoot(), c.live_after ? root.get() : nullptr);
        EXPECT_EQ(a1->GetRoot(), a->GetRoot());
        EXPECT_EQ(a->attaches, c.attaches);
        EXPECT_EQ(a1->attaches, c.attaches);
        EXPECT_EQ(a->detaches, c.detaches);
        if (c.live_after) {
            EXPECT_GE(a->steps - steps_before, 1);
            EXPECT_EQ(a1->steps - child_steps_before, a->steps - steps_before);
        } else {
            EXPECT_EQ(a->steps, steps_before);
        }
        // Detached during a frame and freed: the next frames run clean.
        MoveSprite* raw = a.get();
        raw->on_step = [raw] { raw->Detach(); };
        a.reset();
        a1.reset();
        root->RunFrame();
        root->RunFrame();
        other->RunFrame();
        if (c.live_after) {
            EXPECT_TRUE(Children(to.get()).empty());
        }
        to->Detach();
        from->Detach();
        root->RunFrame();
        other->DetachAll();
    }
}

TEST_F(JobMoves, MovesThatWouldCloseACycleAreRefused) {
    auto x = Make("x"), y = Make("y"), z = Make("z");
    y->AddChild(z.get(), 1);
    x->AddChild(z.get(), 2);  // z leaves y at once
    EXPECT_TRUE(Children(y.get()).empty());
    EXPECT_EQ(z->AddChild(y.get(), 1), S_OK);  // y under z: no cycle now
    EXPECT_EQ(y->AddChild(z.get(), 3), E_FAIL);
    EXPECT_EQ(x->AddChild(x.get(), 3), E_FAIL);
    EXPECT_EQ(y->AddChild(x.get(), 3), E_FAIL);  // x is above y
    root->AddChild(x.get(), 1);
    root->RunFrame();
    EXPECT_EQ(y->GetRoot(), root.get());
    EXPECT_EQ(z->attaches, 1);
    EXPECT_EQ(y->attaches, 1);

    // Two detached parents both attached later: the moved job once.
    auto p = Make("p"), q = Make("q"), j = Make("j");
    p->AddChild(j.get(), 1);
    q->AddChild(j.get(), 2);
    root->AddChild(p.get(), 2);
    root->AddChild(q.get(), 3);
    root->RunFrame();
    EXPECT_EQ(j->attaches, 1);
    EXPECT_EQ(j->GetParent(), q.get());
    q->Detach();
    root->RunFrame();
    EXPECT_EQ(j->GetRoot(), nullptr);
    EXPECT_EQ(j->detaches, 1);
}

TEST_F(JobMoves, LeavingTheTreeByAMoveClearsCaptureFocusAndModalRoot) {
    auto w = Make("w"), b = Make("b"), loose = Make("loose");
    root->AddChild(w.get(), 1);
    w->AddChild(b.get(), 1);
    root->RunFrame();
    root->SetModalRoot(w.get());
    ASSERT_EQ(root->SetCapture(b.get()), S_OK);
    log.clear();
    loose->AddChild(w.get(), 2);
    EXPECT_EQ(root->GetCapture(), nullptr);
    EXPECT_EQ(root->GetFocus(), nullptr);
    EXPECT_EQ(root->GetModalRoot(), nullptr);
    EXPECT_THAT(log, ElementsAre("focusout:b"));
    // Freed now: the next frames' input finds nothing of them.
    loose.reset();
    w.reset();
    b.reset();
    mouse->MoveTo(15, 15);
    input->Press(KEST_BUTTON_RIGHT);
    root->RunFrame();
    root->RunFrame();
    EXPECT_EQ(root->GetFocus(), nullptr);
}

TEST_F(JobMoves, AHandlerThatDetachesItsJobInANestedFrameKeepsItAlive) {
    auto button = Make("button");
    button->SetKeep();
    root->AddChild(button.get(), 1);
    root->RunFrame();
    MoveSprite* raw = button.get();
    button.reset();  // the tree and the frame hold it now
    int after = 0;
    raw->on_input = [raw, &after, this] {
        raw->Detach();
        root->RunFrame();
        // Still alive under its own handler.
        after = raw->detaches;
    };
    root->RunFrame();
    EXPECT_EQ(after, 1);
    root->RunFrame();
    EXPECT_TRUE(root->GetInputList().empty());
}

TEST_F(JobMoves, AStepThatDetachesItsJobInANestedFrameKeepsItAliveForTheWalk) {
    auto waiter = Make("waiter"), child = Make("child");
    waiter->SetKeep();
    child->SetKeep();
    root->AddChild(waiter.get(), 1);
    waiter->AddChild(child.get(), 1);
    root->RunFrame();
    MoveSprite* raw = waiter.get();
    waiter.reset();  // the tree and the frame hold it now
    child.reset();
    bool waited = false;
    raw->on_step = [raw, &waited, this] {
        if (waited) return;
        waited = true;
        // A wait loop of frames inside the step; the job goes meanwhile.
        raw->Detach();
        root->RunFrame();
        root->RunFrame();
    };
    root->RunFrame();  // the walk then goes on into the freed job's children
    EXPECT_TRUE(waited);
    root->RunFrame();
    EXPECT_EQ(root->GetAllJobs().size(), 1u);
}

TEST_F(JobMoves, AStepThatMovesAWalkedSiblingLaterWalksItOnce) {
    auto a = Make("a"), b = Make("b"), d = Make("d");
    root->AddChild(a.get(), 1);
    root->AddChild(b.get(), 2);
    root->AddChild(d.get(), 3);
    auto c = Make("c");  // only a and this test hold c
    a->AddChild(c.get(), 1);
    root->RunFrame();
    const int a_steps = a->steps, c_steps = c->steps;
    KestJob* c_raw = c.get();
    bool moved = false;
    b->on_step = [&] {
        if (moved) return;
        moved = true;
        root->AddChild(a.get(), 5);  // a was walked already this frame, d not yet
        c.reset();                   // a alone holds c now
    };
    root->RunFrame();
    EXPECT_EQ(a->steps, a_steps + 1);
    EXPECT_EQ(root->GetAllJobs().size(), 5u);  // root, a, c, b, d: each once
    size_t listed = 0;
    for (const KestRootJob::Entry& e : root->GetDrawList()) listed += e.job == c_raw;
    EXPECT_EQ(listed, 1u);
    EXPECT_EQ(static_cast<MoveSprite*>(c_raw)->steps, c_steps + 1);
    root->RunFrame();
    root->RunFrame();
    EXPECT_THAT(Children(a.get()), ::testing::IsEmpty());
    EXPECT_THAT(Children(root.get()), ElementsAre("b", "d", "a"));
}

// Seeded moves, additions, detaches and frames over one live tree and a few
// loose parents; after every frame the tree and the roots must agree.
TEST_F(JobMoves, RandomTreesStayWhole) {
    std::mt19937 rng(20261212);
    std::vector<ref_ptr<MoveSprite>> jobs;
    for (int i = 0; i < 24; ++i) jobs.push_back(Make("j" + std::to_string(i)));
    std::vector<ref_ptr<MoveSprite>> loose;
    for (int i = 0; i < 3; ++i) loose.push_back(Make("l" + std::to_string(i)));
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    auto parent_of = [&](size_t k) -> KestJob* {
        if (k == 0) return root.get();
        if (k <= loose.size()) return loose[k - 1].get();
        return jobs[k - 1 - loose.size()].get();
    };
    const size_t parents = 1 + loose.size() + jobs.size();
    stress_running = true;
    for (auto& j : jobs) j->on_step = [&, self = j.get()] {
        if (!stress_running) return;
        if (rng() % 16 == 0) parent_of(pick(parents))->AddChild(self, static_cast<int>(rng() % 5));
        if (rng() % 32 == 0) self->Detach();
    };
    for (int frame = 0; frame < 300; ++frame) {
        for (int op = 0; op < 4; ++op) {
            MoveSprite* j = jobs[pick(jobs.size())].get();
            switch (rng() % 6) {
                case 0:
                case 1:
                case 2: parent_of(pick(parents))->AddChild(j, static_cast<int>(rng() % 5)); break;
                case 3: j->Detach(); break;
                case 4: {
                    // Let one job go and make a fresh one in its place.
                    auto& slot = jobs[pick(jobs.size())];
                    if (rng() % 2) slot->SetKeep();
                    slot = Make(slot->Name());
                    break;
                }
                default:
                    root->SetFocus(j);
                    break;
            }
        }
        root->RunFrame();
        // Every job reached from the root by the children lists is attached
        // to it and names the parent it is listed under.
        std::vector<KestJob*> pending{root.get()};
        size_t reached = 0;
        while (!pending.empty()) {
            KestJob* p = pending.back();
            pending.pop_back();
            ASSERT_LT(++reached, 1000u) << "frame " << frame;
            KestJobEnumHandle* h = p->BeginEnum();
            while (KestJob* c = p->EnumNext(h)) {
                ASSERT_EQ(c->GetParent(), p) << "frame " << frame;
                ASSERT_EQ(c->GetRoot(), root.get()) << "frame " << frame;
                pending.push_back(c);
            }
            p->EndEnum(h);
        }
        if (KestJob* f = root->GetFocus()) {
            ASSERT_EQ(f->GetRoot(), root.get());
        }
    }
    stress_running = false;
}

}  // namespace
