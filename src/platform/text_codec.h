// Shift-JIS (code page 932) <-> UTF-8. Inside the engine all text is
// Shift-JIS; the platform layer converts at the edges.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// Invalid input bytes become '?' rather than being dropped.
std::string Utf8ToSjis(std::string_view utf8);
std::string SjisToUtf8(std::string_view sjis);

// True for a byte that starts a two-byte Shift-JIS character.
constexpr bool IsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace platform

// The one way Japanese text enters the code: SJIS("...") takes a UTF-8
// literal and yields its Shift-JIS bytes, converted once at first use.
#define SJIS(utf8_literal)                                                          \
    ([]() -> const char* {                                                          \
        static const std::string kest_sjis_text = platform::Utf8ToSjis(utf8_literal); \
        return kest_sjis_text.c_str();                                              \
    }())
