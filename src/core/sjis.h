// The one way Japanese text enters the code: SJIS("...") takes a UTF-8
// literal and yields its Shift-JIS bytes, converted once at first use.
#pragma once
#include <string>

#include "platform/text_codec.h"

#define SJIS(utf8_literal)                                                          \
    ([]() -> const char* {                                                          \
        static const std::string kest_sjis_text = platform::Utf8ToSjis(utf8_literal); \
        return kest_sjis_text.c_str();                                              \
    }())
