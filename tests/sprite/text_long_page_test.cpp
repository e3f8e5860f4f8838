// A long page costs time in proportion to its length: appending and
// clearing a page's glyphs passes over the text sprite's children once,
// not once a glyph.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "sprite/text_container.h"
#include "support/root_scene.h"
#include "support/text_fixture.h"

namespace {

// A child that counts how often its parent's flush reads its reference
// count (one AddRef per pass over the children).
class PassCounter : public KestJob {
public:
    int32_t AddRef() override {
        ++passes;
        return KestJob::AddRef();
    }
    int passes = 0;
};

std::string Repeat(const char* sjis, int n) {
    std::string out;
    out.reserve(std::strlen(sjis) * n);
    for (int i = 0; i < n; ++i) out += sjis;
    return out;
}

// A text sprite no root walks applies its children's changes at once: the
// whole page, appended in one piece, in pieces of markup, or cleared, is
// one pass over its children each time, not one per glyph.
TEST(TextLongPage, AppendingAndClearingAPageIsOnePassOverTheChildren) {
    KestInterfaceMng registry;
    textfix::TextFonts fonts;
    constexpr int kGlyphs = 3000;
    const std::string plain = Repeat(SJIS("あ"), kGlyphs);
    // Ruby, a colour and an escape: several appends for every few glyphs.
    const std::string marked = Repeat(SJIS("<今=いま><#FF0000>う\\<"), kGlyphs / 5);
    const struct {
        const char* name;
        std::function<void(KestTextSprite&)> append;
    } cases[] = {
        {"plain text", [&](KestTextSprite& s) { s.AddText(plain.c_str(), nullptr); }},
        {"ruby", [&](KestTextSprite& s) { s.AddText(plain.c_str(), plain.c_str()); }},
        {"markup", [&](KestTextSprite& s) { s.AddMarkup(marked.c_str()); }},
    };
    for (const auto& c : cases) {
        ref_ptr<KestTextSprite> s(new KestTextSprite);
        s->SetSize(640, 400);
        ref_ptr<PassCounter> probe(new PassCounter);
        s->AddChild(probe.get(), -1);
        probe->passes = 0;
        c.append(*s);
        EXPECT_GE(s->GetChildCount(), size_t(kGlyphs)) << c.name;
        EXPECT_LE(probe->passes, 2) << c.name << ": passes to append";
        EXPECT_EQ(s->Layout(), S_OK);
        probe->passes = 0;
        s->Clear();
        EXPECT_EQ(s->GetChildCount(), 1u) << c.name;
        EXPECT_LE(probe->passes, 2) << c.name << ": passes to clear";
    }
}

// Under the root, a page measured and cleared before its first frame (as
// the page check does with the text window's page) is one pass too: the
// glyphs' containers, not yet attached, leave without flushing the text
// sprite once each.
TEST(TextLongPage, APageClearedBeforeItsFirstFrameIsOnePass) {
    golden::RootScene scene(800, 600);
    textfix::TextFonts fonts;
    constexpr int kGlyphs = 3000;
    const std::string page = Repeat(SJIS("あ"), kGlyphs);
    ref_ptr<KestTextSprite> s(new KestTextSprite);
    s->SetSize(640, 400);
    scene.Add(s);
    ref_ptr<PassCounter> probe(new PassCounter);
    s->AddChild(probe.get(), -1);
    scene.Frames(1);
    probe->passes = 0;
    s->AddMarkup(page.c_str());
    ASSERT_EQ(s->Layout(), S_OK);
    EXPECT_TRUE(s->IsOverflow());
    s->Clear();
    EXPECT_LE(probe->passes, 2);
    scene.Frames(2);
    EXPECT_EQ(s->GetChildCount(), 1u);
    // A page shown for a few frames leaves whole too.
    s->AddMarkup(page.c_str());
    scene.Frames(3);
    ASSERT_NE(s->GetGlyphs().back().container->GetGlyphSprite(), nullptr);
    s->Clear();
    scene.Frames(2);
    EXPECT_EQ(s->GetChildCount(), 1u);
}

}  // namespace
