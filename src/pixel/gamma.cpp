/*
 * Maps the colour bytes of 32-bit pixels through per-channel tables. BuildGammaTables must fill
 * the tables before one of the apply functions reads them. The premultiplied forms scale colour up
 * by the reciprocal of alpha to find the table index and scale the result back, leaving alpha
 * unchanged; one does this with branches, the other with masks.
 */
#include "pixel/gamma.h"

#include <algorithm>
#include <cmath>

#include "pixel/kernel_tables.h"

namespace {

void BuildOne(uint8_t* table, float gamma, int32_t floor, int32_t ceiling) {
    // Written as a negation so that a NaN gamma, which fails every comparison, lands here too.
    if (!(gamma > 0.0f)) {
        // The power would take an infinite or negative exponent.
        for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
        return;
    }
    const double range = double(ceiling) - double(floor);
    for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        // Gamma 2 with floor 0 and ceiling 255 turns 64 into 128: sqrt(64 / 255) * 255 is 127.75,
        // and the 0.5 rounds it.
        const double v = std::pow(x, 1.0 / gamma) * range + 0.5 + floor;
        // Clamped before the conversion, which truncates toward zero.
        table[i] = static_cast<uint8_t>(v >= 255.0 ? 255 : v > -1.0 ? int(v) : 0);
    }
}

const uint8_t* ChannelTable(const GammaTables* t, int channel) {
    return channel == 0 ? t->blue : channel == 1 ? t->green : t->red;
}

}  // namespace

void BuildGammaTables(GammaTables* tables, const GammaParams* p) {
    BuildOne(tables->red, p->redGamma, p->redFloor, p->redCeiling);
    BuildOne(tables->green, p->greenGamma, p->greenFloor, p->greenCeiling);
    BuildOne(tables->blue, p->blueGamma, p->blueFloor, p->blueCeiling);
}

void ApplyGamma(uint32_t* pixels, int32_t pixelCount, const GammaTables* t) {
    for (int32_t i = 0; i < pixelCount; ++i) {
        const uint32_t p = pixels[i];
        if ((p >> 24) == 0) continue;
        pixels[i] = (p & 0xFF000000u) | uint32_t(t->red[(p >> 16) & 0xFF]) << 16 |
                    uint32_t(t->green[(p >> 8) & 0xFF]) << 8 | t->blue[p & 0xFF];
    }
}

void ApplyGammaPremultiplied(uint32_t* pixels, int32_t pixelCount, const GammaTables* t) {
    for (int32_t i = 0; i < pixelCount; ++i) {
        const uint32_t p = pixels[i];
        if (p >= 0xFF000000u) {
            pixels[i] = 0xFF000000u | uint32_t(t->red[(p >> 16) & 0xFF]) << 16 |
                        uint32_t(t->green[(p >> 8) & 0xFF]) << 8 | t->blue[p & 0xFF];
            continue;
        }
        // A pixel with alpha 0 but some colour goes on and comes out unchanged, since adj is 0 and
        // the excess is the whole colour.
        if (p == 0) continue;
        const uint32_t a = p >> 24;
        // Adding the top bit brings alpha closer to a 256 scale: 127 stays 127, 128 becomes 129.
        const uint32_t adj = a + (a >> 7);
        const uint32_t r = ReciprocalTable16[a];
        uint32_t out = p & 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            const uint8_t* table = ChannelTable(t, c);
            const uint32_t v = (p >> (8 * c)) & 0xFF;
            // Colour above alpha takes the table's top entry plus its excess: a 128, v 140 and an
            // entry of 255 give (255 * 129 >> 8) + 12 = 140. The scaled part cannot exceed a, so
            // the sum fits its byte.
            const uint32_t nv = v > a ? ((table[255] * adj) >> 8) + (v - a)
                                      : (table[std::min<uint32_t>(255, (r * v) >> 8)] * adj) >> 8;
            out |= nv << (8 * c);
        }
        pixels[i] = out;
    }
}

void ApplyGammaPremultipliedMmx(uint32_t* pixels, int32_t pixelCount, const GammaTables* t) {
    for (int32_t i = 0; i < pixelCount; ++i) {
        const uint32_t p = pixels[i];
        if (p == 0) continue;
        // One pass for every pixel: opaque pixels fall out of the same
        // arithmetic (reciprocal 257, adj 256).
        const uint16_t a = uint16_t(p >> 24);
        const uint16_t adj = uint16_t(a + (a >> 7));
        const uint32_t r = ReciprocalTable16[a];
        uint16_t lane[3], above[3], mask[3];
        for (int c = 0; c < 3; ++c) {
            lane[c] = uint16_t((p >> (8 * c)) & 0xFF);
            mask[c] = lane[c] > a ? 0xFFFF : 0;
            above[c] = uint16_t(lane[c] - a) & mask[c];
        }
        uint32_t out = p & 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            const uint8_t* table = ChannelTable(t, c);
            // An all-ones mask forces index 255, and its complement clears the reciprocal lookup;
            // a zero mask does the reverse.
            const uint32_t index = (mask[c] & 255) | (~mask[c] & std::min<uint32_t>(255, (r * lane[c]) >> 8));
            const uint32_t scaled = (table[index] * adj) >> 8;
            out |= std::min<uint32_t>(255, scaled + above[c]) << (8 * c);
        }
        pixels[i] = out;
    }
}
