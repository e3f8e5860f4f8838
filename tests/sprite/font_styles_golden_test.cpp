// What a reader sees of the font styles: one line of text under each of six
// decorations, and an image-effector picture, drawn onto an opaque page and
// checked against goldens; and the blur's two calls for extents above 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/creation.h"
#include "sprite/font_maker.h"
#include "sprite/image_effector.h"
#include "support/font_colours.h"
#include "support/font_fixture.h"
#include "support/golden_png.h"

namespace {

using sprite_test::kBlue;
using sprite_test::kRed;
using sprite_test::kWhite;
const KestColorRGBA kShadow{0, 0, 0, 0x7F};
const KestColorRGBA kShadow2{0x20, 0x40, 0xC0, 0xC0};

std::vector<uint32_t> Pixels(IGBg* bg) {
    const SIZE* e = bg->GetExtent();
    return std::vector<uint32_t>(bg->GetBits(), bg->GetBits() + size_t(e->cx) * size_t(e->cy));
}

class FontStylesGolden : public FontTest {
protected:
    void SetUp() override {
        font_ = ref_ptr<KestFont>(new KestFont);
        ASSERT_EQ(font_->LoadFontFileByName(BRUME_TEST_DATA "/fonts/ipag16.gfnt"), S_OK);
    }
    static KestFontStyle Fill(KestColorRGBA c1, KestColorRGBA c2) {
        KestFontStyle s;
        s.flags = kFontStyleFill | (c1.red != c2.red || c1.green != c2.green || c1.blue != c2.blue ? uint32_t(kFontStyleFillGradient) : 0u);
        s.fill_color1 = c1;
        s.fill_color2 = c2;
        return s;
    }
    // The codes of a Shift-JIS string: one byte, or a lead and a trail.
    static std::vector<int32_t> Codes(const std::string& sjis) {
        std::vector<int32_t> codes;
        for (size_t i = 0; i < sjis.size(); ++i) {
            const uint8_t c = uint8_t(sjis[i]);
            const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
            if (lead && i + 1 < sjis.size()) {
                codes.push_back(int32_t(c) << 8 | uint8_t(sjis[i + 1]));
                ++i;
            } else {
                codes.push_back(c);
            }
        }
        return codes;
    }
    // Draws the line with its source glyphs side by side from x, the top
    // of the source glyphs at y.
    void DrawLine(IGBg* page, int x, int y, const KestFontStyle& style, const std::string& sjis) {
        for (int32_t code : Codes(sjis)) {
            ref_ptr<IGBg> glyph;
            int32_t rect[4] = {};
            int16_t m[kGlyphMetricCount] = {};
            ASSERT_EQ(maker_->RenderGlyph(code, font_.get(), &style, glyph.out_ptr(), rect, m), S_OK) << code;
            if (glyph) page->Blt(glyph.get(), x - rect[0], y - rect[1], 255, nullptr, nullptr, nullptr, 0);
            x += rect[2] - rect[0];
        }
    }

    ref_ptr<KestFont> font_;
    ref_ptr<KestFontMaker> maker_{new KestFontMaker};
};

TEST_F(FontStylesGolden, ALineUnderSixStyles) {
    KestFontStyle shadow = Fill(kWhite, kWhite);
    shadow.flags |= kFontStyleShadow;
    shadow.shadow_dx = shadow.shadow_dy = 2;
    shadow.shadow_color1 = shadow.shadow_color2 = kShadow;
    KestFontStyle shadow2 = Fill(kWhite, kWhite);
    shadow2.flags |= kFontStyleShadow2;
    shadow2.shadow2_dx = -2;
    shadow2.shadow2_dy = 2;
    shadow2.shadow2_color1 = shadow2.shadow2_color2 = kShadow2;
    KestFontStyle blur = Fill(kWhite, kWhite);
    blur.flags |= kFontStyleBlur;
    blur.blur_x = blur.blur_y = 3;
    const KestFontStyle styles[] = {Fill(kWhite, kWhite), Fill(kRed, kBlue), shadow, shadow2, DefaultFontStyle(), blur};

    ref_ptr<IGBg> page = NewBg(240, 6 * 26 + 8, false, false);
    page->FillRect(0x607080, 255, nullptr, nullptr, 0);
    int y = 6;
    for (const KestFontStyle& s : styles) {
        DrawLine(page.get(), 8, y, s, SJIS("Aa 今日は、いい天気"));
        y += 26;
    }
    EXPECT_TRUE(golden::MatchesGolden(page.get(), "font_styles_line", 2));
}

TEST_F(FontStylesGolden, ImageEffectorPicture) {
    // A soft-edged disc with a red to blue fill, a green summed edge and a
    // shadow below right.
    ref_ptr<IGBg> disc = NewBg(24, 24, true, false);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const int d2 = (x - 11) * (x - 11) + (y - 11) * (y - 11);
            const uint32_t a = d2 < 80 ? 255 : d2 < 121 ? uint32_t(255 * (121 - d2) / 41) : 0;
            disc->GetBits()[y * 24 + x] = a << 24 | 0xFFFFFF;
        }
    KestImageEffect f;
    f.fill_mode = 2;
    f.fill_color1 = kRed;
    f.fill_color2 = kBlue;
    f.edge_mode = 1;
    f.edge_width = 2;
    f.edge_color1 = KestColorRGBA{0x20, 0xE0, 0x40, 0xFF};
    f.shadow_mode = 1;
    f.shadow_dx = 4;
    f.shadow_dy = 3;
    f.shadow_color1 = kShadow;
    auto effector = NewById<IGImageEffector>(CLSID_KestImageEffector);
    ASSERT_TRUE(effector);
    ref_ptr<IGBg> out;
    ASSERT_EQ(effector->Apply(&f, disc.get(), out.out_ptr()), S_OK);
    ref_ptr<IGBg> page = NewBg(40, 40, false, false);
    page->FillRect(0xE0E0D0, 255, nullptr, nullptr, 0);
    page->Blt(out.get(), 4, 4, 255, nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(golden::MatchesGolden(page.get(), "image_effector_disc", 2));
}

// Blur 3 runs as extents 1 then 2 over the decorated glyph, not as one 3.
TEST_F(FontStylesGolden, BlurThreeRunsAsOneThenTwo) {
    const int32_t code = 'A';
    KestFontStyle plain = Fill(kWhite, kWhite);
    KestFontStyle blur = plain;
    blur.flags |= kFontStyleBlur;
    blur.blur_x = blur.blur_y = 3;
    // The same glyph with the blur's margins but not blurred: a 3-pixel
    // transparent border around the plain decoration.
    ref_ptr<IGBg> raw, blurred;
    int32_t raw_rect[4] = {}, rect[4] = {};
    ASSERT_EQ(maker_->RenderGlyph(code, font_.get(), &plain, raw.out_ptr(), raw_rect, nullptr), S_OK);
    ASSERT_EQ(maker_->RenderGlyph(code, font_.get(), &blur, blurred.out_ptr(), rect, nullptr), S_OK);
    const int w = raw->GetExtent()->cx, h = raw->GetExtent()->cy;
    ASSERT_EQ(blurred->GetExtent()->cx, w + 6);
    auto framed = [&] {
        ref_ptr<IGBg> bg = NewBg(w + 6, h + 6, true, false);
        bg->Fill(0, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) bg->GetBits()[(y + 3) * (w + 6) + x + 3] = raw->GetBits()[y * w + x];
        return bg;
    };
    ref_ptr<IGBg> halves = framed(), once = framed();
    halves->Blur(1, 1, 1, 1, nullptr);
    halves->Blur(2, 2, 2, 2, nullptr);
    once->Blur(3, 3, 3, 3, nullptr);
    EXPECT_EQ(Pixels(blurred.get()), Pixels(halves.get()));
    EXPECT_NE(Pixels(blurred.get()), Pixels(once.get()));
}

}  // namespace
