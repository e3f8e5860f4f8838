// The keys of the typed-input game: the character a key gives this frame,
// in romaji or with the kana legends of a Japanese keyboard, and romaji
// turned into half-width katakana as it is typed.
#pragma once
#include <string>

// Virtual-key codes of the game's keys.
inline constexpr int kVkShift = 0x10;
inline constexpr int kVkCapital = 0x14;
inline constexpr int kVkOemMinus = 0xBD;

// Characters of the half-width voicing marks.
inline constexpr unsigned char kDakuten = 0xDE;
inline constexpr unsigned char kHandakuten = 0xDF;

// One character for the key pressed this frame, 0 for none: Enter (13)
// when it is let go; Space, Backspace (8) and Escape (27) when pressed;
// then an upper-case letter or '-' in romaji, or a half-width katakana
// byte from the kana legends (shifted while Shift xor Caps Lock).
char ReadInputChar(bool romaji);

// The katakana of the kana keys: 0-9 then A-Z, unshifted and shifted, and
// the thirteen punctuation keys.
struct KanaKey {
    int virtual_key;
    unsigned char plain;
    unsigned char shifted;
};
const KanaKey* KanaKeys(int* count);

// Matches the pending romaji against the table in order: an entry equal to
// it, or a doubled first consonant before one ("KKA" gives small tsu and
// "KA"). A match empties pending and returns its katakana; else "" and
// pending stays as it is.
std::string ConvertRomaji(std::string& pending);

// The number of pairs in the romaji table.
size_t RomajiTableSize();
