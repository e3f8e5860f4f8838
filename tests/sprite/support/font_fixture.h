// Fonts made through the registry for the font tests, and readers of
// what they render.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/creation.h"
#include "core/interface_mng.h"
#include "core/sjis.h"
#include "display/bg.h"
#include "sprite/font.h"
#include "store/buffer.h"

class FontTest : public ::testing::Test {
protected:
    KestInterfaceMng registry_;

    // A failed SetFont is recorded but does not stop the test, so the font is returned even then.
    static ref_ptr<KestFont> MakeFont(int size, const char* face_sjis, int supersampling = 4) {
        ref_ptr<KestFont> font(new KestFont);
        EXPECT_EQ(font->SetFont(size, face_sjis, supersampling), S_OK);
        return font;
    }
    static ref_ptr<KestFont> Gothic(int size) { return MakeFont(size, SJIS("ＭＳ ゴシック")); }

    struct Glyph {
        HRESULT hr = E_FAIL;
        std::vector<uint8_t> alpha;
        int16_t m[kGlyphMetricCount] = {};
    };
    // The coverage buffer and metrics of a code.
    static Glyph Alpha(IGFont* font, int code) {
        // hr keeps the call's result for the test to judge; alpha stays empty when no buffer comes
        // back.
        Glyph g;
        ref_ptr<IGBuffer> buf;
        g.hr = font->GetGlyphAlpha(code, buf.out_ptr(), g.m);
        if (buf) g.alpha.assign(buf->GetData(), buf->GetData() + buf->GetSize());
        return g;
    }
    // m goes straight to GetGlyphImage, null included; the result code is dropped unless hr is
    // given.
    static ref_ptr<IGBg> Picture(IGFont* font, int code, int16_t* m = nullptr, HRESULT* hr = nullptr) {
        ref_ptr<IGBg> bg;
        HRESULT r = font->GetGlyphImage(code, bg.out_ptr(), m);
        if (hr) *hr = r;
        return bg;
    }
    // The process id keeps test processes that run at once from sharing a file; the same name
    // within one process gives the same path.
    static std::string TempPath(const char* name) {
        return std::string(::testing::TempDir()) + "brume_font_" + std::to_string(::getpid()) + "_" + name;
    }
};
