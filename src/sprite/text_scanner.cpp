/*
 * Walks Shift-JIS text through a cursor that stops only at character starts. CharWidth and
 * CharCode define what a character is, and Next, Peek, Match and ReadUntil rely on them, so all
 * agree on the boundaries. Copying a scanner is cheap and saves a position, which lets a caller
 * read ahead and then either adopt or drop the copy.
 */
#include "sprite/text_scanner.h"

#include <cstring>

#include "platform/text_codec.h"

namespace {

int UpperAscii(int code) { return (code >= 'a' && code <= 'z') ? code - ('a' - 'A') : code; }

bool IsBlank(char c, bool spacesOnly) {
    return c == ' ' || c == '\t' || (!spacesOnly && (c == '\r' || c == '\n'));
}

}  // namespace

KestTextScanner::KestTextScanner(const char* text, bool copy) { SetText(text, copy); }

HRESULT KestTextScanner::SetText(const char* text, bool copy) {
    if (!text) text = "";
    ownCopy_.reset();
    if (copy) {
        // The three pointers refer to this shared string, so they stay valid in copies of the
        // scanner even after the first one is gone.
        ownCopy_ = std::make_shared<const std::string>(text);
        text = ownCopy_->c_str();
    }
    start_ = text;
    cursor_ = text;
    end_ = text + std::strlen(text);
    return S_OK;
}

int KestTextScanner::CharWidth(const char* p) {
    unsigned char c = static_cast<unsigned char>(p[0]);
    if (c == 0) return 0;
    // A lead byte never takes the terminator as its trail.
    return (platform::IsSjisLead(c) && p[1] != 0) ? 2 : 1;
}

int KestTextScanner::CharCode(const char* p) {
    unsigned char c = static_cast<unsigned char>(p[0]);
    if (CharWidth(p) == 2) return (c << 8) | static_cast<unsigned char>(p[1]);
    return c;
}

void KestTextScanner::Next() {
    // CharWidth is at least 1 here and never spans the terminator, so the cursor lands exactly on
    // end_ and the equality test in AtEnd is enough.
    if (cursor_ == end_) return;
    cursor_ += CharWidth(cursor_);
}

KestTextScanner KestTextScanner::PostNext() {
    KestTextScanner before = *this;
    Next();
    return before;
}

int KestTextScanner::Peek() const { return cursor_ ? CharCode(cursor_) : 0; }

HRESULT KestTextScanner::SkipBlanks(const char** p, bool spacesOnly) {
    while (IsBlank(**p, spacesOnly)) ++*p;
    return **p != 0 ? S_OK : E_FAIL;
}

HRESULT KestTextScanner::SkipSpace() { return SkipBlanks(&cursor_, spacesOnly_); }

bool KestTextScanner::SkipLineBreaks() {
    const char* from = cursor_;
    while (cursor_ != end_ && (*cursor_ == '\r' || *cursor_ == '\n')) ++cursor_;
    return cursor_ != from;
}

// The cursor moves only after the whole pattern has matched. An empty pattern matches anywhere and
// moves nothing.
bool KestTextScanner::Match(const char* pattern, bool exact) {
    if (!pattern) return false;
    const char* t = cursor_;
    const char* p = pattern;
    while (*p) {
        // Whole codes are compared, so the pattern 5C does not match the character 955C, whose
        // trail byte is 5C.
        int want = CharCode(p);
        int have = CharCode(t);  // 0 at the end: differs from every pattern character
        // Two-byte letters are left out of the case folding and must match exactly.
        if (!exact && want < 0x100 && have < 0x100) {
            want = UpperAscii(want);
            have = UpperAscii(have);
        }
        if (want != have) return false;
        p += CharWidth(p);
        t += CharWidth(t);
    }
    cursor_ = t;
    return true;
}

HRESULT KestTextScanner::ReadInt(int* out) {
    if (FAILED(SkipSpace())) return E_FAIL;
    *out = 0;
    bool negative = false;
    if (*cursor_ == '+' || *cursor_ == '-') {
        negative = *cursor_ == '-';
        ++cursor_;
    }
    // Wrapping arithmetic: an overlong number gives some value, never a fault.
    unsigned value = 0;
    bool any = false;
    while (*cursor_ >= '0' && *cursor_ <= '9') {
        value = value * 10u + static_cast<unsigned>(*cursor_ - '0');
        any = true;
        ++cursor_;
    }
    // Negation is done unsigned, where wrapping is defined: for "-12", 12 becomes FFFFFFF4, which
    // converts to -12.
    if (negative) value = 0u - value;
    *out = static_cast<int>(value);
    return any ? S_OK : E_FAIL;
}

std::string KestTextScanner::GetChar() const {
    if (!cursor_ || cursor_ == end_) return std::string();
    return std::string(cursor_, static_cast<size_t>(CharWidth(cursor_)));
}

HRESULT KestTextScanner::ReadUntil(const char* delimiter, std::string* out, bool exact) {
    out->clear();
    const char* from = cursor_;
    while (cursor_ != end_) {
        const char* here = cursor_;
        if (Match(delimiter, exact)) {
            // Match has stepped past the delimiter, so the cursor goes back onto it; for "ab>c"
            // and ">" the result is "ab" with the cursor on ">".
            cursor_ = here;
            out->assign(from, static_cast<size_t>(here - from));
            return S_OK;
        }
        Next();
    }
    cursor_ = from;
    return E_FAIL;
}

// A missing delimiter and an empty text before it both give an empty string; a caller that must
// tell them apart needs ReadUntil.
std::string KestTextScanner::ReadUntilString(const char* delimiter, bool exact) {
    std::string text;
    if (FAILED(ReadUntil(delimiter, &text, exact))) text.clear();
    return text;
}
