/*
 * Turns CP932 codes into Unicode by a lookup in a table that iconv fills at first use. The table
 * has a slot for each 16-bit code, and 0 stands for no mapping. Slots that are skipped or fail to
 * convert keep that 0, so a lookup needs no further check than the range.
 */
#include "platform/cp932_table.h"

#include <iconv.h>

#include <memory>

#include "platform/text_codec.h"

namespace platform {
namespace {

// One iconv conversion of one character; 0 when it does not convert to
// exactly one UTF-32 scalar.
uint32_t ConvertOne(iconv_t cd, const unsigned char* bytes, size_t n) {
    char in[2] = {static_cast<char>(bytes[0]), n > 1 ? static_cast<char>(bytes[1]) : '\0'};
    // Room for two scalars, so a two-scalar result shows as 8 bytes written and is rejected below.
    unsigned char out[8];
    char* src = in;
    size_t src_left = n;
    char* dst = reinterpret_cast<char*>(out);
    size_t dst_left = sizeof out;
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    // Resets the descriptor's state, so a failed character cannot affect the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (r == static_cast<size_t>(-1) || src_left != 0 || sizeof out - dst_left != 4) return 0;
    return uint32_t(out[0]) << 24 | uint32_t(out[1]) << 16 | uint32_t(out[2]) << 8 | uint32_t(out[3]);
}

// Every 16-bit code; CP932 maps only into the Basic Multilingual Plane.
struct Table {
    std::unique_ptr<uint16_t[]> map{new uint16_t[65536]()};
    Table() {
        iconv_t cd = iconv_open("UTF-32BE", "CP932");
        // Where iconv lacks the code page, the table stays all zeros and every lookup gives 0.
        if (cd == reinterpret_cast<iconv_t>(-1)) return;
        for (unsigned c = 0; c < 256; ++c) {
            if (IsSjisLead(static_cast<unsigned char>(c))) continue;
            const unsigned char b[1] = {static_cast<unsigned char>(c)};
            uint32_t u = ConvertOne(cd, b, 1);
            if (u <= 0xFFFF) map[c] = static_cast<uint16_t>(u);
        }
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsSjisLead(static_cast<unsigned char>(lead))) continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F) continue;
                const unsigned char b[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
                uint32_t u = ConvertOne(cd, b, 2);
                // Bytes 0x82 0xA0 fill slot 0x82A0 with 0x3042.
                if (u <= 0xFFFF) map[lead << 8 | trail] = static_cast<uint16_t>(u);
            }
        }
        iconv_close(cd);
    }
};

}  // namespace

uint32_t Cp932ToUnicode(uint32_t code) {
    static const Table table;
    if (code > 0xFFFF) return 0;
    return table.map[code];
}

}  // namespace platform
