// Text keys with their 32-bit hash: names in the configuration database and
// string keys of the keyed caches share one hash.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win_types.h"

// h = 0x04DBA7A9, then h = h * 97 + c - 32 for each byte taken as signed.
constexpr uint32_t KestKeyHash(std::string_view text) {
    uint32_t h = 0x04DBA7A9u;
    for (char ch : text) {
        int32_t c = static_cast<int8_t>(static_cast<unsigned char>(ch));
        h = h * 97u + static_cast<uint32_t>(c) - 32u;
    }
    return h;
}

// A name of a configuration-database entry. "/" and "\" outside a two-byte
// character make the name invalid; equality and order are bytewise.
class keyName {
public:
    keyName() : hash_(KestKeyHash({})) {}
    explicit keyName(std::string_view text) { assign(text); }

    // Stores the text; E_FAIL (reported on the message-box channel) when it
    // holds a separator, in which case the hash is left as it was.
    HRESULT assign(std::string_view text);
    // Whether the text holds no separator outside a two-byte character.
    static bool IsValid(std::string_view text);
    // Reports an invalid name on the message-box channel.
    static void ReportInvalid(std::string_view text);

    const std::string& str() const { return text_; }
    const char* c_str() const { return text_.c_str(); }
    uint32_t hash() const { return hash_; }

    bool operator==(const keyName& o) const { return text_ == o.text_; }
    bool operator<(const keyName& o) const { return text_ < o.text_; }

private:
    std::string text_;
    uint32_t hash_ = 0;
};

// A cache key: the hash, computed once, and a copy of the text.
class hash_string {
public:
    hash_string() : hash_(KestKeyHash({})) {}
    explicit hash_string(std::string_view text) : text_(text) { compute_hash(); }

    void compute_hash() { hash_ = KestKeyHash(text_); }
    const std::string& str() const { return text_; }
    uint32_t hash() const { return hash_; }

    // Equal keys have equal hashes; a shared hash alone is not enough.
    bool operator==(const hash_string& o) const { return hash_ == o.hash_ && text_ == o.text_; }

private:
    std::string text_;
    uint32_t hash_;
};

struct hash_string_hasher {
    size_t operator()(const hash_string& k) const { return k.hash(); }
};
