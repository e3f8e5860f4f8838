// The picture sprite: its picture, strip frames and layer rectangles, the
// change it reports, its image source, and its drawing through the real
// root job (plain, scaled, rotated, skewed and in perspective), including
// rectangles that reach outside the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "core/creation.h"
#include "core/instance_mng.h"
#include "display/bg.h"
#include "sprite/sprite_bg.h"
#include "sprite/sprite_box.h"
#include "store/cdb_node.h"
#include "support/rect_text.h"
#include "support/root_scene.h"

namespace {

using sprite_test::Str;

// A picture in four coloured quadrants inside a one-pixel dark frame, so
// that scaling, turning and cutting show.
ref_ptr<IGBg> Pattern(int w, int h) {
    ref_ptr<IGBg> bg = NewBg(w, h, true, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = x < w / 2 ? (y < h / 2 ? 0xFFE04040u : 0xFF40C040u) : (y < h / 2 ? 0xFF4060E0u : 0xFFE0C040u);
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) c = 0xFF101010u;
            bg->GetRows()[y][x] = c;
        }
    return bg;
}

// A strip of n frames of w by h, frame i filled with colour i of a table.
constexpr uint32_t kFrameColours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu};
ref_ptr<IGBg> Strip(int picture_width, int w, int h, int n) {
    ref_ptr<IGBg> bg = NewBg(picture_width, h, true, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < picture_width; ++x) bg->GetRows()[y][x] = kFrameColours[(x / w) % 5];
    bg->SetInfo("info", nullptr);
    IGCDBNode* info = bg->GetInfoNode();
    info->GetLong("PgxInfo/width")->SetValue(w);
    info->GetLong("PgxInfo/height")->SetValue(h);
    info->GetLong("PgxInfo/num")->SetValue(n);
    return bg;
}

ref_ptr<KestSpriteBg> NewPicture() { return NewSpriteBg(); }

RECT SourceRect(KestSpriteBg* s) {
    RECT r{-1, -1, -1, -1};
    s->GetSourceRect(&r);
    return r;
}

class PictureSprite : public ::testing::Test {
protected:
    KestInterfaceMng registry;
};

TEST_F(PictureSprite, ConstructionAndSettersWithoutAPicture) {
    ref_ptr<KestSpriteBg> s = NewPicture();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetFlags(), 0x3);
    EXPECT_EQ(s->GetBlendMode(), 0);
    EXPECT_FALSE(s->GetHitTestFlag());
    EXPECT_EQ(s->GetImageSource(), nullptr);
    RECT r{};
    ref_ptr<IGBg> out;
    const RECT some = {0, 0, 4, 4};
    EXPECT_EQ(s->GetBg(&out, &r), E_FAIL);
    EXPECT_EQ(s->GetSourceRect(&r), E_FAIL);
    EXPECT_EQ(s->SetSourceRect(&some), E_FAIL);
    EXPECT_EQ(s->SetFrame(1), E_FAIL);
    EXPECT_EQ(s->SetLayer("a", 0), E_FAIL);
    int32_t w = -1, h = -1;
    s->GetSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    s->SetHitTestFlag(true);
    EXPECT_TRUE(s->GetHitTestFlag());
}

TEST_F(PictureSprite, NullPictureDropsPictureAndSourceButKeepsTheRectangle) {
    ref_ptr<KestSpriteBg> s = NewPicture();
    ref_ptr<IGBg> pic = Pattern(40, 30);
    const RECT part = {5, 5, 25, 20};
    EXPECT_EQ(s->SetBgRect(pic.get(), &part), S_OK);
    EXPECT_EQ(Str(SourceRect(s.get())), "5,5,25,20");
    ref_ptr<IGBg> got;
    RECT r{};
    EXPECT_EQ(s->GetBg(&got, &r), S_OK);
    EXPECT_EQ(got.get(), pic.get());

    struct NoSource final : kest_unknown<IGImage> {
        HRESULT UpdateSprite(KestSpriteBg*) override { return S_OK; }
    };
    ref_ptr<IGImage> source(new NoSource);
    s->SetImageSource(source.get());
    EXPECT_EQ(s->SetBg(nullptr), S_OK);
    EXPECT_EQ(s->GetImageSource(), nullptr);
    EXPECT_EQ(s->GetBg(&got, &r), E_FAIL);
    int32_t w = 0, h = 0;
    s->GetSize(&w, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 15);
    // Back on a picture, the rectangle step runs again.
    EXPECT_EQ(s->SetBgRect(pic.get(), nullptr), S_OK);
    EXPECT_EQ(Str(SourceRect(s.get())), "0,0,40,30");
}

TEST_F(PictureSprite, StripFramesClampOnlyAtTheTop) {
    ref_ptr<IGBg> strip = Strip(400, 100, 50, 4);
    ref_ptr<KestSpriteBg> s = NewPicture();
    EXPECT_EQ(s->SetBg(strip.get()), S_OK);
    EXPECT_EQ(Str(SourceRect(s.get())), "0,0,100,50");
    const struct {
        int index;
        const char* rect;
    } cases[] = {{0, "0,0,100,50"}, {2, "200,0,300,50"}, {3, "300,0,400,50"}, {7, "300,0,400,50"}, {-1, "-100,0,0,50"}};
    for (const auto& c : cases) {
        EXPECT_EQ(s->SetFrame(c.index), S_OK);
        EXPECT_EQ(Str(SourceRect(s.get())), c.rect) << c.index;
        int32_t w = 0, h = 0;
        s->GetSize(&w, &h);
        EXPECT_EQ(w, 100);
        EXPECT_EQ(h, 50);
    }
    // One frame, or no information at all: the whole picture.
    ref_ptr<IGBg> single = Strip(300, 100, 50, 1);
    s->SetBg(single.get());
    s->SetFrame(2);
    EXPECT_EQ(Str(SourceRect(s.get())), "0,0,300,50");
    ref_ptr<IGBg> plain = Pattern(40, 30);
    s->SetBg(plain.get());
    s->SetFrame(3);
    EXPECT_EQ(Str(SourceRect(s.get())), "0,0,40,30");
    // Strip keys that are missing read as 0: the whole picture.
    ref_ptr<IGBg> empty_info = Pattern(40, 30);
    empty_info->SetInfo("info", nullptr);
    s->SetBg(empty_info.get());
    s->SetFrame(1);
    EXPECT_EQ(Str(SourceRect(s.get())), "0,0,40,30");
}

TEST_F(PictureSprite, SamePictureAgainKeepsItsInformationButReturnsToFrameZero) {
    ref_ptr<IGBg> strip = Strip(400, 100, 50, 4);
    ref_ptr<KestSpriteBg> s = NewPicture();
    s->SetBg(strip.get());
    s->SetFrame(2);
    // The picture's information is replaced; the sprite keeps what it read.
    strip->SetInfo("info", nullptr);
    s->SetBg(strip.get());
    EXPECT_EQ(Str(SourceRect(s.get())), "0,0,100,50");
    s->SetFrame(3);
    EXPECT_EQ(Str(SourceRect(s.get())), "300,0,400,50");
    // Another picture in between drops it.
    ref_ptr<IGBg> other = Pattern(40, 30);
    s->SetBg(other.get());
    s->SetBg(strip.get());
    s->SetFrame(3);
    EXPECT_EQ(Str(SourceRect(s.get())), "0,0,400,50");
}

TEST_F(PictureSprite, LayerRectangles) {
    ref_ptr<IGBg> pic = Pattern(80, 60);
    pic->SetInfo("info", nullptr);
    IGCDBNode* info = pic->GetInfoNode();
    IGCDBDataLongArray* face = info->CreateNode("LayerInfo/face/2")->GetLongArray("rect");
    const int32_t v[4] = {10, 20, 50, 45};
    for (int i = 0; i < 4; ++i) face->SetValue(v[i], i);
    info->CreateNode("LayerInfo/short/0")->GetLongArray("rect")->SetValue(7, 1);
    ref_ptr<KestSpriteBg> s = NewPicture();
    const struct {
        const char* name;
        int index;
        const char* rect;
    } cases[] = {{"face", 2, "10,20,50,45"},
                 {"face", 1, "0,0,0,0"},
                 {"none", 0, "0,0,0,0"},
                 {"short", 0, "0,7,0,0"},
                 {nullptr, 0, "0,0,0,0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(s->SetBgLayer(pic.get(), c.name, c.index), S_OK);
        const RECT r = SourceRect(s.get());
        EXPECT_EQ(Str(r), c.rect) << (c.name ? c.name : "null");
        int32_t w = 0, h = 0;
        s->GetSize(&w, &h);
        EXPECT_EQ(w, r.right - r.left);
        EXPECT_EQ(h, r.bottom - r.top);
    }
    // Without information: 0 by 0.
    ref_ptr<IGBg> bare = Pattern(40, 30);
    s->SetBgLayer(bare.get(), "face", 2);
    EXPECT_EQ(Str(SourceRect(s.get())), "0,0,0,0");
}

TEST_F(PictureSprite, ChangesOfPictureRectangleOrBlendAloneAreReported) {
    ref_ptr<IGBg> a = Pattern(40, 30), b = Pattern(40, 30);
    ref_ptr<KestSpriteBg> s = NewPicture();
    s->SetBg(a.get());
    EXPECT_TRUE(s->UpdateDrawState(nullptr, nullptr));
    EXPECT_FALSE(s->UpdateDrawState(nullptr, nullptr));
    const RECT same = {0, 0, 40, 30}, moved = {1, 0, 41, 30};
    const struct {
        const char* what;
        std::function<void()> change;
        bool reported;
    } steps[] = {
        {"blend", [&] { s->SetBlendMode(3); }, true},
        {"same blend", [&] { s->SetBlendMode(3); }, false},
        {"rectangle of the same size", [&] { s->SetSourceRect(&moved); }, true},
        {"same rectangle", [&] { s->SetSourceRect(&moved); }, false},
        {"same picture and rectangle", [&] { s->SetBgRect(a.get(), &moved); }, false},
        {"other picture", [&] { s->SetBgRect(b.get(), &moved); }, true},
        {"back to the whole", [&] { s->SetSourceRect(&same); }, true},
    };
    for (const auto& step : steps) {
        step.change();
        EXPECT_EQ(s->UpdateDrawState(nullptr, nullptr), step.reported) << step.what;
    }
    // Without a picture the rectangle is not compared.
    s->SetBg(nullptr);
    EXPECT_TRUE(s->UpdateDrawState(nullptr, nullptr));
    EXPECT_FALSE(s->UpdateDrawState(nullptr, nullptr));
}

// The source is called at the start of each state computation; what it
// sets is drawn from the next one on.
TEST_F(PictureSprite, ImageSourceSetsTheSpriteForTheNextComputation) {
    struct Source final : kest_unknown<IGImage> {
        HRESULT UpdateSprite(KestSpriteBg* s) override {
            seen.push_back(s);
            if (next) s->SetBgRect(next.get(), nullptr);
            s->SetBlendMode(int32_t(seen.size()));
            return S_OK;
        }
        std::vector<KestSpriteBg*> seen;
        ref_ptr<IGBg> next;
    };
    ref_ptr<IGBg> a = Pattern(40, 30), b = Pattern(20, 10);
    ref_ptr<Source> source(new Source);
    ref_ptr<KestSpriteBg> s = NewPicture();
    s->SetBg(a.get());
    s->SetImageSource(source.get());
    EXPECT_EQ(s->GetImageSource(), source.get());
    s->UpdateDrawState(nullptr, nullptr);
    ASSERT_EQ(source->seen.size(), 1u);
    EXPECT_EQ(source->seen[0], s.get());
    EXPECT_EQ(s->GetBlendMode(), 1);
    source->next = b;
    // The source's blend mode of the last computation differs from the one drawn.
    EXPECT_TRUE(s->UpdateDrawState(nullptr, nullptr));
    int32_t w = 0, h = 0;
    s->GetSize(&w, &h);
    EXPECT_EQ(w, 20);
    // Drawn is still a: the state size is b's, the picture a's, until the next pass.
    ref_ptr<IGBg> target = NewBg(40, 30, false, false);
    target->Fill(0, nullptr);
    const RECT all = {0, 0, 40, 30};
    s->Draw(target.get(), s->GetDrawState(), &all);
    EXPECT_LE(golden::ChannelDistance(target->GetRows()[2][2] & 0xFFFFFF, 0xE04040u), 2);
    s->SetImageSource(nullptr);
    EXPECT_EQ(source->seen.size(), 2u);
}

// What the reader sees: the five ways a picture reaches the frame.
class PictureScene : public ::testing::Test {
protected:
    void SetUp() override {
        ref_ptr<KestSpriteBox> back = NewSpriteBox();
        back->SetColor(KestColorRGBA::FromArgb(0xFF303030));
        back->SetSize(160, 120);
        scene.Add(back);
        pattern = Pattern(40, 30);
    }
    KestSpriteBg* Add(IGBg* pic, float x, float y, int priority = 1) {
        ref_ptr<KestSpriteBg> s = NewSpriteBg();
        s->SetBg(pic);
        const float pos[3] = {x, y, 0};
        s->SetPositionVec(pos);
        return scene.Add(s, priority);
    }

    golden::RootScene scene{160, 120};
    ref_ptr<IGBg> pattern;
};

TEST_F(PictureScene, PlainScaledRotatedSkewedAndPerspective) {
    Add(pattern.get(), 5, 5);
    KestSpriteBg* scaled = Add(pattern.get(), 50, 5);
    scaled->SetSize(60, 45);
    scaled->SetAlpha(200);
    KestSpriteBg* turned = Add(pattern.get(), 120, 10);
    turned->builder.params.angles[2] = std::numbers::pi_v<float> / 5;
    turned->builder.Build(turned);
    KestSpriteBg* skewed = Add(pattern.get(), 15, 65);
    skewed->builder.params.skew[0] = 0.5f;
    skewed->builder.Build(skewed);
    // A turn about the vertical axis under perspective: top and bottom stay
    // as wide as each other, the sides do not stay as high.
    KestSpriteBg* far = Add(pattern.get(), 100, 70);
    float m[16];
    MakeIdentityMatrix(m);
    m[3] = 0.01f;
    far->SetMatrix(m);
    scene.Frames(2);

    EXPECT_TRUE(scene.Matches("picture_sprites", 2, 8));
    EXPECT_EQ(scene.At(6, 6), 0xE04040u);    // plain
    EXPECT_EQ(scene.At(43, 33), 0xE0C040u);  // plain's bottom-right quadrant
    EXPECT_EQ(scene.At(45, 34), 0x303030u);
    EXPECT_EQ(scene.At(110, 49), 0x303030u);  // scaled to 60 by 45: ends at 109, 49
    // The perspective quad's right side is shorter: below its corner is the
    // background, where a parallelogram would have drawn.
    float corner[3];
    const float br[3] = {40, 30, 0};
    TransformPoint(corner, m, br);
    EXPECT_NEAR(corner[0], 28.57f, 0.05f);
    EXPECT_NEAR(corner[1], 21.43f, 0.05f);
    EXPECT_EQ(scene.At(100 + 26, 70 + 27), 0x303030u);
    EXPECT_NE(scene.At(100 + 2, 70 + 27), 0x303030u);
}

// Rectangles that reach outside the picture draw the part inside, where it
// would lie, and nothing else.
TEST_F(PictureScene, RectanglesOutsideThePictureDrawThePartInside) {
    // Strip keys promise 4 frames of 50, the picture has 175 pixels.
    ref_ptr<IGBg> strip = Strip(175, 50, 20, 4);
    KestSpriteBg* last = Add(strip.get(), 10, 10);
    last->SetFrame(3);  // 150..200: 25 pixels inside
    KestSpriteBg* before = Add(strip.get(), 10, 40);
    before->SetFrame(-1);  // entirely left of the picture
    // A layer rectangle half outside, drawn twice as large.
    KestSpriteBg* layer = Add(pattern.get(), 80, 10);
    const RECT half = {20, -15, 60, 15};
    layer->SetSourceRect(&half);
    layer->SetSize(80, 60);
    // The same under a rotation by a quarter turn.
    KestSpriteBg* turned = Add(pattern.get(), 60, 110);
    turned->SetSourceRect(&half);
    turned->SetOriginMode(0x11);
    turned->builder.params.angles[2] = -std::numbers::pi_v<float> / 2;
    turned->builder.Build(turned);
    scene.Frames(2);

    EXPECT_EQ(scene.At(10, 15), kFrameColours[3] & 0xFFFFFF);
    EXPECT_EQ(scene.At(34, 15), kFrameColours[3] & 0xFFFFFF);
    EXPECT_EQ(scene.At(35, 15), 0x303030u);
    EXPECT_EQ(scene.At(12, 45), 0x303030u);
    // Top half of the layer sprite: outside the picture, nothing.
    // The part inside (the rectangle's lower half), twice as large:
    // x 80..120, y 40..70.
    EXPECT_EQ(scene.At(100, 20), 0x303030u);
    EXPECT_EQ(scene.At(100, 45), 0x4060E0u);
    EXPECT_EQ(scene.At(117, 67), 0x4060E0u);
    EXPECT_NE(scene.At(119, 50), 0x303030u);
    EXPECT_EQ(scene.At(120, 50), 0x303030u);
    EXPECT_EQ(scene.At(100, 68), 0x4060E0u);
    EXPECT_EQ(scene.At(125, 50), 0x303030u);
    EXPECT_EQ(scene.At(100, 71), 0x303030u);
    EXPECT_TRUE(scene.Matches("picture_cut", 2, 4));
}

// The picture lands where the sprite base places the sprite (its dirty
// area), so moving it by fractions leaves nothing behind.
TEST_F(PictureScene, LandsByTheSpriteRoundingRule) {
    KestSpriteBg* s = Add(pattern.get(), 10.7f, 5);
    const float pivot[3] = {0.9f, 0, 0};
    s->SetPivotVec(pivot);
    scene.Frames(2);
    EXPECT_EQ(scene.At(9, 5), 0x101010u);  // trunc(10.7 - 0.9) = 9
    EXPECT_EQ(scene.At(8, 5), 0x303030u);
    for (float x : {11.3f, 12.9f, 10.1f, 9.95f}) {
        const float pos[3] = {x, 5, 0};
        s->SetPositionVec(pos);
        scene.Frames(1);
    }
    // 9.95 - 0.9 = 9.05: at 9 again, nothing stale to the right.
    EXPECT_EQ(scene.At(9, 5), 0x101010u);
    EXPECT_EQ(scene.At(48, 5), 0x101010u);
    EXPECT_EQ(scene.At(49, 5), 0x303030u);
    EXPECT_EQ(scene.At(51, 10), 0x303030u);
}

// A picture changed between two frames is drawn from the next state pass;
// until then the old one stays in use.
TEST_F(PictureScene, OldPictureDrawsUntilTheNextStatePass) {
    KestSpriteBg* s = Add(pattern.get(), 0, 0);
    scene.Frames(1);
    ref_ptr<IGBg> other = Strip(40, 40, 30, 1);
    s->SetBg(other.get());
    pattern.reset();  // the sprite's drawn picture is its last holder
    const RECT r = {0, 0, 40, 30};
    ref_ptr<IGBg> target = NewBg(40, 30, false, false);
    s->Draw(target.get(), s->GetDrawState(), &r);
    EXPECT_EQ(target->GetRows()[5][5] & 0xFFFFFF, 0xE04040u);
    scene.Frames(1);
    EXPECT_EQ(scene.At(5, 5), 0xFF0000u);
}

}  // namespace
