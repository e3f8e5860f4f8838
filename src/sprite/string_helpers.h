// Small text utilities shared by the whole engine: printf-style formatting
// into a new string, trimming blanks, and the owned string value.
#pragma once
#include <cstdint>
#include <string>

#include "store/buffer.h"

// The text printf-style formatting gives, of exactly that length.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A copy without leading and trailing space, tab, LF, FF and CR (not VT).
// Byte-wise: no trail byte of a Shift-JIS character has one of these values.
std::string TrimString(const std::string& text);

// An owned, NUL-terminated string; the length rides in the buffer's first
// spare value and the block grows in powers of two.
class KestString : public KestData {
public:
    KestString() = default;
    explicit KestString(const char* text) { Assign(text); }
    KestString(const KestString& other) = default;
    KestString& operator=(const KestString& other) = default;
    ~KestString();

    // Room for length bytes and the terminator; keeps the bytes there were
    // and terminates at length.
    void Alloc(uint32_t length) override;
    void Assign(const char* text);

    uint32_t Length() const { return extra0; }
    const char* CStr() const { return data_ ? reinterpret_cast<const char*>(data_) : ""; }
};
