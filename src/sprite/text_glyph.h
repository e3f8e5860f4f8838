// One entry of a text sprite's glyph list and one line of its layout.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/ref_ptr.h"
#include "sprite/font.h"
#include "sprite/text_attrib.h"

class KestTextSpriteContainer;

// Class bits of a glyph.
enum KestTextGlyphClass : uint32_t {
    kGlyphLineBreak = 0x1,
    kGlyphRuby = 0x10,
    kGlyphRubyFirst = 0x20,
    kGlyphRubyLast = 0x40,
    kGlyphBaseFirst = 0x100,
    kGlyphBase = 0x200,
    kGlyphBaseLast = 0x400,
    kGlyphNoBreakBefore = 0x1000,  // may not start a line
    kGlyphNoBreakAfter = 0x2000,   // may not end a line
};

struct KestTextGlyph {
    // Neither a line break nor ruby.
    bool IsBody() const { return (flags & (kGlyphLineBreak | kGlyphRuby)) == 0; }
    int32_t Advance() const { return metrics[kGlyphAdvance]; }

    uint32_t flags = 0;
    uint32_t code = 0;
    ref_ptr<KestTextAttrib> attrib;  // empty for a line break
    int16_t metrics[kGlyphMetricCount] = {};
    int32_t x_adjust = 0;
    int32_t fade_time = 50;
    int32_t char_delay = 150;
    bool placed = false;
    int32_t rect[4] = {};
    int32_t line_x = 0;
    bool shown = false;
    int32_t reveal_start = 0;  // ms after the sprite's reveal start
    ref_ptr<KestTextSpriteContainer> container;  // empty for a line break
};

struct KestTextLine {
    int32_t alignment = 0;  // 0 left, 1 centre, 2 right
    int32_t width = 0;
    int32_t height = 0;
    int32_t ascent = 0;
    int32_t count = 0;  // body glyphs
    int32_t gap = 0;
    size_t first = 0;  // positions in the glyph list
    size_t last = 0;
    int32_t descent = 0;
};
