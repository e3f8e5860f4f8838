// Shift-JIS text in the engine: SJIS("...") (from the platform's codec, so
// that its own Japanese texts take the same way in) and comparisons.
#pragma once
#include <string>
#include <string_view>

#include "platform/text_codec.h"

// Equal when only the case of ASCII letters differs. The second byte of a
// two-byte character is compared as it stands, never folded.
bool SjisEqualsNoCase(std::string_view a, std::string_view b);
