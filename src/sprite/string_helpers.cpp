#include "sprite/string_helpers.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "core/diag.h"

std::string FormatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = KestFormatV(format, args);
    va_end(args);
    return text;
}

std::string TrimString(const std::string& text) {
    static constexpr char kBlanks[] = " \t\n\f\r";
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

KestString::~KestString() {
    Free();
}

void KestString::Alloc(uint32_t length) {
    // The smallest power of two above length, at least 2; a block past
    // 2 GiB has no such size.
    if (length >= 0x80000000u) throw std::bad_alloc();
    uint32_t capacity = 2;
    while (capacity <= length) capacity <<= 1;
    if (capacity != size_ || !data_) KestData::Resize(capacity);
    extra0 = length;
    data_[length] = 0;
}

void KestString::Assign(const char* text) {
    if (!text) text = "";
    size_t n = std::strlen(text);
    // The text may lie inside our own block, which Alloc can move.
    std::string hold(text, n);
    Alloc(static_cast<uint32_t>(n));
    std::memcpy(data_, hold.data(), n);
}
