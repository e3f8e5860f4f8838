/*
 * Both public conversions run through one iconv loop that grows its output as needed and gets past
 * bad input one byte at a time.
 */
#include "platform/text_codec.h"

#include <iconv.h>

#include <cerrno>

namespace platform {
namespace {

std::string Convert(const char* to, const char* from, std::string_view in) {
    iconv_t cd = iconv_open(to, from);
    // Without a converter for the pair, the text comes back unconverted.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    std::string out;
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    while (src_left > 0) {
        size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            // Growing may move the storage, so the write position is kept as an offset and dst is
            // rebuilt from it.
            size_t used = static_cast<size_t>(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dst_left = out.size() - used;
            continue;
        }
        // Invalid or truncated sequence: substitute and skip one byte.
        if (dst_left == 0) {
            size_t used = static_cast<size_t>(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dst_left = out.size() - used;
        }
        *dst++ = '?';
        --dst_left;
        ++src;
        --src_left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(static_cast<size_t>(dst - out.data()));
    iconv_close(cd);
    return out;
}

}  // namespace

std::string Utf8ToSjis(std::string_view utf8) { return Convert("CP932", "UTF-8", utf8); }
std::string SjisToUtf8(std::string_view sjis) { return Convert("UTF-8", "CP932", sjis); }

}  // namespace platform
