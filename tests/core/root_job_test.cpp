#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "support/root_doubles.h"

using ::testing::ElementsAre;

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

std::string Str(IGMultiRects* set) {
    std::string s;
    int32_t n = set->GetCount();
    const RECT* r = set->GetRects();
    for (int32_t i = 0; i < n; ++i)
        s += "{" + std::to_string(r[i].left) + "," + std::to_string(r[i].top) + "," + std::to_string(r[i].right) +
             "," + std::to_string(r[i].bottom) + "}";
    return s;
}

std::vector<std::string> Only(const CallLog& log, const std::string& suffix) {
    std::vector<std::string> out;
    for (const std::string& e : log)
        if (e.size() > suffix.size() && e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(e.substr(0, e.size() - suffix.size()));
    return out;
}

std::vector<std::string> FocusCalls(const CallLog& log) {
    std::vector<std::string> out;
    for (const std::string& e : log)
        if (e.rfind("focus", 0) == 0) out.push_back(e);
    return out;
}

class RootJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = ref_ptr<KestRootJob>(new KestRootJob);
        const SIZE size = {800, 600};
        ASSERT_EQ(root->InitDrawTarget(&size), S_OK);
        const RECT screen = {0, 0, 800, 600};
        root->SetScreenRects(&screen, &screen);
    }
    void TearDown() override { root.reset(); }

    ref_ptr<TestSprite> Sprite(const std::string& name, int flags, KestJob* parent = nullptr, int priority = 0) {
        ref_ptr<TestSprite> s(new TestSprite(&log, name, flags));
        (parent ? parent : root.get())->AddChild(s.get(), priority);
        return s;
    }
    IGBg* Frame() { return root->GetDrawTarget()->GetBg(); }
    uint32_t At(int x, int y) { return Frame()->GetRows()[y][x] & 0xFFFFFF; }
    // Runs frames until the full-screen marks of set-up are presented and gone.
    void Settle() {
        for (int i = 0; i < 3; ++i) root->RunFrame();
        log.clear();
    }
    void Devices() {
        mouse = ref_ptr<FakeMouse>(new FakeMouse);
        input = ref_ptr<FakeInput>(new FakeInput);
        root->SetInputDevices(mouse.get(), input.get());
    }
    // One frame with the devices as the test left them; the press and the
    // move count for that frame only.
    void Step() {
        root->RunFrame();
        if (input) input->states.clear();
        if (mouse) mouse->moved = false;
    }

    KestInterfaceMng registry;
    CallLog log;
    ref_ptr<KestRootJob> root;
    ref_ptr<FakeMouse> mouse;
    ref_ptr<FakeInput> input;
};

// ---------------------------------------------------------------------------
// Frame pass and drawing

TEST_F(RootJobTest, FrameWithoutDrawnJobsClearsTheDirtyAreas) {
    Frame()->Fill(0x12345678u, nullptr);
    root->RunFrame();
    // All of the new target was dirty: cleared to black and presented.
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 800; x += 5) ASSERT_EQ(At(x, y), 0u) << x << "," << y;
    EXPECT_EQ(Str(root->GetDirtyRects()), "{0,0,800,600}");
    EXPECT_TRUE(root->GetLayers().empty());
    EXPECT_EQ(root->GetCurrentDrawTarget(), root->GetDrawTarget());
    // Painted once: the marks are taken off, shown for one more frame (the
    // previous set) and then nothing is cleared or presented any more.
    EXPECT_EQ(root->GetDrawTarget()->GetDirtyRects()->GetCount(), 0);
    root->RunFrame();
    EXPECT_EQ(Str(root->GetDirtyRects()), "{0,0,800,600}");
    Frame()->Fill(0x00445566u, nullptr);
    root->RunFrame();
    EXPECT_EQ(root->GetDirtyRects()->GetCount(), 0);
    EXPECT_EQ(At(400, 300), 0x445566u);

    // A later mark on the frame is cleared the same way, only there.
    Frame()->Fill(0x00ABCDEFu, nullptr);
    root->GetDrawTarget()->GetDirtyRects()->Clear();
    const RECT r = {20, 40, 60, 50};
    root->GetDrawTarget()->GetDirtyRects()->AddRect(&r);
    root->RunFrame();
    EXPECT_EQ(At(20, 40), 0u);
    EXPECT_EQ(At(59, 49), 0u);
    EXPECT_EQ(At(60, 49), 0xABCDEFu);
    EXPECT_EQ(At(19, 40), 0xABCDEFu);

    // With clearing switched off nothing is painted.
    root->SetDrawTarget(root->GetDrawTarget(), false);
    Frame()->Fill(0x00111111u, nullptr);
    root->RunFrame();
    EXPECT_EQ(At(30, 45), 0x111111u);
}

TEST_F(RootJobTest, MovingSpriteDirtiesItsOldAndNewAreasForTwoFrames) {
    auto still = Sprite("still", 0x3, nullptr, 0);
    still->Place(90, 95, 20, 20);
    still->color = kGreen;
    auto mover = Sprite("mover", 0x3, nullptr, 1);
    mover->Place(100, 100, 40, 30);
    mover->color = kRed;
    Settle();
    EXPECT_EQ(At(120, 110), kRed);
    EXPECT_EQ(At(95, 100), kGreen);
    EXPECT_EQ(root->GetDirtyRects()->GetCount(), 0);
    mover->draws.clear();
    still->draws.clear();

    mover->Place(300, 200, 40, 30);
    root->RunFrame();
    const char* both = "{100,100,140,128}{100,128,140,130}{300,200,340,224}{300,224,340,230}";
    EXPECT_EQ(Str(root->GetDirtyRects()), both);
    EXPECT_EQ(At(120, 110), 0u);       // the area it left is cleared
    EXPECT_EQ(At(105, 105), kGreen);   // the unchanged sprite is redrawn there
    EXPECT_EQ(At(320, 210), kRed);     // and it shows where it went
    EXPECT_EQ(At(299, 210), 0u);
    EXPECT_EQ(At(340, 210), 0u);
    // Every dirty-rectangle job is drawn into every dirty rectangle.
    EXPECT_EQ(mover->draws.size(), 4u);
    EXPECT_EQ(still->draws.size(), 4u);

    // The next frame presents the same areas again, then nothing.
    root->RunFrame();
    EXPECT_EQ(Str(root->GetDirtyRects()), both);
    root->RunFrame();
    EXPECT_EQ(root->GetDirtyRects()->GetCount(), 0);
    EXPECT_EQ(At(320, 210), kRed);
}

// A sprite that names the area it draws in is not handed the dirty
// rectangles outside it; what the frame shows stays the same.
TEST_F(RootJobTest, BoundedSpritesGetOnlyTheRectanglesTheyReach) {
    auto far = Sprite("far", 0x3, nullptr, 0);
    far->Place(600, 500, 20, 20);
    far->color = kBlue;
    far->bounded = true;
    auto under = Sprite("under", 0x3, nullptr, 1);
    under->Place(90, 95, 300, 20);
    under->color = kGreen;
    under->bounded = true;
    auto mover = Sprite("mover", 0x3, nullptr, 2);
    mover->Place(100, 100, 40, 30);
    mover->color = kRed;
    Settle();
    for (auto* s : {far.get(), under.get(), mover.get()}) s->draws.clear();

    mover->Place(300, 200, 40, 30);
    root->RunFrame();
    EXPECT_EQ(mover->draws.size(), 4u) << "unbounded: every rectangle";
    EXPECT_TRUE(far->draws.empty());
    // The green band reaches the rectangles of the area the mover left
    // (rows 100 to 130), not those of where it went.
    ASSERT_EQ(under->draws.size(), 1u);
    EXPECT_EQ(under->draws[0].top, 100);
    EXPECT_EQ(under->draws[0].bottom, 128);
    EXPECT_EQ(At(120, 110), kGreen);
    EXPECT_EQ(At(120, 120), 0u);
    EXPECT_EQ(At(320, 210), kRed);
    EXPECT_EQ(At(610, 510), kBlue);
}

// A sprite whose edge pixel lies in a dirty rectangle is drawn there,
// however thin the overlap; one pixel further it is passed over.
TEST_F(RootJobTest, ABoundedSpriteTouchingADirtyRectangleByOnePixelIsDrawnThere) {
    auto edge = Sprite("edge", 0x3);
    edge->Place(100, 100, 40, 30);  // columns 100 to 139, rows 100 to 129
    edge->color = kGreen;
    edge->bounded = true;
    Settle();
    struct Case {
        const char* name;
        RECT dirty;
        bool drawn;
        int x, y;  // a pixel of the overlap, or just past the sprite
    } cases[] = {
        {"its last column is the rectangle's first", {139, 90, 170, 140}, true, 139, 110},
        {"its first column is the rectangle's last", {60, 90, 101, 140}, true, 100, 110},
        {"its last row is the rectangle's first", {90, 129, 150, 160}, true, 120, 129},
        {"its first row is the rectangle's last", {90, 60, 150, 101}, true, 120, 100},
        {"the rectangle starts one column past it", {140, 90, 170, 140}, false, 140, 110},
        {"the rectangle starts one row below it", {90, 130, 150, 160}, false, 120, 130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame()->Fill(0x00445566u, nullptr);
        edge->draws.clear();
        root->GetDrawTarget()->GetDirtyRects()->AddRect(&c.dirty);
        root->RunFrame();
        EXPECT_EQ(!edge->draws.empty(), c.drawn);
        EXPECT_EQ(At(c.x, c.y), c.drawn ? kGreen : 0u);
        Settle();
    }
}

TEST_F(RootJobTest, DetachedSpriteLeavesNothingBehind) {
    auto s = Sprite("s", 0x3);
    s->Place(200, 100, 30, 30);
    s->color = kRed;
    Settle();
    EXPECT_EQ(At(210, 110), kRed);
    s->Detach();
    root->RunFrame();
    EXPECT_EQ(At(210, 110), 0u);
    EXPECT_EQ(Str(root->GetDirtyRects()), "{200,100,230,128}{200,128,230,130}");
    // Its states start over, so it reports a change when it comes back.
    EXPECT_EQ(s->GetDrawState()->target, nullptr);
    EXPECT_EQ(s->GetDrawState()->computed, 0);
    root->AddChild(s.get(), 0);
    root->RunFrame();
    EXPECT_EQ(At(210, 110), kRed);
}

TEST_F(RootJobTest, OnlyDirtyRectangleJobsDrawAndChildrenGetTheirParentsState) {
    auto plain = Sprite("plain", 0x1);  // computes a state, never drawn
    plain->Place(0, 0, 50, 50);
    plain->color = kBlue;
    auto child = Sprite("child", 0x3, plain.get());
    child->Place(10, 10, 5, 5);
    auto loose = Sprite("loose", 0x3, child.get());
    loose->SetFlags(0x3);
    Settle();
    EXPECT_GT(plain->updates, 0);
    EXPECT_TRUE(plain->draws.empty());
    EXPECT_EQ(Only(log, ":plain"), std::vector<std::string>{});
    EXPECT_EQ(child->last_parent, plain->GetDrawState());
    EXPECT_EQ(loose->last_parent, child->GetDrawState());
    // Draw list in walk order; one base layer over all of it.
    ASSERT_EQ(root->GetDrawList().size(), 3u);
    EXPECT_EQ(root->GetDrawList()[0].job, plain.get());
    ASSERT_EQ(root->GetLayers().size(), 1u);
    EXPECT_EQ(root->GetLayers()[0].first, 0);
    EXPECT_EQ(root->GetLayers()[0].last, 2);
}

TEST_F(RootJobTest, OwnLayerThatCoversHidesEveryEarlierLayer) {
    ref_ptr<IGDrawTarget> off;
    ASSERT_EQ(CreateInstanceById(CLSID_KestDrawTarget2D, off), S_OK);
    const SIZE size = {800, 600};
    off->Create(&size);
    auto below = Sprite("below", 0x3, nullptr, 0);
    below->Place(0, 0, 100, 100);
    below->color = kRed;
    ref_ptr<TestEffector> fx(new TestEffector(&log, "fx", 0x10000D, off.get()));
    root->AddChild(fx.get(), 1);
    auto inside = Sprite("inside", 0x3, fx.get());
    inside->Place(10, 10, 20, 20);
    inside->color = kBlue;
    Frame()->Fill(0x00777777u, nullptr);
    root->RunFrame();

    const auto& layers = root->GetLayers();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_TRUE(layers[0].hidden);
    EXPECT_FALSE(layers[1].hidden);
    EXPECT_EQ(layers[1].owner, fx.get());
    EXPECT_EQ(layers[1].target.get(), off.get());
    EXPECT_EQ(fx->plugin_source, root->GetDrawTarget());
    // The hidden layer is neither updated nor drawn; its dirty sprites only
    // get their begin and end.
    EXPECT_EQ(below->updates, 0);
    EXPECT_TRUE(below->draws.empty());
    EXPECT_THAT(Only(log, ":below"), ElementsAre("begin", "end"));
    EXPECT_EQ(At(50, 50), 0x777777u);
    EXPECT_THAT(Only(log, ":fx"), ElementsAre("source", "prepare:null", "finish"));
    // The covering layer draws into its own picture, which is presented.
    EXPECT_EQ(inside->drawn_into, off->GetBg());
    EXPECT_EQ(off->GetBg()->GetRows()[15][15] & 0xFFFFFF, kBlue);
    EXPECT_EQ(root->GetCurrentDrawTarget(), off.get());
    EXPECT_EQ(Str(root->GetDirtyRects()), "{0,0,800,600}");
}

TEST_F(RootJobTest, OwnLayersWithoutCoverKeepTheLayersBelowDrawn) {
    ref_ptr<IGDrawTarget> off1, off2;
    CreateInstanceById(CLSID_KestDrawTarget2D, off1);
    CreateInstanceById(CLSID_KestDrawTarget2D, off2);
    const SIZE size = {800, 600};
    off1->Create(&size);
    off2->Create(&size);
    // The first drawn job opens its own layer: the base layer holds no job.
    ref_ptr<TestEffector> fx1(new TestEffector(&log, "fx1", 0x10000D, off1.get()));
    root->AddChild(fx1.get(), 0);
    auto a = Sprite("a", 0x3, fx1.get());
    ref_ptr<TestEffector> fx2(new TestEffector(&log, "fx2", 0x100009, off2.get()));
    root->AddChild(fx2.get(), 1);
    auto b = Sprite("b", 0x3, fx2.get());
    Frame()->Fill(0x00555555u, nullptr);
    root->RunFrame();

    const auto& layers = root->GetLayers();
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0].first, -1);
    EXPECT_TRUE(layers[0].hidden);   // covered by fx1
    EXPECT_FALSE(layers[1].hidden);  // fx2 does not cover
    EXPECT_FALSE(layers[2].hidden);
    EXPECT_EQ(fx2->plugin_source, off1.get());
    EXPECT_EQ(fx2->prepared_with, off1->GetDirtyRects());
    EXPECT_GT(a->updates, 0);
    EXPECT_GT(b->updates, 0);
    EXPECT_EQ(root->GetCurrentDrawTarget(), off2.get());

    // Without a covering layer the empty base layer is still cleared.
    fx1->SetFlags(0x100009);
    root->GetDrawTarget()->GetDirtyRects()->AddRect(nullptr);
    root->RunFrame();
    EXPECT_FALSE(root->GetLayers()[0].hidden);
    EXPECT_EQ(At(400, 300), 0u);
    EXPECT_EQ(fx1->prepared_with, root->GetDrawTarget()->GetDirtyRects());
}

TEST_F(RootJobTest, StateNamingAReplacedFrameTargetIsNotTouched) {
    auto s = Sprite("s", 0x3, nullptr, 0);
    s->Place(10, 10, 20, 20);
    root->RunFrame();
    ASSERT_EQ(s->GetDrawState()->target, root->GetDrawTarget());
    ref_ptr<IGDrawTarget> off;
    CreateInstanceById(CLSID_KestDrawTarget2D, off);
    const SIZE size = {800, 600};
    off->Create(&size);
    ref_ptr<TestEffector> fx(new TestEffector(&log, "fx", 0x10000D, off.get()));
    root->AddChild(fx.get(), 1);
    root->RunFrame();
    // While covered, the frame target is replaced and the old one goes.
    const SIZE smaller = {640, 480};
    root->InitDrawTarget(&smaller);
    for (int i = 0; i < 3; ++i) root->RunFrame();
    EXPECT_EQ(s->updates, 1);
    fx->Detach();
    root->RunFrame();  // s's previous state names the freed target
    EXPECT_EQ(s->updates, 2);
    EXPECT_EQ(s->GetDrawState()->target, root->GetDrawTarget());
    EXPECT_EQ(root->GetDrawTargetSize()->cx, 640);
}

TEST_F(RootJobTest, DrawingOffStillRunsStepsButNoInput) {
    Devices();
    auto s = Sprite("s", 0x1003);
    s->Place(0, 0, 10, 10);
    root->SetDrawEnabled(false);
    EXPECT_FALSE(root->IsDrawEnabled());
    root->RunFrame();
    root->RunFrame();
    EXPECT_EQ(s->steps, 2);
    EXPECT_EQ(s->updates, 0);
    EXPECT_TRUE(s->inputs.empty());
    // Child changes are applied too.
    auto late = Sprite("late", 0x1, s.get());
    root->RunFrame();
    EXPECT_EQ(late->GetRoot(), root.get());
    EXPECT_EQ(late->steps, 1);

    root->SetDrawEnabled(true);
    root->RunFrame();
    ASSERT_EQ(s->inputs.size(), 1u);
    EXPECT_EQ(s->inputs[0].mouse, mouse.get());
    EXPECT_EQ(s->inputs[0].input, nullptr);  // not a keyboard target
}

TEST_F(RootJobTest, TargetWithoutItsSetsIsNotDrawnInto) {
    ref_ptr<KestRootJob> bare(new KestRootJob);
    ref_ptr<IGDrawTarget> t;
    CreateInstanceById(CLSID_KestDrawTarget2D, t);
    const SIZE size = {64, 64};
    t->Create(&size);
    bare->SetDrawTarget(t.get(), true);
    EXPECT_TRUE(t->GetDirtyRects()->GetBounds() != nullptr);  // marked whole
    ref_ptr<TestSprite> s(new TestSprite(&log, "s", 0x3));
    s->Place(0, 0, 10, 10);
    bare->AddChild(s.get(), 0);
    EXPECT_EQ(bare->RunFrame(), S_OK);
    EXPECT_EQ(s->steps, 1);
    EXPECT_EQ(s->updates, 0);
    EXPECT_EQ(bare->GetDirtyRects(), nullptr);
    // A root without draw target or devices (the sound device's) runs steps.
    ref_ptr<KestRootJob> sound(new KestRootJob);
    ref_ptr<TestSprite> refill(new TestSprite(&log, "refill", 0));
    sound->AddChild(refill.get(), 0);
    sound->RunFrame();
    EXPECT_EQ(refill->steps, 1);
    EXPECT_EQ(sound->GetCurrentDrawTarget(), nullptr);
    EXPECT_EQ(sound->GetDrawTargetSize(), nullptr);
}

TEST_F(RootJobTest, DevicesAndScreenRectsWorkWithoutAMouse) {
    const RECT a = {10, 20, 810, 620}, b = {0, 0, 800, 600};
    ref_ptr<KestRootJob> sound(new KestRootJob);
    EXPECT_EQ(sound->SetScreenRects(&a, &b), S_OK);
    RECT ga{}, gb{};
    sound->GetScreenRects(&ga, &gb);
    EXPECT_EQ(ga.left, 10);
    EXPECT_EQ(gb.right, 800);

    Devices();
    root->SetScreenRects(&a, &b);
    EXPECT_EQ(mouse->scalings, 1);
    EXPECT_EQ(mouse->scale_a.top, 20);
    IGMouse* m = nullptr;
    IGInput* in = nullptr;
    root->GetInputDevices(&m, &in);
    EXPECT_EQ(m, mouse.get());
    EXPECT_EQ(in, input.get());
    EXPECT_EQ(mouse->RefCount(), 3);
    m->Release();
    in->Release();
    // An absent device leaves its out argument alone.
    IGMouse* untouched = reinterpret_cast<IGMouse*>(&ga);
    sound->GetInputDevices(&untouched, &in);
    EXPECT_EQ(untouched, reinterpret_cast<IGMouse*>(&ga));
    EXPECT_EQ(root->GetDrawTargetSize()->cx, 800);
}

TEST_F(RootJobTest, StartUpTableMakesTheRootJobAndTheDrawTarget) {
    ref_ptr<IUnknown> made;
    ASSERT_EQ(GetInterfaceManager()->CreateInstance(CLSID_KestRootJob, made.out_ptr()), S_OK);
    auto* made_root = dynamic_cast<KestRootJob*>(made.get());
    ASSERT_NE(made_root, nullptr);
    EXPECT_EQ(made_root->GetRoot(), made_root);
    EXPECT_EQ(made_root->SetParent(root.get(), 0), E_FAIL);
    EXPECT_TRUE(made_root->IsDrawEnabled());
    EXPECT_EQ(made_root->GetDrawTarget(), nullptr);
    ref_ptr<IUnknown> target;
    ASSERT_EQ(GetInterfaceManager()->CreateInstance(CLSID_KestDrawTarget2D, target.out_ptr()), S_OK);
    EXPECT_NE(dynamic_cast<KestDrawTarget2D*>(target.get()), nullptr);
}

TEST_F(RootJobTest, DetachAllRemovesEveryChildAndKeepsTheDrawSwitch) {
    auto a = Sprite("a", 0x1003), b = Sprite("b", 0x1);
    auto c = Sprite("c", 0x1, a.get());
    root->RunFrame();
    ASSERT_EQ(root->SetFocus(a.get()), S_OK);
    root->DetachAll();
    EXPECT_TRUE(root->IsDrawEnabled());
    EXPECT_EQ(root->GetChildCount(), 0u);
    EXPECT_EQ(a->GetRoot(), nullptr);
    EXPECT_EQ(c->GetRoot(), nullptr);
    EXPECT_EQ(root->GetFocus(), nullptr);
    EXPECT_EQ(a->RefCount(), 1);
}

// ---------------------------------------------------------------------------
// Input: focus, capture, navigation

class RootInputTest : public RootJobTest {
protected:
    void SetUp() override {
        RootJobTest::SetUp();
        Devices();
    }
    ref_ptr<TestSprite> Button(const std::string& name, int x, int y, int w, int h, bool keyboard,
                               KestJob* parent = nullptr, int flags = 0x1003) {
        auto s = Sprite(name, flags, parent, ++next_priority);
        s->Place(float(x), float(y), w, h);
        s->has_nav = keyboard;
        if (keyboard) s->nav.left = s->nav.right = s->nav.up = s->nav.down = KestUISprite::kNavNearest;
        return s;
    }
    int next_priority = 0;
};

TEST_F(RootInputTest, PointerFocusesOnlyWhenItMoves) {
    auto a = Button("a", 100, 100, 50, 50, true);
    auto b = Button("b", 300, 100, 50, 50, true);
    Step();
    mouse->MoveTo(120, 120);
    Step();
    EXPECT_EQ(root->GetFocus(), a.get());
    // Resting over a, the keyboard may move the focus away.
    input->Press(KEST_BUTTON_RIGHT);
    Step();
    EXPECT_EQ(root->GetFocus(), b.get());
    EXPECT_THAT(FocusCalls(log), ElementsAre("focusin:a", "focusout:a", "focusin:b"));
    // Every input job got its input this frame; keyboard targets get the keyboard.
    ASSERT_FALSE(a->inputs.empty());
    EXPECT_EQ(a->inputs.back().input, input.get());
    EXPECT_EQ(a->inputs.back().block, 0);
}

TEST_F(RootInputTest, PointerLeavingDropsPointerFocusButKeepsKeyboardFocus) {
    auto p = Button("p", 100, 100, 50, 50, false);
    auto k = Button("k", 300, 100, 50, 50, true);
    Step();
    mouse->MoveTo(110, 110);
    Step();
    EXPECT_EQ(root->GetFocus(), p.get());
    int resets = mouse->idle_resets;
    Step();  // the pointer-only focus keeps the cursor awake
    EXPECT_GT(mouse->idle_resets, resets);
    mouse->MoveTo(700, 500);
    Step();
    EXPECT_EQ(root->GetFocus(), nullptr);

    mouse->MoveTo(310, 110);
    Step();
    EXPECT_EQ(root->GetFocus(), k.get());
    resets = mouse->idle_resets;
    mouse->MoveTo(700, 500);
    Step();
    EXPECT_EQ(root->GetFocus(), k.get());
    EXPECT_EQ(mouse->idle_resets, resets);
}

TEST_F(RootInputTest, HitSkipsHiddenAndBlockedJobsAndStopsAtHitWithoutFocus) {
    auto low = Button("low", 100, 100, 100, 100, false);
    auto hidden = Button("hidden", 100, 100, 100, 100, false);
    hidden->visible = false;
    auto blocked = Button("blocked", 100, 100, 100, 100, false);
    blocked->block = 2;
    Step();
    mouse->MoveTo(150, 150);
    Step();
    EXPECT_EQ(root->GetFocus(), low.get());
    // A job marked 0x4000 on top ends the hit test without taking the focus.
    auto glass = Button("glass", 100, 100, 100, 100, false, nullptr, 0x5003);
    root->SetFocus(nullptr);
    Step();
    mouse->MoveTo(151, 150);
    Step();
    EXPECT_EQ(root->GetFocus(), nullptr);
}

TEST_F(RootInputTest, RightReachesATargetOnePixelLower) {
    auto a = Button("a", 100, 100, 100, 50, true);
    auto b = Button("b", 300, 101, 100, 50, true);
    auto far = Button("far", 300, 400, 100, 50, true);  // right, but well below
    Step();
    ASSERT_EQ(root->SetFocus(a.get()), S_OK);
    EXPECT_EQ(root->FindNeighbour(6), b.get());
    input->Press(KEST_BUTTON_RIGHT);
    Step();
    EXPECT_EQ(root->GetFocus(), b.get());
    input->Press(KEST_BUTTON_LEFT);
    Step();
    EXPECT_EQ(root->GetFocus(), a.get());
    input->Press(KEST_BUTTON_DOWN);
    Step();
    EXPECT_EQ(root->GetFocus(), far.get());
    input->Press(KEST_BUTTON_UP);
    Step();
    EXPECT_EQ(root->GetFocus(), b.get());
    // Nothing further up: the focus stays.
    input->Press(KEST_BUTTON_UP);
    Step();
    EXPECT_EQ(root->GetFocus(), b.get());
}

TEST_F(RootInputTest, ConesWidenOnlyWhenNothingLiesInLine) {
    struct Case {
        int direction;
        POINT target;  // candidate's top-left; focus at (400, 300), 100x50
        bool found;
    } cases[] = {
        {6, {600, 300}, true}, {6, {600, 700}, true},  // far below: reached by the widest cone
        {6, {450, 300}, true},                         // overlapping, but a corner lies beyond
        {6, {350, 300}, false},                        // centre not beyond the focus's centre
        {4, {100, 320}, true}, {8, {400, 100}, true}, {2, {420, 500}, true},
        {8, {400, 320}, false},
        {2, {400, 290}, false},
    };
    for (const Case& c : cases) {
        auto f = Button("f", 400, 300, 100, 50, true);
        auto t = Button("t", c.target.x, c.target.y, 100, 50, true);
        Step();
        ASSERT_EQ(root->SetFocus(f.get()), S_OK);
        EXPECT_EQ(root->FindNeighbour(c.direction) == t.get(), c.found)
            << c.direction << " " << c.target.x << "," << c.target.y;
        f->Detach();
        t->Detach();
        Step();
    }
    // In line beats nearer but off line.
    auto f = Button("f", 400, 300, 100, 50, true);
    auto inline_far = Button("inline", 700, 300, 100, 50, true);
    auto near_off = Button("near", 520, 360, 100, 50, true);
    Step();
    root->SetFocus(f.get());
    EXPECT_EQ(root->FindNeighbour(6), inline_far.get());
}

TEST_F(RootInputTest, FirstPressFocusesTheTopLeftJobOnTheScreen) {
    auto lower = Button("lower", 10, 300, 50, 50, true);
    auto upper = Button("upper", 400, 50, 50, 50, true);
    auto off = Button("off", -200, -200, 50, 50, true);   // both corners off the screen
    auto pointer_only = Button("pointer", 0, 0, 50, 50, false);
    Step();
    EXPECT_EQ(root->GetFocus(), nullptr);
    input->Press(KEST_BUTTON_DOWN);
    Step();
    // 400^2 + 10 * 50^2 = 185000 beats 10^2 + 10 * 300^2.
    EXPECT_EQ(root->GetFocus(), upper.get());
}

TEST_F(RootInputTest, NearestScoreDoesNotOverflow) {
    const RECT big = {0, 0, 100000, 100000};
    root->SetScreenRects(&big, &big);
    // 46341^2 passes 2^31: a 32-bit score would make it look smallest.
    auto wide = Button("wide", 46341, 0, 10, 10, true);
    auto narrow = Button("narrow", 46340, 0, 10, 10, true);
    Step();
    EXPECT_EQ(root->FindNearest(), narrow.get());
}

TEST_F(RootInputTest, ExplicitLinksAreFollowedOnlyToLiveInputJobs) {
    auto a = Button("a", 100, 100, 50, 50, true);
    auto c = Button("c", 100, 400, 50, 50, true);
    auto gone = Button("gone", 300, 100, 50, 50, true);
    a->nav = {};
    a->nav.down = KestUISprite::NavLink(c.get());
    a->nav.right = KestUISprite::NavLink(gone.get());
    a->nav.left = KestUISprite::kNavNearestDown;  // a search in another direction
    Step();
    root->SetFocus(a.get());
    gone->Detach();
    Step();
    gone.reset();  // the link now names freed memory
    input->Press(KEST_BUTTON_RIGHT);
    Step();
    EXPECT_EQ(root->GetFocus(), a.get());
    input->Press(KEST_BUTTON_LEFT);
    Step();
    EXPECT_EQ(root->GetFocus(), c.get());
    root->SetFocus(a.get());
    input->Press(KEST_BUTTON_DOWN);
    Step();
    EXPECT_EQ(root->GetFocus(), c.get());
}

TEST_F(RootInputTest, BarrierDropsTheFocusBelowAndStopsHitsAndKeys) {
    auto under = Button("under", 100, 100, 50, 50, true);
    Step();
    ASSERT_EQ(root->SetFocus(under.get()), S_OK);
    auto window = Button("window", 0, 0, 800, 600, false, nullptr, 0x3003);
    auto inside = Button("inside", 500, 400, 50, 50, true, window.get());
    Step();
    EXPECT_EQ(root->GetFocus(), nullptr);
    mouse->MoveTo(120, 120);
    Step();
    EXPECT_EQ(root->GetFocus(), nullptr);  // the window's own area is no hit for under
    input->Press(KEST_BUTTON_RIGHT);
    Step();
    EXPECT_EQ(root->GetFocus(), inside.get());
    EXPECT_EQ(root->FindNeighbour(4), nullptr);
    EXPECT_EQ(root->SetFocus(under.get()), S_OK);  // a direct call is not stopped
}

TEST_F(RootInputTest, ModalRootLimitsFocusAndMarksOutsideInput) {
    auto outside = Button("outside", 100, 100, 50, 50, true);
    auto dialog = Button("dialog", 200, 200, 300, 200, false);
    auto ok = Button("ok", 250, 250, 50, 50, true, dialog.get());
    Step();
    ASSERT_EQ(root->SetFocus(outside.get()), S_OK);
    root->SetModalRoot(dialog.get());
    EXPECT_EQ(root->GetFocus(), nullptr);
    EXPECT_EQ(root->SetFocus(outside.get()), E_FAIL);
    outside->inputs.clear();
    ok->inputs.clear();
    Step();
    ASSERT_EQ(outside->inputs.size(), 1u);
    EXPECT_EQ(outside->inputs[0].block, 1);
    EXPECT_EQ(ok->inputs[0].block, 0);
    input->Press(KEST_BUTTON_LEFT);
    Step();
    EXPECT_EQ(root->GetFocus(), ok.get());
    mouse->MoveTo(110, 110);
    Step();
    EXPECT_EQ(root->GetFocus(), ok.get());
    root->SetModalRoot(nullptr);
    EXPECT_EQ(root->SetFocus(outside.get()), S_OK);
}

TEST_F(RootInputTest, CaptureLocksTheFocus) {
    auto a = Button("a", 100, 100, 50, 50, true);
    auto b = Button("b", 300, 100, 50, 50, true);
    auto hidden = Button("hidden", 500, 100, 50, 50, true);
    hidden->visible = false;
    auto blocked = Button("blocked", 500, 300, 50, 50, true);
    blocked->block = 1;
    Step();
    EXPECT_EQ(root->SetCapture(hidden.get()), E_FAIL);
    EXPECT_EQ(root->SetCapture(blocked.get()), E_FAIL);
    EXPECT_EQ(root->GetCapture(), nullptr);
    ASSERT_EQ(root->SetCapture(a.get()), S_OK);
    EXPECT_EQ(root->GetFocus(), a.get());
    log.clear();
    EXPECT_EQ(root->SetFocus(b.get()), S_OK);  // refused quietly
    EXPECT_EQ(root->SetFocus(nullptr), S_OK);
    EXPECT_EQ(root->GetFocus(), a.get());
    EXPECT_EQ(root->SetCapture(a.get()), S_OK);
    EXPECT_EQ(root->SetCapture(b.get()), E_FAIL);
    mouse->MoveTo(310, 110);
    input->Press(KEST_BUTTON_RIGHT);
    Step();
    EXPECT_EQ(root->GetFocus(), a.get());
    EXPECT_TRUE(FocusCalls(log).empty());
    root->SetCapture(nullptr);
    EXPECT_EQ(root->SetFocus(b.get()), S_OK);
    // Focusing the focused job again tells it both.
    log.clear();
    root->SetFocus(b.get());
    EXPECT_THAT(FocusCalls(log), ElementsAre("focusout:b", "focusin:b"));
}

TEST_F(RootInputTest, InputThatRunsFramesOfItsOwn) {
    std::vector<ref_ptr<TestSprite>> many;
    for (int i = 0; i < 20; ++i) many.push_back(Button("b" + std::to_string(i), 30 * i, 0, 20, 20, i % 2 == 0));
    Step();
    // The topmost button waits in a loop of frames, as a message box would,
    // and the frames add jobs and drop one.
    int nested = 0;
    TestSprite* top = many.back().get();
    top->on_input = [&] {
        if (nested++ > 0) return;
        for (int i = 0; i < 3; ++i) {
            many.push_back(Button("late" + std::to_string(i), 0, 100, 10, 10, true));
            root->RunFrame();
        }
        many[3]->Detach();
        root->RunFrame();
    };
    Step();
    top->on_input = nullptr;
    EXPECT_GE(many[0]->inputs.size(), 3u);
    EXPECT_EQ(many[3]->GetRoot(), nullptr);
    Step();
    EXPECT_EQ(root->GetInputList().size(), 22u);
}

TEST_F(RootInputTest, FocusRefusesForeignAndNonUiJobs) {
    auto a = Button("a", 100, 100, 50, 50, true);
    Step();
    ref_ptr<KestRootJob> other(new KestRootJob);
    ref_ptr<TestSprite> foreign(new TestSprite(&log, "foreign", 0x1003));
    other->AddChild(foreign.get(), 0);
    other->RunFrame();
    EXPECT_EQ(root->SetFocus(foreign.get()), E_FAIL);
    ref_ptr<KestJob> plain(new KestJob);
    root->AddChild(plain.get(), 0);
    plain->SetFlags(0x1003);  // claims input and drawing, but is no sprite
    Step();
    EXPECT_EQ(root->SetFocus(plain.get()), E_FAIL);
    EXPECT_EQ(root->GetInputList().size(), 1u);
    EXPECT_EQ(root->GetDrawList().size(), 1u);
}

}  // namespace
