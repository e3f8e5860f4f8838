/*
 * Tests the per-interface singleton containers against a real interface manager, then the instance
 * manager on its own. In the first group a lookup asks the manager's table for a key, keeps the
 * answer in a container stored in the interface's Holder, and registers that container with the
 * instance manager published under KEY_InstanceMng. Releasing the instance manager's entries
 * empties the holder again, which is how state is kept from leaking between tests. Reference
 * counts and alive counters show who still owns an object. The second group replaces the services
 * with instances that log their release and their destruction, so order can be compared as text.
 */
#include "core/instance_mng.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/interface_mng.h"

namespace {

// A service interface per test, so each has its own singleton holder.
template <int N>
class ISvc : public IUnknown {
public:
    virtual int Id() = 0;
};

// The alive counter is separate for each N. Tests that use the same N also share a holder, as the
// two with ISvc<5> do, so they rely on TearDown having released the container.
template <int N>
class Svc final : public kest_unknown<ISvc<N>> {
public:
    explicit Svc(int id = 0) : id_(id) { ++alive; }
    ~Svc() override { --alive; }
    int Id() override { return id_; }
    static inline int alive = 0;

private:
    int id_;
};

// Stands in for the clock's interface.
class ITestClock : public IUnknown {
public:
    virtual int Now() = 0;
};
class TestClock final : public kest_unknown<ITestClock> {
public:
    int Now() override { return 1234; }
};

class Factory final : public kest_unknown<IGFactory> {
public:
    // The object is handed over without a reference of its own. The receiver takes the first one,
    // which is why a holder filled through this factory later sees a count of 1.
    IUnknown* CreateInstance() override { return static_cast<IUnknown*>(new Svc<4>(44)); }
};

constexpr GUID kKeyA = MakeGUID("{5A5A0001-0000-0000-0000-000000000001}");
constexpr GUID kKeyB = MakeGUID("{5A5A0002-0000-0000-0000-000000000002}");
constexpr GUID kSvcClass = MakeGUID("{5A5A0003-0000-0000-0000-000000000003}");

class Singletons : public ::testing::Test {
protected:
    // Creation fails while another manager exists, so this also catches a test that left one
    // behind.
    void SetUp() override { ASSERT_EQ(CreateInterfaceManager(), S_OK); }
    void TearDown() override { ReleaseInterfaceManager(); }
    IGInterfaceMng* mng() { return GetInterfaceManager(); }
    // Length of the instance manager's list, or 0 when none is published or it is of another
    // class. Tests compare it with an earlier reading rather than with a fixed number.
    static size_t Entries() {
        ref_ptr<IGInstanceMng> im = LookupInstanceMng();
        auto* k = dynamic_cast<KestInstanceMng*>(im.get());
        return k ? k->Count() : 0;
    }
    // A failed lookup counts as a match when expected is null, so passing nullptr asks whether the
    // key is unpublished.
    bool Published(const GUID& key, IUnknown* expected) {
        ref_ptr<IUnknown> p;
        if (FAILED(mng()->GetInterface(key, p.out_ptr()))) return expected == nullptr;
        return p.get() == expected;
    }
};

// With a manager present, even a failed lookup leaves a container behind. Its null answer is then
// reused for every key until ReleaseAll, whatever is published meanwhile.
TEST_F(Singletons, ResolvedBeforePublishingStaysNullUntilReleased) {
    using S = KestIfSingleton<ISvc<1>>;
    const size_t before = Entries();
    EXPECT_EQ(S::GetSingleton(kKeyA), nullptr);
    EXPECT_EQ(Entries(), before + 1);  // the empty container is registered
    auto* obj = new Svc<1>(7);
    // A new object starts with no references, so the table entry becomes its first owner.
    mng()->SetInterface(kKeyA, obj);
    EXPECT_EQ(S::GetSingleton(kKeyA), nullptr);
    EXPECT_EQ(S::GetSingleton(kKeyB), nullptr);
    EXPECT_EQ(Entries(), before + 1);
    // Released containers resolve afresh.
    LookupInstanceMng()->ReleaseAll();
    EXPECT_EQ(S::Holder().get(), nullptr);
    EXPECT_EQ(S::GetSingleton(kKeyA), obj);
}

TEST_F(Singletons, ResolvesOnceAndKeepsItsOwnReference) {
    using S = KestIfSingleton<ISvc<2>>;
    auto* obj = new Svc<2>(1);
    mng()->SetInterface(kKeyA, obj);
    EXPECT_EQ(obj->RefCount(), 1);
    ISvc<2>* got = S::GetSingleton(kKeyA);
    EXPECT_EQ(got, obj);
    EXPECT_EQ(obj->RefCount(), 2);  // table entry + container
    // Another key for the same interface gets the same container.
    mng()->SetInterface(kKeyB, new Svc<2>(2));
    // The key matters only while the container is being filled. The second object stays in the
    // table under kKeyB, but the singleton still answers with the first.
    EXPECT_EQ(S::GetSingleton(kKeyB), obj);
    // Withdrawing the key does not take the object from the singleton.
    mng()->SetInterface(kKeyA, nullptr);
    EXPECT_EQ(obj->RefCount(), 1);
    EXPECT_EQ(S::GetSingleton(kKeyA)->Id(), 1);
    ReleaseInterfaceManager();
    EXPECT_EQ(Svc<2>::alive, 0);
    EXPECT_EQ(S::Holder().get(), nullptr);
    // Gives TearDown a manager to release, since the test has just shut down the one from SetUp.
    ASSERT_EQ(CreateInterfaceManager(), S_OK);
}

TEST_F(Singletons, WithoutInstanceManagerTheContainerIsNotRegistered) {
    using S = KestIfSingleton<ISvc<3>>;
    // Keeps the instance manager alive while its key is withdrawn, so that the same one can be
    // published again below.
    ref_ptr<IGInstanceMng> im = LookupInstanceMng();
    ASSERT_TRUE(im);
    const size_t before = Entries();
    auto* obj = new Svc<3>(3);
    mng()->SetInterface(kKeyA, obj);
    mng()->SetInterface(KEY_InstanceMng, nullptr);
    // The first call reports null because the container could not be registered. The next call
    // finds that container in the holder and returns its object.
    EXPECT_EQ(S::GetSingleton(kKeyA), nullptr);
    // The container stayed in the holder with the object it looked up.
    EXPECT_NE(S::Holder().get(), nullptr);
    EXPECT_EQ(S::GetSingleton(kKeyA), obj);
    mng()->SetInterface(KEY_InstanceMng, im.get());
    EXPECT_EQ(Entries(), before);
    // Never registered, so shut-down would not release it.
    S::Holder().reset();
    EXPECT_EQ(obj->RefCount(), 1);
}

// A lookup made before the engine starts (a sound opened first, say) must
// not answer null for the rest of the process.
TEST_F(Singletons, ALookupBeforeAnyInterfaceManagerKeepsNothing) {
    using S = KestIfSingleton<ISvc<5>>;
    // Unlike a failed lookup with a manager present, one without any manager stores no container,
    // so the later lookup starts afresh.
    ReleaseInterfaceManager();
    EXPECT_EQ(S::GetSingleton(kKeyA), nullptr);
    EXPECT_EQ(S::GetSingleton(kKeyA, kSvcClass), nullptr);
    EXPECT_EQ(S::Holder().get(), nullptr);
    ASSERT_EQ(CreateInterfaceManager(), S_OK);
    auto* obj = new Svc<5>(5);
    mng()->SetInterface(kKeyA, obj);
    EXPECT_EQ(S::GetSingleton(kKeyA), obj);
}

// With a class id as second argument, a key that finds nothing leads to creation through the
// factory and publication under that key.
TEST_F(Singletons, StreamManagerVariantCreatesAndPublishes) {
    using S = KestIfSingleton<ISvc<4>>;
    // No factory yet: nothing is created or published, and the null sticks.
    EXPECT_EQ(S::GetSingleton(kKeyA, kSvcClass), nullptr);
    EXPECT_TRUE(Published(kKeyA, nullptr));
    LookupInstanceMng()->ReleaseAll();

    ref_ptr<IGFactory> f(new Factory());
    mng()->RegisterFactory(kSvcClass, f.get());
    ISvc<4>* got = S::GetSingleton(kKeyA, kSvcClass);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->Id(), 44);
    EXPECT_TRUE(Published(kKeyA, got));
    // One reference is the table entry, the other the container.
    EXPECT_EQ(static_cast<Svc<4>*>(got)->RefCount(), 2);
    EXPECT_EQ(Svc<4>::alive, 1);
    // Published already: looked up, not created again.
    LookupInstanceMng()->ReleaseAll();
    EXPECT_EQ(S::GetSingleton(kKeyA, kSvcClass), got);
    EXPECT_EQ(Svc<4>::alive, 1);
}

TEST_F(Singletons, SetSingletonServesEveryKeyAndReplacesTheContainer) {
    using S = KestIfSingleton<ITestClock>;
    const size_t before = Entries();
    auto* first = new TestClock();
    // Keeps first alive for the count checks however the table and container treat it; the
    // matching Release ends the test.
    first->AddRef();  // the test's own reference
    S::SetSingleton(KEY_Counter, first);
    EXPECT_TRUE(Published(KEY_Counter, first));
    EXPECT_EQ(first->RefCount(), 3);  // test + table + container
    // The key the keyboard input asks with is never published.
    EXPECT_TRUE(Published(KEY_InputCounter, nullptr));
    EXPECT_EQ(S::GetSingleton(KEY_InputCounter), first);
    EXPECT_EQ(S::GetSingleton(KEY_InputCounter)->Now(), 1234);
    EXPECT_EQ(Entries(), before + 1);

    auto* second = new TestClock();
    S::SetSingleton(kKeyB, second);
    EXPECT_EQ(first->RefCount(), 2);  // the container let go; the table did not
    EXPECT_TRUE(Published(KEY_Counter, first));
    EXPECT_TRUE(Published(kKeyB, second));
    EXPECT_EQ(S::GetSingleton(KEY_Counter), second);
    // Still one entry for the interface: the earlier container does not stay listed beside its
    // replacement.
    EXPECT_EQ(Entries(), before + 1);
    first->Release();
}

// SetSingleton overrides a remembered null, which plain SetInterface does not.
TEST_F(Singletons, SetSingletonAfterAGetterFoundNothing) {
    using S = KestIfSingleton<ISvc<5>>;
    const size_t before = Entries();
    EXPECT_EQ(S::GetSingleton(KEY_InputCounter), nullptr);
    auto* obj = new Svc<5>(5);
    S::SetSingleton(kKeyA, obj);
    EXPECT_EQ(S::GetSingleton(KEY_InputCounter), obj);
    EXPECT_EQ(Entries(), before + 1);
}

TEST_F(Singletons, CreateInstanceByIdLeavesTheHolderEmptyOnFailure) {
    ref_ptr<ISvc<4>> p;
    EXPECT_EQ(CreateInstanceById(kSvcClass, p), E_FAIL);
    EXPECT_FALSE(p.valid());
    EXPECT_FALSE(NewById<ISvc<4>>(kSvcClass));

    ref_ptr<IGFactory> f(new Factory());
    mng()->RegisterFactory(kSvcClass, f.get());
    EXPECT_EQ(CreateInstanceById(kSvcClass, p), S_OK);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Id(), 44);
    EXPECT_EQ(static_cast<Svc<4>*>(p.get())->RefCount(), 1);
    ref_ptr<ISvc<4>> q = NewById<ISvc<4>>(kSvcClass);
    ASSERT_TRUE(q);
    EXPECT_NE(q.get(), p.get());
    // Created as another interface than the object has: an empty holder.
    EXPECT_FALSE(NewById<ISvc<1>>(kSvcClass));
    // The object made for the mismatched request must be gone too, or alive would be 1 after p and
    // q are reset.
    p.reset();
    q.reset();
    EXPECT_EQ(Svc<4>::alive, 0);
}

// The instance manager on its own.
std::vector<std::string>* g_log = nullptr;

// ReleaseInstance only logs and drops no reference, so "release" and "dead" can be told apart: an
// instance the test also holds is released without dying.
class Inst final : public kest_unknown<IGInstance> {
public:
    explicit Inst(std::string n) : name(std::move(n)) {}
    ~Inst() override {
        if (g_log) g_log->push_back("dead " + name);
    }
    HRESULT ReleaseInstance() override {
        if (g_log) g_log->push_back("release " + name);
        return S_OK;
    }
    std::string name;
};

class InstanceMng : public ::testing::Test {
protected:
    void SetUp() override {
        g_log = &log;
        mng.create();
    }
    void TearDown() override {
        // The manager goes first, while the log is still connected, because freeing it may destroy
        // instances that write there.
        mng.reset();
        g_log = nullptr;
    }
    std::vector<std::string> log;
    ref_ptr<KestInstanceMng> mng;
};

TEST_F(InstanceMng, ReleaseAllNewestFirstAndOnEmptyList) {
    EXPECT_EQ(mng->ReleaseAll(), S_OK);
    EXPECT_TRUE(log.empty());
    mng->Register(new Inst("a"));
    mng->Register(new Inst("b"));
    mng->Register(new Inst("c"));
    EXPECT_EQ(mng->ReleaseAll(), S_OK);
    // Each instance is released and let go before the next one is touched, hence the alternating
    // pairs.
    EXPECT_EQ(log, (std::vector<std::string>{"release c", "dead c", "release b", "dead b", "release a", "dead a"}));
    EXPECT_EQ(mng->Count(), 0u);
}

// Registering a again moves it behind b. The list is then b, a, and ReleaseAll, going from the
// newest, logs a before b. There is no "dead a" because the test holds a reference.
TEST_F(InstanceMng, RegisterAgainReleasesThenAppends) {
    ref_ptr<Inst> a(new Inst("a"));
    mng->Register(a.get());
    mng->Register(new Inst("b"));
    mng->Register(a.get());
    EXPECT_EQ(log, (std::vector<std::string>{"release a"}));
    EXPECT_EQ(mng->Count(), 2u);
    EXPECT_EQ(a->RefCount(), 2);
    log.clear();
    mng->ReleaseAll();
    EXPECT_EQ(log, (std::vector<std::string>{"release a", "release b", "dead b"}));
}

TEST_F(InstanceMng, RegisterAgainKeepsAnInstanceHeldOnlyByTheManager) {
    // Without its own reference first, the Unregister step would free the
    // instance and the list would then hold a dead pointer.
    auto* lone = new Inst("lone");
    mng->Register(lone);
    EXPECT_EQ(lone->RefCount(), 1);
    mng->Register(lone);
    EXPECT_EQ(lone->RefCount(), 1);
    EXPECT_EQ(mng->Count(), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"release lone"}));
    mng->ReleaseAll();
    // The first "release lone" comes from the second Register, the other from ReleaseAll.
    EXPECT_EQ(log, (std::vector<std::string>{"release lone", "release lone", "dead lone"}));
}

// Unregister reports S_OK whether or not it found anything. Only a listed instance gets
// ReleaseInstance and loses the list's reference.
TEST_F(InstanceMng, UnregisterOfAnUnknownInstanceDoesNothing) {
    ref_ptr<Inst> a(new Inst("a"));
    ref_ptr<Inst> stranger(new Inst("stranger"));
    mng->Register(a.get());
    EXPECT_EQ(mng->Unregister(stranger.get()), S_OK);
    EXPECT_EQ(mng->Unregister(nullptr), S_OK);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(mng->Count(), 1u);
    EXPECT_EQ(stranger->RefCount(), 1);
    EXPECT_EQ(mng->Unregister(a.get()), S_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"release a"}));
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(mng->Count(), 0u);
}

TEST_F(InstanceMng, RegisterNullIsIgnored) {
    EXPECT_EQ(mng->Register(nullptr), S_OK);
    EXPECT_EQ(mng->Count(), 0u);
    EXPECT_EQ(mng->ReleaseAll(), S_OK);
}

}  // namespace
