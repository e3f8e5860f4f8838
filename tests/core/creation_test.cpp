/*
 * Checks the helpers that create or load an object and return it in a ref_ptr, which is empty when
 * the call fails. Fakes passed as template arguments replace the picture and its manager, so a
 * test can choose the result and see which arguments arrived. The nine-slice function below is
 * declared after the header, so the helper's template finds it through the namespace of its FakeBg
 * argument; the two must stay in the same namespace.
 */
#include "core/creation.h"

#include <gtest/gtest.h>

#include <string>

#include "display/bg.h"
#include "store/stream.h"
#include "store/stream_mng.h"

namespace {

// Stand-ins with the shapes of the picture and picture manager interfaces.
class FakeBg final : public kest_unknown<IUnknown> {
public:
    FakeBg() { ++alive; }
    ~FakeBg() override { --alive; }
    HRESULT Create(int32_t, int32_t, bool, bool) { return S_OK; }
    // Counts the fakes not yet destroyed, so a reference that is never released shows as a number
    // that stays too high.
    static inline int alive = 0;
};

// Holds what the last nine-slice call received; result is the exception, set by the test
// beforehand to choose what the call returns. Being global, it has to be reset before use.
struct SliceCall {
    FakeBg* source = nullptr;
    const RECT* rect = nullptr;
    int args[6] = {};
    bool edges = false, centre = false;
    HRESULT result = S_OK;
    int calls = 0;
} g_slice;

// On success the caller receives an object with one reference already taken; on failure out is
// left untouched. The helper must take over that reference without adding another, which the tests
// check by expecting AddRef to return 2.
HRESULT MakeNineSliceBg(FakeBg* source, const RECT* rect, int32_t w, int32_t h, int32_t l, int32_t t, int32_t r,
                        int32_t b, bool edges, bool centre, FakeBg** out) {
    ++g_slice.calls;
    g_slice.source = source;
    g_slice.rect = rect;
    const int a[6] = {w, h, l, t, r, b};
    std::copy(a, a + 6, g_slice.args);
    g_slice.edges = edges;
    g_slice.centre = centre;
    if (FAILED(g_slice.result)) return g_slice.result;
    *out = new FakeBg();
    (*out)->AddRef();
    return g_slice.result;
}

class FakeBgMng final : public kest_unknown<IUnknown> {
public:
    HRESULT Load(const char* name, FakeBg** out, int32_t tag) {
        last_name = name;
        last_tag = tag;
        if (last_name == "missing.png") return E_FAIL;
        *out = new FakeBg();
        (*out)->AddRef();
        return S_OK;
    }
    std::string last_name;
    int32_t last_tag = 0;
};

class Creation : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CreateInterfaceManager(), S_OK); }
    void TearDown() override { ReleaseInterfaceManager(); }
    IGInterfaceMng* mng() { return GetInterfaceManager(); }
    bool HasFactory(const GUID& id) { return mng()->GetFactory(id) != nullptr; }
};

TEST_F(Creation, ByIdHelpersAreEmptyWhileTheClassIsMissing) {
    // Compared with the presence of the factory instead of a fixed answer, so the test holds
    // whether or not the class is built in.
    EXPECT_EQ(NewFont<IUnknown>().valid(), HasFactory(CLSID_KestFont));
    EXPECT_EQ(NewSpriteBg<IUnknown>().valid(), HasFactory(CLSID_KestSpriteBg));
    EXPECT_EQ(NewSpriteBox<IUnknown>().valid(), HasFactory(CLSID_KestSpriteBox));
}

TEST_F(Creation, NewBgCreatesThePicture) {
    if (!HasFactory(CLSID_KestBg)) GTEST_SKIP() << "picture class not built";
    ref_ptr<IGBg> bg = NewBg(4, 3, true, false);
    ASSERT_TRUE(bg);
    int32_t w = 0, h = 0;
    bg->GetSize(&w, &h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    EXPECT_TRUE(bg->HasAlpha());
    EXPECT_EQ(bg->AddRef(), 2);  // the holder's reference only
    bg->Release();
    // A picture of another interface than asked for is not handed out.
    EXPECT_FALSE(NewBg<FakeBg>(4, 3, true, false));
}

TEST_F(Creation, NewBgFromInfoPassesArgumentsAndDropsFailures) {
    // Lives on the stack and counts as one in FakeBg::alive, which is why the last check expects 1
    // and not 0.
    FakeBg source;
    const RECT r{1, 2, 3, 4};
    g_slice = SliceCall();
    ref_ptr<FakeBg> bg = NewBgFromInfo<FakeBg>(&source, &r, 64, 48, 5, 6, 7, 8, true, false);
    ASSERT_TRUE(bg);
    EXPECT_EQ(bg->AddRef(), 2);
    bg->Release();
    EXPECT_EQ(g_slice.source, &source);
    EXPECT_EQ(g_slice.rect, &r);
    const int want[6] = {64, 48, 5, 6, 7, 8};
    EXPECT_TRUE(std::equal(want, want + 6, g_slice.args));
    EXPECT_TRUE(g_slice.edges);
    EXPECT_FALSE(g_slice.centre);

    g_slice.result = 1;  // any non-negative result is success
    // The returned holder is a temporary, so its picture is gone at the end of the statement and
    // does not disturb the final count.
    EXPECT_TRUE(NewBgFromInfo<FakeBg>(&source, nullptr, 1, 1, 0, 0, 0, 0, false, true));
    g_slice.result = E_FAIL;
    EXPECT_FALSE(NewBgFromInfo<FakeBg>(&source, nullptr, 1, 1, 0, 0, 0, 0, false, true));
    bg.reset();
    EXPECT_EQ(FakeBg::alive, 1);  // only the source
}

TEST_F(Creation, LoadBgByNameNeedsThePublishedManager) {
    using S = KestIfSingleton<FakeBgMng>;
    // No manager is published yet, and the getter keeps that empty answer. Unless it is released,
    // the fake published further down would not be found.
    EXPECT_FALSE((LoadBgByName<FakeBgMng, FakeBg>("a.png", 3)));
    // The getter resolved to nothing; shut-down releases that container.
    LookupInstanceMng()->ReleaseAll();
    EXPECT_EQ(S::Holder().get(), nullptr);

    // The test takes no reference of its own, so fake may be read only while the interface manager
    // is still up.
    auto* fake = new FakeBgMng();
    mng()->SetInterface(KEY_BgMng, fake);
    ref_ptr<FakeBg> bg = LoadBgByName<FakeBgMng, FakeBg>("bg/a.png", 7);
    ASSERT_TRUE(bg);
    EXPECT_EQ(fake->last_name, "bg/a.png");
    EXPECT_EQ(fake->last_tag, 7);
    EXPECT_EQ(bg->AddRef(), 2);
    bg->Release();
    EXPECT_FALSE((LoadBgByName<FakeBgMng, FakeBg>("missing.png", 0)));
}

TEST_F(Creation, OpenStreamCreatesAndPublishesTheManagerOnFirstUse) {
    ASSERT_TRUE(HasFactory(CLSID_KestStreamMng));
    ref_ptr<IUnknown> published;
    ASSERT_EQ(mng()->GetInterface(KEY_StreamMng, published.out_ptr()), E_FAIL);
    // The missing file gives an empty stream, yet the attempt alone is enough to create the
    // manager and publish it.
    EXPECT_FALSE(OpenStream("no/such/file.txt"));
    EXPECT_EQ(mng()->GetInterface(KEY_StreamMng, published.out_ptr()), S_OK);
    // The getter must return the published object itself, not a second manager; the cast makes
    // both sides the same pointer type.
    EXPECT_EQ(published.get(), static_cast<IUnknown*>(GetStreamMng()));
}

}  // namespace
