// The effector sprite under the real root job: the flags the root reads each
// frame, its off-screen layer, its plug-in's calls and the default copy of
// the layer beneath.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/instance_mng.h"
#include "display/multi_rects.h"
#include "sprite/sprite_effector.h"
#include "sprite/support/solid_sprite.h"
#include "support/root_scene.h"

namespace {

// Records its calls; flags and the update's answer are set by the test.
class RecordingPlugin final : public kest_unknown<IGEffectorPlugin> {
public:
    explicit RecordingPlugin(int32_t f) : flags(f) {}
    int32_t GetFlags() override { return flags; }
    void Attach(KestSpriteEffector* e) override {
        attached_to = e;
        calls.push_back("attach");
    }
    void Detach() override { calls.push_back("detach"); }
    bool Update(IGBg* source) override {
        updated_with = source;
        calls.push_back("update");
        return keep_going;
    }
    void BeginDraw(IGBg*, IGBg*) override { calls.push_back("begin"); }
    void Draw(IGBg*, const RECT*, IGBg*) override { ++draws; }

    int32_t flags;
    bool keep_going = true;
    KestSpriteEffector* attached_to = nullptr;
    IGBg* updated_with = nullptr;
    int draws = 0;
    std::vector<std::string> calls;
};

bool EqualRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

ref_ptr<KestSpriteEffector> NewEffector() { return NewById<KestSpriteEffector>(CLSID_KestSpriteEffector); }

template <class T>
ref_ptr<T> Hold(T* p) {
    return ref_ptr<T>(p);
}

// The flags the root collected for job in its last frame.
int CollectedFlags(KestRootJob* root, KestJob* job) {
    for (const auto& e : root->GetAllJobs())
        if (e.job == job) return e.flags;
    return -1;
}

class Effector : public ::testing::Test {
protected:
    SolidSprite* Solid(uint32_t rgb, int x, int y, int w, int h, int priority, KestJob* parent = nullptr) {
        ref_ptr<SolidSprite> s(new SolidSprite(rgb));
        s->SetPosition(x, y, 0);
        s->SetSize(w, h);
        return scene.Add(s, priority, parent);
    }

    golden::RootScene scene;
};

TEST_F(Effector, FlagsTheRootReadsEachFrame) {
    ref_ptr<KestSpriteEffector> fx = NewEffector();
    ASSERT_TRUE(fx);
    scene.Add(fx, 5);
    KestRootJob* root = scene.root.get();
    auto frame = [&] {
        scene.Frames(1);
        return CollectedFlags(root, fx.get());
    };
    // Without auto update: only in the drawn list.
    EXPECT_EQ(frame(), 0x1);
    fx->SetAutoUpdate(true);
    EXPECT_EQ(frame(), 0x10000B);
    // Switching the full redraw on skips it in the first frame.
    fx->SetFullRedraw(true);
    EXPECT_EQ(frame(), 0x10000B);
    EXPECT_EQ(frame(), 0x10000F);
    fx->SkipFullRedrawOnce();
    EXPECT_EQ(frame(), 0x10000B);
    EXPECT_EQ(frame(), 0x10000F);
    // Setting it again while on skips nothing.
    fx->SetFullRedraw(true);
    EXPECT_EQ(frame(), 0x10000F);
    // A plug-in without 0x1 is not drawn; without a plug-in neither.
    auto quiet = Hold(new RecordingPlugin(0));
    fx->SetPlugin(quiet.get());
    EXPECT_EQ(frame(), 0x10000D);
    fx->SetPlugin(nullptr);
    fx->SetFullRedraw(false);
    EXPECT_EQ(frame(), 0x100009);
    EXPECT_EQ(fx->GetPlugin(), nullptr);
    // The job's own word is kept but not read.
    fx->SetFlags(0x3);
    EXPECT_EQ(frame(), 0x100009);
}

TEST_F(Effector, OffscreenTargetAndChildState) {
    ref_ptr<KestSpriteEffector> fx = NewEffector();
    EXPECT_EQ(fx->SetOffscreenTarget(nullptr), E_INVALIDARG);
    EXPECT_EQ(fx->GetOffscreenTarget(), nullptr);
    ref_ptr<IGDrawTarget> t = NewById<IGDrawTarget>(CLSID_KestDrawTarget2D);
    const SIZE size = {64, 48};
    t->Create(&size);
    EXPECT_EQ(fx->SetOffscreenTarget(t.get()), S_OK);
    const KestSprite::DrawState* s = fx->GetDrawState();
    EXPECT_EQ(s, fx->GetPrevDrawState());
    EXPECT_EQ(s->target, t.get());
    EXPECT_EQ(s->size[0], 64);
    EXPECT_EQ(s->size[1], 48);
    EXPECT_EQ(s->computed, 1);
    EXPECT_EQ(s->visible, 1);
    EXPECT_FALSE(fx->UpdateDrawState(nullptr, nullptr));
    // A given target is kept at attach time.
    scene.Add(fx);
    scene.Frames(1);
    EXPECT_EQ(fx->GetOffscreenTarget(), t.get());
    EXPECT_TRUE(fx->HasParentJob());
}

// Attached without a target, the effector makes one of the root's size; its
// children draw at their own places into it, and the default plug-in copies
// the layer beneath under them, also where the layer beneath changes later.
TEST_F(Effector, DefaultPluginCopiesTheSceneBeneath) {
    Solid(0x404040, 0, 0, 160, 120, 0);
    SolidSprite* moving = Solid(0xE04040, 10, 10, 40, 30, 1);
    Solid(0x4060E0, 100, 60, 50, 50, 2);
    ref_ptr<KestSpriteEffector> fx = NewEffector();
    fx->SetPosition(70, 70, 0);  // moves nothing
    fx->SetAutoUpdate(true);
    scene.Add(fx, 10);
    Solid(0xF0F040, 60, 20, 30, 20, 0, fx.get());
    SolidSprite* half = Solid(0xFFFFFF, 20, 70, 40, 30, 1, fx.get());
    half->SetAlpha(128);
    scene.Frames(2);

    IGDrawTarget* off = fx->GetOffscreenTarget();
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->GetSize()->cx, 160);
    EXPECT_EQ(off->GetSize()->cy, 120);
    EXPECT_EQ(scene.root->GetCurrentDrawTarget(), off);
    EXPECT_EQ(fx->GetPluginSource(), scene.root->GetDrawTarget());
    EXPECT_EQ(scene.At(61, 21), 0xF0F040u);
    EXPECT_EQ(scene.At(15, 15), 0xE04040u);

    // A change beneath reaches the effector's layer through its dirty areas.
    moving->SetPosition(12, 50, 0);
    scene.Frames(2);
    EXPECT_EQ(scene.At(15, 15), 0x404040u);
    EXPECT_EQ(scene.At(15, 55), 0xE04040u);
    EXPECT_TRUE(scene.Matches("effector_scene"));
    EXPECT_GE(fx->GetDrawCount(), 4);
}

TEST_F(Effector, PluginCallsAndTheEndOfTheEffect) {
    ref_ptr<KestSpriteEffector> fx = NewEffector();
    auto plugin = Hold(new RecordingPlugin(0xC001));
    fx->SetPlugin(plugin.get());
    Solid(0x404040, 0, 0, 160, 120, 0);
    scene.Add(fx, 10);
    scene.Frames(1);
    // Attached, but without auto update it neither updates nor draws.
    EXPECT_EQ(plugin->attached_to, fx.get());
    EXPECT_EQ(plugin->calls, std::vector<std::string>{"attach"});

    fx->SetAutoUpdate(true);
    scene.Frames(1);
    EXPECT_EQ(plugin->updated_with, scene.root->GetDrawTarget()->GetBg());
    EXPECT_EQ(plugin->calls, (std::vector<std::string>{"attach", "update", "begin"}));
    EXPECT_GT(plugin->draws, 0);

    // False ends the effect: removed at the parent's next flush, then told.
    plugin->keep_going = false;
    plugin->calls.clear();
    scene.Frames(1);
    EXPECT_EQ(plugin->calls.front(), "update");
    EXPECT_TRUE(fx->HasParentJob());
    plugin->calls.clear();
    scene.Frames(1);
    EXPECT_EQ(plugin->calls, std::vector<std::string>{"detach"});
    EXPECT_FALSE(fx->HasParentJob());
    scene.Frames(1);
    EXPECT_EQ(plugin->calls.size(), 1u);
}

TEST_F(Effector, DirtyRectanglesOfTheOffscreenLayer) {
    ref_ptr<KestSpriteEffector> fx = NewEffector();
    ref_ptr<IGDrawTarget> t = NewById<IGDrawTarget>(CLSID_KestDrawTarget2D);
    const SIZE size = {64, 64};
    t->Create(&size);
    fx->SetOffscreenTarget(t.get());
    IGMultiRects* dirty = t->GetDirtyRects();
    auto plugin = Hold(new RecordingPlugin(0x8000));
    fx->SetPlugin(plugin.get());
    const RECT small = {4, 4, 8, 8};
    const RECT whole = {0, 0, 64, 64};
    auto bounds = [&] {
        const RECT* b = dirty->GetBounds();
        return b ? *b : RECT{};
    };

    // 0x8000: all in the first frame, cleared in the second, then left alone.
    dirty->Clear();
    fx->PrepareLayerDirtyRects(nullptr);
    EXPECT_TRUE(EqualRect(bounds(), whole));
    fx->EndDraw();
    fx->PrepareLayerDirtyRects(nullptr);
    EXPECT_EQ(dirty->GetBounds(), nullptr);
    fx->EndDraw();
    dirty->AddRect(&small);
    fx->PrepareLayerDirtyRects(nullptr);
    EXPECT_TRUE(EqualRect(bounds(), small));

    // 0x4000 takes the layer beneath's rectangles; null brings none.
    ref_ptr<KestMultiRects> below;
    below.create();
    const int32_t cell[2] = {16, 16};
    below->SetGrid(&whole, cell);
    const RECT there = {40, 40, 50, 50};
    below->AddRect(&there);
    plugin->flags = 0x4000;
    dirty->Clear();
    fx->PrepareLayerDirtyRects(nullptr);
    EXPECT_EQ(dirty->GetBounds(), nullptr);
    fx->PrepareLayerDirtyRects(below.get());
    EXPECT_TRUE(EqualRect(bounds(), there));

    // 0x1000: all, every frame.
    plugin->flags = 0x1000;
    dirty->Clear();
    fx->PrepareLayerDirtyRects(nullptr);
    EXPECT_TRUE(EqualRect(bounds(), whole));

    // FinishLayer clears unless 0x2000 keeps them.
    plugin->flags = 0x2000;
    fx->FinishLayer();
    EXPECT_TRUE(EqualRect(bounds(), whole));
    plugin->flags = 0;
    fx->FinishLayer();
    EXPECT_EQ(dirty->GetBounds(), nullptr);

    // Without a plug-in nothing is touched.
    fx->SetPlugin(nullptr);
    dirty->AddRect(&small);
    fx->PrepareLayerDirtyRects(below.get());
    fx->FinishLayer();
    EXPECT_TRUE(EqualRect(bounds(), small));
}

}  // namespace
