// How a page waits for its end: the wait record, the page-wait field
// "page_setting/page_skip/pageflag" that sets it, and the auto-play time of
// a text.
#pragma once
#include <cstdint>

struct PageWaitSpec {
    bool skippable = true;  // a skip level of 1 or more ends the reveal
    int skipLimit = 6;      // cap on the skip level while the page waits
    bool autoAdvance = false;
    int waitMs = 0;  // the page ends by itself after this; 0: no limit
    bool endsPage = true;
    bool acceptsInput = true;

    bool operator==(const PageWaitSpec&) const = default;
};

// At most this many fields of at most this many bytes are read.
inline constexpr int kPageFlagFields = 11;
inline constexpr int kPageFlagFieldBytes = 127;

// Applies a page-wait field ("kind,arg1,arg2"; kinds and words without
// regard to ASCII case) to spec; an unknown or empty kind leaves it.
void ApplyPageFlag(const char* text, PageWaitSpec* spec);

// True for a "w"/"wait" field whose time is given but is no positive number
// ("auto" is one): ApplyPageFlag reads such a field as none.
bool HasBadPageWaitTime(const char* text);

// The auto-play time of a Shift-JIS text at a speed (clamped to -5..5): a
// cost per character by its kind, plus speed x 300 + 1700.
int AutoPlayWaitAt(const char* text, int32_t speed);
