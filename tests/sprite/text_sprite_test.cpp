// The text sprite's glyph list: construction, the line-break classes, the
// classes of ruby groups, line breaks and control codes, the full-width
// space for what the font cannot show, fixed pitch, and the attribute
// objects shared while the attribute stays equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "core/creation.h"
#include "display/bg.h"
#include "sprite/text_container.h"
#include "support/text_fixture.h"

namespace {

using textfix::Codes;
using textfix::Flags;

// Members are built in declaration order and destroyed in reverse. The sprite's constructor needs
// a font maker, so s_ must stay below registry_ and fonts_. Moved above them, it would end the
// process before a test body runs.
class TextSprite : public ::testing::Test {
protected:
    KestInterfaceMng registry_;
    textfix::TextFonts fonts_;
    ref_ptr<KestTextSprite> s_{new KestTextSprite};
};

TEST(TextSpriteMaker, WithoutAFontMakerTheProcessEnds) {
    // The threadsafe style starts the child by running the test binary again up to this statement,
    // rather than carrying on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement builds its own registry and no fonts, so the sprite's constructor is what ends
    // the process. The last argument is matched as a regular expression against the child's
    // stderr, hence the conversion of the message to UTF-8.
    EXPECT_EXIT(
        {
            KestInterfaceMng registry;
            KestTextSprite sprite;
        },
        ::testing::ExitedWithCode(255), platform::SjisToUtf8(SJIS("IGFontMakerの取得に失敗しました。")));
}

TEST_F(TextSprite, StartsEmptyDisabledAndOutOfTheInputList) {
    EXPECT_EQ(s_->GetFlags(), 1);
    EXPECT_FALSE(s_->IsEnabled());
    EXPECT_TRUE(s_->GetGlyphs().empty());
    EXPECT_FALSE(s_->IsLayoutPending());
    const KestTextAttrib& a = s_->GetCurrentAttrib();
    EXPECT_EQ(a.alignment, kTextAlignLeft);
    EXPECT_EQ(a.front.line_gap, 10);
}

// Every code of both sets, written as codes so that no look-alike (the
// horizontal bar 81 5C, the cent sign 81 91, the half-width long vowel B0)
// stands in for another.
TEST_F(TextSprite, LineBreakClassesOfBothSets) {
    const uint32_t no_start[] = {
    0x84AA, 0x849F, 0x815C, 0x8141, 0x8142, 0x8143, 0x8144, 0x8145, 0x8146, 0x8147, 0x8148, 0x8149,
    0x814A, 0x814B, 0x8152, 0x8153, 0x8154, 0x8155, 0x8158, 0x815B, 0x8166, 0x8168, 0x816A, 0x816C,
    0x816E, 0x8170, 0x8172, 0x8174, 0x8176, 0x8178, 0x817A, 0x818B, 0x818C, 0x818D, 0x818E, 0x8191,
    0x8193, 0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7, 0x82C1, 0x82E1, 0x82E3, 0x82E5, 0x82EC, 0x8340,
    0x8342, 0x8344, 0x8346, 0x8348, 0x8362, 0x8383, 0x8385, 0x8387, 0x838E, 0x8395, 0x8396, 0x21,
    0x25, 0x29, 0x2C, 0x2E, 0x3A, 0x3B, 0x3F, 0x5D, 0x7D, 0xA1, 0xA3, 0xA4,
    0xA5, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xDE,
    0xDF,
    };
    const uint32_t no_end[] = {0x8165, 0x8167, 0x8169, 0x816B, 0x816D, 0x816F, 0x8171, 0x8173, 0x8175, 0x8177,
                               0x8179, 0x818F, 0x8190, 0x24,   0x28,   0x5B,   0x5C,   0x7B,   0xA2,   0x22};
    // Pins the table's length, so an entry lost in an edit is noticed even though the loops below
    // would still pass.
    ASSERT_EQ(std::size(no_start), 85u);
    std::set<uint32_t> classed;
    for (uint32_t c : no_start) {
        EXPECT_EQ(s_->GetLineBreakClass(c), 0x1000u) << std::hex << c;
        classed.insert(c);
    }
    for (uint32_t c : no_end) {
        EXPECT_EQ(s_->GetLineBreakClass(c), 0x2000u) << std::hex << c;
        classed.insert(c);
    }
    // 85 + 20 = 105 distinct codes. A code listed twice, or present in both tables, would make the
    // set smaller.
    EXPECT_EQ(classed.size(), 105u);
    // Neighbours and look-alikes stay free.
    for (uint32_t c : {0x815DU, 0x815EU, 0x8160U, 0x8192U, 0x82A0U, 0x8A7AU, 0x41U, 0x2DU, 0xB1U, 0x815AU})
        EXPECT_EQ(s_->GetLineBreakClass(c), 0u) << std::hex << c;

    // The three strings give the codes that may not start a line (0x1000), those that may not end
    // one (0x2000) and those under both rules (0x3000). The call replaces the earlier sets rather
    // than adding to them, which is why 0x8142 falls back to 0 below.
    s_->SetLineBreakClasses("a", "b", SJIS("あ"));
    EXPECT_EQ(s_->GetLineBreakClass('a'), 0x1000u);
    EXPECT_EQ(s_->GetLineBreakClass('b'), 0x2000u);
    EXPECT_EQ(s_->GetLineBreakClass(0x82A0), 0x3000u);
    EXPECT_EQ(s_->GetLineBreakClass(0x8142), 0u);
}

TEST_F(TextSprite, PlainTextTakesTheLineBreakClasses) {
    s_->AddText(SJIS("「あ。"), nullptr);
    // One value per glyph: the opening bracket may not end a line, the kana is free, the full stop
    // may not start one.
    EXPECT_EQ(Flags(*s_), (std::vector<uint32_t>{0x2000, 0, 0x1000}));
    EXPECT_EQ(Codes(SJIS("「あ。")), (std::vector<uint32_t>{0x8175, 0x82A0, 0x8142}));
    EXPECT_TRUE(s_->IsLayoutPending());
}

TEST_F(TextSprite, RubyGroupsTakeTheirClasses) {
    struct Case {
        const char* base;
        // Where a hex escape is followed by the letters "ab", the literal is split in two, because
        // a to f would otherwise be read as further digits of the escape.
        const char* ruby;
        // Base glyphs come first, then the reading. A base character carries 0x200, plus 0x2100
        // when first, 0x1400 when last and 0x3000 in between, so a group cannot be broken inside.
        // First of three is 0x2300, the middle 0x3200, the last 0x1600; a lone character is first
        // and last at once, 0x3700. Ruby carries 0x10, plus 0x20 when first and 0x40 when last, so
        // a lone one is 0x70. In the control code case the \r after "b" leaves that glyph at 0x10,
        // without the last bit.
        std::vector<uint32_t> flags;
    } cases[] = {
        {"漢字か", "かんじ", {0x2300, 0x3200, 0x1600, 0x30, 0x10, 0x50}},
        {"日", "ひ", {0x3700, 0x70}},
        // The character after a line break is first again.
        {"今\r\n日", "x", {0x2300, 0x1, 0x3700, 0x70}},
        // Control codes are skipped, in the reading too.
        {"今\x01日", "\x02" "ab\r", {0x2300, 0x1600, 0x30, 0x10}},
        // A base without a character still takes its reading.
        {"\r", "ab", {0x30, 0x50}},
        {"", "ab", {}},
    };
    for (const Case& c : cases) {
        // Without this the glyphs of earlier cases would stay in the list and show up in the flags
        // compared below.
        s_->Clear();
        // The converted strings are temporaries that live until the end of this full expression,
        // so both pointers stay valid for the whole call.
        s_->AddText(platform::Utf8ToSjis(c.base).c_str(), platform::Utf8ToSjis(c.ruby).c_str());
        EXPECT_EQ(Flags(*s_), c.flags) << c.base;
    }
}

TEST_F(TextSprite, LineFeedsBecomeEntriesAndControlCodesAreSkipped) {
    s_->AddText(SJIS("あ\r\nい\x01\x7Fう\n"), nullptr);
    std::vector<uint32_t> codes;
    // Line breaks are recorded as 1 whatever their code field holds. The \r of a \r\n pair is
    // dropped like other control codes, so the pair yields a single entry.
    for (const KestTextGlyph& g : s_->GetGlyphs()) codes.push_back(g.flags & kGlyphLineBreak ? 1u : g.code);
    EXPECT_EQ(codes, (std::vector<uint32_t>{0x82A0, 1, 0x82A2, 0x82A4, 1}));
    for (const KestTextGlyph& g : s_->GetGlyphs()) {
        const bool lb = g.flags & kGlyphLineBreak;
        // A line break entry has neither attribute nor container, so code walking the list must
        // test the flag before using either pointer.
        EXPECT_EQ(!g.attrib, lb);
        EXPECT_EQ(!g.container, lb);
    }
    // Three characters give three child containers; the two line breaks add none.
    EXPECT_EQ(s_->GetChildCount(), 3u);
}

TEST_F(TextSprite, AGlyphTheFontLacksBecomesAFullWidthSpace) {
    const char lacking[] = "\x98\x9F";  // not in the test font
    s_->AddText(lacking, nullptr);
    // Here the lacking code is the reading, so the list becomes the replaced base glyph, "x", and
    // then the ruby at index 2.
    s_->AddText("x", lacking);
    auto& g = s_->GetGlyphs();
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0].code, 0x8140u);
    EXPECT_EQ(g[0].metrics[kGlyphAdvance], 16);
    // Ruby keeps its code and has no measure.
    EXPECT_EQ(g[2].code, 0x989Fu);
    EXPECT_EQ(g[2].metrics[kGlyphAdvance], 0);
}

TEST_F(TextSprite, FixedPitchCentresGlyphsInTheirCells) {
    KestTextFontSets sets;
    sets.fixed_pitch = 20;
    s_->SetAttrib(sets);
    s_->AddText(SJIS("あa"), SJIS("い"));
    auto& g = s_->GetGlyphs();
    EXPECT_EQ(g[0].metrics[kGlyphAdvance], 20);
    // The shift is half the difference between the glyph's own advance and its cell: (16 - 20) / 2
    // = -2.
    EXPECT_EQ(g[0].x_adjust, -2);
    // The glyph's own origin of 2 is moved by x_adjust, giving 0.
    EXPECT_EQ(g[0].metrics[kGlyphOriginX], 2 - 2);
    // A one-byte character gets half the pitch, 20 / 2 = 10. Its shift of -1 fits an own advance
    // of 8: (8 - 10) / 2.
    EXPECT_EQ(g[1].metrics[kGlyphAdvance], 10);
    EXPECT_EQ(g[1].x_adjust, -1);
    // Ruby keeps its own advance.
    EXPECT_EQ(g[2].metrics[kGlyphAdvance], 16);
    EXPECT_EQ(g[2].x_adjust, 0);

    // A colour override turns the pitch off.
    s_->GetCurrentAttrib().flags |= kTextAttribFrontColor;
    s_->AddText(SJIS("あ"), nullptr);
    // g refers to the sprite's live list, so it shows the glyph just appended. The pitch of 20 is
    // still set in the attribute, yet the glyph keeps its own advance of 16.
    EXPECT_EQ(g[3].metrics[kGlyphAdvance], 16);
    EXPECT_EQ(g[3].x_adjust, 0);
}

TEST_F(TextSprite, AppendsShareTheAttributeWhileItStaysEqual) {
    s_->AddText("a", nullptr);
    s_->AddText("b", nullptr);
    auto& g = s_->GetGlyphs();
    EXPECT_EQ(g[0].attrib.get(), g[1].attrib.get());
    // Faces, the back layer and colours without their bit take no part.
    KestTextAttrib& a = s_->GetCurrentAttrib();
    a.front.face = "x";
    a.back_layer = true;
    a.front_color1 = KestColorRGBA{1, 2, 3, 4};
    a.ruby_size = 30;
    s_->AddText("c", nullptr);
    // The colour and the ruby size were changed while their flag bits were clear, so the new glyph
    // still shares the object made for "a".
    EXPECT_EQ(g[2].attrib.get(), g[1].attrib.get());
    // These make a new object.
    const std::function<void(KestTextAttrib&)> changes[] = {
        [](KestTextAttrib& t) { t.char_delay = 7; },
        [](KestTextAttrib& t) { t.fade_time = 7; },
        [](KestTextAttrib& t) { t.alignment = 2; },
        [](KestTextAttrib& t) { t.front.line_gap = 3; },
        [](KestTextAttrib& t) { t.front.fixed_pitch = 3; },
        [](KestTextAttrib& t) { t.front.ruby_font_set = KestGUID(kDefaultTextFontSet); },
        [](KestTextAttrib& t) { t.flags |= kTextAttribFrontColor; },
        [](KestTextAttrib& t) { t.front_color2 = KestColorRGBA{9, 9, 9, 9}; },
    };
    // The changes pile up on the same attribute, and each glyph is compared with the one just
    // before it. The order matters at the end: front_color2 counts because the entry before it has
    // set the front colour bit. Run first, that change would be ignored and the object shared.
    for (const auto& change : changes) {
        const size_t before = g.size();
        change(a);
        s_->AddText("d", nullptr);
        ASSERT_EQ(g.size(), before + 1);
        EXPECT_NE(g[before].attrib.get(), g[before - 1].attrib.get()) << before;
    }
}

TEST_F(TextSprite, ClearRestoresTheDefaultAttribute) {
    s_->SetCharDelay(40);
    // Stores the current attribute, with its delay of 40, as the one Clear goes back to. The 90
    // set afterwards is therefore lost.
    s_->SetDefaultAttrib();
    s_->SetCharDelay(90);
    s_->SetMargins(3, 4, 0, 0);
    s_->AddText(SJIS("あい"), nullptr);
    // This reference keeps the container alive past Clear, which drops the glyph it points at.
    ref_ptr<KestTextSpriteContainer> kept = s_->GetGlyphs()[0].container;
    s_->Clear();
    EXPECT_EQ(s_->GetCharDelay(), 40);
    EXPECT_TRUE(s_->GetGlyphs().empty());
    EXPECT_EQ(s_->GetChildCount(), 0u);
    // The caret returns to the first two margins, not to 0, 0.
    EXPECT_EQ(s_->GetCaretPosition()[0], 3);
    EXPECT_EQ(s_->GetCaretPosition()[1], 4);
    // A container held elsewhere no longer points at the dropped glyph.
    EXPECT_EQ(kept->GetGlyph(), nullptr);
    // An update with no glyph must do nothing harmful, since an outside holder can keep a
    // container alive after its text is gone.
    kept->OnUpdate();
}

TEST_F(TextSprite, MeasuringARubyFontSetThatIsMissingFails) {
    s_->GetCurrentAttrib().front.ruby_font_set = KestGUID(MakeGUID("{00000000-0000-0000-0000-000000000001}"));
    // No override flag is set, so the unknown set is tolerated here and the ruby just measures 0.
    // With an override flag the same situation ends the process, as the next test shows.
    s_->AddText("a", "b");
    EXPECT_EQ(s_->GetGlyphs()[1].metrics[kGlyphAdvance], 0);
    ref_ptr<IGBg> picture;
    EXPECT_EQ(s_->RealizeBg(&s_->GetGlyphs()[1], picture.out_ptr(), nullptr, nullptr), E_FAIL);
    // A picture is handed out even though the call failed; it is zero wide. The assertion guards
    // the dereference that follows.
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetExtent()->cx, 0);
}

TEST_F(TextSprite, AnOverrideOnAnUnknownFontSetEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Pass 0 overrides the base text and expects "(1)"; pass 1 overrides the ruby and expects
    // "(2)". In pass 1 the base set is unknown too, but without a front override the base glyph
    // gets through. The statement runs in a child process, so changes to the attribute do not
    // carry over to the next pass.
    for (int ruby = 0; ruby < 2; ++ruby) {
        EXPECT_EXIT(
            {
                KestTextAttrib& a = s_->GetCurrentAttrib();
                a.flags = ruby ? kTextAttribRubyColor : kTextAttribFrontSize;
                a.front_size = 20;
                a.front.font_set = a.front.ruby_font_set = KestGUID(MakeGUID("{00000000-0000-0000-0000-000000000002}"));
                s_->AddText("a", ruby ? "b" : nullptr);
            },
            ::testing::ExitedWithCode(255),
            platform::SjisToUtf8(SJIS("KestTextSprite::RealizeBg 定義されていないフォントセットです")) + "\\(" +
                (ruby ? "2" : "1") + "\\)");
    }
}

TEST_F(TextSprite, OverridesRenderWithTheirColourAndSize) {
    KestTextAttrib& a = s_->GetCurrentAttrib();
    a.flags = kTextAttribFrontColor | kTextAttribFrontSize;
    a.front_color1 = a.front_color2 = KestColorRGBA{0xFF, 0, 0, 0xFF};
    a.front_size = 24;
    s_->AddText(SJIS("あ"), nullptr);
    KestTextGlyph& g = s_->GetGlyphs()[0];
    // The registered font reads a file: the size comes from the face
    // named in the attribute.
    EXPECT_EQ(g.metrics[kGlyphHeight], 24);
    ref_ptr<IGBg> picture;
    int32_t r[4] = {};
    ASSERT_EQ(s_->RealizeBg(&g, picture.out_ptr(), r, nullptr), S_OK);
    // The fill is red where the glyph is solid.
    bool red = false;
    const SIZE* e = picture->GetExtent();
    // The low 32 bits of a pixel are alpha, red, green, blue from the top, so opaque red is
    // 0xFFFF0000. One such pixel is enough.
    for (int y = 0; y < e->cy; ++y)
        for (int x = 0; x < e->cx; ++x)
            if ((picture->GetRows()[y][x] & 0xFFFFFFFF) == 0xFFFF0000u) red = true;
    EXPECT_TRUE(red);
}

// Glyphs with a colour or size attribute are rendered once per code, set,
// size, face and style, and look as a fresh rendering does.
TEST_F(TextSprite, StyledGlyphsAreKeptByTheirStyle) {
    KestTextAttrib& a = s_->GetCurrentAttrib();
    a.flags = kTextAttribFrontColor;
    a.front_color1 = a.front_color2 = KestColorRGBA{0xFF, 0, 0, 0xFF};
    s_->AddText(SJIS("ああ"), nullptr);
    a.front_color1 = a.front_color2 = KestColorRGBA{0, 0, 0xFF, 0xFF};
    s_->AddText(SJIS("あ"), nullptr);
    // Plain assignment drops the colour bit, so the blue still stored in the attribute has no
    // effect on the two sized glyphs. That is why they are compared below with the unchanged
    // registered style.
    a.flags = kTextAttribFrontSize;
    a.front_size = 24;
    s_->AddText(SJIS("ああ"), nullptr);
    auto& glyphs = s_->GetGlyphs();
    ASSERT_EQ(glyphs.size(), 5u);
    // Holding all the pictures keeps their addresses distinct. If one were released, a later
    // picture could reuse its address and make the pointer comparisons meaningless.
    std::vector<ref_ptr<IGBg>> pictures(glyphs.size());
    for (size_t i = 0; i < glyphs.size(); ++i)
        ASSERT_EQ(s_->RealizeBg(&glyphs[i], pictures[i].out_ptr(), nullptr, nullptr), S_OK) << i;
    EXPECT_EQ(pictures[0].get(), pictures[1].get()) << "the same red glyph, rendered once";
    EXPECT_NE(pictures[0].get(), pictures[2].get()) << "blue is another style";
    EXPECT_EQ(pictures[3].get(), pictures[4].get()) << "the same size, rendered once";

    // Each looks as the font maker renders it afresh.
    auto same_pixels = [](IGBg* a, IGBg* b) {
        const SIZE* ea = a->GetExtent();
        const SIZE* eb = b->GetExtent();
        // Sizes are compared first so that the loops stay within the rows of both pictures.
        if (ea->cx != eb->cx || ea->cy != eb->cy) return false;
        for (int y = 0; y < ea->cy; ++y)
            for (int x = 0; x < ea->cx; ++x)
                if (a->GetRows()[y][x] != b->GetRows()[y][x]) return false;
        return true;
    };
    ref_ptr<IGFont> font;
    KestFontStyle style;
    ASSERT_EQ(fonts_.maker->GetFontInfo(kDefaultTextFontSet, font.out_ptr(), &style), S_OK);
    KestFontStyle red = style;
    // Rebuilds the style a front colour override stands for: bits 0x4 and 0x8 cleared, then a
    // gradient fill whose two colours are equal. It has to agree with the sprite's own style or
    // the pixels differ.
    red.flags = (red.flags & ~0xCu) | kFontStyleFill | kFontStyleFillGradient;
    red.fill_color1 = red.fill_color2 = KestColorRGBA{0xFF, 0, 0, 0xFF};
    ref_ptr<IGBg> fresh;
    ASSERT_EQ(fonts_.maker->RenderGlyph(0x82A0, font.get(), &red, fresh.out_ptr(), nullptr, nullptr), S_OK);
    EXPECT_TRUE(same_pixels(pictures[0].get(), fresh.get()));
    ref_ptr<IGFont> sized = NewFont<IGFont>();
    // A size override draws with a font made from the attribute's face at that size, not with the
    // registered font, so the reference is built the same way.
    sized->SetFont(24, s_->GetCurrentAttrib().front.face.c_str(), 4);
    ASSERT_EQ(fonts_.maker->RenderGlyph(0x82A0, sized.get(), &style, fresh.out_ptr(), nullptr, nullptr), S_OK);
    EXPECT_TRUE(same_pixels(pictures[3].get(), fresh.get()));

    // Another size of the same code, face and style is a glyph of its own.
    a.front_size = 32;
    s_->AddText(SJIS("あ"), nullptr);
    ASSERT_EQ(glyphs.size(), 6u);
    EXPECT_EQ(glyphs[5].metrics[kGlyphHeight], 32);
    ref_ptr<IGBg> larger;
    ASSERT_EQ(s_->RealizeBg(&glyphs[5], larger.out_ptr(), nullptr, nullptr), S_OK);
    EXPECT_NE(larger.get(), pictures[3].get());
    sized->SetFont(32, s_->GetCurrentAttrib().front.face.c_str(), 4);
    ASSERT_EQ(fonts_.maker->RenderGlyph(0x82A0, sized.get(), &style, fresh.out_ptr(), nullptr, nullptr), S_OK);
    EXPECT_TRUE(same_pixels(larger.get(), fresh.get()));

    // Measuring a kept glyph gives what measuring afresh gives.
    int16_t kept[kGlyphMetricCount] = {}, afresh[kGlyphMetricCount] = {};
    int32_t kept_rect[4] = {}, afresh_rect[4] = {};
    // With no picture asked for, the call fills in the rectangle and metrics alone.
    ASSERT_EQ(s_->RealizeBg(&glyphs[0], nullptr, kept_rect, kept), S_OK);
    ASSERT_EQ(fonts_.maker->RenderGlyph(0x82A0, font.get(), &red, nullptr, afresh_rect, afresh), S_OK);
    EXPECT_TRUE(std::equal(kept, kept + kGlyphMetricCount, afresh));
    EXPECT_TRUE(std::equal(kept_rect, kept_rect + 4, afresh_rect));

    // Emptying the cache renders again; so does registering the set anew.
    fonts_.maker->ClearCache();
    fonts_.maker->SetCacheLimit(KestFontMaker::kDefaultCacheLimit);
    ref_ptr<IGBg> again;
    ASSERT_EQ(s_->RealizeBg(&glyphs[0], again.out_ptr(), nullptr, nullptr), S_OK);
    // pictures[0] still holds the old picture, so a different pointer proves a new rendering and
    // not a reused address.
    EXPECT_NE(again.get(), pictures[0].get());
    // The font and style are the same as before: registering is enough to drop the kept glyphs,
    // even when nothing in the set changed.
    fonts_.maker->RegisterFont(kDefaultTextFontSet, font.get(), &style);
    ref_ptr<IGBg> reregistered;
    ASSERT_EQ(s_->RealizeBg(&glyphs[0], reregistered.out_ptr(), nullptr, nullptr), S_OK);
    EXPECT_NE(reregistered.get(), again.get());
}

// The system face: a code the face cannot show is kept as a full-width space.
TEST(TextSpriteFace, ACodeTheFaceLacksIsStoredAsAFullWidthSpace) {
    KestInterfaceMng registry;
    textfix::TextFonts fonts;
    // The default sets must be registered before text is added, because codes are checked against
    // the face at that point. The sprite is built here rather than by the fixture, so it also
    // comes after them.
    RegisterDefaultFontSets(fonts.maker.get());
    ref_ptr<KestTextSprite> s(new KestTextSprite);
    // The literal is split so that "a" is not taken as another digit of the hex escape.
    s->AddText("\x87\x94" "a", nullptr);
    ASSERT_EQ(s->GetGlyphs().size(), 2u);
    EXPECT_EQ(s->GetGlyphs()[0].code, 0x8140u);
    EXPECT_EQ(s->GetGlyphs()[1].code, uint32_t('a'));
}

}  // namespace
