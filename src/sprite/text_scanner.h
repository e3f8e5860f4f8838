// A forward cursor over NUL-terminated Shift-JIS text (code page 932): it
// steps whole characters, so a trail byte that equals a delimiter's code is
// never taken for that delimiter. Every text parser is built from it.
#pragma once
#include <memory>
#include <string>

#include "platform/win_types.h"

class KestTextScanner {
public:
    // copy = false borrows the text, which must outlive the scanner; with
    // copy = true the scanner and the copies it hands out share one copy.
    explicit KestTextScanner(const char* text, bool copy = false);
    virtual ~KestTextScanner() = default;

    // Always 0. Null is the empty text.
    HRESULT SetText(const char* text, bool copy);

    // One character on: two bytes for a lead byte, never past the end.
    void Next();
    // The scanner as it was, then Next (a postfix increment).
    KestTextScanner PostNext();
    bool AtEnd() const { return cursor_ == end_; }
    // (lead << 8) | trail for a two-byte character, else the byte; 0 at
    // the end. A lead byte right before the end is a one-byte character.
    int Peek() const;
    const char* GetPos() const { return cursor_; }

    // Over spaces and tabs, and CR and LF unless spacesOnly; 0 when a byte
    // other than NUL follows, else E_FAIL.
    static HRESULT SkipBlanks(const char** p, bool spacesOnly);
    HRESULT SkipSpace();
    // Over a run of CR and LF; true when it skipped any.
    bool SkipLineBreaks();
    // Steps past the pattern when it stands at the cursor, else stays. Not
    // exact: one-byte ASCII letters compare without regard to case.
    bool Match(const char* pattern, bool exact);
    // Optional sign and decimal digits after blanks; E_FAIL when no digit.
    HRESULT ReadInt(int* out);
    // The current character as one or two bytes; empty at the end.
    std::string GetChar() const;
    // The text before the next occurrence of the delimiter, the cursor left
    // on it; on failure E_FAIL, the cursor unchanged and *out empty.
    HRESULT ReadUntil(const char* delimiter, std::string* out, bool exact);
    std::string ReadUntilString(const char* delimiter, bool exact);

    // Bytes of the character at p (1 or 2; 0 at the terminator).
    static int CharWidth(const char* p);
    // The character code at p, as Peek reads it.
    static int CharCode(const char* p);

private:
    const char* cursor_ = nullptr;
    const char* start_ = nullptr;
    const char* end_ = nullptr;
    bool spacesOnly_ = false;
    std::shared_ptr<const std::string> ownCopy_;
};
