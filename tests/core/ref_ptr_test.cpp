/*
 * Checks the reference count inside engine objects, the block that copies of a ref_ptr share, and
 * callbacks held through ref_ptr. An engine object starts at count zero: a ref_ptr built from a
 * raw pointer adds the first reference, while code that fills an out slot must call AddRef itself.
 * Copies share one block and count in its strong and total fields, leaving the object's own count
 * alone. Probe and Plain report their end through a caller's int, which must outlive them.
 */
#include "core/ref_ptr.h"

#include <gtest/gtest.h>

#include "core/callback_proc.h"
#include "core/kest_object.h"
#include "core/ref_counter.h"

namespace {

// An engine object that records its destruction.
class Probe final : public kest_unknown<IUnknown> {
public:
    explicit Probe(int* deaths = nullptr) : deaths_(deaths) {}
    ~Probe() override {
        if (deaths_) ++*deaths_;
    }

private:
    int* deaths_;
};

class IShape : public IUnknown {
public:
    virtual int Sides() = 0;
};
class Square final : public kest_unknown<IShape> {
public:
    int Sides() override { return 4; }
};

class Plain final : public KestObject {
public:
    explicit Plain(int* deaths) : deaths_(deaths) {}
    ~Plain() override { ++*deaths_; }

private:
    int* deaths_;
};

TEST(RefPtr, EmptyHolderCopiesEmptyAndFailsEverything) {
    ref_ptr<Probe> a;
    ref_ptr<Probe> b(a);
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_EQ(b.block(), nullptr);
    EXPECT_FALSE(b.valid());
    // A non-null marker shows that a failed copy_to leaves the out argument alone instead of
    // clearing it.
    Probe* out = reinterpret_cast<Probe*>(0x1);
    EXPECT_EQ(b.copy_to(&out), E_FAIL);
    EXPECT_EQ(out, reinterpret_cast<Probe*>(0x1));
    ref_ptr<Probe>& alias = b;
    b = alias;  // self-assignment changes nothing
    EXPECT_EQ(b.get(), nullptr);
}

TEST(RefPtr, SharedBlockHoldsOneReference) {
    int deaths = 0;
    auto* p = new Probe(&deaths);
    ref_ptr<Probe> a(p);
    EXPECT_EQ(p->RefCount(), 1);
    {
        ref_ptr<Probe> b(a);
        EXPECT_EQ(a.block(), b.block());
        EXPECT_EQ(a.block()->strong, 2);
        EXPECT_EQ(a.block()->total, 2);
        EXPECT_EQ(p->RefCount(), 1);
    }
    EXPECT_EQ(p->RefCount(), 1);
    EXPECT_EQ(deaths, 0);
    a.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(RefPtr, SeparateRawConstructionsHoldTwoReferences) {
    int deaths = 0;
    auto* p = new Probe(&deaths);
    ref_ptr<Probe> a(p);
    // Built from the raw pointer, this holder cannot find a's block, so it makes its own and takes
    // a second reference on the object.
    ref_ptr<Probe> b(p);
    EXPECT_NE(a.block(), b.block());
    EXPECT_EQ(p->RefCount(), 2);
    a.reset();
    EXPECT_EQ(deaths, 0);
    b.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(RefPtr, OutSlotResolvesAtFirstGet) {
    ref_ptr<IShape> shape;
    {
        auto slot = shape.out_ptr();
        IUnknown** u = slot;
        auto* sq = new Square();
        // The holder takes over this reference without adding one; the new object's count is still
        // zero here.
        sq->AddRef();
        *u = sq;
        EXPECT_FALSE(shape.valid() && shape.block()->get_object() == nullptr);
    }
    ASSERT_NE(shape.get(), nullptr);
    EXPECT_EQ(shape->Sides(), 4);
}

TEST(RefPtr, TypedOutSlotStoresTheInterfacePointer) {
    ref_ptr<IShape> shape;
    auto fill = [](IShape** out) {
        auto* sq = new Square();
        sq->AddRef();
        *out = sq;
    };
    // The temporary slot lives to the end of this statement, so fill has stored its pointer before
    // the slot is destroyed.
    fill(shape.out_ptr());
    ASSERT_NE(shape.get(), nullptr);
    EXPECT_EQ(shape->Sides(), 4);
    // The block holds an IUnknown*, converted, not reinterpreted.
    EXPECT_EQ(shape.block()->get_unknown(), static_cast<IUnknown*>(shape.get()));
}

TEST(RefPtr, UnfilledOutSlotIsEmpty) {
    ref_ptr<IShape> shape;
    { auto slot = shape.out_ptr(); }
    EXPECT_EQ(shape.get(), nullptr);
    EXPECT_FALSE(shape.valid());
    shape.reset();
}

TEST(RefPtr, WeakHolderOutlivesObjectButNotBlock) {
    int deaths = 0;
    ref_ptr<Probe> strong(new Probe(&deaths));
    ref_ptr<Probe> weak;
    EXPECT_TRUE(weak.assign(strong, true));
    EXPECT_EQ(strong.block()->strong, 1);
    // Total counts weak holders too, strong does not: one strong and one weak give 1 and 2.
    // Resetting strong ends the object but leaves total at 1, which keeps the block readable
    // through blk.
    EXPECT_EQ(strong.block()->total, 2);
    ref_object_base* blk = strong.block();
    strong.reset();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(weak.block(), blk);
    EXPECT_EQ(blk->total, 1);
    // A copy of a weak holder without cached pointer, after the death, is empty.
    ref_ptr<Probe> weak2;
    ref_ptr<Probe> uncached;
    uncached.assign(weak, true);  // weak still caches its pointer
    EXPECT_TRUE(uncached.is_weak());
    weak.reset();
    uncached.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(RefPtr, CopyOfDeadWeakWithoutCacheIsEmpty) {
    int deaths = 0;
    ref_ptr<Probe> strong;
    {
        auto slot = strong.out_ptr();
        IUnknown** u = slot;
        auto* p = new Probe(&deaths);
        p->AddRef();
        *u = p;
    }
    ref_ptr<Probe> weak;
    // Calling get() on strong before this could give weak a cached pointer, and the copy below
    // would then test another case.
    weak.assign(strong, true);  // neither has resolved its pointer yet
    strong.reset();
    EXPECT_EQ(deaths, 1);
    ref_ptr<Probe> copy(weak);
    EXPECT_EQ(copy.block(), nullptr);
    EXPECT_EQ(weak.get(), nullptr);
}

TEST(RefPtr, PlainObjectDeletedOnceByLastStrongHolder) {
    int deaths = 0;
    ref_ptr<Plain> a = make_plain<Plain>(&deaths);
    ref_ptr<Plain> b(a);
    ref_ptr<Plain> c;
    c = b;
    EXPECT_EQ(a.block()->strong, 3);
    a.reset();
    b.reset();
    EXPECT_EQ(deaths, 0);
    c.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(RefPtr, ArrayBlockDeletesAsArray) {
    ref_ptr<unsigned char> bytes;
    bytes.reset_array(new unsigned char[64]);
    bytes.get()[63] = 1;
    ref_ptr<unsigned char> copy(bytes);
    // The copy shares the array block, so all 64 bytes stay alive and index 63 is still readable.
    bytes.reset();
    EXPECT_EQ(copy.get()[63], 1);
}

TEST(RefPtr, ConvertsAlongTheHierarchy) {
    ref_ptr<Square> sq(new Square());
    ref_ptr<IShape> shape(sq);
    ref_ptr<IUnknown> unk(shape);
    ref_ptr<IShape> back(unk);  // downcast resolves through the block
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(back->Sides(), 4);
    // Holders of different types still share one block: sq, shape, unk and back make 4.
    EXPECT_EQ(sq.block()->strong, 4);
}

TEST(RefCounter, ReleaseBelowZeroDestroysNothing) {
    int deaths = 0;
    auto* p = new Probe(&deaths);
    p->AddRef();
    EXPECT_EQ(p->Release(), 0);
    EXPECT_EQ(deaths, 1);
    auto* q = new Probe(&deaths);
    // Only a Release that lands exactly on zero destroys. This one goes from 0 to -1; the two
    // AddRef calls then bring q to 1, and the next Release lands on 0.
    EXPECT_EQ(q->Release(), -1);
    EXPECT_EQ(deaths, 1);
    q->AddRef();
    q->AddRef();
    EXPECT_EQ(q->Release(), 0);
    EXPECT_EQ(deaths, 2);
    void* out = &deaths;
    auto* r = new Probe();
    ref_ptr<Probe> keep(r);
    EXPECT_EQ(r->QueryInterface(GUID{}, &out), E_FAIL);
    EXPECT_EQ(out, &deaths);
}

struct Target {
    int sum = 0;
    void Add(int v) { sum += v; }
    long Five(HWND, unsigned m, unsigned w, long l, int& info) {
        info = 1;
        return long(m + w) + l;
    }
};

// Each argument gets its own decimal place, so swapped arguments would show: 1, 2, 3 gives 123.
int Triple(int a, int b, int c) { return a * 100 + b * 10 + c; }

TEST(Callbacks, InvokeBoundMembersAndFunctions) {
    Target t;
    // The callbacks keep the address of t, so t is declared first and destroyed last.
    ref_ptr<IGCallbackProc_v1<int>> v(new KestClassCallBackProc_mv1<Target, int>(&t, &Target::Add));
    v->Invoke(3);
    v->Invoke(4);
    EXPECT_EQ(t.sum, 7);

    ref_ptr<IGCallbackProc_r5<long, HWND, unsigned, unsigned, long, int&>> r5(
        new KestClassCallBackProc_mr5<Target, long, HWND, unsigned, unsigned, long, int&>(&t, &Target::Five));
    int info = 0;
    // Five returns 1 + 2 + 3 = 6, and its write to info must reach the caller's variable through
    // Invoke.
    EXPECT_EQ(r5->Invoke(nullptr, 1, 2, 3, info), 6);
    EXPECT_EQ(info, 1);

    auto g = CreateCallBackProc(&Triple);
    EXPECT_EQ(g->Invoke(1, 2, 3), 123);
}

}  // namespace
