// The one way Japanese text enters the code: SJIS("...") takes a UTF-8
// literal and yields its Shift-JIS bytes, converted once at first use.
#pragma once
#include <string>
#include <string_view>

#include "platform/text_codec.h"

#define SJIS(utf8_literal)                                                          \
    ([]() -> const char* {                                                          \
        static const std::string kest_sjis_text = platform::Utf8ToSjis(utf8_literal); \
        return kest_sjis_text.c_str();                                              \
    }())

// Equal when only the case of ASCII letters differs. The second byte of a
// two-byte character is compared as it stands, never folded.
bool SjisEqualsNoCase(std::string_view a, std::string_view b);
