#include "sprite/text_sprite.h"

#include <cstring>

#include "core/class_ids.h"
#include "core/creation.h"
#include "core/diag.h"
#include "core/instance_mng.h"
#include "core/sjis.h"
#include "display/bg.h"
#include "sprite/font_maker.h"
#include "sprite/text_container.h"
#include "sprite/text_scanner.h"

namespace {

// Characters that may not start a line.
const char* NoStartSet() {
    return SJIS(
        "━─―、。，．・：；？！゛゜ヽヾゝゞ々ー’”）〕］｝〉》」』】°′″℃￠％ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ!%),.:;?]}｡｣､･ｧｨｩｪｫｬｭｮｯｰﾞﾟ");
}

// Characters that may not end a line: the opening brackets and quotes, the
// yen and dollar signs, and the backslash.
constexpr char kNoEndSet[] =
    "\x81\x65\x81\x67\x81\x69\x81\x6B\x81\x6D\x81\x6F\x81\x71\x81\x73\x81\x75\x81\x77\x81\x79\x81\x8F\x81\x90"
    "$([\\{\xA2\"";

constexpr uint32_t kFullWidthSpace = 0x8140;

bool IsControlCode(uint32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace

KestTextSprite::KestTextSprite() {
    maker_holder_ = FindPublished<IGFontMaker>(KEY_FontMakerText);
    if (!maker_holder_) FatalError(g_kest_fatal, "%s", SJIS("IGFontMakerの取得に失敗しました。"));
    maker_ = maker_holder_.get();
    SetLineBreakClasses(NoStartSet(), kNoEndSet, "");
    Clear();
    SetEnabled(false);
    SetFlags(0x1);
}

KestTextSprite::~KestTextSprite() {
    tag_hook_.reset();
    break_classes_.clear();
    // A container may outlive the sprite (the root holds what it walked).
    for (KestTextGlyph& g : glyphs_)
        if (g.container) g.container->Abandon(false);
    glyphs_.clear();
    lines_.clear();
    shared_.reset();
    maker_holder_.reset();
}

void KestTextSprite::OnAttach() { layout_pending_ = true; }

void KestTextSprite::SetSize(int32_t width, int32_t height) {
    const int32_t* size = GetSizePtr();
    if (size[0] != width || size[1] != height) layout_pending_ = true;
    KestUISprite::SetSize(width, height);
}

void KestTextSprite::SetSizePtr(const int32_t size[2]) { KestTextSprite::SetSize(size[0], size[1]); }

void KestTextSprite::Clear() {
    // One pass over the children for the whole page, not one per glyph.
    KestJobBatch batch(this);
    for (KestTextGlyph& g : glyphs_)
        if (g.container) g.container->Abandon(true);
    lines_.clear();
    glyphs_.clear();
    reveal_start_ = 0;
    current_ = default_;
    last_appended_ = current_;
    shared_ = ref_ptr<KestTextAttrib>(new KestTextAttrib(default_));
    overflow_ = false;
    caret_[0] = margins_[0];
    caret_[1] = margins_[1];
}

HRESULT KestTextSprite::SetDefaultAttrib() {
    default_ = current_;
    return S_OK;
}

HRESULT KestTextSprite::SetAttrib(const KestTextFontSets& sets) {
    current_.front = sets;
    return S_OK;
}

HRESULT KestTextSprite::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    margins_[0] = left;
    margins_[1] = top;
    margins_[2] = right;
    margins_[3] = bottom;
    return S_OK;
}

HRESULT KestTextSprite::SetJustify(bool on) {
    justify_ = on;
    return S_OK;
}

HRESULT KestTextSprite::SetCharDelay(int32_t ms) {
    current_.char_delay = ms;
    return S_OK;
}

int32_t KestTextSprite::GetCharDelay() { return current_.char_delay; }

HRESULT KestTextSprite::SetEffector(KestTextSpriteEffector* effector, int32_t fade_ms) {
    current_.fade_time = fade_ms;
    current_.effector = ref_ptr<KestTextSpriteEffector>(effector);
    return S_OK;
}

HRESULT KestTextSprite::SetAutoSize(bool auto_width, bool auto_height) {
    auto_width_ = auto_width;
    auto_height_ = auto_height;
    return S_OK;
}

const int32_t* KestTextSprite::GetCaretPosition() { return caret_; }

bool KestTextSprite::IsOverflow() { return overflow_; }

void KestTextSprite::SetLineBreakClasses(const char* no_start, const char* no_end, const char* neither) {
    break_classes_.clear();
    const struct {
        const char* text;
        uint32_t bits;
    } sets[] = {{no_start, kGlyphNoBreakBefore}, {no_end, kGlyphNoBreakAfter},
                {neither, kGlyphNoBreakBefore | kGlyphNoBreakAfter}};
    for (const auto& set : sets) {
        if (!set.text) continue;
        for (KestTextScanner s(set.text); !s.AtEnd(); s.Next()) break_classes_[uint32_t(s.Peek())] = set.bits;
    }
}

uint32_t KestTextSprite::GetLineBreakClass(uint32_t code) const {
    auto it = break_classes_.find(code);
    return it == break_classes_.end() ? 0 : it->second;
}

void KestTextSprite::AddLineBreak() {
    KestTextGlyph& g = glyphs_.emplace_back();
    g.flags = kGlyphLineBreak;
    layout_pending_ = true;
}

void KestTextSprite::Measure(KestTextGlyph& g, bool fallback) {
    int16_t m[kGlyphMetricCount] = {};
    HRESULT hr = RealizeBg(&g, nullptr, nullptr, m);
    if (FAILED(hr) && fallback) {
        g.code = kFullWidthSpace;
        std::memset(m, 0, sizeof m);
        hr = RealizeBg(&g, nullptr, nullptr, m);
    }
    if (FAILED(hr)) std::memset(m, 0, sizeof m);
    std::memcpy(g.metrics, m, sizeof m);
}

KestTextGlyph& KestTextSprite::AppendGlyph(uint32_t flags, uint32_t code) {
    KestTextGlyph& g = glyphs_.emplace_back();
    g.flags = flags;
    g.code = code;
    g.attrib = shared_;
    Measure(g, (flags & kGlyphRuby) == 0);
    ref_ptr<KestTextSpriteContainer> container(new KestTextSpriteContainer(this));
    container->SetGlyph(&g);
    // Shown by the layout once it has a place.
    container->SetVisible(false);
    g.container = container;
    AddChild(container.get(), 0);
    return g;
}

void KestTextSprite::AddText(const char* text, const char* ruby) {
    if (!text) return;
    KestJobBatch batch(this);
    if (!current_.Equals(last_appended_)) shared_ = ref_ptr<KestTextAttrib>(new KestTextAttrib(current_));
    const int32_t pitch = current_.front.fixed_pitch;
    const bool fixed = (current_.flags & (kTextAttribFrontColor | kTextAttribRubyColor)) == 0 && pitch != 0;

    bool first = true;
    for (KestTextScanner s(text); !s.AtEnd();) {
        const uint32_t c = uint32_t(s.Peek());
        s.Next();
        if (c == '\n') {
            AddLineBreak();
            first = true;
            continue;
        }
        if (IsControlCode(c)) continue;
        const bool last = s.AtEnd();
        uint32_t bits;
        if (!ruby) {
            bits = GetLineBreakClass(c);
        } else {
            bits = first ? (kGlyphBaseFirst | kGlyphBase | kGlyphNoBreakAfter) : uint32_t(kGlyphBase);
            if (last) bits |= kGlyphBaseLast | kGlyphNoBreakBefore;
            if (!first && !last) bits |= kGlyphNoBreakBefore | kGlyphNoBreakAfter;
        }
        KestTextGlyph& g = AppendGlyph(bits, c);
        if (fixed) {
            // The picture centred in a cell of the pitch (half for one byte).
            const int16_t a = g.metrics[kGlyphAdvance];
            const int16_t cell = int16_t(g.code >= 0x100 ? pitch : pitch / 2);
            const int16_t d = int16_t((a - cell) / 2);
            g.metrics[kGlyphAdvance] = cell;
            g.metrics[kGlyphOriginX] = int16_t(g.metrics[kGlyphOriginX] + d);
            g.x_adjust = d;
        }
        first = false;
    }

    if (*text && ruby) {
        bool first_ruby = true;
        for (KestTextScanner s(ruby); !s.AtEnd();) {
            const uint32_t c = uint32_t(s.Peek());
            s.Next();
            if (c == '\n' || IsControlCode(c)) continue;
            uint32_t bits = kGlyphRuby;
            if (first_ruby) bits |= kGlyphRubyFirst;
            if (s.AtEnd()) bits |= kGlyphRubyLast;
            AppendGlyph(bits, c);
            first_ruby = false;
        }
    }
    layout_pending_ = true;
    last_appended_ = current_;
}

HRESULT KestTextSprite::RenderIn(const KestTextFontSets& sets, KestTextGlyph* glyph, IGBg** picture, int32_t* rect,
                                 int16_t* metrics, int* failure) {
    *failure = 0;
    if (!glyph || !glyph->attrib || !maker_) return E_FAIL;
    const KestTextAttrib& a = *glyph->attrib;
    const bool ruby = (glyph->flags & kGlyphRuby) != 0;
    const uint32_t color_bit = ruby ? kTextAttribRubyColor : kTextAttribFrontColor;
    const uint32_t size_bit = ruby ? kTextAttribRubySize : kTextAttribFrontSize;
    const GUID& set = ruby ? sets.ruby_font_set.id : sets.font_set.id;
    const int32_t code = int32_t(glyph->code);
    if ((a.flags & (color_bit | size_bit)) == 0) return maker_->GetFont(code, &set, picture, rect, metrics);

    ref_ptr<IGFont> font;
    KestFontStyle style;
    if (FAILED(maker_->GetFontInfo(set, font.out_ptr(), &style))) {
        *failure = ruby ? 2 : 1;
        return E_FAIL;
    }
    if (a.flags & color_bit) {
        style.flags = (style.flags & ~0xCu) | kFontStyleFill | kFontStyleFillGradient;
        style.fill_color1 = ruby ? a.ruby_color1 : a.front_color1;
        style.fill_color2 = ruby ? a.ruby_color2 : a.front_color2;
    }
    int32_t size = 0;
    std::string face;
    if (a.flags & size_bit) {
        size = ruby ? a.ruby_size : a.front_size;
        face = ruby ? sets.ruby_face : sets.face;
        if (font && font->UsesGdi()) face = font->GetFaceName();
    }
    HRESULT hr;
    if (auto* kest = dynamic_cast<KestFontMaker*>(maker_)) {
        // Kept like the set's own glyphs, so a coloured page costs no more.
        hr = kest->GetStyledGlyph(code, set, style, size, (a.flags & size_bit) ? &face : nullptr, picture, rect,
                                  metrics);
    } else {
        if (a.flags & size_bit) {
            ref_ptr<IGFont> sized = NewFont<IGFont>();
            if (sized) sized->SetFont(size, face.c_str(), 4);
            font = sized;
        }
        hr = maker_->RenderGlyph(code, font.get(), &style, picture, rect, metrics);
    }
    if (FAILED(hr)) *failure = 3;
    return hr;
}

HRESULT KestTextSprite::RealizeBg(KestTextGlyph* glyph, IGBg** picture, int32_t* rect, int16_t* metrics) {
    int failure = 0;
    const HRESULT hr =
        RenderIn(glyph && glyph->attrib ? glyph->attrib->front : default_.front, glyph, picture, rect, metrics, &failure);
    if (failure == 1 || failure == 2)
        FatalError(g_kest_fatal, "%s(%d)", SJIS("KestTextSprite::RealizeBg 定義されていないフォントセットです"), failure);
    if (FAILED(hr)) {
        if (picture) {
            ref_ptr<IGBg> empty = NewById<IGBg>(CLSID_KestBg);
            if (empty) empty->Create(0, 0, true, false);
            empty.copy_to(picture);
        }
        return E_FAIL;
    }
    return S_OK;
}

HRESULT KestTextSprite::RealizeBackBg(KestTextGlyph* glyph, IGBg** picture, int32_t* rect, int16_t* metrics) {
    if (!glyph || !glyph->attrib || !glyph->attrib->back_layer) return E_FAIL;
    int failure = 0;
    if (SUCCEEDED(RenderIn(glyph->attrib->back, glyph, picture, rect, metrics, &failure))) return S_OK;
    // The glyph is shown without its back layer; the fault is told once.
    if (!back_failure_reported_) {
        back_failure_reported_ = true;
        ShowErrorMessage(ErrorBox(), "%s(%d)", SJIS("KestTextSprite::RealizeBg 定義されていないフォントセットです"),
                         failure);
    }
    return E_FAIL;
}

bool KestTextSprite::IsRevealDone() {
    for (const KestTextGlyph& g : glyphs_)
        if (g.IsBody() && !g.shown) return false;
    return true;
}

void KestTextSprite::RevealAll() {
    for (KestTextGlyph& g : glyphs_) {
        g.shown = true;
        if (g.container) g.container->SetGlyphAlpha(255);
    }
}

int32_t KestTextSprite::StepReveal() {
    const int32_t now = clock_.GetTime();
    if (reveal_start_ == 0) reveal_start_ = now;
    const uint64_t t = uint32_t(now) - uint32_t(reveal_start_);
    bool all = true;
    int32_t completed = 0;
    for (KestTextGlyph& g : glyphs_) {
        if (!g.placed) continue;
        KestTextSpriteContainer* c = g.container.get();
        if (g.shown) {
            if (c) {
                c->SetGlyphAlpha(255);
                c->SetVisible(true);
            }
            continue;
        }
        const uint64_t start = uint32_t(g.reveal_start), fade = uint32_t(g.fade_time);
        if (t < start) {
            if (c) c->SetVisible(false);
        } else if (t < start + fade) {
            if (c) {
                c->SetVisible(true);
                c->SetGlyphAlpha(uint8_t((t - start) * 255 / fade));
            }
        } else {
            if (c) {
                c->SetGlyphAlpha(255);
                c->SetVisible(true);
            }
            g.shown = true;
            if (g.code != kFullWidthSpace) ++completed;
        }
        all = all && g.shown;
    }
    if (all) reveal_start_ = 0;
    return completed;
}

void KestTextSprite::OnUpdate() {
    if (layout_pending_) {
        Layout();
        layout_pending_ = false;
    }
    StepReveal();
}
