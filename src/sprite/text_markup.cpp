// Markup of text sprites: backslash escapes, colour tags and ruby tags in
// ASCII or full-width angle brackets, matched by whole characters.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/diag.h"
#include "core/sjis.h"
#include "sprite/text_scanner.h"
#include "sprite/text_sprite.h"

namespace {

constexpr int kBackslash = 0x5C;
constexpr int kOpen = '<';
constexpr int kFullOpen = 0x8183;  // ＜

void ReportUnclosedTag() { ShowErrorMessage(ErrorBox(), "%s", SJIS("タグの閉じ忘れです")); }

}  // namespace

HRESULT KestTextSprite::AddMarkup(const char* text) {
    if (!text) return S_OK;
    KestJobBatch batch(this);
    std::string pending;
    // Adds the collected run as plain text with no reading. It must run before a tag is applied,
    // since a colour tag changes current_ and the text in front of it belongs to the old colour.
    auto flush = [&] {
        if (pending.empty()) return;
        AddText(pending.c_str(), nullptr);
        pending.clear();
    };
    KestTextScanner s(text);
    while (!s.AtEnd()) {
        const int c = s.Peek();
        if (c == kBackslash) {
            s.Next();
            if (s.AtEnd()) {
                ReportUnclosedTag();
                return E_FAIL;
            }
            // The escaped character is taken whole and untested, so a backslash before an angle
            // bracket gives the bracket itself as text.
            pending += s.GetChar();
            s.Next();
            continue;
        }
        if (c == kOpen || c == kFullOpen) {
            flush();
            const std::string open = s.GetChar();
            const char* close = c == kOpen ? ">" : SJIS("＞");
            // The tag is read with a copy of the scanner, and s moves on only once the closing
            // bracket is found. The bracket must be of the same width as the opening one.
            KestTextScanner body = s;
            body.Next();
            std::string inner;
            if (FAILED(body.ReadUntil(close, &inner, true))) {
                ReportUnclosedTag();
                return E_FAIL;
            }
            const std::string tag = open + inner + close;
            // The hook sees the tag with its brackets, and a true result keeps the built-in
            // handling from running.
            const bool handled = tag_hook_ && tag_hook_->Invoke(this, tag.c_str());
            if (!handled) ApplyBracketTag(tag.c_str());
            // ReadUntil leaves the cursor on the closing bracket, so one more step is needed to go
            // past it.
            s = body;
            s.Next();
            continue;
        }
        pending += s.GetChar();
        s.Next();
    }
    flush();
    return S_OK;
}

// The arguments are expanded before parsing, so brackets and backslashes in them count as markup.
HRESULT KestTextSprite::AddMarkupFormat(const char* format, ...) {
    if (!format) return S_OK;
    va_list args;
    va_start(args, format);
    const std::string text = KestFormatV(format, args);
    va_end(args);
    return AddMarkup(text.c_str());
}

// Returns false only for a ruby tag without a separator; text that is no tag and colours of an
// unsupported length are ignored with true.
bool KestTextSprite::ApplyBracketTag(const char* tag) {
    if (!tag) return true;
    KestTextScanner s(tag);
    const char *hash, *sep_first, *sep_second, *close;
    if (s.Match("<", true)) {
        hash = "#";
        sep_first = "=";
        sep_second = SJIS("＝");
        close = ">";
    } else if (s.Match(SJIS("＜"), true)) {
        hash = SJIS("＃");
        sep_first = SJIS("＝");
        sep_second = "=";
        close = SJIS("＞");
    } else {
        return true;
    }

    if (s.Match(hash, true)) {
        // The digits as a terminated copy: the reading stops at the bracket.
        const std::string digits = s.ReadUntilString(close, true);
        uint32_t value;
        // Up to six digits are shifted up one byte and get FF as the low byte: FF0000 becomes
        // FF0000FF. Fewer digits fill from the right, so FF becomes 0000FFFF, and with no digits
        // the preset FFFFFF stays. Eight digits are used as they are.
        if (digits.size() <= 6) {
            value = 0xFFFFFF;
            std::sscanf(digits.c_str(), "%06x", &value);
            value = value * 256u + 0xFFu;
        } else if (digits.size() == 8) {
            value = 0xFFFFFFFFu;
            std::sscanf(digits.c_str(), "%08x", &value);
        } else {
            return true;
        }
        SetTextColor(KestColorRGBA::FromText(value));
        return true;
    }

    std::string base;
    const char* sep = sep_first;
    KestTextScanner t = s;
    // The separator of the bracket's own width is searched through the whole rest first, and only
    // then the other one. In <a＝b=c> the base is therefore "a＝b" and the reading "c".
    if (FAILED(t.ReadUntil(sep_first, &base, true))) {
        t = s;
        sep = sep_second;
        if (FAILED(t.ReadUntil(sep_second, &base, true))) {
            ShowErrorMessage(ErrorBox(), "%s", SJIS("ルビ指定が異常です"));
            return false;
        }
    }
    t.Match(sep, true);
    const std::string reading = t.ReadUntilString(close, true);
    AddText(base.c_str(), reading.c_str());
    return true;
}

void KestTextSprite::SetTextColor(const KestColorRGBA& color) {
    // The override bits must be set with the colours, because Equals ignores colours whose bit is
    // clear.
    current_.flags |= kTextAttribFrontColor | kTextAttribRubyColor;
    current_.front_color1 = current_.front_color2 = color;
    current_.ruby_color1 = current_.ruby_color2 = color;
}

void KestTextSprite::SetTagHook(KestTextTagHook* hook) { tag_hook_ = ref_ptr<KestTextTagHook>(hook); }
