// Per-pixel operations shared by the picture's blits and fills, and the two
// 8-bit product tables they look up. Results are exact to the bit: every
// loop that uses them must give the same bytes.
#pragma once
#include <cstdint>

// MulTable[a][c] = floor(a * c / 255); InvMulTable[a][c] = floor(c * (255 - a) / 255).
extern uint8_t MulTable[256][256];
extern uint8_t InvMulTable[256][256];

// Fills both tables; runs once, right after the picture factory is registered.
void BuildBlendMulTables();

namespace pixel {

inline uint32_t B(uint32_t p) { return p & 0xFF; }
inline uint32_t G(uint32_t p) { return (p >> 8) & 0xFF; }
inline uint32_t R(uint32_t p) { return (p >> 16) & 0xFF; }
inline uint32_t A(uint32_t p) { return p >> 24; }
inline uint32_t Pack(uint32_t b, uint32_t g, uint32_t r, uint32_t a) { return b | (g << 8) | (r << 16) | (a << 24); }
inline int32_t Byte(uint32_t p, int i) { return static_cast<int32_t>((p >> (8 * i)) & 0xFF); }
inline uint32_t Clamp8(int32_t v) { return v < 0 ? 0u : v > 255 ? 255u : static_cast<uint32_t>(v); }

// p + 2 * floor((q - p) * f / 512): the 16-bit-lane mix, unclamped.
inline int32_t Mix(int32_t p, int32_t q, int32_t f) { return p + 2 * (((q - p) * f) >> 9); }

// Four unclamped lanes of one pixel, blue first.
struct Lanes {
    int32_t c[4];
};
inline Lanes Unpack(uint32_t p) { return {{Byte(p, 0), Byte(p, 1), Byte(p, 2), Byte(p, 3)}}; }
inline Lanes Mix(const Lanes& p, const Lanes& q, int32_t f) {
    return {{Mix(p.c[0], q.c[0], f), Mix(p.c[1], q.c[1], f), Mix(p.c[2], q.c[2], f), Mix(p.c[3], q.c[3], f)}};
}
inline uint32_t PackClamped(const Lanes& l) {
    return Pack(Clamp8(l.c[0]), Clamp8(l.c[1]), Clamp8(l.c[2]), Clamp8(l.c[3]));
}
// clamp(mix(p, q, f)) on all four bytes.
inline uint32_t MixPixel(uint32_t p, uint32_t q, int32_t f) { return PackClamped(Mix(Unpack(p), Unpack(q), f)); }

}  // namespace pixel

// Moves p toward q by w (0..255) in 7-bit steps; the result's alpha is 0.
inline void LerpPixel(uint32_t* p, const uint32_t* q, int32_t w) {
    const int32_t k = (255 * w) >> 9;
    *p = pixel::MixPixel(*p, *q, 2 * k) & 0x00FFFFFFu;
}

// A source with alpha over an alpha-less destination; d's alpha byte stays.
inline void BlendPixel(uint32_t* d, const uint32_t* s, int32_t opacity) {
    using namespace pixel;
    const uint32_t w = MulTable[A(*s)][opacity & 0xFF];
    const uint8_t* m = MulTable[w];
    const uint8_t* n = InvMulTable[w];
    const uint32_t dv = *d, sv = *s;
    *d = Pack(m[B(sv)] + n[B(dv)], m[G(sv)] + n[G(dv)], m[R(sv)] + n[R(dv)], A(dv));
}

// Source-over between pictures with alpha, the source weighted by sa.
inline void OverPixelWeighted(uint32_t* d, uint32_t sv, uint32_t sa) {
    using namespace pixel;
    const uint32_t dv = *d;
    const uint32_t da = MulTable[A(dv)][255 - sa];
    const uint32_t total = sa + da;
    if (total == 0) {
        *d = dv & 0x00FFFFFFu;
        return;
    }
    const uint32_t ws = sa * 255 / total, wd = da * 255 / total;
    const uint8_t* ms = MulTable[ws];
    const uint8_t* md = MulTable[wd];
    *d = Pack(ms[B(sv)] + md[B(dv)], ms[G(sv)] + md[G(dv)], ms[R(sv)] + md[R(dv)], total);
}

inline void OverPixelOpacity(uint32_t* d, const uint32_t* s, int32_t opacity) {
    OverPixelWeighted(d, *s, MulTable[opacity & 0xFF][pixel::A(*s)]);
}
// The coverage replaces the source's own alpha, which is not read.
inline void OverPixelCoverage(uint32_t* d, const uint32_t* s, int32_t coverage) {
    OverPixelWeighted(d, *s, static_cast<uint32_t>(coverage & 0xFF));
}
inline void OverPixel(uint32_t* d, const uint32_t* s) { OverPixelWeighted(d, *s, pixel::A(*s)); }
inline void OverPixelOpaque(uint32_t* d, const uint32_t* s) { *d = *s | 0xFF000000u; }

// Additive; d's alpha byte stays.
inline void AddWeighted(uint32_t* d, uint32_t sv, uint32_t w) {
    using namespace pixel;
    const uint8_t* m = MulTable[w];
    const uint32_t dv = *d;
    auto add = [](uint32_t a, uint32_t b) { return a + b > 255 ? 255u : a + b; };
    *d = Pack(add(B(dv), m[B(sv)]), add(G(dv), m[G(sv)]), add(R(dv), m[R(sv)]), A(dv));
}
inline void AddPixelAlpha(uint32_t* d, const uint32_t* s, int32_t opacity) {
    AddWeighted(d, *s, MulTable[pixel::A(*s)][opacity & 0xFF]);
}
inline void AddPixel(uint32_t* d, const uint32_t* s, int32_t opacity) {
    AddWeighted(d, *s, MulTable[255][opacity & 0xFF]);
}

// Smoothed samples: tl, tr, bl, br around the sample point, fx, fy its
// fraction (0..255) across and down.
inline void BilinearMixPixel(uint32_t* d, const uint32_t* tl, const uint32_t* tr, const uint32_t* bl,
                             const uint32_t* br, int32_t fx, int32_t fy, int32_t opacity) {
    using namespace pixel;
    const Lanes upper = Mix(Unpack(*tl), Unpack(*tr), fx);
    const Lanes lower = Mix(Unpack(*bl), Unpack(*br), fx);
    const Lanes v = Mix(upper, lower, fy);
    *d = PackClamped(Mix(Unpack(*d), v, opacity & 0xFF));
}

inline void BilinearBlendPixel(uint32_t* d, const uint32_t* tl, const uint32_t* tr, const uint32_t* bl,
                               const uint32_t* br, int32_t fx, int32_t fy) {
    using pixel::A;
    using pixel::MixPixel;
    uint32_t ptl = MixPixel(*d, *tl, A(*tl)), ptr = MixPixel(*d, *tr, A(*tr));
    uint32_t pbl = MixPixel(*d, *bl, A(*bl)), pbr = MixPixel(*d, *br, A(*br));
    LerpPixel(&ptl, &ptr, fx);
    LerpPixel(&pbl, &pbr, fx);
    LerpPixel(&ptl, &pbl, fy);
    *d = ptl;
}

inline void BilinearBlendPixelOpacity(uint32_t* d, const uint32_t* tl, const uint32_t* tr, const uint32_t* bl,
                                      const uint32_t* br, int32_t fx, int32_t fy, int32_t opacity) {
    uint32_t ptl = *d, ptr = *d, pbl = *d, pbr = *d;
    BlendPixel(&ptl, tl, opacity);
    BlendPixel(&ptr, tr, opacity);
    BlendPixel(&pbl, bl, opacity);
    BlendPixel(&pbr, br, opacity);
    LerpPixel(&ptl, &ptr, fx);
    LerpPixel(&pbl, &pbr, fx);
    LerpPixel(&ptl, &pbl, fy);
    *d = ptl;
}
