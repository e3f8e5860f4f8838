/*
 * Decides whether two attributes are equal, first by the fields that count in every case, then by
 * those an override bit switches on. The flags are compared before the rest, so the later tests
 * need the bits of one side only. Copying is memberwise, so a copy refers to the same effector
 * object as its source.
 */
#include "sprite/text_attrib.h"

#include <cstring>

#include "sprite/text_container.h"

namespace {

bool SameColor(const KestColorRGBA& a, const KestColorRGBA& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

bool SameSet(const KestGUID& a, const KestGUID& b) { return std::memcmp(&a.id, &b.id, sizeof a.id) == 0; }

}  // namespace

KestTextAttrib::KestTextAttrib() = default;
KestTextAttrib::KestTextAttrib(const KestTextAttrib& other) = default;
KestTextAttrib& KestTextAttrib::operator=(const KestTextAttrib& other) = default;
KestTextAttrib::~KestTextAttrib() = default;

bool KestTextAttrib::Equals(const KestTextAttrib& o) const {
    if (flags != o.flags) return false;
    if (front.fixed_pitch != o.front.fixed_pitch || front.line_gap != o.front.line_gap) return false;
    if (!SameSet(front.font_set, o.front.font_set) || !SameSet(front.ruby_font_set, o.front.ruby_font_set)) return false;
    // Effectors compare by identity: two separate objects with the same settings still make the
    // attributes differ.
    if (alignment != o.alignment || effector.get() != o.effector.get()) return false;
    if (char_delay != o.char_delay || fade_time != o.fade_time) return false;
    // With flags 0 on both sides, unlike values in front_color1 do not matter and the attributes
    // stay equal.
    if ((flags & kTextAttribFrontColor) &&
        (!SameColor(front_color1, o.front_color1) || !SameColor(front_color2, o.front_color2)))
        return false;
    if ((flags & kTextAttribRubyColor) &&
        (!SameColor(ruby_color1, o.ruby_color1) || !SameColor(ruby_color2, o.ruby_color2)))
        return false;
    if ((flags & kTextAttribFrontSize) && front_size != o.front_size) return false;
    if ((flags & kTextAttribRubySize) && ruby_size != o.ruby_size) return false;
    return true;
}
