#include "core/job.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/diag.h"
#include "core/micro_thread.h"
#include "core/root_job.h"
#include "core/sjis.h"
#include "core/support/job_recorder.h"
#include "platform/window_system.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class JobTree : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            boxes.push_back(r.text);
            captions.push_back(r.caption);
            return IDOK;
        });
        root = ref_ptr<KestRootJob>(new KestRootJob);
    }
    void TearDown() override {
        platform::SetMessageBoxHandler(nullptr);
    }
    ref_ptr<RecJob> Make(const std::string& name) { return ref_ptr<RecJob>(new RecJob(&log, name)); }

    JobLog log;
    std::vector<std::string> boxes;
    std::vector<std::string> captions;
    ref_ptr<KestRootJob> root;
};

TEST_F(JobTree, ChildrenRunInPriorityOrderAndEqualPrioritiesKeepInsertionOrder) {
    auto a = Make("a"), b = Make("b"), c = Make("c");
    root->AddChild(a.get(), 10);
    root->AddChild(b.get(), 5);
    root->AddChild(c.get(), 10);
    // Posted to an attached parent: nothing applied before its flush.
    EXPECT_EQ(root->GetChildCount(), 0u);
    EXPECT_FALSE(a->IsAttached());
    WalkFrame(root.get());
    EXPECT_THAT(ChildNames(root.get()), ElementsAre("b", "a", "c"));
    EXPECT_THAT(Only(log, "attach:"), ElementsAre("a", "b", "c"));  // in posting order
    log.clear();
    WalkFrame(root.get());
    EXPECT_THAT(Only(log, "update:"), ElementsAre("b", "a", "c"));
    EXPECT_EQ(a->GetRoot(), root.get());
    EXPECT_EQ(a->GetParent(), root.get());
    EXPECT_EQ(a->GetPriority(), 10);

    // Reverse enumeration runs from the highest priority down.
    std::vector<KestJob*> rev;
    KestJobEnumHandle* h = root->BeginEnumReverse();
    while (KestJob* j = root->EnumNextReverse(h)) rev.push_back(j);
    root->EndEnumReverse(h);
    EXPECT_THAT(rev, ElementsAre(c.get(), a.get(), b.get()));
}

TEST_F(JobTree, DetachedTreeAppliesAtOnceAndAttachesParentFirst) {
    auto p = Make("p"), c1 = Make("c1"), c2 = Make("c2"), g = Make("g");
    p->AddChild(c1.get(), 2);
    p->AddChild(c2.get(), 1);
    c1->AddChild(g.get(), 0);
    EXPECT_THAT(ChildNames(p.get()), ElementsAre("c2", "c1"));
    EXPECT_THAT(log, IsEmpty());  // no hooks outside a rooted tree
    root->AddChild(p.get(), 0);
    WalkFrame(root.get());
    EXPECT_THAT(Only(log, "attach:"), ElementsAre("p", "c2", "c1", "g"));
    EXPECT_EQ(g->GetRoot(), root.get());

    // Detach: deepest first, higher priorities first.
    log.clear();
    p->Detach();
    EXPECT_THAT(Only(log, "detach:"), IsEmpty());
    WalkFrame(root.get());
    EXPECT_THAT(Only(log, "detach:"), ElementsAre("g", "c1", "c2", "p"));
    EXPECT_EQ(p->GetRoot(), nullptr);
    EXPECT_EQ(g->GetRoot(), nullptr);
    EXPECT_FALSE(p->HasParent());
    EXPECT_EQ(root->GetChildCount(), 0u);
    // The subtree stays intact under its detached parent.
    EXPECT_THAT(ChildNames(p.get()), ElementsAre("c2", "c1"));
}

TEST_F(JobTree, AddThenRemoveBeforeFlushLeavesNoTrace) {
    auto a = Make("a");
    root->AddChild(a.get(), 3);
    a->Detach();
    WalkFrame(root.get());
    EXPECT_EQ(root->GetChildCount(), 0u);
    EXPECT_THAT(log, ElementsAre());
    // The link set by the cancelled add is gone too.
    EXPECT_FALSE(a->HasParent());
    EXPECT_EQ(a->RefCount(), 1);
}

TEST_F(JobTree, UnheldChildIsDroppedAtNextFlushUnlessKept) {
    {
        ref_ptr<RecJob> gone = Make("gone");
        ref_ptr<RecJob> kept = Make("kept");
        kept->SetKeep();
        EXPECT_TRUE(kept->IsKeep());
        root->AddChild(gone.get(), 0);
        root->AddChild(kept.get(), 0);
    }
    WalkFrame(root.get());  // adds applied; the requests let go of their hold
    WalkFrame(root.get());  // the parent holds the only reference now
    EXPECT_THAT(Only(log, "detach:"), ElementsAre("gone"));
    EXPECT_THAT(Only(log, "die:"), ElementsAre("gone"));
    EXPECT_THAT(ChildNames(root.get()), ElementsAre("kept"));
}

TEST_F(JobTree, RemovingTwiceRemovesOnce) {
    auto a = Make("a");
    root->AddChild(a.get(), 0);
    WalkFrame(root.get());
    a->Detach();
    a->Detach();
    WalkFrame(root.get());
    EXPECT_THAT(Only(log, "detach:"), ElementsAre("a"));
    EXPECT_EQ(a->RefCount(), 1);
}

// A removal is kept on the job it names, for its parent's next scan: a
// scan that passes the job by (it moved away at once) ends the removal, so
// the job may come back to that parent and stay.
TEST_F(JobTree, ARemovalThatMissedItsJobLapsesWithTheScan) {
    auto p = Make("p"), q = Make("q"), a = Make("a");
    root->AddChild(p.get(), 0);
    root->AddChild(q.get(), 1);
    p->AddChild(a.get(), 1);
    WalkFrame(root.get());
    log.clear();
    a->Detach();
    q->AddChild(a.get(), 2);
    WalkFrame(root.get());
    EXPECT_THAT(ChildNames(q.get()), ElementsAre("a"));
    p->AddChild(a.get(), 3);
    WalkFrame(root.get());
    WalkFrame(root.get());
    EXPECT_THAT(ChildNames(p.get()), ElementsAre("a"));
    EXPECT_EQ(a->GetRoot(), root.get());
    EXPECT_THAT(Only(log, "detach:"), IsEmpty());

    // Posted again, it is taken at the next scan, once.
    a->Detach();
    a->Detach();
    WalkFrame(root.get());
    EXPECT_THAT(ChildNames(p.get()), IsEmpty());
    EXPECT_THAT(Only(log, "detach:"), ElementsAre("a"));
    EXPECT_EQ(a->RefCount(), 1);
}

TEST_F(JobTree, SamePriorityAddChildChangesNothingEvenForAnotherParent) {
    auto p = Make("p"), q = Make("q"), a = Make("a");
    p->AddChild(a.get(), 4);
    q->AddChild(a.get(), 4);
    EXPECT_EQ(a->GetParent(), p.get());
    EXPECT_THAT(ChildNames(q.get()), IsEmpty());
}

TEST_F(JobTree, ReprioritisingMovesAtOnceWithoutHooks) {
    auto a = Make("a"), b = Make("b"), c = Make("c");
    root->AddChild(a.get(), 1);
    root->AddChild(b.get(), 2);
    root->AddChild(c.get(), 3);
    WalkFrame(root.get());
    log.clear();
    root->AddChild(a.get(), 9);
    EXPECT_THAT(ChildNames(root.get()), ElementsAre("b", "c", "a"));
    EXPECT_EQ(a->GetPriority(), 9);
    WalkFrame(root.get());
    EXPECT_THAT(Only(log, "attach:"), IsEmpty());
    EXPECT_THAT(Only(log, "detach:"), IsEmpty());
    EXPECT_EQ(a->RefCount(), 2);

    // The same under a parent that is not attached.
    log.clear();
    auto p = Make("p"), x = Make("x"), y = Make("y");
    p->AddChild(x.get(), 1);
    p->AddChild(y.get(), 2);
    p->AddChild(x.get(), 5);
    EXPECT_THAT(ChildNames(p.get()), ElementsAre("y", "x"));
    EXPECT_EQ(x->GetParent(), p.get());
    EXPECT_EQ(x->RefCount(), 2);
    EXPECT_THAT(log, IsEmpty());
}

TEST_F(JobTree, MoveBetweenDetachedParentsKeepsTheNewLink) {
    auto p = Make("p"), q = Make("q"), a = Make("a");
    p->AddChild(a.get(), 1);
    q->AddChild(a.get(), 2);  // out of p and into q at once
    EXPECT_THAT(ChildNames(q.get()), ElementsAre("a"));
    EXPECT_THAT(ChildNames(p.get()), IsEmpty());
    p->Flush();
    EXPECT_EQ(a->GetParent(), q.get());
    EXPECT_EQ(a->GetPriority(), 2);
    EXPECT_EQ(a->RefCount(), 2);
}

TEST_F(JobTree, ReprioritisingAQueuedAddKeepsOneEntry) {
    auto a = Make("a");
    root->AddChild(a.get(), 1);
    root->AddChild(a.get(), 7);  // before the add was applied
    WalkFrame(root.get());
    EXPECT_THAT(ChildNames(root.get()), ElementsAre("a"));
    EXPECT_EQ(a->GetPriority(), 7);
    EXPECT_EQ(a->RefCount(), 2);
    EXPECT_THAT(Only(log, "attach:"), ElementsAre("a"));
    a->Detach();
    WalkFrame(root.get());
    EXPECT_EQ(a->RefCount(), 1);
}

TEST_F(JobTree, CancelledAddThenAddElsewhere) {
    auto q = Make("q"), a = Make("a");
    root->AddChild(q.get(), 0);
    WalkFrame(root.get());
    root->AddChild(a.get(), 1);
    a->Detach();
    q->AddChild(a.get(), 2);
    WalkFrame(root.get());
    EXPECT_THAT(ChildNames(q.get()), ElementsAre("a"));
    EXPECT_THAT(ChildNames(root.get()), ElementsAre("q"));
    EXPECT_EQ(a->RefCount(), 2);
}

// A batch holds back an unattached job's flushes: its children change only
// when the batch ends, in one pass, with the same outcome as change by
// change (priority order, a removed add leaving no trace, an unheld child
// dropped), and nested batches flush once, at the outer end.
TEST_F(JobTree, ABatchAppliesAnUnattachedJobsChangesOnceAtItsEnd) {
    auto p = Make("p"), a = Make("a"), b = Make("b"), c = Make("c"), gone = Make("gone");
    p->AddChild(gone.get(), 0);
    gone.reset();  // the parent holds the only reference now
    {
        KestJobBatch outer(p.get());
        {
            KestJobBatch inner(p.get());
            p->AddChild(a.get(), 5);
            p->AddChild(b.get(), 1);
        }
        EXPECT_THAT(ChildNames(p.get()), ElementsAre("gone"));  // still held back
        p->AddChild(c.get(), 5);
        b->Detach();  // an add not yet applied is cancelled
        EXPECT_FALSE(b->HasParent());
        EXPECT_EQ(a->GetParent(), p.get());
    }
    EXPECT_THAT(ChildNames(p.get()), ElementsAre("a", "c"));
    EXPECT_EQ(b->RefCount(), 1);
    EXPECT_EQ(a->RefCount(), 2);
    EXPECT_THAT(log, ElementsAre("die:gone"));  // no hooks outside a rooted tree

    // Removals wait for the end too, and go in one pass.
    {
        KestJobBatch batch(p.get());
        a->Detach();
        c->Detach();
        EXPECT_THAT(ChildNames(p.get()), ElementsAre("a", "c"));
    }
    EXPECT_THAT(ChildNames(p.get()), IsEmpty());
    EXPECT_EQ(a->RefCount(), 1);

    // A job attached during its batch leaves its changes to the frame walk.
    {
        KestJobBatch batch(p.get());
        p->AddChild(b.get(), 0);
        root->AddChild(p.get(), 0);
        WalkFrame(root.get());
        EXPECT_THAT(ChildNames(p.get()), ElementsAre("b"));
        p->AddChild(a.get(), 1);
    }
    EXPECT_THAT(ChildNames(p.get()), ElementsAre("b"));
    WalkFrame(root.get());
    EXPECT_THAT(ChildNames(p.get()), ElementsAre("b", "a"));
    EXPECT_EQ(a->GetRoot(), root.get());
}

// Adds queued before and after a cancel are all found by later cancels:
// the cancel's index over the queue covers what it did not see built.
TEST_F(JobTree, CancelsFindEveryQueuedAddWhereverTheyWereQueued) {
    auto p = Make("p"), a = Make("a"), b = Make("b"), c = Make("c"), d = Make("d"), e = Make("e");
    {
        KestJobBatch batch(p.get());
        p->AddChild(a.get(), 0);
        p->AddChild(b.get(), 0);
        p->AddChild(c.get(), 0);
        b->Detach();  // the first cancel, in the middle of the queue
        p->AddChild(d.get(), 0);
        p->AddChild(e.get(), 0);
        d->Detach();  // queued after the first cancel
        a->Detach();  // queued before it
        p->AddChild(b.get(), 0);  // queued anew after its cancel
    }
    EXPECT_THAT(ChildNames(p.get()), ElementsAre("c", "e", "b"));
    for (auto* j : {a.get(), d.get()}) {
        EXPECT_FALSE(j->HasParent());
        EXPECT_EQ(j->RefCount(), 1);
    }
    EXPECT_EQ(b->RefCount(), 2);

    // And a queue flushed meanwhile leaves no stale entries behind.
    {
        KestJobBatch batch(p.get());
        p->AddChild(a.get(), 0);
        a->Detach();
        p->AddChild(d.get(), 0);
    }
    EXPECT_THAT(ChildNames(p.get()), ElementsAre("c", "e", "b", "d"));
    {
        KestJobBatch batch(p.get());
        p->AddChild(a.get(), 0);
        a->Detach();
    }
    EXPECT_THAT(ChildNames(p.get()), ElementsAre("c", "e", "b", "d"));
    EXPECT_EQ(a->RefCount(), 1);
}

TEST_F(JobTree, DetachClearsCaptureFocusAndModalRootAndInvalidatesDirtySprites) {
    auto w = Make("w"), b = Make("b");
    w->SetFlags(0x5001);
    b->SetFlags(0x1003);
    root->AddChild(w.get(), 0);
    w->AddChild(b.get(), 0);
    WalkFrame(root.get());
    root->SetModalRoot(w.get());
    ASSERT_EQ(root->SetCapture(b.get()), S_OK);
    EXPECT_EQ(root->GetFocus(), b.get());
    EXPECT_EQ(root->SetFocus(w.get()), S_OK);  // refused quietly while captured
    EXPECT_EQ(root->GetFocus(), b.get());
    log.clear();
    w->Detach();
    WalkFrame(root.get());
    EXPECT_EQ(root->GetCapture(), nullptr);
    EXPECT_EQ(root->GetFocus(), nullptr);
    EXPECT_EQ(root->GetModalRoot(), nullptr);
    // b: hook, sprite reset, focus out; w is not a dirty-rectangle sprite.
    EXPECT_THAT(log, ElementsAre("detach:b", "invalidate:reset:b", "focusout:b", "detach:w"));
}

TEST_F(JobTree, MovingOutOfTheRootedTreeRunsTheMoveVisitor) {
    auto p = Make("p"), q = Make("q"), s = Make("s");
    s->SetFlags(3);
    root->AddChild(p.get(), 0);
    root->AddChild(q.get(), 1);
    WalkFrame(root.get());
    // Move under a parent that is not attached: removal as move.
    auto loose = Make("loose");
    p->AddChild(s.get(), 0);
    WalkFrame(root.get());
    log.clear();
    loose->AddChild(s.get(), 4);
    WalkFrame(root.get());
    EXPECT_THAT(Only(log, "invalidate:"), ElementsAre("keep:s"));
    EXPECT_THAT(Only(log, "detach:"), IsEmpty());
    EXPECT_EQ(s->GetRoot(), nullptr);
    EXPECT_EQ(s->GetParent(), loose.get());
}

TEST_F(JobTree, BadRequestsAndHandlesAreReported) {
    auto a = Make("a");
    EXPECT_EQ(root->Post(7, a.get(), 0), S_OK);
    EXPECT_EQ(root->GetChildCount(), 0u);
    EXPECT_EQ(a->RefCount(), 1);
    KestJobEnumHandle* fwd = root->BeginEnum();
    EXPECT_EQ(root->EnumNextReverse(fwd), nullptr);
    EXPECT_EQ(root->EndEnumReverse(fwd), S_OK);  // not freed
    EXPECT_EQ(root->EnumNext(nullptr), nullptr);
    // A handle of another job is not this job's.
    KestJobEnumHandle* other = a->BeginEnum();
    EXPECT_EQ(root->EnumNext(other), nullptr);
    a->EndEnum(other);
    root->EndEnum(fwd);
    EXPECT_THAT(boxes, ElementsAre(SJIS("不正なタスクです"), SJIS("KestJob::列挙ハンドルが異常です"),
                                   SJIS("KestJob::列挙ハンドルが異常です"), SJIS("KestJob::列挙ハンドルが異常です"),
                                   SJIS("KestJob::列挙ハンドルが異常です")));
    // Job faults go through the error channel, under its caption.
    EXPECT_THAT(captions, ::testing::Each(ErrorBox().caption));
    EXPECT_EQ(root->SetParent(a.get(), 1), E_FAIL);
    EXPECT_EQ(root->GetRoot(), root.get());
}

TEST_F(JobTree, EnumerationSurvivesAHookMovingTheNextSibling) {
    auto p = Make("p"), x = Make("x"), y = Make("y"), z = Make("z"), q = Make("q");
    root->AddChild(p.get(), 0);
    root->AddChild(q.get(), 1);
    p->AddChild(x.get(), 1);
    p->AddChild(y.get(), 2);
    p->AddChild(z.get(), 3);
    WalkFrame(root.get());
    // While the walk stands at x, with y next, x moves y to the end and then
    // away to another parent.
    x->on_update = [&] { p->AddChild(y.get(), 100); };
    log.clear();
    WalkFrame(root.get());
    EXPECT_THAT(Only(log, "update:"), ElementsAre("p", "x", "z", "y", "q"));
    x->on_update = [&] { q->AddChild(y.get(), 5); };
    log.clear();
    WalkFrame(root.get());
    EXPECT_THAT(Only(log, "update:"), ElementsAre("p", "x", "z", "q", "y"));
    EXPECT_THAT(ChildNames(p.get()), ElementsAre("x", "z"));
    EXPECT_EQ(y->RefCount(), 2);
    // The root's destructor runs frames; the hook's captures die first.
    x->on_update = nullptr;
}

TEST_F(JobTree, FlushSurvivesADetachHookMovingSiblings) {
    auto p = Make("p"), x = Make("x"), y = Make("y"), z = Make("z"), q = Make("q");
    root->AddChild(p.get(), 0);
    root->AddChild(q.get(), 1);
    p->AddChild(x.get(), 1);
    p->AddChild(y.get(), 2);
    p->AddChild(z.get(), 3);
    WalkFrame(root.get());
    // x goes; while p's flush decides about x, x's hook takes y (the next
    // entry of the scan) away to q and moves itself there as well.
    x->on_detach = [&] {
        q->AddChild(y.get(), 1);
        q->AddChild(x.get(), 2);
    };
    x->Detach();
    z->Detach();
    WalkFrame(root.get());
    EXPECT_THAT(ChildNames(p.get()), IsEmpty());
    EXPECT_THAT(ChildNames(q.get()), ElementsAre("y", "x"));
    EXPECT_EQ(x->GetParent(), q.get());
    EXPECT_EQ(y->GetParent(), q.get());
    EXPECT_EQ(x->RefCount(), 2);
    EXPECT_EQ(y->RefCount(), 2);
    EXPECT_EQ(z->RefCount(), 1);
    EXPECT_THAT(Only(log, "detach:"), ElementsAre("x", "z"));
    x->on_detach = nullptr;
}

TEST_F(JobTree, MovingAJobWithoutRootIntoTheRootedTreeAttachesIt) {
    auto loose = Make("loose"), a = Make("a"), p = Make("p");
    loose->AddChild(a.get(), 0);
    root->AddChild(p.get(), 0);
    WalkFrame(root.get());
    log.clear();
    p->AddChild(a.get(), 3);  // joins p at p's flush, attached there once
    EXPECT_THAT(ChildNames(loose.get()), IsEmpty());
    EXPECT_EQ(a->GetParent(), p.get());
    WalkFrame(root.get());
    EXPECT_EQ(a->GetRoot(), root.get());
    EXPECT_THAT(Only(log, "attach:"), ElementsAre("a"));
    EXPECT_THAT(Only(log, "update:"), ElementsAre("p", "a"));
    a->Detach();  // attached now: removed at p's next flush
    EXPECT_THAT(ChildNames(p.get()), ElementsAre("a"));
    WalkFrame(root.get());
    EXPECT_THAT(ChildNames(p.get()), IsEmpty());
    EXPECT_THAT(Only(log, "detach:"), ElementsAre("a"));
    EXPECT_EQ(a->RefCount(), 1);
}

TEST_F(JobTree, AJobCannotBecomeItsOwnDescendant) {
    auto p = Make("p"), c = Make("c");
    p->AddChild(c.get(), 0);
    EXPECT_EQ(c->AddChild(p.get(), 0), E_FAIL);
    EXPECT_EQ(p->AddChild(p.get(), 1), E_FAIL);
    EXPECT_FALSE(p->HasParent());
}

TEST_F(JobTree, DestructionReleasesChildrenWithoutTellingThem) {
    auto c = Make("c");
    {
        auto p = Make("p");
        p->AddChild(c.get(), 0);
        EXPECT_EQ(c->RefCount(), 2);
    }
    EXPECT_EQ(c->RefCount(), 1);
    EXPECT_THAT(log, ElementsAre("die:p"));
    // The survivor has no link to the dead parent.
    EXPECT_FALSE(c->HasParent());
    EXPECT_EQ(c->Detach(), S_OK);
    // Nor has a job whose addition was still queued.
    auto q = Make("q");
    {
        auto r = Make("r");
        root->AddChild(r.get(), 0);
        WalkFrame(root.get());
        r->AddChild(q.get(), 0);  // attached: queued
        EXPECT_EQ(q->GetParent(), r.get());
        r->Detach();
        WalkFrame(root.get());
    }
    EXPECT_FALSE(q->HasParent());
    root->AddChild(q.get(), 1);
    WalkFrame(root.get());
    EXPECT_EQ(q->GetParent(), root.get());
}

TEST_F(JobTree, AThrowingHookLeavesTheTreeWhole) {
    auto p = Make("p"), x = Make("x"), y = Make("y"), z = Make("z");
    root->AddChild(p.get(), 0);
    p->AddChild(x.get(), 1);
    p->AddChild(y.get(), 2);
    p->AddChild(z.get(), 3);
    WalkFrame(root.get());
    x->on_detach = [] { throw std::runtime_error("hook"); };
    x->Detach();
    y->Detach();
    EXPECT_THROW(WalkFrame(root.get()), std::runtime_error);
    // x is out all the same; y's removal waits for the next flush.
    EXPECT_FALSE(x->HasParent());
    EXPECT_EQ(x->RefCount(), 1);
    EXPECT_THAT(ChildNames(p.get()), ElementsAre("y", "z"));
    WalkFrame(root.get());
    EXPECT_THAT(ChildNames(p.get()), ElementsAre("z"));
    EXPECT_THAT(Only(log, "detach:"), ElementsAre("x", "y"));
    // Later changes under p find no stale scan position.
    p->AddChild(z.get(), 9);
    z->Detach();
    WalkFrame(root.get());
    EXPECT_THAT(ChildNames(p.get()), ElementsAre());

    // The same for an attach hook: the additions behind it wait.
    auto a = Make("a"), b = Make("b");
    a->on_attach = [] { throw std::runtime_error("attach"); };
    p->AddChild(a.get(), 1);
    p->AddChild(b.get(), 2);
    EXPECT_THROW(WalkFrame(root.get()), std::runtime_error);
    EXPECT_THAT(ChildNames(p.get()), ElementsAre("a"));
    WalkFrame(root.get());
    EXPECT_THAT(ChildNames(p.get()), ElementsAre("a", "b"));
    EXPECT_EQ(b->GetRoot(), root.get());
}

class CountingThread final : public KestMicroThread {
public:
    int steps = 0;
    int slices = 3;

protected:
    void Body() override {
        for (int i = 0; i < slices; ++i) {
            ++steps;
            Yield();
        }
    }
};

TEST_F(JobTree, MicroThreadRunsASlicePerFrameAndDetachesItsJobAtTheEnd) {
    auto a = Make("a");
    auto* t = new CountingThread;
    a->SetMicroThread(ref_ptr<KestMicroThread>(t));
    root->AddChild(a.get(), 0);
    WalkFrame(root.get());  // attach
    for (int i = 0; i < 3; ++i) WalkFrame(root.get());
    EXPECT_EQ(t->steps, 3);
    EXPECT_TRUE(a->HasParent());
    WalkFrame(root.get());  // the body returns; the job detaches itself
    WalkFrame(root.get());
    EXPECT_FALSE(a->HasParent());
    EXPECT_TRUE(t->IsFinished());
}

TEST_F(JobTree, DetachQuitsAMicroThreadMidway) {
    auto a = Make("a");
    auto* t = new CountingThread;
    t->slices = 100;
    a->SetMicroThread(ref_ptr<KestMicroThread>(t));
    root->AddChild(a.get(), 0);
    WalkFrame(root.get());
    WalkFrame(root.get());
    a->Detach();
    WalkFrame(root.get());
    EXPECT_TRUE(t->IsFinished());
    EXPECT_EQ(t->steps, 2);
}

}  // namespace
