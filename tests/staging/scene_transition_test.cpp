// The choice of a page's transition, through a recording scene fader: the
// plug-in, its duration, whether the director waits, the parameters'
// decoding and the rule files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app_base.h"
#include "core/class_ids.h"
#include "core/counter.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "display/bg_mng.h"
#include "display/display.h"
#include "staging/cross_fade.h"
#include "staging/panel_fade.h"
#include "staging/rotate_fade.h"
#include "staging/scene_transition.h"
#include "staging/shading_off_fade.h"
#include "staging/zoom_fade.h"
#include "store/cdb_node.h"
#include "store/stream.h"
#include "support/fader_stage.h"
#include "support/told_lines.h"

namespace fs = std::filesystem;

namespace {

// Counts frames; nothing is drawn.
class CountingApp final : public KestAppBase {
public:
    explicit CountingApp(stage::HandCounter* counter) : counter_(counter) {}
    void Yield() override {
        ++frames;
        // A frame advances the hand clock by 16 ms, so code that waits on the counter moves
        // forward only through Yield.
        counter_->total_ += 16;
    }
    int frames = 0;

private:
    stage::HandCounter* counter_;
};

// Notes each Start; a transition runs for `running` frames after it.
class RecordingFader final : public kest_unknown<IGSceneFader> {
public:
    explicit RecordingFader(CountingApp* app) : app_(app) {}
    HRESULT Begin() override { return S_OK; }
    HRESULT Start(IGFaderPlugin* fader, int ms) override {
        // Holding a reference keeps the plug-in alive after the selection returns, so a test can
        // look at its type and settings.
        plugin = ref_ptr<IGFaderPlugin>(fader);
        duration = ms;
        started_at = app_->frames;
        ++starts;
        return S_OK;
    }
    HRESULT End() override { return S_OK; }
    bool IsPending() override { return false; }
    // False before the first Start. After it, a start at frame 1 gives true for frames 1 to 10 and
    // false at frame 11. The count is in frames, so even a transition of 0 ms seems to run for
    // ten.
    bool IsRunning() override { return starts && app_->frames - started_at < running; }

    ref_ptr<IGFaderPlugin> plugin;
    // A duration of -1 means that nothing was started; a test that wants 0 cannot pass without a
    // Start.
    int duration = -1, started_at = 0, starts = 0, running = 10;

private:
    CountingApp* app_;
};

// Gives a picture for "pic/rule.png" only.
class OnePictureMng final : public kest_unknown<IGBgMng> {
public:
    HRESULT LoadFromStream(IGStream*, IGBg**, const char*, int32_t) override { return E_FAIL; }
    HRESULT Load(const char* name, IGBg** out, int32_t tag) override {
        // The request is noted before the name is judged, so refused names are in the list too.
        names.push_back(std::string(name) + " " + std::to_string(tag));
        if (std::string(name) != "pic/rule.png") return E_FAIL;
        ref_ptr<IGBg> bg = NewById<IGBg>(CLSID_KestBg);
        bg->Create(4, 4, false, false);
        bg->Fill(0xFF808080, nullptr);
        *out = bg.get();
        // The local reference ends with this function; this one goes to the caller.
        bg->AddRef();
        return S_OK;
    }
    HRESULT LoadFromStreamNoCache(IGStream*, IGBg**) override { return E_FAIL; }
    HRESULT LoadNoCache(const char*, IGBg**) override { return E_FAIL; }
    HRESULT ClearCache() override { return S_OK; }
    HRESULT SetCacheLimit(uint32_t) override { return S_OK; }
    HRESULT SetBaseFolder(const char*) override { return S_OK; }
    HRESULT TrimCache() override { return S_OK; }
    HRESULT AddToCache(const char*, IGBg*, int32_t) override { return S_OK; }
    HRESULT FindInCache(const char*, IGBg**) override { return E_FAIL; }
    std::vector<std::string> names;
};

class SceneTransitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order follows the pointers: the app takes the counter, the fader takes the app to
        // count its frames, and the display hands out the fader.
        counter = ref_ptr<stage::HandCounter>(new stage::HandCounter);
        GetInterfaceManager()->SetInterface(KEY_Counter, counter.get());
        app = ref_ptr<CountingApp>(new CountingApp(counter.get()));
        RegisterCurrentApp(app.get());
        fader = ref_ptr<RecordingFader>(new RecordingFader(app.get()));
        display = ref_ptr<stage::FaderDisplay>(new stage::FaderDisplay(nullptr, fader.get()));
        GetInterfaceManager()->SetInterface(KEY_Display, display.get());
        pictures = ref_ptr<OnePictureMng>(new OnePictureMng);
        GetInterfaceManager()->SetInterface(KEY_BgMng, pictures.get());
        page = NewCDBNode();
        global = NewCDBNode();
    }
    void TearDown() override {
        RegisterCurrentApp(nullptr);
        // The entries are taken out while the fixture's members still hold the objects. The
        // members are destroyed after TearDown, in reverse order of declaration, so registry goes
        // last.
        for (const GUID& key : {KEY_Display, KEY_Counter, KEY_BgMng}) GetInterfaceManager()->SetInterface(key, nullptr);
    }
    void Set(const char* key, const char* value) {
        page->GetString((std::string("page_setting/scene_fade/") + key).c_str())->SetValue(value);
    }
    void SetLong(const char* key, int value) {
        // Writes a number where Set writes a string. The two kinds matter: a parameter expected as
        // a string is not taken from a number.
        page->GetLong((std::string("page_setting/scene_fade/") + key).c_str())->SetValue(value);
    }
    void Effect(const char* value) { global->GetString("config/screen/screen_effect")->SetValue(value); }
    // Runs the selection; the frames it ran.
    int Run(int flags) {
        const int before = app->frames;
        // The sources are empty here, without pages or loaders, so a zoom transition started
        // through Run has to do without records.
        EXPECT_EQ(StartSceneFade(page.get(), flags, global.get(), SceneFadeSources{}), 0);
        return app->frames - before;
    }
    template <class T>
    T* PluginAs() {
        // Null if nothing was started or if the plug-in is of another type, so tests assert on it
        // before using the result.
        return dynamic_cast<T*>(fader->plugin.get());
    }
    bool Stepped() { return PluginAs<SfCrossFade_8>() != nullptr; }
    // A plain cross-fade of curve 4 (the instant change and a missing rule).
    bool PlainSine() {
        auto* p = PluginAs<SfCrossFade>();
        // The stepped fade also passes the cast to SfCrossFade, so it has to be ruled out by name.
        return p && !PluginAs<SfCrossFade_8>() && p->GetCurve() == kCurveSineInOut && !p->GetSourceRule();
    }

    KestInterfaceMng registry;
    ref_ptr<stage::HandCounter> counter;
    ref_ptr<CountingApp> app;
    ref_ptr<RecordingFader> fader;
    ref_ptr<stage::FaderDisplay> display;
    ref_ptr<OnePictureMng> pictures;
    ref_ptr<IGCDBNode> page, global;
};

// Waiting: frame, Start, then frames while the fader runs (10 here).
constexpr int kWaited = 11;
// Two frames are fewer than the ten for which the fader reports running, so the selection has
// returned with the transition still going.
constexpr int kNotWaited = 2;

TEST_F(SceneTransitionTest, DefaultIsTheEightStepFadeAlwaysWaited) {
    SetLong("nonwait", 1);
    // The nonwait setting is 1, yet the full wait is expected: the default fade does not heed it.
    EXPECT_EQ(Run(2), kWaited);
    EXPECT_TRUE(Stepped());
    EXPECT_EQ(fader->duration, 800);
    EXPECT_EQ(PluginAs<SfCrossFade>()->GetCurve(), kCurveLinear);
    Run(1);
    EXPECT_EQ(fader->duration, 800);
    Run(0);  // nothing changed
    EXPECT_EQ(fader->duration, 700);
    Set("type", "wipe");
    SetLong("time", 250);
    // An unknown type is treated like a missing one, again waited in spite of nonwait. The given
    // 250 ms replaces the default that depends on the flags.
    EXPECT_EQ(Run(0), kWaited);
    EXPECT_TRUE(Stepped());
    EXPECT_EQ(fader->duration, 250);
    SetLong("time", -5);  // would never end: taken as no time given
    Run(2);
    EXPECT_EQ(fader->duration, 800);
}

TEST_F(SceneTransitionTest, ScreenEffectSetting) {
    Effect("high");
    Run(2);
    // "high" halves the time: the default 800 becomes 400, and below 301 becomes 150 because the
    // half is rounded down.
    EXPECT_EQ(fader->duration, 400);
    SetLong("time", 301);
    Run(0);
    EXPECT_EQ(fader->duration, 150);
    Effect("none");
    Set("type", "rotate");
    SetLong("nonwait", 1);
    // "none" overrides both the type and the time: rotate and 301 ms are set, but a plain
    // cross-fade of 0 ms is started. Unlike the default fade, this one heeds nonwait.
    EXPECT_EQ(Run(2), kNotWaited);
    EXPECT_TRUE(PlainSine());
    EXPECT_EQ(fader->duration, 0);
    SetLong("nonwait", 0);
    EXPECT_EQ(Run(2), kWaited);
    Effect("None");  // compared exactly
    Run(2);
    // With the capital letter the setting matches neither word, so the 301 ms are neither halved
    // nor dropped.
    EXPECT_EQ(fader->duration, 301);
}

TEST_F(SceneTransitionTest, CrossWithoutAFileIsTheStepFadeWaited) {
    Set("type", "cross");
    SetLong("nonwait", 1);
    EXPECT_EQ(Run(0), kWaited);
    EXPECT_TRUE(Stepped());
    // For flags 0 a named type without a time gets 0 ms, while a missing type gets 700 as in the
    // default test. Flags 1 give 800 in both.
    EXPECT_EQ(fader->duration, 0);  // 0 stays 0
    Run(1);
    EXPECT_EQ(fader->duration, 800);
}

TEST_F(SceneTransitionTest, RuleParameters) {
    struct Case {
        const char* range;  // null: absent
        const char* trans;
        int want_range;
        bool want_invert;
        int want_curve;
    };
    // The sign gives the inversion and the low eight bits of the size give the range: 300 - 256 =
    // 44, -32 is 32 inverted, and -256 is 0 but still inverted. Absent values become 32 and curve
    // 1, whereas text without a number, or empty text, reads as 0.
    const Case cases[] = {
        {nullptr, nullptr, 32, false, 1}, {"-32", "2", 32, true, 2}, {"300", "0", 44, false, 0},
        {"  +7xyz", "4", 7, false, 4},    {"0", "3", 0, false, 3},   {"abc", "", 0, false, 0},
        {"256", "1", 0, false, 1},        {"-256", "1", 0, true, 1},
    };
    for (const Case& c : cases) {
        ref_ptr<IGCDBNode> p = NewCDBNode();
        p->GetString("page_setting/scene_fade/type")->SetValue("cross");
        p->GetString("page_setting/scene_fade/param/file")->SetValue("rule.png");
        if (c.range) p->GetString("page_setting/scene_fade/param/range")->SetValue(c.range);
        if (c.trans) p->GetString("page_setting/scene_fade/param/trans")->SetValue(c.trans);
        // The decision needs no rule file on disk: the plan carries just the name, with "pic/" put
        // in front. The null third argument means that no screen effect setting takes part.
        const SceneFadePlan plan = DecideSceneFade(p.get(), 0, nullptr);
        EXPECT_EQ(plan.kind, SceneFadeKind::Rule);
        EXPECT_EQ(plan.ruleName, "pic/rule.png");
        EXPECT_EQ(plan.range, c.want_range) << (c.range ? c.range : "(none)");
        EXPECT_EQ(plan.invert, c.want_invert) << (c.range ? c.range : "(none)");
        EXPECT_EQ(plan.curve, c.want_curve);
    }
    // A range of 0 reaches the plug-in as 1.
    Set("type", "cross");
    Set("param/file", "rule.png");
    Set("param/range", "256");
    Run(2);
    ASSERT_NE(PluginAs<SfCrossFade>(), nullptr);
    EXPECT_EQ(PluginAs<SfCrossFade>()->GetRange(), 1);
}

TEST_F(SceneTransitionTest, ANonStringParameterTakesItsDefault) {
    Set("type", "cross");
    Set("param/file", "rule.png");
    page->GetLong("page_setting/scene_fade/param/range")->SetValue(-5);
    // Had the number been read, -5 would give a range of 5; 32 is the default for an absent value.
    EXPECT_EQ(DecideSceneFade(page.get(), 0, nullptr).range, 32);
}

TEST_F(SceneTransitionTest, RuleFilesAlphaMapPictureOrNone) {
    // The process id in the name keeps test runs going on at the same time out of one another's
    // folder. The test then moves there because the rule names are relative.
    const fs::path dir = fs::temp_directory_path() / ("brume_rules_" + std::to_string(::getpid()));
    fs::create_directories(dir / "pic");
    const fs::path old_cwd = fs::current_path();
    fs::current_path(dir);
    {
        ref_ptr<IGAlphaMap> map = NewById<IGAlphaMap>(CLSID_KestAlphaMap);
        // The map is 3 wide and the manager's picture is 4 wide, so the width seen later tells
        // which of the two became the rule.
        map->Create(3, 2);
        ref_ptr<KestFileStream> out(new KestFileStream);
        ASSERT_TRUE(out->Open("pic/rule.amap", "wb"));
        ASSERT_EQ(map->Save(out.get()), S_OK);
    }
    // This file exists but cannot be read as an alpha map, which separates the message for a
    // damaged rule from the one for a missing rule.
    std::ofstream(dir / "pic" / "junk.amap") << "AMAP but nothing after";
    Set("type", "cross");
    SetLong("nonwait", 1);

    Set("param/file", "rule.amap");
    EXPECT_EQ(Run(2), kNotWaited);
    ASSERT_NE(PluginAs<SfCrossFade>(), nullptr);
    ASSERT_NE(PluginAs<SfCrossFade>()->GetSourceRule(), nullptr);
    EXPECT_EQ(PluginAs<SfCrossFade>()->GetSourceRule()->GetSize()->cx, 3);
    EXPECT_EQ(PluginAs<SfCrossFade>()->GetCurve(), kCurveQuadOut);
    // An alpha map is read straight from its file, without a request to the picture manager.
    EXPECT_TRUE(pictures->names.empty());

    Set("param/file", "rule.png");
    Run(2);
    ASSERT_NE(PluginAs<SfCrossFade>(), nullptr);
    ASSERT_NE(PluginAs<SfCrossFade>()->GetSourceRule(), nullptr);
    EXPECT_EQ(PluginAs<SfCrossFade>()->GetSourceRule()->GetSize()->cx, 4);
    // The number after the name is the tag passed with the request.
    EXPECT_EQ(pictures->names, (std::vector<std::string>{"pic/rule.png 5"}));

    // A rule that is no picture name and no alpha map that reads is not
    // asked of the picture manager: the line says what is wrong with it.
    const struct {
        const char* file;
        const char* told;
    } plain[] = {
        {"junk.amap", "brume: the transition rule \"pic/junk.amap\" is damaged (no alpha map that can be read); the "
                      "scene cross-fades without it"},
        {"none.amap", "brume: the transition rule \"pic/none.amap\" is missing; the scene cross-fades without it"},
    };
    for (const auto& c : plain) {
        ToldLines told(dir / "log_system.txt");
        // The request for rule.png is still in the list and would spoil the check for an empty
        // one.
        pictures->names.clear();
        Set("param/file", c.file);
        // A rule that fails still leaves nonwait in force and gives the plain fade. That differs
        // from a cross type with no file named, which becomes the waited step fade.
        EXPECT_EQ(Run(2), kNotWaited);
        EXPECT_TRUE(PlainSine()) << c.file;
        EXPECT_TRUE(pictures->names.empty()) << c.file;
        EXPECT_EQ(ToldLines::Count(told.Stderr(), c.told), 1) << told.Stderr();
        EXPECT_EQ(ToldLines::Count(told.Log(), c.told), 1) << told.Log();
    }
    // A missing picture rule is asked of the manager, which names it.
    pictures->names.clear();
    Set("param/file", "none.pgx");
    Run(2);
    EXPECT_TRUE(PlainSine());
    EXPECT_EQ(pictures->names, (std::vector<std::string>{"pic/none.pgx 5"}));
    // The process leaves the folder before it is removed, since some platforms refuse to delete
    // the current one.
    fs::current_path(old_cwd);
    fs::remove_all(dir);
}

TEST_F(SceneTransitionTest, ShadingOffModeAndItsExtraFrames) {
    // The first letter decides, in either case: n gives 0, r gives 1, b gives 2. An absent value
    // counts as 0, but an empty string counts as 2.
    const std::pair<const char*, int> modes[] = {{nullptr, 0}, {"normal", 0}, {"Narrow", 0}, {"reverse", 1},
                                                 {"R", 1},     {"both", 2},   {"", 2}};
    for (const auto& [type, mode] : modes) {
        ref_ptr<IGCDBNode> p = NewCDBNode();
        p->GetString("page_setting/scene_fade/type")->SetValue("shadeoff");
        if (type) p->GetString("page_setting/scene_fade/param/type")->SetValue(type);
        EXPECT_EQ(DecideSceneFade(p.get(), 0, nullptr).shadeMode, mode) << (type ? type : "(none)");
    }
    Set("type", "shadeoff");
    EXPECT_EQ(Run(2), kWaited);
    SetLong("nonwait", 1);
    // Three frames are added when the director does not wait, 5 in all; the waited run above stays
    // at 11.
    EXPECT_EQ(Run(2), kNotWaited + 3);
    ASSERT_NE(PluginAs<SfShadingOffFade>(), nullptr);
    EXPECT_EQ(fader->duration, 800);
}

TEST_F(SceneTransitionTest, RotateFlagsAndAngle) {
    struct Case {
        const char *zoom, *rotate, *reverce, *round;
        int32_t flags;
        float turns;
    };
    // The flags are a sum. In zoom, n adds 0x10, p 0x20 and b 0x30; in rotate they add 1, 2 and 3;
    // a reverce starting with t adds 4. So P, p, T give 0x20 + 2 + 4 = 0x26. Absent zoom and
    // rotate count as n, other text as 0. The angle is in degrees: 90 / 360 = 0.25 turns, with
    // half a turn when absent or empty.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, 0x11, 0.5f}, {"", "b", "t", nullptr, 0x7, 0.5f},
        {"P", "p", "T", "90", 0x26, 0.25f},               {"both", "x", "f", "", 0x30, 0.5f},
        {"q", "N", "true", " 45.5abc", 0x5, 45.5f / 360}, {"n", "", "", "-720", 0x10, -2.0f},
        {"B", "B", "", "1e1", 0x33, 10.0f / 360},         {"n", "n", "", "x", 0x11, 0.0f},
    };
    for (const Case& c : cases) {
        ref_ptr<IGCDBNode> p = NewCDBNode();
        p->GetString("page_setting/scene_fade/type")->SetValue("rotate");
        auto put = [&](const char* k, const char* v) {
            // A null leaves the key out, which keeps an absent parameter apart from an empty
            // string.
            if (v) p->GetString((std::string("page_setting/scene_fade/param/") + k).c_str())->SetValue(v);
        };
        put("zoom", c.zoom);
        put("rotate", c.rotate);
        put("reverce", c.reverce);
        put("round", c.round);
        const SceneFadePlan plan = DecideSceneFade(p.get(), 2, nullptr);
        EXPECT_EQ(plan.kind, SceneFadeKind::Rotate);
        EXPECT_EQ(plan.rotateFlags, c.flags) << (c.zoom ? c.zoom : "-") << (c.rotate ? c.rotate : "-");
        EXPECT_FLOAT_EQ(plan.turns, c.turns) << (c.round ? c.round : "(none)");
    }
}

TEST_F(SceneTransitionTest, PanelPatternAndWaiting) {
    Set("type", "panel");
    EXPECT_EQ(DecideSceneFade(page.get(), 0, nullptr).panelPattern, 0);
    Set("param/type", "3");
    EXPECT_EQ(DecideSceneFade(page.get(), 0, nullptr).panelPattern, 3);
    Set("param/type", "12");
    EXPECT_EQ(DecideSceneFade(page.get(), 0, nullptr).panelPattern, 12);  // the fade takes it as 0
    EXPECT_EQ(Run(1), kWaited);
    EXPECT_NE(PluginAs<SfPanelFade>(), nullptr);
    SetLong("nonwait", 1);
    EXPECT_EQ(Run(1), kNotWaited);
    EXPECT_EQ(fader->duration, 800);
    Set("type", "zoom");
    // Nonwait is still 1 from above, and zoom heeds it as panel does. With flags 0 and no time,
    // the duration is 0.
    EXPECT_EQ(Run(0), kNotWaited);
    EXPECT_NE(PluginAs<SfZoomFade>(), nullptr);
    EXPECT_EQ(fader->duration, 0);
    Set("type", "rotate");
    Run(2);
    EXPECT_NE(PluginAs<SfRotateFade>(), nullptr);
}

TEST(ReadNumbers, LikeTheCLibrary) {
    EXPECT_EQ(ReadWholeNumber(" \t-12ab"), -12);
    EXPECT_EQ(ReadWholeNumber("+7"), 7);
    EXPECT_EQ(ReadWholeNumber("x1"), 0);
    EXPECT_EQ(ReadWholeNumber(""), 0);
    // This is 2 to the 32nd plus 44; what remains after the wrap to 32 bits is 44.
    EXPECT_EQ(ReadWholeNumber("4294967340"), 44);
    EXPECT_DOUBLE_EQ(ReadDecimal("  -1.5e2x"), -150.0);
    EXPECT_DOUBLE_EQ(ReadDecimal(".25"), 0.25);
    // A second sign ends the number before any digit, so the result is 0. In the next line reading
    // stops at the comma, since the decimal sign is a point.
    EXPECT_DOUBLE_EQ(ReadDecimal("+-1"), 0.0);
    EXPECT_DOUBLE_EQ(ReadDecimal("1,5"), 1.0);
}

// The zoom transition's records, with plane readers standing in for the
// layer registry's.
class ZoomRecords : public ::testing::Test {
protected:
    void SetUp() override {
        prev = NewCDBNode();
        cur = NewCDBNode();
        // The sources hold plain pointers; prev and cur keep the nodes alive.
        sources.previous = prev.get();
        sources.current = cur.get();
        sources.readPlane = [](IGCDBNode* info, int32_t* x, int32_t* y, int32_t* zx, int32_t* zy) {
            IGCDBDataLong* v = info->FindDataLong("x");
            *x = v ? v->GetValue() : 0;
            // One value serves both axes, and 4096 stands for a zoom of 1, so a plane without a
            // zoom is shown at its own size.
            v = info->FindDataLong("zoom");
            *zx = *zy = v ? v->GetValue() : 4096;
            *y = 0;
        };
        sources.loadCg = [this](int32_t no) { return Picture("cg", no); };
        sources.loadBg = [this](int32_t no) { return Picture("bg", no); };
    }
    ref_ptr<IGBg> Picture(const char* kind, int32_t no) {
        // The kind and number are noted in order of loading, so a test sees which pictures were
        // asked for and that the old one came first.
        loads.push_back(std::string(kind) + std::to_string(no));
        ref_ptr<IGBg> bg = NewById<IGBg>(CLSID_KestBg);
        bg->Create(1, 1, false, false);
        return bg;
    }
    static void Plane(IGCDBNode* page, const char* plane, int no, int x, int zoom) {
        page->GetLong((std::string("plane/") + plane + "/no").c_str())->SetValue(no);
        IGCDBNode* info = page->CreateNode((std::string("plane/") + plane + "/plane_info").c_str());
        info->GetLong("x")->SetValue(x);
        info->GetLong("zoom")->SetValue(zoom);
    }

    KestInterfaceMng registry;
    ref_ptr<IGCDBNode> prev, cur;
    SceneFadeSources sources;
    std::vector<std::string> loads;
};

TEST_F(ZoomRecords, PicturesOnlyWhereThePlaneChanged) {
    struct Case {
        int prevCg, prevBg, cg, bg;
        std::vector<std::string> loads;  // old, then new
        int oldX, newX;
    };
    // A cg number other than 0 takes the place of the background. If plane and number are the same
    // on both pages, one picture is loaded and the old record has only its position. The x values
    // tell the planes apart: 10 and 20 are the old and new background, 30 and 50 the old and new
    // event picture.
    const Case cases[] = {
        {0, 3, 0, 3, {"bg3"}, 10, 20},          // same background: only a camera move
        {0, 3, 0, 4, {"bg3", "bg4"}, 10, 20},   // another background
        {0, 3, 5, 3, {"bg3", "cg5"}, 10, 50},   // an event picture comes
        {5, 3, 5, 3, {"cg5"}, 30, 50},          // the same event picture
        {5, 3, 6, 3, {"cg5", "cg6"}, 30, 50},   // another one
        {5, 3, 0, 3, {"cg5", "bg3"}, 30, 20},   // it goes
    };
    for (const Case& c : cases) {
        prev = NewCDBNode();
        cur = NewCDBNode();
        // The nodes were just replaced, so the plain pointers must be set again; otherwise they
        // would still point at those of the previous case.
        sources.previous = prev.get();
        sources.current = cur.get();
        Plane(prev.get(), "bg", c.prevBg, 10, 4096);
        Plane(prev.get(), "cg", c.prevCg, 30, 8192);
        Plane(cur.get(), "bg", c.bg, 20, 2048);
        Plane(cur.get(), "cg", c.cg, 50, 4096);
        loads.clear();
        ZoomRecord o, n;
        ReadZoomRecords(sources, &o, &n);
        EXPECT_EQ(loads, c.loads) << c.prevCg << " " << c.prevBg << " " << c.cg << " " << c.bg;
        EXPECT_EQ(o.x, c.oldX);
        EXPECT_EQ(n.x, c.newX);
        // Two loads mean that the old record has a picture of its own; with one load the picture
        // belongs to the new record.
        EXPECT_EQ(bool(o.picture), c.loads.size() == 2);
        EXPECT_TRUE(n.picture);
    }
    ZoomRecord o, n;
    ReadZoomRecords(sources, &o, &n);
    EXPECT_FLOAT_EQ(o.zoomX, 2.0f);  // the last case: the old event picture at 8192
    EXPECT_FLOAT_EQ(n.zoomY, 0.5f);
}

TEST_F(ZoomRecords, BeforeTheFirstPageTheOldPageIsEmpty) {
    Plane(cur.get(), "bg", 2, 40, 4096);
    ref_ptr<IGCDBNode> empty = NewCDBNode();
    // A null page and a page without planes must give the same: number 0, x and y at 0, zoom 1. As
    // 0 differs from 2, the old picture is asked for too, as bg0.
    for (IGCDBNode* previous : {static_cast<IGCDBNode*>(nullptr), empty.get()}) {
        sources.previous = previous;
        loads.clear();
        ZoomRecord o, n;
        ReadZoomRecords(sources, &o, &n);
        EXPECT_EQ(o.x, 0);
        EXPECT_EQ(o.y, 0);
        EXPECT_FLOAT_EQ(o.zoomX, 1.0f);
        EXPECT_EQ(loads, (std::vector<std::string>{"bg0", "bg2"}));
        EXPECT_EQ(n.x, 40);
    }
}

}  // namespace
