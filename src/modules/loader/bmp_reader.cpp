/*
 * Decodes a bitmap file held in memory into a new 32-bit picture. DecodeBmp reads the header into
 * a Layout, then the channel masks or the palette, checks that the pixel data lies inside the
 * file, and only then creates the picture and converts it row by row. Each size taken from the
 * file is checked before the bytes it covers are read, so that order has to be kept. The output is
 * emptied first and set last, so a failure leaves it empty.
 */
#include "modules/loader/bmp_reader.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "core/byte_order.h"
#include "modules/loader/loader_common.h"

namespace {

constexpr uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;

// One channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint64_t max = 0;

    // A zero mask is accepted and its channel reads as 0. Otherwise the mask, shifted down to bit
    // 0, has to be one run of ones: 0x07E0 gives shift 5 and max 63, while 0x0005 is refused
    // because 5 & 6 is not 0.
    static bool Make(uint32_t mask, Channel& out) {
        out = {};
        if (mask == 0) return true;
        out.mask = mask;
        out.shift = std::countr_zero(mask);
        const uint32_t bits = mask >> out.shift;
        if ((bits & (bits + 1)) != 0) return false;  // not one run of ones
        out.max = bits;
        return true;
    }
    uint32_t Get(uint32_t pixel) const {
        if (!mask) return 0;
        // Scales so that the channel's maximum becomes 255, rounding down: 16 in a 5-bit channel
        // gives 16 * 255 / 31 = 131.
        return static_cast<uint32_t>(((pixel & mask) >> shift) * 255u / max);
    }
};

struct Layout {
    // Kept in 64 bits so that the lowest 32-bit height can be negated without overflow.
    int64_t width = 0, height = 0;
    bool top_down = false;
    uint32_t bpp = 0, compression = kRgb;
    uint32_t palette_offset = 0, palette_entry = 4, palette_count = 0;
    Channel red, green, blue, alpha;
};

}  // namespace

bool LooksLikeBmp(const uint8_t* data, size_t size) {
    // The size test comes first because the header length occupies bytes 14 to 17.
    return size >= kBmpHeadSize && data[0] == 'B' && data[1] == 'M' && GetLE32(data + 14) >= 12;
}

HRESULT DecodeBmp(const uint8_t* data, size_t size, ref_ptr<IGBg>& out) {
    out.reset();
    if (!data || !LooksLikeBmp(data, size)) return KEST_E_PICTURE_DAMAGED;
    const uint64_t pixel_offset = GetLE32(data + 10);
    const uint32_t header = GetLE32(data + 14);
    // Added in 64 bits, so a huge header length cannot wrap round and pass.
    if (14ull + header > size) return KEST_E_PICTURE_DAMAGED;
    const uint8_t* h = data + 14;
    Layout l;
    if (header < 40) {
        // The short header has 16-bit sizes, no compression field and 3-byte palette entries; the
        // other lengths below 40 are refused, so the reads up to h + 35 in the other branch stay
        // inside the header.
        if (header != 12) return KEST_E_PICTURE_DAMAGED;
        l.width = GetLE16(h + 4);
        l.height = GetLE16(h + 6);
        l.bpp = GetLE16(h + 10);
        l.palette_entry = 3;
    } else {
        l.width = static_cast<int32_t>(GetLE32(h + 4));
        l.height = static_cast<int32_t>(GetLE32(h + 8));
        l.bpp = GetLE16(h + 14);
        l.compression = GetLE32(h + 16);
        l.palette_count = GetLE32(h + 32);
    }
    // A negative height marks rows stored from the top: -480 becomes 480 rows, top-down.
    if (l.height < 0) {
        l.top_down = true;
        l.height = -l.height;
    }
    if (!PictureSizeFits(l.width, l.height)) return KEST_E_PICTURE_SIZE;

    uint32_t after_header = 14 + header;
    if (l.compression == kBitFields || l.compression == kAlphaBitFields) {
        if (l.bpp != 16 && l.bpp != 32) return KEST_E_PICTURE_DAMAGED;
        // Version 1 headers keep the masks after themselves; later ones inside.
        const uint32_t mask_count = l.compression == kAlphaBitFields ? 4 : 3;
        // The masks start 40 bytes into the header data in both cases; only a 40-byte header needs
        // the extra size check and moves the end of the header past them.
        const uint8_t* masks = h + 40;
        if (header == 40) {
            if (14ull + header + 4 * mask_count > size) return KEST_E_PICTURE_DAMAGED;
            after_header += 4 * mask_count;
        } else if (header < 40 + 4 * mask_count) {
            return KEST_E_PICTURE_DAMAGED;
        }
        // A header of 56 bytes or more has room for a fourth mask, so its alpha mask is read even
        // when the compression value promises only three.
        const bool has_alpha_mask = mask_count == 4 || header >= 56;
        if (!Channel::Make(GetLE32(masks), l.red) || !Channel::Make(GetLE32(masks + 4), l.green) ||
            !Channel::Make(GetLE32(masks + 8), l.blue) ||
            !Channel::Make(has_alpha_mask ? GetLE32(masks + 12) : 0, l.alpha))
            return KEST_E_PICTURE_DAMAGED;
    } else if (l.compression != kRgb) {
        return KEST_E_PICTURE_UNSUPPORTED;
    } else if (l.bpp == 16) {
        // Without masks in the file, 16-bit pixels are read as 5 bits per channel; alpha keeps its
        // zero mask, which makes the picture opaque.
        Channel::Make(0x7C00, l.red);
        Channel::Make(0x03E0, l.green);
        Channel::Make(0x001F, l.blue);
    } else if (l.bpp == 32) {
        Channel::Make(0x00FF0000, l.red);
        Channel::Make(0x0000FF00, l.green);
        Channel::Make(0x000000FF, l.blue);
    } else if (l.bpp != 1 && l.bpp != 4 && l.bpp != 8 && l.bpp != 24) {
        return KEST_E_PICTURE_DAMAGED;
    }

    // The palette, with entries beyond the file refused and indexes beyond
    // the palette read as black.
    uint32_t palette[256];
    std::fill(std::begin(palette), std::end(palette), 0xFF000000u);
    if (l.bpp <= 8) {
        const uint32_t full = 1u << l.bpp;
        // A count of 0 or one too large for the depth means a full palette. With 3-byte entries
        // and 48 bytes between header and pixels, the count is then cut to 16.
        uint32_t count = l.palette_count == 0 || l.palette_count > full ? full : l.palette_count;
        // A palette ends where the pixels begin (core headers give no count).
        if (pixel_offset > after_header) count = std::min<uint64_t>(count, (pixel_offset - after_header) / l.palette_entry);
        if (after_header + uint64_t(count) * l.palette_entry > size) return KEST_E_PICTURE_DAMAGED;
        const uint8_t* p = data + after_header;
        for (uint32_t i = 0; i < count; ++i, p += l.palette_entry)
            palette[i] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }

    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and are stored
    // in 16.
    const uint64_t row_bytes = (uint64_t(l.width) * l.bpp + 31) / 32 * 4;
    // The offset is compared first, so the subtraction cannot go below zero.
    if (pixel_offset > size || row_bytes * uint64_t(l.height) > size - pixel_offset) return KEST_E_PICTURE_DAMAGED;

    const bool alpha = l.alpha.mask != 0;
    ref_ptr<IGBg> bg;
    HRESULT hr = NewLoadedBg(l.width, l.height, alpha, bg);
    if (FAILED(hr)) return hr;
    uint32_t** rows = bg->GetRows();
    const int32_t w = static_cast<int32_t>(l.width);
    for (int64_t y = 0; y < l.height; ++y) {
        const uint8_t* src = data + pixel_offset + uint64_t(y) * row_bytes;
        // Bottom-up files store the last row first, so row 0 of the file goes to height - 1.
        uint32_t* dst = rows[l.top_down ? y : l.height - 1 - y];
        switch (l.bpp) {
            case 1:
            case 4:
            case 8: {
                const uint32_t per_byte = 8 / l.bpp, index_mask = (1u << l.bpp) - 1;
                for (int32_t x = 0; x < w; ++x) {
                    // The leftmost pixel sits in the highest bits: at 4 bits per pixel, x = 0
                    // shifts by 4 and x = 1 by 0.
                    const uint32_t shift = 8 - l.bpp * (x % per_byte + 1);
                    dst[x] = palette[(src[x / per_byte] >> shift) & index_mask];
                }
                break;
            }
            case 24:
                for (int32_t x = 0; x < w; ++x, src += 3)
                    dst[x] = 0xFF000000u | uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
                break;
            default: {
                const bool wide = l.bpp == 32;
                for (int32_t x = 0; x < w; ++x) {
                    const uint32_t p = wide ? GetLE32(src + 4 * x) : GetLE16(src + 2 * x);
                    const uint32_t a = alpha ? l.alpha.Get(p) : 0xFFu;
                    dst[x] = a << 24 | l.red.Get(p) << 16 | l.green.Get(p) << 8 | l.blue.Get(p);
                }
                break;
            }
        }
    }
    out = bg;
    return S_OK;
}
