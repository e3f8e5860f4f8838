// Pattern sprites: cells and their fallbacks, the part and "%zoom" read
// from the sheet's information, the cell chosen from the state names each
// frame, the stretched picture rebuilt only when needed, and the sheet's
// six states drawn as the reader sees them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/creation.h"
#include "display/bg.h"
#include "sprite/sprite_bg.h"
#include "sprite/sprite_box.h"
#include "sprite/sprite_pattern.h"
#include "store/cdb_node.h"
#include "support/rect_text.h"
#include "support/root_scene.h"

namespace {

using sprite_test::Str;

struct Sheet {
    int frame_w = 48, frame_h = 24, frames = 6, picture_w = -1;
    RECT part{4, 2, 44, 22};
    bool has_part = true;
    std::vector<RECT> zooms{{12, 7, 36, 17}};
    std::vector<std::string> options{"true;true"};
};

// Frame i: colour i inside a two-pixel dark border, a light bar across the
// middle; around the part, a grey margin that must never show.
constexpr uint32_t kFace[] = {0xFFC03030u, 0xFF30C030u, 0xFF3030C0u, 0xFFC0C030u, 0xFF30C0C0u, 0xFFC030C0u};
ref_ptr<IGBg> MakeSheet(const Sheet& s) {
    const int w = s.picture_w >= 0 ? s.picture_w : s.frame_w * s.frames;
    ref_ptr<IGBg> bg = NewBg(w, s.frame_h, true, false);
    for (int y = 0; y < s.frame_h; ++y)
        for (int x = 0; x < w; ++x) {
            const int fx = x % s.frame_w;
            uint32_t c = 0xFF808080u;
            if (fx >= s.part.left && fx < s.part.right && y >= s.part.top && y < s.part.bottom) {
                const bool border = fx < s.part.left + 2 || fx >= s.part.right - 2 || y < s.part.top + 2 ||
                                    y >= s.part.bottom - 2;
                c = border ? 0xFF101010u : (y == s.frame_h / 2 ? 0xFFF0F0F0u : kFace[(x / s.frame_w) % 6]);
            }
            bg->GetRows()[y][x] = c;
        }
    bg->SetInfo("info", nullptr);
    IGCDBNode* info = bg->GetInfoNode();
    info->GetLong("PgxInfo/width")->SetValue(s.frame_w);
    info->GetLong("PgxInfo/height")->SetValue(s.frame_h);
    info->GetLong("PgxInfo/num")->SetValue(s.frames);
    auto set_rect = [](IGCDBNode* n, const RECT& r) {
        IGCDBDataLongArray* a = n->GetLongArray("rect");
        a->SetValue(r.left, 0);
        a->SetValue(r.top, 1);
        a->SetValue(r.right, 2);
        a->SetValue(r.bottom, 3);
    };
    if (s.has_part) set_rect(info->CreateNode("LayerInfo/%parts/0"), s.part);
    for (size_t i = 0; i < s.zooms.size(); ++i) {
        IGCDBNode* z = info->CreateNode(("LayerInfo/%zoom/" + std::to_string(i)).c_str());
        set_rect(z, s.zooms[i]);
        if (i < s.options.size()) z->GetString("option")->SetValue(s.options[i].c_str());
    }
    return bg;
}

constexpr int32_t kSix[6] = {0, 1, 2, 3, 4, 5};

class Pattern : public ::testing::Test {
protected:
    KestInterfaceMng registry;
};

TEST_F(Pattern, CellFallbacks) {
    ref_ptr<IGBg> sheet = MakeSheet({});
    const struct {
        int32_t given[6];
        int32_t want[6];
    } cases[] = {
        {{0, 1, -1, -1, -1, -1}, {0, 1, 0, 1, 0, 1}},
        {{2, -1, -1, -1, -1, -1}, {2, 2, 2, 2, 2, 2}},
        {{0, -1, 3, -1, 4, -1}, {0, 0, 3, 0, 4, 0}},
        {{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        ref_ptr<KestSpritePatternEx> p(new KestSpritePatternEx(sheet.get(), 0, c.given, true));
        for (int i = 0; i < 6; ++i) EXPECT_EQ(p->GetCells()[i], c.want[i]) << "cell " << i;
    }
}

TEST_F(Pattern, PartAndCellRectangles) {
    Sheet s;
    s.frame_w = 100;
    s.frame_h = 30;
    s.frames = 4;
    s.part = {10, 5, 60, 25};
    s.zooms.clear();
    ref_ptr<IGBg> sheet = MakeSheet(s);
    ref_ptr<KestSpritePatternEx> p(new KestSpritePatternEx(sheet.get(), 0, kSix, true));
    ASSERT_EQ(p->GetCellRects().size(), 4u);
    EXPECT_EQ(Str(p->GetCellRects()[0]), "10,5,60,25");
    EXPECT_EQ(Str(p->GetCellRects()[2]), "210,5,260,25");
    int32_t w = 0, h = 0;
    p->GetSize(&w, &h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 20);
    RECT r{};
    p->GetChild()->GetSourceRect(&r);
    EXPECT_EQ(Str(r), "10,5,60,25");
    EXPECT_TRUE(p->GetChild()->HasParent());

    // Without "%parts": the whole first frame.
    s.has_part = false;
    ref_ptr<IGBg> bare = MakeSheet(s);
    ref_ptr<KestSpritePatternEx> q(new KestSpritePatternEx(bare.get(), 0, kSix, true));
    EXPECT_EQ(Str(q->GetCellRects()[0]), "0,0,100,30");
    EXPECT_EQ(Str(q->GetCellRects()[3]), "300,0,400,30");
}

// A sheet may claim far more frames than its picture holds: past the strip
// every frame is the one empty rect at the picture's edge, kept once.
TEST_F(Pattern, AClaimedFrameCountIsHeldToWhatThePictureHolds) {
    const struct {
        int32_t claimed;
        size_t rects;
    } cases[] = {{6, 6}, {7, 7}, {1000000, 7}, {INT32_MAX, 7}};
    for (const auto& c : cases) {
        Sheet s;
        s.picture_w = 6 * 48;
        s.frames = c.claimed;
        ref_ptr<IGBg> sheet = MakeSheet(s);
        const int32_t cells[6] = {5, 6, 1000, -1, -1, -1};
        ref_ptr<KestSpritePatternEx> p(new KestSpritePatternEx(sheet.get(), 0, cells, true));
        ASSERT_EQ(p->GetCellRects().size(), c.rects) << c.claimed;
        EXPECT_EQ(Str(p->GetCellRects()[5]), "244,2,284,22") << c.claimed;
        if (c.rects > 6) {
            EXPECT_EQ(Str(p->GetCellRects()[6]), "288,2,288,22") << c.claimed;
        }
    }
}

// The first "%zoom" rectangle inside the part sets the borders, measured
// from the part; its option gives the two stretch flags.
TEST_F(Pattern, ZoomInsetsAndOptions) {
    Sheet s;
    s.part = {4, 2, 44, 22};
    s.zooms = {{0, 0, 30, 10}, {12, 7, 36, 17}, {5, 3, 40, 20}};
    s.options = {"false;false", "true;FALSE", "false;false"};
    ref_ptr<IGBg> sheet = MakeSheet(s);
    ref_ptr<KestSpritePatternEx> p(new KestSpritePatternEx(sheet.get(), 0, kSix, false));
    const int32_t* in = p->GetInsets();
    EXPECT_EQ(in[0], 8);
    EXPECT_EQ(in[1], 5);
    EXPECT_EQ(in[2], 8);
    EXPECT_EQ(in[3], 5);
    EXPECT_EQ(p->GetStretchFlags()[0], 1);
    EXPECT_EQ(p->GetStretchFlags()[1], 0);
    // Fixed size reads no zoom.
    ref_ptr<KestSpritePatternEx> fixed(new KestSpritePatternEx(sheet.get(), 0, kSix, true));
    EXPECT_EQ(fixed->GetInsets()[0], 0);
    // No zoom inside the part: no borders, both flags 1.
    s.zooms = {{0, 0, 30, 10}};
    ref_ptr<IGBg> outside = MakeSheet(s);
    ref_ptr<KestSpritePatternEx> q(new KestSpritePatternEx(outside.get(), 0, kSix, false));
    EXPECT_EQ(q->GetInsets()[0], 0);
    EXPECT_EQ(q->GetInsets()[1], 0);
    EXPECT_EQ(q->GetStretchFlags()[0], 1);
    EXPECT_EQ(q->GetStretchFlags()[1], 1);
}

TEST(StretchOption, WordsAsTheFormatReadsThem) {
    const std::string long_word(5000, 'x');
    const struct {
        const char* option;
        int first, second;
    } cases[] = {{"true;false", 1, 0},     {"FALSE;x", 0, 1},      {";false", 1, 1},  {"false", 0, 1},
                 {"a;  FaLsE  ", 1, 0},   {"false;false x", 0, 0}, {"", 1, 1},       {"false ;false", 1, 0},
                 {" false;true", 1, 1},   {"false;", 0, 1}};
    for (const auto& c : cases) {
        uint8_t f[2] = {9, 9};
        ParseStretchOption(c.option, f);
        EXPECT_EQ(f[0], c.first) << c.option;
        EXPECT_EQ(f[1], c.second) << c.option;
    }
    uint8_t f[2];
    ParseStretchOption(nullptr, f);
    EXPECT_EQ(f[0] + f[1], 2);
    ParseStretchOption((long_word + ";" + long_word + "false").c_str(), f);
    EXPECT_EQ(f[0] + f[1], 2);
    ParseStretchOption(("false;" + long_word).c_str(), f);
    EXPECT_EQ(f[0], 0);
}

class PatternScene : public ::testing::Test {
protected:
    KestSpritePatternEx* Add(IGBg* sheet, const int32_t cells[6], bool fixed, int x, int y, const char* state) {
        ref_ptr<KestSpritePatternEx> p(new KestSpritePatternEx(sheet, 0, cells, fixed));
        p->SetPosition(x, y, 0);
        p->SetState(state);
        return scene.Add(p, 1);
    }
    RECT Shown(KestSpritePatternEx* p) {
        RECT r{};
        p->GetChild()->GetSourceRect(&r);
        return r;
    }

    golden::RootScene scene{160, 120};
};

// Every state name set picks its cell; a set without a known name keeps
// what was shown. Cells past the sheet's frames show its last one.
TEST_F(PatternScene, StateNamesPickTheCell) {
    ref_ptr<IGBg> sheet = MakeSheet({});
    const int32_t cells[6] = {0, 1, 2, 3, 4, 9};
    KestSpritePatternEx* p = Add(sheet.get(), cells, true, 0, 0, "off");
    const struct {
        const char* state;
        int frame;
    } steps[] = {{"off", 0},           {"on", 1},     {"focus|off", 2}, {"on|focus", 3}, {"disable", 4},
                 {"disable|focus", 4}, {"", 4},      {"focus", 4},     {"on|disable", 5}, {"x|y", 5},
                 {"off|disable", 4},   {"on", 1}};
    for (const auto& s : steps) {
        p->SetState(s.state);
        scene.Frames(1);
        EXPECT_EQ(Shown(p).left, 4 + 48 * s.frame) << s.state;
        EXPECT_EQ(p->GetLastCell(), s.frame) << s.state;
    }
}

// Stretched: the nine-slice picture is built when the frame or the size
// changes, and only then.
TEST_F(PatternScene, StretchedPictureRebuiltOnlyWhenNeeded) {
    ref_ptr<IGBg> sheet = MakeSheet({});
    KestSpritePatternEx* p = Add(sheet.get(), kSix, false, 0, 0, "off");
    p->SetSize(80, 30);
    auto shown = [&] {
        ref_ptr<IGBg> bg;
        p->GetChild()->GetBg(&bg, nullptr);
        return bg.get();
    };
    scene.Frames(1);
    IGBg* first = shown();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetExtent()->cx, 80);
    scene.Frames(2);
    EXPECT_EQ(shown(), first);
    p->SetState("on");
    scene.Frames(1);
    IGBg* second = shown();
    EXPECT_NE(second, first);
    scene.Frames(1);
    EXPECT_EQ(shown(), second);
    // Resized with the same state.
    p->SetSize(60, 24);
    scene.Frames(1);
    EXPECT_NE(shown(), second);
    EXPECT_EQ(shown()->GetExtent()->cx, 60);
    EXPECT_EQ(shown()->GetExtent()->cy, 24);
}

TEST_F(PatternScene, SixStatesFixedAndStretched) {
    ref_ptr<KestSpriteBox> back = NewSpriteBox();
    back->SetColor(KestColorRGBA::FromArgb(0xFF203040));
    back->SetSize(160, 120);
    scene.Add(back);
    ref_ptr<IGBg> sheet = MakeSheet({});
    const char* states[] = {"off", "on", "off|focus", "on|focus", "off|disable", "on|disable"};
    for (int i = 0; i < 6; ++i) Add(sheet.get(), kSix, true, 4 + (i % 3) * 52, 4 + (i / 3) * 24, states[i]);
    KestSpritePatternEx* wide = Add(sheet.get(), kSix, false, 4, 56, "on|focus");
    wide->SetSize(90, 30);
    KestSpritePatternEx* tall = Add(sheet.get(), kSix, false, 100, 56, "off|disable");
    tall->SetSize(56, 60);
    scene.Frames(2);
    EXPECT_EQ(scene.At(10, 8), kFace[0] & 0xFFFFFF);
    EXPECT_EQ(scene.At(4 + 52 + 6, 4 + 24 + 6), kFace[4] & 0xFFFFFF);
    EXPECT_TRUE(scene.Matches("pattern_states", 2, 4));
}

// A sheet promising more than it holds: 3 frames in a strip two frames
// wide, "%parts" reaching past the picture, cells past the frames.
TEST_F(PatternScene, MalformedSheetDrawsWhatItHas) {
    ref_ptr<KestSpriteBox> back = NewSpriteBox();
    back->SetColor(KestColorRGBA::FromArgb(0xFF203040));
    back->SetSize(160, 120);
    scene.Add(back);
    Sheet s;
    s.frames = 3;
    s.picture_w = 2 * 48 + 20;
    s.part = {4, 2, 70, 40};
    ref_ptr<IGBg> sheet = MakeSheet(s);
    const int32_t cells[6] = {2, 7, -1, -1, -1, -1};
    KestSpritePatternEx* fixed = Add(sheet.get(), cells, true, 4, 4, "off");
    KestSpritePatternEx* on = Add(sheet.get(), cells, true, 4, 50, "on");
    KestSpritePatternEx* stretched = Add(sheet.get(), cells, false, 80, 4, "on|focus");
    stretched->SetSize(70, 50);
    scene.Frames(2);
    for (KestSpritePatternEx* p : {fixed, on, stretched}) {
        for (const RECT& r : p->GetCellRects()) {
            EXPECT_GE(r.left, 0);
            EXPECT_LE(r.right, s.picture_w);
            EXPECT_LE(r.bottom, s.frame_h);
        }
    }
    // The last frame's part holds the strip's last 16 pixels.
    EXPECT_EQ(scene.At(4 + 12, 4 + 5), kFace[2] & 0xFFFFFF);
    EXPECT_EQ(scene.At(4 + 30, 4 + 5), 0x203040u);
    scene.Frames(1);
}

}  // namespace
