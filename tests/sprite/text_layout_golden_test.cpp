// Paragraphs as a reader sees them: each placed glyph's picture blitted at
// its layout rectangle onto an opaque page, checked against a golden. The
// body is the 24-pixel test font, ruby the 16-pixel one.
#include <gtest/gtest.h>

#include <string>

#include "core/creation.h"
#include "display/bg.h"
#include "support/golden_png.h"
#include "support/text_fixture.h"

namespace {

class TextLayoutGolden : public ::testing::Test {
protected:
    KestInterfaceMng registry_;
    textfix::TextFonts fonts_{"ipag24.gfnt", "ipag16.gfnt"};
    ref_ptr<IGBg> page_ = NewBg(480, 400, false, false);

    void SetUp() override { page_->Fill(0xFF203048u, nullptr); }

    // A sprite of the given size at (x, y) laid out from pieces
    // ("base" or "base=reading", UTF-8), its area shaded, its glyphs drawn.
    ref_ptr<KestTextSprite> Paragraph(int x, int y, int w, int h, std::initializer_list<const char*> pieces,
                                      void (*setup)(KestTextSprite&) = nullptr) {
        ref_ptr<KestTextSprite> s(new KestTextSprite);
        s->SetSize(w, h);
        if (setup) setup(*s);
        for (const char* piece : pieces) {
            const std::string p = platform::Utf8ToSjis(piece);
            const size_t eq = p.find('=');
            if (eq == std::string::npos)
                s->AddText(p.c_str(), nullptr);
            else
                s->AddText(p.substr(0, eq).c_str(), p.substr(eq + 1).c_str());
        }
        EXPECT_EQ(s->Layout(), S_OK);
        const RECT area = {x, y, x + s->GetSizePtr()[0], y + s->GetSizePtr()[1]};
        page_->FillRect(0x406080, 255, &area, nullptr, 0);
        for (KestTextGlyph& g : s->GetGlyphs()) {
            if (!g.placed) continue;
            ref_ptr<IGBg> picture;
            int32_t r[4] = {};
            EXPECT_EQ(s->RealizeBg(&g, picture.out_ptr(), r, nullptr), S_OK) << std::hex << g.code;
            page_->Blt(picture.get(), x + g.rect[0] - r[0], y + g.rect[1] - r[1], 255, nullptr, nullptr, nullptr, 0);
        }
        return s;
    }
};

TEST_F(TextLayoutGolden, Paragraphs) {
    // The line-break rules: 、 and 。 never start a line, 「 never ends one.
    Paragraph(8, 16, 220, 120, {"「今日は、いい天気ですね。」と彼女は言った。「朝の光が窓から差し込み」"});
    // Ruby over its base, wider than its base, on the line's top edge.
    Paragraph(248, 16, 220, 120, {"彼女=かのじょ", "は", "天気=てんき", "を見つめた。", "第一章=だいいっしょう", "の日"});
    // The same paragraph justified and not.
    auto justify = [](KestTextSprite& s) { s.SetJustify(true); };
    Paragraph(8, 150, 220, 110, {"彼女は言った。「今日は、いい天気ですね。」私は本を閉じた。"}, justify);
    Paragraph(248, 150, 220, 110, {"彼女は言った。「今日は、いい天気ですね。」私は本を閉じた。"});
    // Centre, right, and a fixed pitch of 30 (half-width in 15).
    Paragraph(8, 280, 220, 34, {"第一章　始まりの日"},
              [](KestTextSprite& s) { s.GetCurrentAttrib().alignment = kTextAlignCenter; });
    Paragraph(8, 330, 220, 34, {"名前を入力してください。"},
              [](KestTextSprite& s) { s.GetCurrentAttrib().alignment = kTextAlignRight; });
    Paragraph(248, 280, 220, 100, {"セーブしますか？\nSave? 123"}, [](KestTextSprite& s) {
        KestTextFontSets sets;
        sets.fixed_pitch = 30;
        s.SetAttrib(sets);
    });
    EXPECT_TRUE(golden::MatchesGolden(page_.get(), "text_paragraphs"));
}

}  // namespace
