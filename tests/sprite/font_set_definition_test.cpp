/*
 * Checks how a font set's tag text becomes a KestFontStyle and how that style is registered. The
 * first tests call BuildFontStyle alone and look at flags, colours and clamped numbers. The later
 * ones call ParseFontSetDefinition, which is not handed a maker and reaches the one published as a
 * singleton; the fixture publishes it before each test and withdraws it afterwards.
 */
#include "sprite/font_set_definition.h"

#include <cstring>

#include "core/instance_mng.h"
#include "sprite/font_maker.h"
#include "support/font_fixture.h"

namespace {

constexpr GUID kDefinitionSet = MakeGUID("{11111111-2222-3333-4444-555555555555}");

// Compares channel by channel in the order in which the tags write them, so the text FF0000FF is
// opaque red.
bool Same(KestColorRGBA c, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return c.red == r && c.green == g && c.blue == b && c.alpha == a;
}

TEST(FontSetDefinition, TagsBuildTheStyle) {
    KestFontStyle s;
    ASSERT_TRUE(BuildFontStyle("<font color=FFFFFFFF>", &s));
    // With a single colour only the solid flag is set, yet both colour fields are filled alike.
    EXPECT_EQ(s.flags, 0x1u);
    EXPECT_TRUE(Same(s.fill_color1, 0xFF, 0xFF, 0xFF, 0xFF));
    EXPECT_TRUE(Same(s.fill_color2, 0xFF, 0xFF, 0xFF, 0xFF));

    ASSERT_TRUE(BuildFontStyle("<font color=FF0000FF color2=0000FFFF>", &s));
    EXPECT_EQ(s.flags, 0x3u);
    EXPECT_TRUE(Same(s.fill_color1, 0xFF, 0, 0, 0xFF));
    EXPECT_TRUE(Same(s.fill_color2, 0, 0, 0xFF, 0xFF));

    ASSERT_TRUE(BuildFontStyle("<shadow dx=2 dy=2>", &s));
    // The same style object is passed again, and the fill flags from the call before are gone:
    // each call starts over and does not add to what it is given. With no colour given, the shadow
    // is half-transparent black.
    EXPECT_EQ(s.flags, 0x10u);
    EXPECT_EQ(s.shadow_dx, 2);
    EXPECT_EQ(s.shadow_dy, 2);
    EXPECT_TRUE(Same(s.shadow_color1, 0, 0, 0, 0x7F));
    EXPECT_TRUE(Same(s.shadow_color2, 0, 0, 0, 0x7F));

    // A later tag of the same kind overrides; a gradient becomes solid again.
    ASSERT_TRUE(BuildFontStyle("<font color=FF0000FF color2=00FF00FF><font color=12345678>"
                               "<shadow2 dx=-1 dy=3 color=10203040 color2=50607080><edge size=2><blur x=3 y=1>",
                               &s));
    // Solid fill, gradient shadow2, edge and blur. The fill is 0x1 and not 0x3 because the second
    // font tag replaced the gradient, and its one colour now fills both fields.
    EXPECT_EQ(s.flags, 0x1u | 0x300u | 0x1000u | 0x10000u);
    EXPECT_TRUE(Same(s.fill_color2, 0x12, 0x34, 0x56, 0x78));
    EXPECT_EQ(s.shadow2_dx, -1);
    EXPECT_EQ(s.shadow2_dy, 3);
    EXPECT_TRUE(Same(s.shadow2_color2, 0x50, 0x60, 0x70, 0x80));
    EXPECT_EQ(s.edge_width, 2);
    EXPECT_TRUE(Same(s.edge_color1, 0, 0, 0, 0x7F));
    EXPECT_EQ(s.blur_x, 3);
    EXPECT_EQ(s.blur_y, 1);
}

TEST(FontSetDefinition, NegativeWidthsCountAsNone) {
    KestFontStyle s;
    ASSERT_TRUE(BuildFontStyle("<edge size=-4><blur x=-2 y=-9>", &s));
    EXPECT_EQ(s.edge_width, 0);
    EXPECT_EQ(s.blur_x, 0);
    EXPECT_EQ(s.blur_y, 0);
}

// A definition's widths and offsets are held to the decoration's bound, so
// "<edge size=4000>" cannot cost minutes per glyph; numbers past the range
// of int hold at its end instead of wrapping.
TEST(FontSetDefinition, WidthsAndOffsetsAreHeldToTheBound) {
    // The numbers past int show what wrapping would do: 4294967297 would become 1, and 2147483648
    // would turn negative and end at -255 instead of 255. Fields without a tag in the text are
    // expected to be 0.
    const struct {
        const char* text;
        int32_t edge, blur_x, blur_y, dx, dy, dx2, dy2;
    } cases[] = {
        {"<edge size=255><blur x=254 y=1><shadow dx=-255 dy=255>", 255, 254, 1, -255, 255, 0, 0},
        {"<edge size=4000><blur x=256 y=99999999999><shadow dx=-4000 dy=4000>", 255, 255, 255, -255, 255, 0, 0},
        {"<edge size=4294967297><shadow2 dx=2147483648 dy=-2147483649>", 255, 0, 0, 0, 0, 255, -255},
    };
    for (const auto& c : cases) {
        KestFontStyle s;
        ASSERT_TRUE(BuildFontStyle(c.text, &s)) << c.text;
        EXPECT_EQ(s.edge_width, c.edge) << c.text;
        EXPECT_EQ(s.blur_x, c.blur_x) << c.text;
        EXPECT_EQ(s.blur_y, c.blur_y) << c.text;
        EXPECT_EQ(s.shadow_dx, c.dx) << c.text;
        EXPECT_EQ(s.shadow_dy, c.dy) << c.text;
        EXPECT_EQ(s.shadow2_dx, c.dx2) << c.text;
        EXPECT_EQ(s.shadow2_dy, c.dy2) << c.text;
    }
}

class FontSetRegistration : public FontTest {
protected:
    // A new maker for each test means that no set registered by another test can be found.
    void SetUp() override {
        maker_ = ref_ptr<KestFontMaker>(new KestFontMaker);
        KestIfSingleton<IGFontMaker>::SetSingleton(KEY_FontMaker, maker_.get());
    }
    // Runs before the fixture is destroyed, so the singleton is cleared while maker_ still holds
    // the maker.
    void TearDown() override { KestIfSingleton<IGFontMaker>::SetSingleton(KEY_FontMaker, nullptr); }
    ref_ptr<KestFontMaker> maker_;
};

TEST_F(FontSetRegistration, RegistersWithThePublishedMaker) {
    ref_ptr<IGFont> font(new KestFont);
    EXPECT_EQ(ParseFontSetDefinition(&kDefinitionSet, font.get(), "<font color=FFFFFFFF>"), S_OK);
    ref_ptr<IGFont> got;
    KestFontStyle s;
    ASSERT_EQ(maker_->GetFontInfo(kDefinitionSet, got.out_ptr(), &s), S_OK);
    EXPECT_EQ(got.get(), font.get());
    EXPECT_EQ(s.flags, 0x1u);

    // Only unknown tags: registered with an all-zero style.
    EXPECT_EQ(ParseFontSetDefinition(&kDefinitionSet, font.get(), "<glow size=3>"), S_OK);
    ASSERT_EQ(maker_->GetFontInfo(kDefinitionSet, nullptr, &s), S_OK);
    const uint8_t zero[sizeof s] = {};
    // Compares the raw bytes of the whole struct, so a field added later is covered as well and
    // must also start at zero.
    EXPECT_EQ(std::memcmp(&s, zero, sizeof s), 0);
}

TEST_F(FontSetRegistration, NoTagRegistersNothing) {
    ref_ptr<IGFont> font(new KestFont);
    // The last text lacks its closing '>', so it holds no complete tag and counts as plain text.
    for (const char* text : {"", "plain text", "<font color=FFFFFFFF"}) {
        EXPECT_EQ(ParseFontSetDefinition(&kDefinitionSet, font.get(), text), E_FAIL) << text;
        // GetFontInfo accepts null outputs, so it serves here as a plain test of whether the set
        // is known.
        EXPECT_EQ(maker_->GetFontInfo(kDefinitionSet, nullptr, nullptr), E_FAIL) << text;
    }
}

}  // namespace
