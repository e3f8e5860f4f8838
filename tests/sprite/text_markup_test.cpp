// Markup appended to a text sprite: escapes matched by whole characters,
// colour tags of 6, 7 and 8 digits, ruby tags in both bracket forms with
// either separator, the errors, the tag hook and formats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/text_fixture.h"

namespace {

using textfix::Flags;

class TextMarkup : public ::testing::Test {
protected:
    KestInterfaceMng registry_;
    textfix::TextFonts fonts_;
    ref_ptr<KestTextSprite> s_{new KestTextSprite};

    HRESULT Add(const std::string& utf8) { return s_->AddMarkup(platform::Utf8ToSjis(utf8).c_str()); }
    // The glyphs as text: codes joined, '|' for a line break, ruby in [ ].
    std::string Text() {
        std::string out;
        bool in_ruby = false;
        for (const KestTextGlyph& g : s_->GetGlyphs()) {
            const bool ruby = g.flags & kGlyphRuby;
            if (ruby != in_ruby) out += ruby ? "[" : "]";
            in_ruby = ruby;
            if (g.flags & kGlyphLineBreak) {
                out += "|";
                continue;
            }
            std::string c;
            if (g.code > 0xFF) c += char(g.code >> 8);
            c += char(g.code & 0xFF);
            out += platform::SjisToUtf8(c);
        }
        if (in_ruby) out += "]";
        return out;
    }
    static std::string Rgba(const KestColorRGBA& c) {
        char b[16];
        std::snprintf(b, sizeof b, "%02X%02X%02X%02X", c.red, c.green, c.blue, c.alpha);
        return b;
    }
};

TEST_F(TextMarkup, ColourTags) {
    const struct {
        const char* markup;
        uint32_t flags;
        const char* color;
    } cases[] = {
        {"<#80FF0080>", 3, "80FF0080"},
        {"<#FF0000>", 3, "FF0000FF"},
        // Up to six digits are one number: this is not red.
        {"<#F00>", 3, "000F00FF"},
        {"<#>", 3, "FFFFFFFF"},
        {"<#zz>", 3, "FFFFFFFF"},
        {"＜＃00FF00＞", 3, "00FF00FF"},
        {"<#1234567>", 0, "00000000"},
        {"<#123456789>", 0, "00000000"},
    };
    for (const auto& c : cases) {
        s_->Clear();
        EXPECT_EQ(Add(c.markup), S_OK) << c.markup;
        const KestTextAttrib& a = s_->GetCurrentAttrib();
        EXPECT_EQ(a.flags, c.flags) << c.markup;
        for (const KestColorRGBA* color : {&a.front_color1, &a.front_color2, &a.ruby_color1, &a.ruby_color2})
            EXPECT_EQ(Rgba(*color), c.color) << c.markup;
        EXPECT_TRUE(s_->GetGlyphs().empty()) << c.markup;
    }
}

TEST_F(TextMarkup, TextThenAColourTagThenTextGetsAnAttributeOfItsOwn) {
    ASSERT_EQ(Add("ab<#FF0000>c"), S_OK);
    auto& g = s_->GetGlyphs();
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0].attrib.get(), g[1].attrib.get());
    EXPECT_NE(g[1].attrib.get(), g[2].attrib.get());
    EXPECT_EQ(g[0].attrib->flags, 0u);
    EXPECT_EQ(g[2].attrib->flags, 3u);
    EXPECT_EQ(Rgba(g[2].attrib->front_color1), "FF0000FF");
}

TEST_F(TextMarkup, RubyTagsInEitherFormWithEitherSeparator) {
    const struct {
        const char* markup;
        const char* text;
    } cases[] = {
        {"あ<今=いま>い", "あ今[いま]い"},
        {"<今＝いま>", "今[いま]"},
        {"＜今=いま＞", "今[いま]"},
        {"＜今＝いま＞", "今[いま]"},
        // The ASCII form looks for = first, the full-width one for ＝.
        {"<a=b＝c>", "a[b＝c]"},
        {"＜a=b＝c＞", "a=b[c]"},
        // An empty base appends nothing; so does an empty text.
        {"<=かな>", ""},
        {"", ""},
        // Escapes: the next character is text, whatever it is.
        {"\\<a\\>\\\\", "<a>\\"},
        // A trail byte 5C (ソ, ―) is never a backslash.
        {"ソ<#FF0000>―\\<ソ", "ソ―<ソ"},
        {"あ\nい", "あ|い"},
    };
    for (const auto& c : cases) {
        s_->Clear();
        EXPECT_EQ(Add(c.markup), S_OK) << c.markup;
        EXPECT_EQ(Text(), c.text) << c.markup;
    }
    s_->Clear();
    ASSERT_EQ(Add("<今=いま>"), S_OK);
    EXPECT_EQ(Flags(*s_), (std::vector<uint32_t>{0x3700, 0x30, 0x50}));
}

TEST_F(TextMarkup, ErrorsAreToldAndParsingEndsOrGoesOn) {
    const struct {
        const char* markup;
        HRESULT result;
        const char* text;
        const char* message;
    } cases[] = {
        {"x<abc>y", S_OK, "xy", "ルビ指定が異常です"},
        {"ab<cd", E_FAIL, "ab", "タグの閉じ忘れです"},
        {"ab＜cd>", E_FAIL, "ab", "タグの閉じ忘れです"},
        {"<a=b>c\\", E_FAIL, "a[b]", "タグの閉じ忘れです"},
        // A lone lead byte at the end is one character.
        {"a\x82", S_OK, "a\x82", nullptr},
    };
    for (const auto& c : cases) {
        textfix::BoxCatcher boxes;
        s_->Clear();
        const std::string sjis = c.markup[1] == '\x82' ? std::string(c.markup) : platform::Utf8ToSjis(c.markup);
        EXPECT_EQ(s_->AddMarkup(sjis.c_str()), c.result) << c.markup;
        if (c.markup[1] != '\x82') {
            EXPECT_EQ(Text(), c.text) << c.markup;
        }
        if (c.message)
            EXPECT_EQ(boxes.texts, (std::vector<std::string>{c.message})) << c.markup;
        else
            EXPECT_TRUE(boxes.texts.empty()) << c.markup;
    }
}

class Hook final : public kest_unknown<KestTextTagHook> {
public:
    bool Invoke(KestTextSprite*, const char* tag) override {
        tags.push_back(platform::SjisToUtf8(tag));
        return tags.back() == "<#FF0000>";
    }
    std::vector<std::string> tags;
};

TEST_F(TextMarkup, TheHookSeesEachTagFirst) {
    ref_ptr<Hook> hook(new Hook);
    s_->SetTagHook(hook.get());
    ASSERT_EQ(Add("a<#FF0000>b＜c＝d＞"), S_OK);
    EXPECT_EQ(hook->tags, (std::vector<std::string>{"<#FF0000>", "＜c＝d＞"}));
    EXPECT_EQ(s_->GetCurrentAttrib().flags, 0u);
    EXPECT_EQ(Text(), "abc[d]");
    s_->SetTagHook(nullptr);
}

TEST_F(TextMarkup, AFormatIsFormattedFirst) {
    ASSERT_EQ(s_->AddMarkupFormat("%d%%<%s=%s>", 5, "a", "b"), S_OK);
    EXPECT_EQ(Text(), "5%a[b]");
}

}  // namespace
