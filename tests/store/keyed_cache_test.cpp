/*
 * Drives the keyed caches with counted dummy objects, so that eviction, reference holding and
 * monitor calls show up as plain numbers and strings. Objects go in either loose, with the cache
 * as their one owner, or held, with the test keeping a reference as well, and that difference
 * decides what a trim may drop. String keys carry the eviction tests. Integer and GUID keys are
 * tried for telling keys apart.
 */
#include <string>
#include <vector>

#include "core/instance_mng.h"
#include "core/sjis.h"
#include "store/if_cash.h"
#include "support/cdb_fixture.h"

namespace {

// Shared by the tests in this process, which compare it with absolute values such as 2 and 0. An
// object leaked by one test would upset the counts of a later one.
int g_alive = 0;

class Obj final : public kest_unknown<IUnknown> {
public:
    explicit Obj(int id = 0) : id(id) { ++g_alive; }
    ~Obj() override { --g_alive; }
    int id;
};

// A cache-held object: the creating reference is handed to the cache.
ref_ptr<Obj> Held(int id) { return ref_ptr<Obj>(new Obj(id)); }

// Adds a new object whose one reference will be the cache's.
void AddLoose(IGIfCash1* c, const char* key, uint32_t size, int id = 0) {
    // A fatal failure here returns from this helper, not from the calling test, which goes on with
    // the object missing.
    ASSERT_EQ(c->Add(key, new Obj(id), size, 0), S_OK);
}

class RecordingMonitor final : public kest_unknown<IGIfCashMonitor> {
public:
    // Agrees to every release, so what stays in the cache is decided by size and references, not
    // by a veto from here.
    bool CanRelease(IUnknown* o) override {
        log.push_back("can:" + Id(o));
        return true;
    }
    HRESULT OnRemove(IUnknown* o) override {
        log.push_back("remove:" + Id(o));
        return S_OK;
    }
    HRESULT OnUse(IUnknown* o) override {
        log.push_back("use:" + Id(o));
        return S_OK;
    }
    HRESULT Reserved(IUnknown*) override { return S_OK; }
    // The cast is unchecked: a cache watched by this monitor must hold Obj instances and nothing
    // else.
    static std::string Id(IUnknown* o) { return std::to_string(static_cast<Obj*>(o)->id); }
    std::vector<std::string> log;
};

using KeyedCacheTest = CdbTest;

TEST_F(KeyedCacheTest, FactoriesMakeEmptyCaches) {
    for (const GUID* id : {&CLSID_KestIfCash, &CLSID_KestIfCash2, &CLSID_KestIfCash3}) {
        ref_ptr<IUnknown> c;
        EXPECT_EQ(CreateInstanceById(*id, c), S_OK);
        EXPECT_TRUE(c);
    }
    ref_ptr<IGIfCash1> c = NewById<IGIfCash1>(CLSID_KestIfCash);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetLimit(), 0u);
}

// Sizes are 4 each against a limit of 10. Adding c makes 12, so the oldest entry, a, goes and 8
// remain. The stats show both pairs, 3 entries with 12 and 2 entries with 8, and g_alive proves
// that the evicted object was destroyed.
TEST_F(KeyedCacheTest, TrimKeepsRecentReleasableEntriesWithinTheLimit) {
    KestIfCash c;
    c.SetLimit(10);
    AddLoose(&c, "a", 4);
    AddLoose(&c, "b", 4);
    AddLoose(&c, "c", 4);
    EXPECT_FALSE(c.Contains("a"));
    EXPECT_TRUE(c.Contains("b"));
    EXPECT_TRUE(c.Contains("c"));
    uint32_t stats[4] = {};
    EXPECT_EQ(c.GetStats(stats), S_OK);
    EXPECT_EQ(stats[0], 3u);
    EXPECT_EQ(stats[1], 2u);
    EXPECT_EQ(stats[2], 12u);
    EXPECT_EQ(stats[3], 8u);
    EXPECT_EQ(g_alive, 2);
}

// Three entries of 4 exceed the limit of 10, yet all stay: b is held outside, so just a and c
// count, for 8.
TEST_F(KeyedCacheTest, HeldObjectsNeitherCountNorGo) {
    KestIfCash c;
    c.SetLimit(10);
    AddLoose(&c, "a", 4);
    ref_ptr<Obj> b = Held(2);
    c.Add("b", b.get(), 4, 0);
    AddLoose(&c, "c", 4);
    EXPECT_TRUE(c.Contains("a") && c.Contains("b") && c.Contains("c"));

    // Too big alone: evicted by its own Add unless somebody holds it.
    AddLoose(&c, "big", 11);
    EXPECT_FALSE(c.Contains("big"));
    ref_ptr<Obj> big = Held(3);
    c.Add("big", big.get(), 11, 0);
    EXPECT_TRUE(c.Contains("big"));
    // Dropping the outside reference makes the entry evictable, and the Trim that follows is what
    // removes it.
    big.reset();
    c.Trim();
    EXPECT_FALSE(c.Contains("big"));
}

TEST_F(KeyedCacheTest, LookupMovesToFrontAndAddsAReference) {
    KestIfCash c;
    c.SetLimit(8);
    AddLoose(&c, "a", 4, 1);
    AddLoose(&c, "b", 4, 2);
    {
        // This reference must end with the block. Were a still held when c is added, it would not
        // count, b and c would fit in 8, and b would stay.
        ref_ptr<IUnknown> got;
        EXPECT_EQ(c.Lookup("a", got.out_ptr()), S_OK);
        ASSERT_TRUE(got);
        EXPECT_EQ(static_cast<Obj*>(got.get())->id, 1);
    }
    AddLoose(&c, "c", 4, 3);  // a was used last, so b goes
    EXPECT_TRUE(c.Contains("a"));
    EXPECT_FALSE(c.Contains("b"));

    // A marker that is not dereferenced. It shows that a missed lookup leaves the caller's pointer
    // as it was, while removing a missing key still succeeds.
    IUnknown* untouched = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(c.Lookup("zz", &untouched), E_FAIL);
    EXPECT_EQ(untouched, reinterpret_cast<IUnknown*>(0x1));
    EXPECT_EQ(c.Remove("zz"), S_OK);
}

TEST_F(KeyedCacheTest, MonitorSeesAddsLookupsRemovalsAndReplacements) {
    KestIfCash c;
    ref_ptr<RecordingMonitor> m(new RecordingMonitor);
    c.SetMonitor(m.get());
    c.SetLimit(100);
    ref_ptr<Obj> one = Held(1), two = Held(2);
    c.Add("k", one.get(), 1, 0);
    c.Add("k", two.get(), 1, 0);  // replaces: the old entry is removed first
    ref_ptr<IUnknown> got;
    c.Lookup("k", got.out_ptr());
    c.Remove("k");
    // The log ends with use:2 and remove:2, so an explicit Remove reports the removal without
    // first asking CanRelease.
    EXPECT_EQ(m->log, (std::vector<std::string>{"use:1", "can:1", "remove:1", "use:2", "can:2", "use:2",
                                                 "remove:2"}));
    EXPECT_EQ(c.SetMonitor(nullptr), E_FAIL);
}

// After Clear the limit is 0, so the size 5 entry survives just as long as it is held, while the
// entry of size 0 keeps the sum at 0 and stays.
TEST_F(KeyedCacheTest, ClearResetsTheLimit) {
    KestIfCash c;
    c.Init(100);
    AddLoose(&c, "a", 1);
    EXPECT_EQ(c.Clear(), S_OK);
    EXPECT_EQ(c.GetLimit(), 0u);
    EXPECT_FALSE(c.Contains("a"));
    ref_ptr<Obj> held = Held(1);
    c.Add("h", held.get(), 5, 0);
    AddLoose(&c, "zero", 0);
    EXPECT_TRUE(c.Contains("h"));
    EXPECT_TRUE(c.Contains("zero"));  // size 0 never pushes the sum up
    held.reset();
    c.Trim();
    EXPECT_FALSE(c.Contains("h"));
    EXPECT_TRUE(c.Contains("zero"));
}

TEST_F(KeyedCacheTest, KeysSharingAHashAreDistinct) {
    // Two picture names with one hash must not return each other's picture.
    const std::string me = std::string("bg/") + SJIS("メ") + ".png";
    const std::string ya = std::string("bg/") + SJIS("や") + ".png";
    // Confirms the collision first. If the hash changed, the checks below would pass without
    // testing the comparison of full keys.
    ASSERT_EQ(KestKeyHash(me), 0xD267F098u);
    ASSERT_EQ(KestKeyHash(ya), 0xD267F098u);
    KestIfCash c;
    c.SetLimit(100);
    ref_ptr<Obj> a = Held(1), b = Held(2);
    c.Add(me.c_str(), a.get(), 1, 0);
    EXPECT_FALSE(c.Contains(ya.c_str()));
    c.Add(ya.c_str(), b.get(), 1, 0);
    ref_ptr<IUnknown> got;
    ASSERT_EQ(c.Lookup(me.c_str(), got.out_ptr()), S_OK);
    EXPECT_EQ(static_cast<Obj*>(got.get())->id, 1);
    ASSERT_EQ(c.Lookup(ya.c_str(), got.out_ptr()), S_OK);
    EXPECT_EQ(static_cast<Obj*>(got.get())->id, 2);
    EXPECT_EQ(c.Count(), 2u);
}

TEST_F(KeyedCacheTest, NullObjectIsRefused) {
    KestIfCash c;
    EXPECT_EQ(c.Add("x", nullptr, 1, 0), E_FAIL);
    EXPECT_FALSE(c.Contains("x"));
}

TEST_F(KeyedCacheTest, IntegerAndGuidKeys) {
    KestIfCash2 c2;
    c2.SetLimit(1000);
    ref_ptr<Obj> o = Held(1);
    c2.Add(7u, o.get(), 1, 0);
    EXPECT_TRUE(c2.Contains(7u));
    EXPECT_FALSE(c2.Contains(8u));

    KestIfCash3 c3;
    c3.SetLimit(1000);
    const GUID g1 = MakeGUID("{583F21A5-7F69-4ECB-A57D-B6EB6EC4EC6C}");
    // Data4[0] is 0xA5 and Data4[4] is 0x6E, so swapping them really gives a different GUID.
    GUID g2 = g1;
    // Same hash, other GUID: the bytes swap within the hash's sums.
    std::swap(g2.Data4[0], g2.Data4[4]);
    ASSERT_EQ(KestGUID::HashOf(g1), KestGUID::HashOf(g2));
    c3.Add(&g1, o.get(), 1, 0);
    EXPECT_TRUE(c3.Contains(&g1));
    EXPECT_FALSE(c3.Contains(&g2));
    EXPECT_EQ(c3.Remove(&g1), S_OK);
    EXPECT_FALSE(c3.Contains(&g1));
}

TEST_F(KeyedCacheTest, DestructionReleasesEverything) {
    {
        KestIfCash c;
        c.SetLimit(100);
        AddLoose(&c, "a", 1);
        AddLoose(&c, "b", 1);
        EXPECT_EQ(g_alive, 2);
    }
    EXPECT_EQ(g_alive, 0);
}

}  // namespace
