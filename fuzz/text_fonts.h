// The font maker the text sprites' targets publish, made once per run: body
// and ruby font sets whose glyphs are custom pictures of several widths
// (ASCII, hiragana, a few marks with line-break classes, the full-width
// space every unknown code falls back to, and one glyph wider than most
// lines), so no face or file is needed; a clock for the sprites; message
// boxes answered silently.
#pragma once
#include <cstdint>

#include "app/text_styles.h"
#include "core/class_ids.h"
#include "core/counter.h"
#include "core/creation.h"
#include "core/text_font_sets.h"
#include "display/bg.h"
#include "fuzz_registry.h"
#include "platform/window_system.h"
#include "core/instance_mng.h"
#include "sprite/font_maker.h"

inline bool FuzzTextFontsReady() {
    static const bool ready = [] {
        if (!FuzzRegistryReady()) return false;
        // Markup and layout faults are told through message boxes: quietly.
        platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return IDOK; });
        IGInterfaceMng* mng = GetInterfaceManager();
        ref_ptr<IUnknown> counter;
        if (SUCCEEDED(mng->CreateInstance(CLSID_KestCounter, counter.out_ptr())) && counter)
            mng->SetInterface(KEY_Counter, counter.get());
        ref_ptr<KestFontMaker> maker(new KestFontMaker);
        const KestFontStyle style = DefaultFontStyle();
        const GUID* sets[] = {&kDefaultTextFontSet, &kDefaultRubyFontSet};
        for (int s = 0; s < 2; ++s) {
            ref_ptr<KestFont> font(new KestFont);
            auto glyph = [&](int32_t code, int32_t w, int32_t h) {
                ref_ptr<IGBg> picture = NewBg(w, h, true, false);
                if (!picture) return;
                picture->Fill(0xFFFFFFFFu, nullptr);
                font->SetCustomGlyph(code, picture.get(), nullptr);
            };
            const int32_t size = s ? 10 : 16;
            for (int32_t c = 0x20; c < 0x7F; ++c) glyph(c, 3 + c % 7, size);
            for (int32_t c = 0x829F; c <= 0x82F1; ++c) glyph(c, size, size);
            for (int32_t c : {0x8140, 0x8141, 0x8142, 0x815B, 0x8175, 0x8176}) glyph(c, size, size);
            glyph('W', 90, size + 4);
            maker->RegisterFont(*sets[s], font.get(), &style);
        }
        mng->SetInterface(KEY_FontMakerText, maker.get());
        return true;
    }();
    return ready;
}

// The message window's style ids served by the fuzz fonts as well.
inline bool FuzzPageStylesReady() {
    static const bool ready = [] {
        if (!FuzzTextFontsReady()) return false;
        IGFontMaker* maker = KestIfSingleton<IGFontMaker>::GetSingleton(KEY_FontMakerText);
        if (!maker) return false;
        ref_ptr<IGFont> body, ruby;
        KestFontStyle style;
        maker->GetFontInfo(kDefaultTextFontSet, body.out_ptr(), &style);
        maker->GetFontInfo(kDefaultRubyFontSet, ruby.out_ptr(), nullptr);
        maker->RegisterFont(kStylePageText, body.get(), &style);
        maker->RegisterFont(kStylePageRuby, ruby.get(), &style);
        return true;
    }();
    return ready;
}
