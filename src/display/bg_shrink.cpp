/*
 * Averages the source in blocks whose edges are floor(i * source size / target size). Neighbouring
 * blocks share an edge, so together they cover the source without overlap, and their sizes may
 * differ by one pixel.
 */
#include "display/bg_shrink.h"

#include "core/class_ids.h"
#include "core/creation.h"
#include "display/bg.h"

HRESULT ShrinkBg(IGBg* source, const int32_t size[2], IGBg** out) {
    if (!source || !size || !out) return E_FAIL;
    int32_t sw = 0, sh = 0;
    source->GetSize(&sw, &sh);
    if (sw < 1 || sh < 1) return E_FAIL;
    const bool alpha = source->HasAlpha();
    ref_ptr<IGBg> picture = NewBg(size[0], size[1], alpha, false);
    int32_t W = 0, H = 0;
    if (picture.get()) picture->GetSize(&W, &H);
    // The blocks are cut for the size read back from the picture; a null picture leaves both at 0
    // and ends here too.
    if (W < 1 || H < 1) return E_FAIL;

    uint32_t** src = source->GetRows();
    uint32_t** dst = picture->GetRows();
    for (int32_t y = 0; y < H; ++y) {
        // The product is taken in 64 bits so that it cannot overflow. With sh = 5 and H = 2 the
        // rows are 0-1 and 2-4.
        const int32_t y0 = static_cast<int32_t>(int64_t(y) * sh / H), y1 = static_cast<int32_t>(int64_t(y + 1) * sh / H);
        for (int32_t x = 0; x < W; ++x) {
            const int32_t x0 = static_cast<int32_t>(int64_t(x) * sw / W);
            const int32_t x1 = static_cast<int32_t>(int64_t(x + 1) * sw / W);
            const uint64_t n = uint64_t(x1 - x0) * uint64_t(y1 - y0);
            // Enlarging gives empty blocks, which would divide by zero: sw = 2 and W = 4 make x =
            // 0 span 0 to 0. x0 stays below sw because x < W.
            if (n == 0) {
                dst[y][x] = src[y0][x0];
                continue;
            }
            uint64_t b = 0, g = 0, r = 0, a = 0;
            for (int32_t yy = y0; yy < y1; ++yy) {
                const uint32_t* row = src[yy];
                for (int32_t xx = x0; xx < x1; ++xx) {
                    const uint32_t p = row[xx];
                    b += p & 0xFF;
                    g += (p >> 8) & 0xFF;
                    r += (p >> 16) & 0xFF;
                    a += p >> 24;
                }
            }
            const uint32_t alpha_byte = alpha ? static_cast<uint32_t>(a / n) : 0u;
            dst[y][x] = (alpha_byte << 24) | (static_cast<uint32_t>(r / n) << 16) | (static_cast<uint32_t>(g / n) << 8) |
                        static_cast<uint32_t>(b / n);
        }
    }
    return picture.copy_to(out);
}
