/*
 * Checks which factories the interface manager holds once it is created, and how registering again
 * and the hooks behave. The fixture makes a new manager for each test and releases it afterwards.
 * One index serves the class ids, the names and the maker lookup, so a single loop can compare
 * what is built in with what the manager returns. The hook test does without the fixture, because
 * its hooks must be in place before the manager is created.
 */
#include "core/builtin_factories.h"

#include <gtest/gtest.h>

#include "core/instance_mng.h"

namespace {

class Builtins : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CreateInterfaceManager(), S_OK); }
    void TearDown() override { ReleaseInterfaceManager(); }
    IGInterfaceMng* mng() { return GetInterfaceManager(); }
};

TEST_F(Builtins, FilledRowsAreRegisteredAndAbsentOnesFail) {
    for (int i = 0; i < kBuiltinCount; ++i) {
        const GUID& id = kBuiltinClassIds[i];
        IGFactory* f = mng()->GetFactory(id);
        ref_ptr<IUnknown> obj;
        if (!GetBuiltinFactoryMaker(static_cast<KestBuiltinClass>(i))) {
            EXPECT_EQ(f, nullptr) << kBuiltinClassNames[i];
            EXPECT_EQ(CreateInstanceById(id, obj), E_FAIL) << kBuiltinClassNames[i];
            EXPECT_FALSE(obj.valid());
            continue;
        }
        ASSERT_NE(f, nullptr) << kBuiltinClassNames[i];
        // The table entry holds the factory's only reference.
        EXPECT_EQ(f->AddRef(), 2) << kBuiltinClassNames[i];
        EXPECT_EQ(f->Release(), 1);
    }
}

TEST_F(Builtins, RegisteringAgainKeepsTheFirstFactories) {
    // The slot of a class without a maker holds null, so the comparison below also shows that
    // registering again adds nothing for it.
    IGFactory* before[kBuiltinCount];
    for (int i = 0; i < kBuiltinCount; ++i) before[i] = mng()->GetFactory(kBuiltinClassIds[i]);
    RegisterBuiltinFactories(mng());
    for (int i = 0; i < kBuiltinCount; ++i) EXPECT_EQ(mng()->GetFactory(kBuiltinClassIds[i]), before[i]);
    RegisterBuiltinFactories(nullptr);
}

int g_hook_calls = 0;
int g_second_calls = 0;
bool g_bg_registered_at_hook = false;
void FirstHook() {
    ++g_hook_calls;
    // Asked inside the hook: after creation the factory would be there whatever the order had
    // been.
    g_bg_registered_at_hook = GetInterfaceManager()->GetFactory(CLSID_KestBg) != nullptr;
}
void SecondHook() { ++g_second_calls; }

// Hooks chain: a second caller keeps the first (the picture tables) alive.
TEST(BuiltinHook, RunsRightAfterThePictureFactoryAndChains) {
    if (!GetBuiltinFactoryMaker(kBuiltin_KestBg)) GTEST_SKIP() << "picture class not built";
    g_hook_calls = g_second_calls = 0;
    SetAfterBgFactoryHook(FirstHook);
    SetAfterBgFactoryHook(SecondHook);
    SetAfterBgFactoryHook(FirstHook);  // once only
    ASSERT_EQ(CreateInterfaceManager(), S_OK);
    EXPECT_EQ(g_hook_calls, 1);
    EXPECT_EQ(g_second_calls, 1);
    EXPECT_TRUE(g_bg_registered_at_hook);
    ReleaseInterfaceManager();
    RemoveAfterBgFactoryHook(FirstHook);
    RemoveAfterBgFactoryHook(SecondHook);
    // The count is not set back, so a hook that was still attached would make it 2.
    ASSERT_EQ(CreateInterfaceManager(), S_OK);
    EXPECT_EQ(g_hook_calls, 1);
    ReleaseInterfaceManager();
}

}  // namespace
