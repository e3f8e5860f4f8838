// The text attribute: what a glyph of a text sprite is drawn with (font
// sets, colour and size overrides, alignment, reveal timing, effector).
// Glyphs appended while the attribute stays equal share one object.
#pragma once
#include <cstdint>

#include "core/kest_object.h"
#include "core/ref_ptr.h"
#include "core/text_font_sets.h"
#include "display/draw_target.h"

class KestTextSpriteEffector;

enum KestTextAttribFlags : uint32_t {
    kTextAttribFrontColor = 0x1,
    kTextAttribRubyColor = 0x2,
    kTextAttribFrontSize = 0x4,
    kTextAttribRubySize = 0x8,
};

// Alignment values of an attribute.
enum KestTextAlign : int32_t {
    kTextAlignLeft = 1,
    kTextAlignCenter = 2,
    kTextAlignRight = 3,
};

struct KestTextAttrib : public KestObject {
    KestTextAttrib();
    KestTextAttrib(const KestTextAttrib& other);
    KestTextAttrib& operator=(const KestTextAttrib& other);
    ~KestTextAttrib() override;

    // Faces, the back layer and the back font sets take no part; colours
    // and sizes count only under their override bits.
    bool Equals(const KestTextAttrib& other) const;

    uint32_t flags = 0;
    KestTextFontSets front;
    bool back_layer = false;
    KestTextFontSets back;
    int32_t alignment = kTextAlignLeft;
    ref_ptr<KestTextSpriteEffector> effector;
    int32_t char_delay = 0;  // ms per 20 pixels of advance
    int32_t fade_time = 0;   // ms
    KestColorRGBA front_color1, front_color2;
    KestColorRGBA ruby_color1, ruby_color2;
    int32_t front_size = 0;
    int32_t ruby_size = 0;
};
