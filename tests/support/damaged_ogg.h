// Ogg Vorbis data damaged the ways sound files are: a changed byte in a
// page, and a file cut short. Works on bare Ogg bytes or a WAVE file that
// holds them.
#pragma once
#include <cstddef>
#include <string>

namespace damaged_ogg {

// The offset of the n-th page ("OggS"), or npos.
inline size_t PageAt(const std::string& bytes, int n) {
    size_t at = bytes.find("OggS");
    for (; n > 0 && at != std::string::npos; --n) at = bytes.find("OggS", at + 4);
    return at;
}

// One byte changed in the body of the first page of sound (the pages
// before it hold the stream's headers).
inline std::string WithDamagedSoundPage(std::string bytes) {
    const size_t page = PageAt(bytes, 2);
    if (page != std::string::npos && page + 64 < bytes.size()) bytes[page + 64] = char(bytes[page + 64] ^ 0x5A);
    return bytes;
}

// The first part of the bytes, as a copy that stopped short leaves them.
inline std::string Cut(const std::string& bytes, double part) {
    return bytes.substr(0, size_t(double(bytes.size()) * part));
}

}  // namespace damaged_ogg
