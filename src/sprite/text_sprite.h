// The text sprite: a UI sprite that shows a list of glyphs appended as plain
// text (with an optional ruby reading), line breaks or markup. Each glyph
// keeps the attribute current when it was appended and owns a glyph
// container sprite that shows it. The layout breaks the glyphs into lines
// by width and the Japanese line-break classes, places ruby over its base,
// and gives each glyph the time its reveal starts.
#pragma once
#include <cstdint>
#include <deque>
#include <unordered_map>

#include "core/callback_proc.h"
#include "core/counter.h"
#include "core/ref_ptr.h"
#include "sprite/text_attrib.h"
#include "sprite/text_container.h"
#include "sprite/text_glyph.h"
#include "sprite/text_sink.h"
#include "sprite/ui_sprite.h"

class IGBg;
class IGFontMaker;
class KestTextSprite;
class KestTextSpriteContainer;
class KestTextSpriteEffector;

using KestTextTagHook = IGCallbackProc_r2<bool, KestTextSprite*, const char*>;

class KestTextSprite : public KestUISprite, public KestTextSink {
public:
    KestTextSprite();
    ~KestTextSprite() override;

    void OnAttach() override;
    void OnUpdate() override;
    // A size other than the current one lays the text out again.
    void SetSize(int32_t width, int32_t height) override;
    void SetSizePtr(const int32_t size[2]) override;

    // Drops the glyphs and lines and restores the default attribute; does
    // not ask for a layout.
    void Clear();
    HRESULT SetDefaultAttrib();
    // The current attribute's front font sets.
    HRESULT SetAttrib(const KestTextFontSets& sets);
    HRESULT SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
    HRESULT SetJustify(bool on);
    HRESULT SetCharDelay(int32_t ms);
    int32_t GetCharDelay();
    // Null removes the effector.
    HRESULT SetEffector(KestTextSpriteEffector* effector, int32_t fade_ms);
    // Width: never wrap, grow to the widest line. Height: grow to the text.
    HRESULT SetAutoSize(bool auto_width, bool auto_height);
    const int32_t* GetCaretPosition();
    bool IsOverflow();
    // The three texts: characters that may not start a line, that may not
    // end one, that may do neither.
    void SetLineBreakClasses(const char* no_start, const char* no_end, const char* neither);
    uint32_t GetLineBreakClass(uint32_t code) const;

    void AddLineBreak();
    // With a ruby, text is one ruby base and ruby its reading.
    void AddText(const char* text, const char* ruby) override;
    HRESULT Layout();

    // Markup: a backslash escapes the next character; a tag in < > or ＜ ＞
    // sets the colour (#RRGGBB, #RRGGBBAA) or gives a ruby (base=reading).
    HRESULT AddMarkup(const char* text);
    HRESULT AddMarkupFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // One tag, brackets included; false for a ruby tag without separator.
    bool ApplyBracketTag(const char* tag);
    void SetTextColor(const KestColorRGBA& color);
    // Offered each tag first; true means handled. Null removes it.
    void SetTagHook(KestTextTagHook* hook);

    // The glyph's picture through the font maker, or only its metrics when
    // no picture is asked for. A failure gives an empty picture and E_FAIL.
    HRESULT RealizeBg(KestTextGlyph* glyph, IGBg** picture, int32_t* rect, int16_t* metrics);
    // The same in the back font sets, only when the attribute has a back
    // layer; a failure is reported once per sprite and gives E_FAIL.
    HRESULT RealizeBackBg(KestTextGlyph* glyph, IGBg** picture, int32_t* rect, int16_t* metrics);
    // Every glyph that is neither a line break nor ruby is shown.
    bool IsRevealDone();
    void RevealAll();

    KestTextAttrib& GetCurrentAttrib() { return current_; }
    KestTextAttrib& GetDefaultAttrib() { return default_; }
    std::deque<KestTextGlyph>& GetGlyphs() { return glyphs_; }
    const std::deque<KestTextLine>& GetLines() const { return lines_; }
    bool IsLayoutPending() const { return layout_pending_; }
    int32_t GetRevealStart() const { return reveal_start_; }

protected:
    // One frame of the reveal: each placed glyph hidden, fading or shown by
    // the clock; the reveal start returns to 0 once all are shown. Returns
    // how many glyphs other than the full-width space became shown.
    int32_t StepReveal();

    bool layout_pending_ = false;
    int32_t reveal_start_ = 0;  // ms on the clock; 0 = not started
    ref_ptr<IGFontMaker> maker_holder_;
    IGFontMaker* maker_ = nullptr;
    KestTimeCounter clock_;
    int32_t caret_[2] = {0, 0};
    int32_t margins_[4] = {0, 0, 0, 0};
    bool justify_ = false;
    KestTextAttrib default_;
    KestTextAttrib current_;
    KestTextAttrib last_appended_;
    ref_ptr<KestTextAttrib> shared_;
    std::deque<KestTextLine> lines_;
    // Entries keep their address while they exist: containers point at them.
    std::deque<KestTextGlyph> glyphs_;
    std::unordered_map<uint32_t, uint32_t> break_classes_;
    bool auto_width_ = false;
    bool auto_height_ = false;
    bool overflow_ = false;
    ref_ptr<KestTextTagHook> tag_hook_;

private:
    // Appends one glyph, measures it and gives it a container.
    KestTextGlyph& AppendGlyph(uint32_t flags, uint32_t code);
    void Measure(KestTextGlyph& glyph, bool fallback);
    // Renders a glyph in the front or back font sets. On failure, *failure
    // is 0 (the cached path), 1 or 2 (unknown body or ruby font set) or 3
    // (the uncached rendering).
    HRESULT RenderIn(const KestTextFontSets& sets, KestTextGlyph* glyph, IGBg** picture, int32_t* rect,
                     int16_t* metrics, int* failure);

    bool back_failure_reported_ = false;
};
