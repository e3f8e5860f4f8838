// The scene fader under the real root job and effector sprite, frame by
// frame on a hand-advanced time base: the calls its effect receives, the
// frozen overlay, and a 500 ms cross-fade over real frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/counter.h"
#include "core/interface_mng.h"
#include "display/display.h"
#include "support/display_double.h"
#include "display/scene_fader.h"
#include "sprite/support/solid_sprite.h"
#include "support/root_scene.h"
#include "support/stage_doubles.h"

namespace {

using stage::HandCounter;

// Only a root job (or none).
class RootOnlyDisplay final : public DisplayDouble {
public:
    explicit RootOnlyDisplay(KestRootJob* root) : DisplayDouble(E_FAIL), root_(root) {}
    KestRootJob* GetRootJob() override { return root_; }
    KestRootJob* root_;
};

// Records what the fader asks of it; draws a solid colour.
class RecordingEffect final : public kest_unknown<IGFaderPlugin> {
public:
    int32_t GetFlags() override { return KEST_EFFECTOR_DRAWN | KEST_EFFECTOR_DIRTY_ALWAYS; }
    HRESULT Begin(int d, IGBg* old) override {
        calls.push_back("begin " + std::to_string(d) + (old ? " old" : " none"));
        return S_OK;
    }
    HRESULT SetNewFrame(int d, IGBg* old, IGBg* now) override {
        calls.push_back("new " + std::to_string(d) + (old ? " old" : " none") + (now ? " now" : " none"));
        return S_OK;
    }
    HRESULT Update(int d, int elapsed, IGBg*) override {
        calls.push_back("update " + std::to_string(d) + " " + std::to_string(elapsed));
        return S_OK;
    }
    HRESULT End() override {
        calls.push_back("end");
        return S_OK;
    }
    HRESULT Draw(IGBg* target, const RECT* clip, IGBg*) override {
        ++draws;
        return target->FillRect(0x00C000, 255, nullptr, clip, 0);
    }
    // The calls since the last look.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    std::vector<std::string> calls;
    int draws = 0;
};

// The old frame over the new one, the new at opacity elapsed / duration.
class CrossFade final : public kest_unknown<IGFaderPlugin> {
public:
    int32_t GetFlags() override { return KEST_EFFECTOR_DRAWN | KEST_EFFECTOR_DIRTY_ALWAYS; }
    HRESULT Begin(int, IGBg*) override { return S_OK; }
    HRESULT SetNewFrame(int, IGBg* old, IGBg*) override {
        old_ = ref_ptr<IGBg>(old);  // the fader lets go of it right after
        return S_OK;
    }
    HRESULT Update(int d, int elapsed, IGBg*) override {
        opacity_ = d > 0 ? elapsed * 255 / d : 255;
        return S_OK;
    }
    HRESULT End() override {
        old_.reset();
        return S_OK;
    }
    HRESULT Draw(IGBg* target, const RECT* clip, IGBg* frame) override {
        if (old_) target->Blt(old_.get(), 0, 0, 255, nullptr, nullptr, clip, 0);
        if (opacity_ > 0) target->Blt(frame, 0, 0, opacity_, nullptr, nullptr, clip, 0);
        return S_OK;
    }
    ref_ptr<IGBg> old_;
    int opacity_ = 0;
};

class SceneFaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        counter = ref_ptr<HandCounter>(new HandCounter);
        GetInterfaceManager()->SetInterface(KEY_Counter, counter.get());
        display = ref_ptr<RootOnlyDisplay>(new RootOnlyDisplay(scene.root.get()));
        fader = ref_ptr<KestSceneFader>(new KestSceneFader(display.get()));
        Solid(0x2040A0, 0);
    }
    void TearDown() override {
        fader->End();
        fader.reset();
        GetInterfaceManager()->SetInterface(KEY_Counter, nullptr);
    }
    SolidSprite* Solid(uint32_t rgb, int priority, int x = 0, int y = 0, int w = 160, int h = 120) {
        ref_ptr<SolidSprite> s(new SolidSprite(rgb));
        s->SetPosition(x, y, 0);
        s->SetSize(w, h);
        return scene.Add(s, priority);
    }
    // One frame, 16 ms after the last.
    void Frame() {
        counter->total_ += 16;
        scene.Frames(1);
    }
    EfSceneFaderPlugin* Plugin() {
        return static_cast<EfSceneFaderPlugin*>(fader->GetEffector()->GetPlugin());
    }

    golden::RootScene scene;
    ref_ptr<HandCounter> counter;
    ref_ptr<RootOnlyDisplay> display;
    ref_ptr<KestSceneFader> fader;
};

using Calls = std::vector<std::string>;

TEST_F(SceneFaderTest, FreezesThenDrivesTheEffectFrameByFrame) {
    Frame();
    EXPECT_EQ(fader->Begin(), S_OK);
    EXPECT_TRUE(fader->IsPending());
    EXPECT_TRUE(fader->IsRunning());
    // A second Begin makes no second overlay.
    KestSpriteEffector* overlay = fader->GetEffector();
    EXPECT_EQ(fader->Begin(), 1);
    EXPECT_EQ(fader->GetEffector(), overlay);
    Frame();
    Frame();
    // The scene changes underneath; the overlay keeps the old picture.
    Solid(0xE0E0E0, 1);
    Frame();
    EXPECT_EQ(scene.At(80, 60), 0x2040A0u);

    auto effect = ref_ptr<RecordingEffect>(new RecordingEffect);
    fader->Start(effect.get(), 500);
    EXPECT_FALSE(fader->IsPending());
    EXPECT_EQ(Plugin()->GetFlags(), KEST_EFFECTOR_DRAWN | KEST_EFFECTOR_DIRTY_ALWAYS);
    Frame();  // 1
    EXPECT_EQ(effect->Take(), (Calls{"begin 500 old"}));
    EXPECT_EQ(scene.At(80, 60), 0x2040A0u);
    Frame();  // 2
    EXPECT_EQ(effect->Take(), (Calls{"update 500 16"}));
    EXPECT_EQ(effect->draws, 0);
    Frame();  // 3
    EXPECT_EQ(effect->Take(), (Calls{"new 500 old now", "update 500 0"}));
    EXPECT_EQ(Plugin()->GetCapture(), nullptr);  // released right after SetNewFrame
    EXPECT_GT(effect->draws, 0);
    EXPECT_EQ(scene.At(80, 60), 0x00C000u);
    Frame();  // 4
    EXPECT_EQ(effect->Take(), (Calls{"update 500 0"}));
    std::vector<Calls> frames;
    while (fader->IsRunning() && frames.size() < 100) {
        Frame();
        frames.push_back(effect->Take());
    }
    // 16 ms a frame from frame 4: 512 reaches 500 on frame 36, clamped,
    // the last Update; the overlay leaves the tree at the next frame's start.
    ASSERT_EQ(frames.size(), 33u);
    EXPECT_EQ(frames[0], (Calls{"update 500 16"}));
    EXPECT_EQ(frames[30], (Calls{"update 500 496"}));
    EXPECT_EQ(frames[31], (Calls{"update 500 500"}));
    EXPECT_EQ(frames[32], (Calls{"end"}));
    EXPECT_FALSE(fader->IsRunning());
    EXPECT_EQ(scene.At(80, 60), 0xE0E0E0u);
    Frame();
    EXPECT_TRUE(effect->Take().empty());
}

TEST_F(SceneFaderTest, IdleFlagsAndAFaderlessFreeze) {
    EXPECT_EQ(EfSceneFaderPlugin().GetFlags(), 0xE001);
    fader->Begin();
    fader->Start(nullptr, 500);
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_TRUE(fader->IsRunning());
    EXPECT_EQ(Plugin()->GetFlags(), 0xE001);
    EXPECT_EQ(fader->End(), S_OK);
    Frame();  // the root lets the overlay go
    EXPECT_FALSE(fader->IsRunning());
    EXPECT_EQ(Plugin()->GetCapture(), nullptr);
}

TEST_F(SceneFaderTest, EndDuringTheTransitionEndsTheEffectOnce) {
    fader->Begin();
    auto effect = ref_ptr<RecordingEffect>(new RecordingEffect);
    fader->Start(effect.get(), 500);
    for (int i = 0; i < 6; ++i) Frame();
    effect->Take();
    fader->End();
    fader->End();
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(effect->Take(), (Calls{"end"}));
    EXPECT_FALSE(fader->IsRunning());
    // A new Begin after the end puts up a new overlay.
    EXPECT_EQ(fader->Begin(), S_OK);
    EXPECT_TRUE(fader->IsRunning());
}

TEST_F(SceneFaderTest, ZeroDurationEndsOnTheFirstUpdate) {
    fader->Begin();
    auto effect = ref_ptr<RecordingEffect>(new RecordingEffect);
    fader->Start(effect.get(), 0);
    Frame();
    Frame();
    Frame();
    EXPECT_EQ(effect->Take(), (Calls{"begin 0 old", "update 0 0", "end"}));
    EXPECT_FALSE(fader->IsRunning());
}

TEST_F(SceneFaderTest, WithoutARootJobNothingHappens) {
    RootOnlyDisplay none(nullptr);
    none.AddRef();
    KestSceneFader f(&none);
    f.AddRef();
    EXPECT_EQ(f.Begin(), S_OK);
    EXPECT_FALSE(f.IsPending());
    EXPECT_FALSE(f.IsRunning());
    auto effect = ref_ptr<RecordingEffect>(new RecordingEffect);
    EXPECT_EQ(f.Start(effect.get(), 500), S_OK);
    EXPECT_EQ(f.End(), S_OK);
    EXPECT_TRUE(effect->calls.empty());
}

// Drawn before any Update gave it a frame, the overlay has nothing to copy:
// it captures nothing and draws nothing.
TEST_F(SceneFaderTest, DrawBeforeTheFirstUpdateCapturesNothing) {
    auto plugin = ref_ptr<EfSceneFaderPlugin>(new EfSceneFaderPlugin);
    plugin->BeginDraw(nullptr, nullptr);
    EXPECT_EQ(plugin->GetCapture(), nullptr);
    IGBg* frame = scene.Frame();
    const RECT all = {0, 0, 160, 120};
    plugin->Draw(frame, &all, nullptr);
    // Its first Update with a frame takes the capture once an effect starts.
    auto effect = ref_ptr<RecordingEffect>(new RecordingEffect);
    plugin->SetFader(effect.get(), 100);
    EXPECT_TRUE(plugin->Update(frame));
    EXPECT_NE(plugin->GetCapture(), nullptr);
    EXPECT_EQ(effect->Take(), (Calls{"begin 100 old"}));
}

// The 500 ms cross-fade through real frames: the old scene, then the new
// one mixed in by elapsed time, then the new scene alone.
TEST_F(SceneFaderTest, CrossFadeOverRealFrames) {
    Solid(0xD02020, 1, 20, 20, 50, 40);
    Frame();
    fader->Begin();
    Frame();
    Solid(0xE0E0E0, 2);
    Solid(0x20A040, 3, 60, 50, 80, 30);
    auto fade = ref_ptr<CrossFade>(new CrossFade);
    fader->Start(fade.get(), 500);
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(scene.At(150, 10), 0x2040A0u);  // elapsed 0: the old scene
    std::vector<int> reds;
    for (int i = 0; i < 16; ++i) {
        Frame();
        reds.push_back(int(scene.At(150, 10) >> 16));
    }
    // Halfway (256 ms): about half of each.
    EXPECT_NEAR(reds.back(), (0x20 + 0xE0) / 2, 4);
    for (size_t i = 1; i < reds.size(); ++i) EXPECT_GT(reds[i], reds[i - 1]);
    EXPECT_TRUE(scene.Matches("scene_fader_halfway", 2));
    while (fader->IsRunning()) Frame();
    Frame();
    EXPECT_EQ(scene.At(150, 10), 0xE0E0E0u);
    EXPECT_EQ(fade->old_.get(), nullptr);
}

// A registry that makes nothing: the overlay cannot be created.
class EmptyRegistry final : public kest_unknown<IGInterfaceMng> {
public:
    HRESULT RegisterFactory(const GUID&, IGFactory*) override { return S_OK; }
    HRESULT CreateInstance(const GUID&, IUnknown**) override { return E_FAIL; }
    IGFactory* GetFactory(const GUID&) override { return nullptr; }
    HRESULT LoadModule(const char*) override { return E_FAIL; }
    HRESULT SetInterface(const GUID&, IUnknown*) override { return S_OK; }
    HRESULT GetInterface(const GUID&, IUnknown**) override { return E_FAIL; }
    void* Alloc(size_t size) override { return std::malloc(size); }
    void Free(void* p) override { std::free(p); }
    IGIfDebug* GetIfDebug() override { return nullptr; }
};

TEST(SceneFaderWithoutEffector, BeginReturnsTheFailureAndStaysIdle) {
    auto* registry = new EmptyRegistry;
    registry->AddRef();
    ASSERT_EQ(KestInterfaceInitProcDefault(registry), S_OK);
    {
        ref_ptr<KestRootJob> root(new KestRootJob);
        RootOnlyDisplay display(root.get());
        display.AddRef();
        KestSceneFader f(&display);
        f.AddRef();
        EXPECT_EQ(f.Begin(), E_FAIL);
        EXPECT_FALSE(f.IsPending());
        EXPECT_FALSE(f.IsRunning());
        EXPECT_EQ(f.End(), S_OK);
    }
    ReleaseInterfaceManager();
}

}  // namespace
