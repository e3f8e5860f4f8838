/*
 * Tests how KestFontMaker turns a glyph picture into a decorated one and how it caches the result.
 * The first tests feed small hand-made alpha pictures to Decorate and compare size, glyph
 * rectangle and pixels with worked values. The edge mask is also compared with a slow version
 * written straight from its definition, and oversized widths with the bound they are held to. The
 * cache test then follows one maker through registering, measuring, drawing, registering again,
 * unregistering and clearing, so its steps depend on their order.
 */
#include "sprite/font_maker.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sprite/alpha_fill.h"
#include "store/cdb_node.h"
#include "support/font_colours.h"
#include "support/font_fixture.h"

namespace {

constexpr GUID kSet = MakeGUID("{A1A1A1A1-2222-3333-4444-555555555555}");
constexpr GUID kOther = MakeGUID("{B2B2B2B2-2222-3333-4444-555555555555}");
using sprite_test::kWhite;
// Alpha 0x7F is 127 of 255; over a transparent pixel at full coverage this gives 0x7F000000.
const KestColorRGBA kHalfBlack{0, 0, 0, 0x7F};

class FontMakerTest : public FontTest {
protected:
    // A w x h glyph-like picture: white, alpha from the list (row order).
    static ref_ptr<IGBg> Source(int32_t w, int32_t h, std::vector<uint8_t> alpha) {
        // The list must hold at least w * h values. Pixels are filled as one continuous run, which
        // relies on rows without padding.
        ref_ptr<IGBg> bg = NewBg(w, h, true, false);
        for (int32_t i = 0; i < w * h; ++i) bg->GetBits()[i] = (uint32_t(alpha[i]) << 24) | 0xFFFFFFu;
        return bg;
    }
    // A plain white fill with no margins; tests add the flags and fields of the layer they study.
    static KestFontStyle Fill() {
        KestFontStyle s;
        s.flags = kFontStyleFill;
        s.fill_color1 = s.fill_color2 = kWhite;
        return s;
    }
    // The pitch is in bytes and a pixel takes four, so dividing by 4 gives the row step in pixels.
    // Coordinates are not checked.
    static uint32_t Pixel(IGBg* bg, int32_t x, int32_t y) {
        return bg->GetBits()[static_cast<size_t>(y) * (bg->GetPitch() / 4) + x];
    }
    ref_ptr<KestFont> FileFont() {
        ref_ptr<KestFont> font(new KestFont);
        EXPECT_EQ(font->LoadFontFileByName(BRUME_TEST_DATA "/fonts/ipag16.gfnt"), S_OK);
        return font;
    }
    // gtest builds a new fixture for each test, so registered sets and cached glyphs do not carry
    // over.
    ref_ptr<KestFontMaker> maker_{new KestFontMaker};
};

TEST_F(FontMakerTest, MarginsAndRectOfEachStyle) {
    // width and height are the whole output; rect is the left, top, right and bottom of the
    // glyph's own box inside it.
    struct Case {
        const char* name;
        KestFontStyle style;
        int32_t width, height;
        int32_t rect[4];
    };
    const int32_t w = 5, h = 4;
    KestFontStyle shadow = Fill(), edge_shadow = Fill(), blur = Fill(), shadow2 = Fill();
    shadow.flags |= kFontStyleShadow;
    shadow.shadow_dx = shadow.shadow_dy = 2;
    edge_shadow.flags |= kFontStyleShadow | kFontStyleEdge;
    edge_shadow.edge_width = 1;
    edge_shadow.shadow_dx = edge_shadow.shadow_dy = 1;
    blur.flags |= kFontStyleBlur;
    blur.blur_x = blur.blur_y = 3;
    shadow2.flags |= kFontStyleShadow2;
    shadow2.shadow2_dx = -2;
    shadow2.shadow2_dy = 3;
    // Margins are the farthest reach of the layers on each side. Edge 1 with shadow 1,1 needs 1 on
    // the left and 1 + 1 on the right, so 5 becomes 8 and the glyph starts at 1. A shadow2 of -2,3
    // reaches left and down, so the glyph moves to x = 2 but stays at y = 0.
    const Case cases[] = {
        {"fill", Fill(), w, h, {0, 0, w, h}},
        {"shadow 2,2", shadow, w + 2, h + 2, {0, 0, w, h}},
        {"edge 1, shadow 1,1", edge_shadow, w + 3, h + 3, {1, 1, w + 1, h + 1}},
        {"blur 3", blur, w + 6, h + 6, {3, 3, w + 3, h + 3}},
        {"shadow2 -2,3", shadow2, w + 2, h + 3, {2, 0, w + 2, h}},
    };
    ref_ptr<IGBg> src = Source(w, h, std::vector<uint8_t>(w * h, 255));
    for (const Case& c : cases) {
        ref_ptr<IGBg> out;
        int32_t rect[4] = {};
        ASSERT_EQ(maker_->Decorate(src.get(), &c.style, out.out_ptr(), rect), S_OK) << c.name;
        EXPECT_EQ(out->GetExtent()->cx, c.width) << c.name;
        EXPECT_EQ(out->GetExtent()->cy, c.height) << c.name;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(rect[i], c.rect[i]) << c.name << " " << i;
        // GetExtents works from the size alone, with no picture. Its right value is the glyph
        // width plus the right margin, without the left one: for edge 1 with shadow 1,1 that is 5
        // + 2 = 7, while the output is 8 wide.
        int32_t ext[4] = {};
        const int32_t size[2] = {w, h};
        maker_->GetExtents(size, &c.style, ext);
        const KestGlyphMargins m = GlyphMargins(c.style);
        EXPECT_EQ(ext[0], m.left) << c.name;
        EXPECT_EQ(ext[2], m.right + w) << c.name;
    }
}

TEST_F(FontMakerTest, LayersCompositeInOrder) {
    // Shadow (2, 2) lies under the fill: a half-black pixel where only the
    // shadow falls, white where the fill covers it.
    KestFontStyle s = Fill();
    s.flags |= kFontStyleShadow;
    s.shadow_dx = s.shadow_dy = 2;
    s.shadow_color1 = s.shadow_color2 = kHalfBlack;
    // The output is 4 x 4: the fill takes (0,0) to (1,1) and its shadow (2,2) to (3,3). They do
    // not overlap here, so each probe below sees one layer or none.
    ref_ptr<IGBg> src = Source(2, 2, {255, 128, 255, 255});
    ref_ptr<IGBg> out;
    ASSERT_EQ(maker_->Decorate(src.get(), &s, out.out_ptr(), nullptr), S_OK);
    EXPECT_EQ(Pixel(out.get(), 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(out.get(), 1, 0), 0x80FFFFFFu);  // coverage 128 on transparent
    EXPECT_EQ(Pixel(out.get(), 3, 3), 0x7F000000u);  // shadow alone
    EXPECT_EQ(Pixel(out.get(), 0, 3), 0u);

    // The default edge at full mask around an opaque pixel.
    KestFontStyle d = DefaultFontStyle();
    // With an edge of 1 the output is 3 x 3. The corner shows the edge alone, and in the centre
    // the opaque fill hides it.
    ref_ptr<IGBg> dot = Source(1, 1, {255});
    ASSERT_EQ(maker_->Decorate(dot.get(), &d, out.out_ptr(), nullptr), S_OK);
    ASSERT_EQ(out->GetExtent()->cx, 3);
    EXPECT_EQ(Pixel(out.get(), 0, 0), 0x7F000000u);
    EXPECT_EQ(Pixel(out.get(), 1, 1), 0xFFFFFFFFu);
}

TEST_F(FontMakerTest, GradientAndCompositingArithmetic) {
    const KestColorRGBA black{0, 0, 0, 0}, white{255, 255, 255, 255};
    // Each channel runs in steps of 255 * 128 / 4 = 8160 and is shifted down by 7: row 1 gives 63
    // (0x3F), row 2 gives 127, row 3 gives 191. The division is by the height and not by the
    // height less one, so the last row stops short of the second colour.
    const uint32_t rows[] = {0x00000000u, 0x3F3F3F3Fu, 0x7F7F7F7Fu, 0xBFBFBFBFu};
    for (int y = 0; y < 4; ++y) EXPECT_EQ(GradientColor(black, white, y, 4), rows[y]) << y;
    EXPECT_EQ(GradientColor(white, black, 3, 4), 0x3F3F3F3Fu);  // (32640 - 3 * 8160) >> 7
    // Coverage scales the alpha and leaves the colour: 128 on white gives 0x80FFFFFF. Full
    // coverage, as in the next two checks, keeps the colour's own alpha exactly.
    EXPECT_EQ(CompositePixel(0, 0xFFFFFFFFu, 128), 0x80FFFFFFu);
    EXPECT_EQ(CompositePixel(0, 0xFFFFFFFFu, 255), 0xFFFFFFFFu);
    EXPECT_EQ(CompositePixel(0, 0x7F000000u, 255), 0x7F000000u);
}

TEST_F(FontMakerTest, EdgeMaskFoldsTheSquareInRowOrder) {
    // Two half-covered pixels side by side: acc = a + ((255 - a) * acc >> 8).
    ref_ptr<IGBg> src = Source(2, 1, {128, 128});
    const std::vector<uint8_t> mask = EdgeMask(src.get(), 2, 1, 1, false);
    // An edge of 1 adds a pixel on each side, so a 2 x 1 source gives a 4 x 3 mask.
    ASSERT_EQ(mask.size(), 4u * 3u);
    EXPECT_EQ(mask[0], 128);                  // sees only the first pixel
    // 127 * 128 >> 8 is 63, so two half-covered pixels fold to 191 where a plain sum would reach
    // 255.
    EXPECT_EQ(mask[1], 128 + (127 * 128 >> 8));  // both
    EXPECT_EQ(mask[3], 128);                  // only the second
}

// The mask straight from its definition, one square at a time through the
// picture: the oracle of the mask over plain bytes.
std::vector<uint8_t> NaiveEdgeMask(IGBg* src, int32_t w, int32_t h, int32_t e, bool summed) {
    // Mask pixel (x, y) stands for source pixel (x - e, y - e). The square from x - 2e to x and y
    // - 2e to y is therefore centred on that pixel and 2e + 1 wide. With e = 0 it is the pixel
    // itself, and the mask equals the source alpha.
    const int32_t mw = w + 2 * e, mh = h + 2 * e;
    std::vector<uint8_t> mask(size_t(mw) * size_t(mh));
    for (int32_t y = 0; y < mh; ++y)
        for (int32_t x = 0; x < mw; ++x) {
            uint32_t acc = 0;
            for (int32_t sy = y - 2 * e; sy <= y; ++sy)
                for (int32_t sx = x - 2 * e; sx <= x; ++sx) {
                    // Positions outside the picture are skipped, not folded in as alpha 0: a fold
                    // with 0 would turn 255 into 254.
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                    const uint32_t a = src->HasAlpha() ? src->GetRows()[sy][sx] >> 24 : 255;
                    // The fold truncates, so its order matters: alpha 0 then 255 gives 255, but
                    // 255 then 0 gives 255 * 255 >> 8 = 254. A faster mask must therefore visit
                    // pixels in the same row order. The sum stops at 255 and does not depend on
                    // order.
                    acc = summed ? std::min<uint32_t>(acc + a, 255) : a + (((255 - a) * acc) >> 8);
                }
            mask[size_t(y) * size_t(mw) + size_t(x)] = uint8_t(std::min<uint32_t>(acc, 255));
        }
    return mask;
}

TEST_F(FontMakerTest, EdgeMaskMatchesItsDefinition) {
    // Glyph-like sources: solid inside, partial at the rims, empty around,
    // and pure noise; edges of 0 to 3, folded and summed.
    uint32_t seed = 12345;
    // A small generator with a fixed seed; unsigned overflow wraps by definition, so each run
    // tests the same pictures. The result comes from bits 16 to 23 of the state.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0xFF;
    };
    // The sizes include pictures smaller than the square: at e = 3 it is 7 wide, so a source 1
    // pixel wide lies wholly inside it.
    for (int32_t w : {1, 3, 9, 17})
        for (int32_t h : {1, 4, 13})
            for (bool noise : {false, true}) {
                std::vector<uint8_t> alpha(size_t(w) * size_t(h));
                for (size_t i = 0; i < alpha.size(); ++i) {
                    const uint32_t r = next();
                    // Without noise, values below 96 become empty, 96 to 191 solid, and the rest
                    // stay as partial alpha from 192 to 255.
                    alpha[i] = uint8_t(noise ? r : r < 96 ? 0 : r < 192 ? 255 : r);
                }
                ref_ptr<IGBg> src = Source(w, h, alpha);
                for (int32_t e = 0; e <= 3; ++e)
                    for (bool summed : {false, true})
                        EXPECT_EQ(EdgeMask(src.get(), w, h, e, summed), NaiveEdgeMask(src.get(), w, h, e, summed))
                            << w << "x" << h << " e " << e << (summed ? " summed" : " folded")
                            << (noise ? " noise" : "");
            }
    // A picture without alpha covers every pixel.
    ref_ptr<IGBg> opaque = NewBg(3, 2, false, false);
    EXPECT_EQ(EdgeMask(opaque.get(), 3, 2, 1, false), NaiveEdgeMask(opaque.get(), 3, 2, 1, false));
    EXPECT_EQ(EdgeMask(opaque.get(), 3, 2, 2, true), NaiveEdgeMask(opaque.get(), 3, 2, 2, true));
}

TEST_F(FontMakerTest, DegenerateSourcesAndStylesFailCleanly) {
    // A glyph of zero height (an empty custom glyph) decorates to a
    // transparent picture of the margins' size.
    ref_ptr<IGBg> empty(new KestBg);
    KestFontStyle s = DefaultFontStyle();
    ref_ptr<IGBg> out;
    int32_t rect[4] = {};
    ASSERT_EQ(maker_->Decorate(empty.get(), &s, out.out_ptr(), rect), S_OK);
    // The default style has an edge of 1, so a glyph 0 wide still gets 0 + 2 pixels.
    EXPECT_EQ(out->GetExtent()->cx, 2);
    EXPECT_EQ(out->GetExtent()->cy, 2);
    EXPECT_EQ(Pixel(out.get(), 0, 0), 0u);

    // An edge far beyond any picture size is held to the bound.
    s.edge_width = 1000000000;
    ref_ptr<IGBg> dot = Source(1, 1, {255});
    out.reset();
    ASSERT_EQ(maker_->Decorate(dot.get(), &s, out.out_ptr(), rect), S_OK);
    // The bound applies to each side, so with 255 the width is 1 + 2 * 255 = 511.
    EXPECT_EQ(out->GetExtent()->cx, 1 + 2 * kMaxGlyphDecoration);
    // A negative edge width counts as none.
    s.edge_width = -3;
    ASSERT_EQ(maker_->Decorate(dot.get(), &s, out.out_ptr(), rect), S_OK);
    EXPECT_EQ(out->GetExtent()->cx, 1);
}

// Widths and offsets past the bound decorate exactly as the bound does:
// an edge of 4000 used to cost minutes for one glyph.
TEST_F(FontMakerTest, DecorationPastTheBoundIsTheBoundsDecoration) {
    const KestFontStyle base = DefaultFontStyle();
    // Builds a style from the default, adding flags and then applying the change. Both styles of a
    // pair come from here, so they differ only in the numbers being clamped. The auto parameter is
    // needed because each lambda has its own type.
    auto with = [&](uint32_t flags, auto set) {
        KestFontStyle s = base;
        s.flags |= flags;
        set(s);
        return s;
    };
    // Each pair holds a style past the bound and the one it must equal. 256 is the first value
    // past it. INT32_MIN has no positive counterpart in int32_t, so a margin cannot be had by
    // plain negation before the clamp.
    const struct {
        const char* name;
        KestFontStyle far, bound;
    } cases[] = {
        {"edge", with(kFontStyleEdge, [](KestFontStyle& s) { s.edge_width = 4000; }),
         with(kFontStyleEdge, [](KestFontStyle& s) { s.edge_width = 255; })},
        {"shadow", with(kFontStyleShadow, [](KestFontStyle& s) { s.shadow_dx = -4000, s.shadow_dy = INT32_MAX; }),
         with(kFontStyleShadow, [](KestFontStyle& s) { s.shadow_dx = -255, s.shadow_dy = 255; })},
        {"shadow2", with(kFontStyleShadow2, [](KestFontStyle& s) { s.shadow2_dx = INT32_MIN, s.shadow2_dy = 300; }),
         with(kFontStyleShadow2, [](KestFontStyle& s) { s.shadow2_dx = -255, s.shadow2_dy = 255; })},
        {"blur", with(kFontStyleBlur, [](KestFontStyle& s) { s.blur_x = 4000, s.blur_y = 256; }),
         with(kFontStyleBlur, [](KestFontStyle& s) { s.blur_x = 255, s.blur_y = 255; })},
    };
    // Empty, partial and solid alpha are mixed so that a difference in any mask or offset shows in
    // the pixels.
    ref_ptr<IGBg> src = Source(4, 3, {255, 0, 128, 255, 40, 255, 255, 0, 9, 200, 255, 77});
    for (const auto& c : cases) {
        ref_ptr<IGBg> far, bound;
        int32_t far_rect[4] = {}, bound_rect[4] = {};
        ASSERT_EQ(maker_->Decorate(src.get(), &c.far, far.out_ptr(), far_rect), S_OK) << c.name;
        ASSERT_EQ(maker_->Decorate(src.get(), &c.bound, bound.out_ptr(), bound_rect), S_OK) << c.name;
        // These must stop the test on a mismatch: the pixel comparison below takes its length from
        // one picture and reads both.
        ASSERT_EQ(far->GetExtent()->cx, bound->GetExtent()->cx) << c.name;
        ASSERT_EQ(far->GetExtent()->cy, bound->GetExtent()->cy) << c.name;
        EXPECT_EQ(std::vector<int32_t>(far_rect, far_rect + 4), std::vector<int32_t>(bound_rect, bound_rect + 4))
            << c.name;
        const size_t n = size_t(bound->GetPitch() / 4) * size_t(bound->GetExtent()->cy);
        EXPECT_TRUE(std::equal(far->GetBits(), far->GetBits() + n, bound->GetBits())) << c.name;
        int32_t far_ext[4] = {}, bound_ext[4] = {};
        const int32_t size[2] = {4, 3};
        // Measuring has to clamp as drawing does, or the measured extents would not fit the
        // picture that is drawn.
        maker_->GetExtents(size, &c.far, far_ext);
        maker_->GetExtents(size, &c.bound, bound_ext);
        EXPECT_EQ(std::vector<int32_t>(far_ext, far_ext + 4), std::vector<int32_t>(bound_ext, bound_ext + 4))
            << c.name;
    }
}

TEST_F(FontMakerTest, GlyphCacheByCodeAndFontId) {
    ref_ptr<KestFont> font = FileFont();
    const KestFontStyle style = DefaultFontStyle();
    EXPECT_EQ(maker_->GetFont('A', &kSet, nullptr, nullptr, nullptr), E_FAIL);  // unknown set
    maker_->RegisterFont(kSet, font.get(), &style);
    uint16_t id = 0;
    ASSERT_TRUE(maker_->GetFontId(kSet, &id));
    IGIfCash2* cache = maker_->GetCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->GetLimit(), 1000u);

    // Measuring renders for the metrics only and caches nothing.
    int32_t rect[4] = {};
    int16_t m[kGlyphMetricCount] = {};
    ASSERT_EQ(maker_->GetFont('A', &kSet, nullptr, rect, m), S_OK);
    EXPECT_FALSE(cache->Contains(KestFontMaker::CacheKey('A', id)));
    // The default edge of 1 puts the glyph at x = 1, so its right side lies at the advance plus 1.
    EXPECT_EQ(rect[0], 1);
    EXPECT_EQ(rect[2], m[kGlyphAdvance] + 1);

    ref_ptr<IGBg> raw;
    ASSERT_EQ(font->GetGlyphImage('A', raw.out_ptr(), m), S_OK);
    ASSERT_TRUE(raw);
    // RenderGlyph takes the font and style directly, so it needs no registered set.
    ASSERT_EQ(maker_->RenderGlyph('A', font.get(), &style, raw.out_ptr(), nullptr, nullptr), S_OK);
    ref_ptr<IGBg> first, again;
    int32_t r1[4] = {};
    ASSERT_EQ(maker_->GetFont('A', &kSet, first.out_ptr(), r1, m), S_OK);
    EXPECT_TRUE(cache->Contains(KestFontMaker::CacheKey('A', id)));
    // One edge pixel on each side of the advance.
    EXPECT_EQ(first->GetExtent()->cx, m[kGlyphAdvance] + 2);
    EXPECT_EQ(r1[0], rect[0]);
    EXPECT_EQ(r1[3], rect[3]);
    ASSERT_EQ(maker_->GetFont('A', &kSet, again.out_ptr(), nullptr, nullptr), S_OK);
    // The same object, not an equal copy, shows that the second request was answered from the
    // cache.
    EXPECT_EQ(again.get(), first.get());

    // Registered again: a new id, the old glyph is never hit.
    maker_->RegisterFont(kSet, font.get(), &style);
    uint16_t id2 = 0;
    ASSERT_TRUE(maker_->GetFontId(kSet, &id2));
    EXPECT_NE(id2, id);
    ASSERT_EQ(maker_->GetFont('A', &kSet, again.out_ptr(), nullptr, nullptr), S_OK);
    // first still holds the old picture, so its address cannot be reused and differing pointers do
    // prove a new picture.
    EXPECT_NE(again.get(), first.get());

    // Unregistering leaves the glyphs cached; the set is unknown.
    maker_->UnregisterFont(kSet);
    // Entries are keyed by code and font id, not by set, so removing the set does not touch them.
    EXPECT_TRUE(cache->Contains(KestFontMaker::CacheKey('A', id2)));
    EXPECT_EQ(maker_->GetFontInfo(kSet, nullptr, nullptr), E_FAIL);

    // ClearCache leaves the limit at 0 until a new one is given.
    maker_->ClearCache();
    EXPECT_EQ(maker_->GetCacheLimit(), 0);
    maker_->RegisterFont(kOther, font.get(), &style);
    // The test lets go of its pictures so that below, the cache is what keeps a glyph, not these
    // references.
    first.reset();
    again.reset();
    // With a limit of 0 a glyph is still drawn and returned; it is dropped when the next one is
    // added, as 'B' is by 'C'.
    ASSERT_EQ(maker_->GetFont('B', &kOther, first.out_ptr(), nullptr, nullptr), S_OK);
    first.reset();
    ASSERT_EQ(maker_->GetFont('C', &kOther, first.out_ptr(), nullptr, nullptr), S_OK);
    ASSERT_TRUE(maker_->GetFontId(kOther, &id));
    EXPECT_FALSE(cache->Contains(KestFontMaker::CacheKey('B', id)));  // evicted by the next addition
    maker_->SetCacheLimit(50);
    EXPECT_EQ(maker_->GetCacheLimit(), 50);

    // A code the font lacks fails.
    EXPECT_EQ(maker_->GetFont(0x889F, &kOther, first.out_ptr(), nullptr, nullptr), E_FAIL);
}

TEST_F(FontMakerTest, FontListNamesTheJapaneseFamilies) {
    IGCDBNode* list = maker_->GetConfigNode();
    ASSERT_NE(list, nullptr);
    IGCDBNode* fonts = list->FindNode("fontlist");
    ASSERT_NE(fonts, nullptr);
    KestCDBIter* it = fonts->BeginChildren();
    int n = 0;
    while (IGCDBNode* child = fonts->NextChild(it)) {
        ++n;
        // ASSERT comes first because the next line follows the pointer to read the height.
        ASSERT_NE(child->FindDataLong("height"), nullptr) << child->GetName();
        EXPECT_GT(child->FindDataLong("height")->GetValue(), 0);
        // Windows lists vertical-writing variants of a face under its name with a leading '@';
        // those must not appear.
        EXPECT_NE(child->GetName()[0], '@');
    }
    fonts->EndChildren(it);
    // Without this count an empty list would pass, since the checks in the loop would not run.
    EXPECT_GT(n, 0);
}

}  // namespace
