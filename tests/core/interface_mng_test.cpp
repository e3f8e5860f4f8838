/*
 * Tests the interface registry: factories by class id, published objects by key, modules loaded
 * from disk, and the order in which all of it is torn down. The fixture gives each of its tests a
 * fresh global manager, since only one can exist at a time. Lookups hand out counted references,
 * so the tests follow RefCount and the alive counter to see what the registry owns. The shut-down
 * test manages the registry itself and reads the order from a log.
 */
#include "core/interface_mng.h"

#include <gtest/gtest.h>

#include "core/builtin_factories.h"
#include "core/if_debug.h"
#include "core/instance_mng.h"
#include "test_module_ids.h"

namespace {

class Thing final : public kest_unknown<IUnknown> {
public:
    Thing() { ++alive; }
    ~Thing() override { --alive; }
    static inline int alive = 0;
};

// Separates two failures: a registered factory that produces nothing, and an id with no usable
// factory.
class NullFactory final : public kest_unknown<IGFactory> {
public:
    IUnknown* CreateInstance() override { return nullptr; }
};

constexpr GUID kThingId = MakeGUID("{0A0A0A0A-0B0B-0C0C-0D0D-0E0E0E0E0E0E}");
constexpr GUID kOtherId = MakeGUID("{1A0A0A0A-0B0B-0C0C-0D0D-0E0E0E0E0E0E}");

class Registry : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CreateInterfaceManager(), S_OK); }
    void TearDown() override { ReleaseInterfaceManager(); }
    IGInterfaceMng* mng() { return GetInterfaceManager(); }
};

TEST(KestGUIDHash, MatchesKnownValue) {
    EXPECT_EQ(KestGUID(MakeGUID("{27DEA9DA-50D9-40E4-AE7C-212DD5A4CBD8}")).hash, 0xFCD8D7C3u);
    // Every class id and key of the system has its own hash.
    std::vector<uint32_t> hashes;
    for (const GUID& g : kBuiltinClassIds) hashes.push_back(KestGUID(g).hash);
    for (GUID g : {KEY_InstanceMng, KEY_IfDebug, KEY_Counter, KEY_Window, KEY_BgMng, KEY_Display, KEY_RootJob,
                   KEY_Input, KEY_Mouse, KEY_PcmDevice, KEY_MusicMng, KEY_SeMng, KEY_FontMakerText, KEY_FontMaker,
                   KEY_AppManager, KEY_ImageCache, KEY_InputCounter, CLSID_KestScenario})
        hashes.push_back(KestGUID(g).hash);
    // Sorting puts equal hashes side by side, so finding no equal neighbours means that all of
    // them differ. The keys are listed by hand, so a new one is checked only once it is added
    // above.
    std::sort(hashes.begin(), hashes.end());
    EXPECT_EQ(std::adjacent_find(hashes.begin(), hashes.end()), hashes.end());
}

TEST_F(Registry, SecondCreateFailsAndKeepsTheFirst) {
    IGInterfaceMng* first = mng();
    EXPECT_EQ(CreateInterfaceManager(), E_FAIL);
    EXPECT_EQ(mng(), first);
}

// The second registration also returns S_OK, so a caller cannot tell from the result that its
// factory was ignored.
TEST_F(Registry, FirstRegistrationWins) {
    ref_ptr<IGFactory> a(new KestFactory<Thing>());
    ref_ptr<IGFactory> b(new NullFactory());
    EXPECT_EQ(mng()->RegisterFactory(kThingId, a.get()), S_OK);
    EXPECT_EQ(mng()->RegisterFactory(kThingId, b.get()), S_OK);
    EXPECT_EQ(mng()->GetFactory(kThingId), a.get());
    EXPECT_EQ(static_cast<kest_unknown<IGFactory>*>(b.get())->RefCount(), 1);  // not referenced
    ref_ptr<IUnknown> obj;
    EXPECT_EQ(mng()->CreateInstance(kThingId, obj.out_ptr()), S_OK);
    ASSERT_NE(obj.get(), nullptr);
    EXPECT_EQ(Thing::alive, 1);
    obj.reset();
    EXPECT_EQ(Thing::alive, 0);
}

// A null registration takes the slot like any other: the real factory that follows is ignored and
// creation fails with E_FAIL.
TEST_F(Registry, NullFactoryReservesTheId) {
    EXPECT_EQ(mng()->RegisterFactory(kThingId, nullptr), S_OK);
    ref_ptr<IGFactory> a(new KestFactory<Thing>());
    mng()->RegisterFactory(kThingId, a.get());
    ref_ptr<IUnknown> obj;
    EXPECT_EQ(mng()->CreateInstance(kThingId, obj.out_ptr()), E_FAIL);
    EXPECT_EQ(obj.get(), nullptr);
}

TEST_F(Registry, FactoryYieldingNothingAndUnknownIds) {
    ref_ptr<IGFactory> f(new NullFactory());
    mng()->RegisterFactory(kThingId, f.get());
    ref_ptr<IUnknown> obj;
    EXPECT_EQ(mng()->CreateInstance(kThingId, obj.out_ptr()), KEST_E_NOOBJECT);
    EXPECT_EQ(mng()->CreateInstance(kOtherId, obj.out_ptr()), E_FAIL);
    EXPECT_EQ(obj.get(), nullptr);
    ref_ptr<IUnknown> found;
    EXPECT_EQ(mng()->GetInterface(kOtherId, found.out_ptr()), E_FAIL);
    EXPECT_EQ(found.get(), nullptr);
}

// The count runs 1 for keep, 2 with the table entry, still 2 after publishing the same object
// again, 4 while a and b hold it, then 2, and 1 once it is withdrawn.
TEST_F(Registry, PublishingCountsOneReference) {
    auto* t = new Thing();
    ref_ptr<Thing> keep(t);
    EXPECT_EQ(mng()->SetInterface(kThingId, t), S_OK);
    EXPECT_EQ(t->RefCount(), 2);
    EXPECT_EQ(mng()->SetInterface(kThingId, t), S_OK);  // same object again
    EXPECT_EQ(t->RefCount(), 2);
    {
        ref_ptr<IUnknown> a, b;
        mng()->GetInterface(kThingId, a.out_ptr());
        mng()->GetInterface(kThingId, b.out_ptr());
        EXPECT_EQ(t->RefCount(), 4);
    }
    EXPECT_EQ(t->RefCount(), 2);
    EXPECT_EQ(mng()->SetInterface(kOtherId, nullptr), S_OK);  // unpublished: nothing
    mng()->SetInterface(kThingId, nullptr);
    EXPECT_EQ(t->RefCount(), 1);
}

TEST_F(Registry, ReplacingThePublishedObjectHeldOnlyByTheEntry) {
    auto* t = new Thing();
    mng()->SetInterface(kThingId, t);  // the entry holds the only reference
    mng()->SetInterface(kThingId, t);  // must not free it on the way
    EXPECT_EQ(t->RefCount(), 1);
    EXPECT_EQ(Thing::alive, 1);
    auto* u = new Thing();
    mng()->SetInterface(kThingId, u);
    // Two objects existed after u was made; replacing t dropped its last reference, which leaves
    // one.
    EXPECT_EQ(Thing::alive, 1);
    mng()->SetInterface(kThingId, nullptr);
    EXPECT_EQ(Thing::alive, 0);
}

// Creating the manager already registers and publishes these two services, and GetIfDebug gives
// the same object as the lookup by key.
TEST_F(Registry, InitPublishesInstanceManagerAndTracker) {
    ref_ptr<IUnknown> im, dbg;
    EXPECT_EQ(mng()->GetInterface(KEY_InstanceMng, im.out_ptr()), S_OK);
    EXPECT_EQ(mng()->GetInterface(KEY_IfDebug, dbg.out_ptr()), S_OK);
    EXPECT_NE(mng()->GetIfDebug(), nullptr);
    EXPECT_EQ(static_cast<IUnknown*>(mng()->GetIfDebug()), dbg.get());
    EXPECT_NE(mng()->GetFactory(CLSID_KestIfDebug), nullptr);
    EXPECT_NE(mng()->GetFactory(CLSID_KestInstanceMng), nullptr);
    void* p = mng()->Alloc(16);
    ASSERT_NE(p, nullptr);
    mng()->Free(p);
}

TEST_F(Registry, InitProcWhileARegistryExists) {
    IGInterfaceMng* before = mng();
    EXPECT_EQ(KestInterfaceInitProcDefault(before), E_FAIL);
    EXPECT_EQ(mng(), before);
}

// Returns a temporary string, so c_str() on it is valid only within the full expression that makes
// the call.
std::string ModulePath(const char* name) { return std::string(BRUME_TEST_MODULE_DIR) + "/" + name; }

TEST_F(Registry, LoadModuleResults) {
    // ".dll" names load the ".so" of the same stem.
    EXPECT_EQ(mng()->LoadModule(ModulePath("good_module.dll").c_str()), S_OK);
    EXPECT_NE(mng()->GetFactory(kModuleObjectId), nullptr);
    ref_ptr<IUnknown> obj;
    EXPECT_EQ(mng()->CreateInstance(kModuleObjectId, obj.out_ptr()), S_OK);
    obj.reset();
    // The other spelling leads to the same file, which is reported as already loaded by a code of
    // its own instead of being loaded twice.
    EXPECT_EQ(mng()->LoadModule(ModulePath("good_module.so").c_str()), KEST_S_MODULE_LOADED);
    EXPECT_EQ(mng()->LoadModule(ModulePath("entryless_module.so").c_str()), KEST_E_MODULE);
    EXPECT_EQ(mng()->LoadModule(ModulePath("bogus/notalib.so").c_str()), KEST_E_MODULE);
    EXPECT_EQ(mng()->LoadModule(ModulePath("missing.dll").c_str()), KEST_E_MODULE);
    // This module's result is a specific code rather than the general KEST_E_MODULE. The cast is
    // needed because the literal is unsigned.
    EXPECT_EQ(mng()->LoadModule(ModulePath("declining_module.dll").c_str()), static_cast<HRESULT>(0x80001234u));
    // Only the good module is counted: neither the repeat nor the failures leave an entry.
    EXPECT_EQ(static_cast<KestInterfaceMngClass*>(mng())->ModuleCount(), 1u);
}

// A pattern that brings in no module gives E_FAIL, while a module that was loaded before counts as
// success.
TEST_F(Registry, LoadModulesPatterns) {
    EXPECT_EQ(LoadModules((std::string(BRUME_TEST_MODULE_DIR) + "/nothing_*.dll").c_str()), E_FAIL);
    EXPECT_EQ(LoadModules((std::string(BRUME_TEST_MODULE_DIR) + "/bogus/*.dll").c_str()), E_FAIL);
    EXPECT_EQ(LoadModules((std::string(BRUME_TEST_MODULE_DIR) + "/good_*.dll").c_str()), S_OK);
    // Matches one file that is already loaded: still 0.
    EXPECT_EQ(LoadModules((std::string(BRUME_TEST_MODULE_DIR) + "/good_*.dll").c_str()), S_OK);
}

// Records the order in which things die at shut-down.
std::vector<std::string>* g_shutdown_log = nullptr;

// Logs its name on destruction, which marks the moment the registry drops its last reference.
class Logged final : public kest_unknown<IUnknown> {
public:
    explicit Logged(std::string n) : name(std::move(n)) {}
    ~Logged() override {
        if (g_shutdown_log) g_shutdown_log->push_back(name);
    }
    std::string name;
};

// Logs only the release call and not its own destruction, so two instances and one published
// object make exactly three lines.
class LoggingInstance final : public kest_unknown<IGInstance> {
public:
    explicit LoggingInstance(std::string n) : name(std::move(n)) {}
    HRESULT ReleaseInstance() override {
        if (g_shutdown_log) g_shutdown_log->push_back("release " + name);
        return S_OK;
    }
    std::string name;
};

// Uses no fixture because the shut-down is itself the step under test. Singletons go first, newest
// before oldest, and published objects after them.
TEST(RegistryShutdown, SingletonsThenPublishedThenModules) {
    std::vector<std::string> log;
    g_shutdown_log = &log;
    ASSERT_EQ(CreateInterfaceManager(), S_OK);
    IGInterfaceMng* m = GetInterfaceManager();
    ASSERT_EQ(m->LoadModule(ModulePath("good_module.dll").c_str()), S_OK);
    {
        ref_ptr<IUnknown> obj;
        m->CreateInstance(kModuleObjectId, obj.out_ptr());
        // When obj leaves this block, the table holds the only reference. The object's destructor
        // is code inside the module, so the module must still be loaded when the table lets go.
        m->SetInterface(kThingId, obj.get());  // a module object still published
    }
    m->SetInterface(kOtherId, new Logged("published"));
    ref_ptr<IGInstanceMng> im = LookupInstanceMng();
    im->Register(new LoggingInstance("first"));
    im->Register(new LoggingInstance("second"));
    // Gives up the test's reference, so that only the registry's own references decide when the
    // instance manager goes.
    im.reset();
    ReleaseInterfaceManager();
    // Cleared before the assertions, because a failing ASSERT returns at once and would leave the
    // pointer naming a dead local.
    g_shutdown_log = nullptr;
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "release second");
    EXPECT_EQ(log[1], "release first");
    EXPECT_EQ(log[2], "published");
    EXPECT_EQ(GetInterfaceManager(), nullptr);
}

}  // namespace
