/*
 * Supplies the row kernels for scaled, affine and doubled blits. ScaleMemberPixel holds the
 * arithmetic of the scale members for one pixel; the row templates fetch a sample, pass it through
 * that arithmetic and step the 16.16 position, and most nearest affine members reuse it. Tables of
 * these templates are built at compile time, one plain and one MMX per family, and the lookup
 * functions index them. The MMX forms are plain C++ too, but some use other arithmetic, so the
 * tables are not interchangeable. No kernel checks source bounds: the caller keeps positions
 * inside.
 */
#include "pixel/scale_kernels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "pixel/blend_modes_low.h"
#include "pixel/packed_pixel.h"

namespace {

using M = ScaleMember;
using A = AffineMember;
using V = BlendVariant;

uint32_t Chan(uint32_t p, int c) { return px::Byte(p, c); }
// Maps 0..255 to 0..256: 127 stays, 128 becomes 129 and 255 becomes 256, so full weight is a whole
// 256 parts.
uint32_t Raise(uint32_t w) { return w + (w >> 7); }

// One pixel of the portable blend row of a mode and variant; mode 0 Plain,
// which has no row, copies.
uint32_t BlendPixel(int mode, V v, uint32_t d, uint32_t s, uint32_t o) {
    // The row runs on local copies with a count of one, so the real destination changes only when
    // the caller stores the result.
    const BlendRowFn row = LowModePlainRow(mode, v);
    if (!row) return s;
    row(&d, &s, 1, o);
    return d;
}

// The MMX form of premultiplied over: all four lanes min(255, s + d -
// floor(d * sa / 256)).
uint32_t MmxOver(uint32_t d, uint32_t s) {
    // For s = 0x80404040 over white, sa is 128 and each lane keeps 255 - 127 = 128: colours become
    // 192, and alpha reaches 256 and is cut to 255. Without the cut the carry would spill into the
    // next lane. An opaque black source leaves 255 - 254 = 1 of white.
    const uint32_t sa = s >> 24;
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const uint32_t dc = Chan(d, c);
        out |= std::min<uint32_t>(255, Chan(s, c) + dc - (dc * sa >> 8)) << (8 * c);
    }
    return out;
}

uint32_t ScaleChannels(uint32_t s, uint32_t o) { return px::Scale(s, o); }

// A bilinear sample with the two weights given.
uint32_t Sample2x2(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t wx, uint32_t wy) {
    // The weights are used as given; the caller decides which of them are raised.
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const uint32_t top = px::Lerp(Chan(p00, c), Chan(p01, c), wx);
        const uint32_t bottom = px::Lerp(Chan(p10, c), Chan(p11, c), wx);
        out |= (px::Lerp(top, bottom, wy) & 0xFF) << (8 * c);
    }
    return out;
}

// The position may step backwards, but x >> 16 has to stay inside the row for all count pixels, as
// nothing here clamps it.
template <M m, bool Mmx>
void NearestRow(uint32_t* dst, int32_t count, const uint32_t* srcRow, int64_t x, int64_t xStep, uint32_t o) {
    for (int32_t i = 0; i < count; ++i, x += xStep) dst[i] = ScaleMemberPixel(m, Mmx, dst[i], srcRow[x >> 16], o);
}

template <M m, bool Mmx>
void BilinearRow(uint32_t* dst, int32_t count, const uint32_t* row0, const uint32_t* row1, uint32_t fy, int64_t x,
                 int64_t xStep, uint32_t o) {
    // Each sample also reads the column after its own, so the run has to end before the last
    // column.
    for (int32_t i = 0; i < count; ++i, x += xStep)
        dst[i] = ScaleMemberPixel(m, Mmx, dst[i], BilinearSample(row0, row1, fy, x), o);
}

// Rows are stepped in bytes and columns in pixels, and a negative pitch walks upwards in memory.
const uint32_t* AffinePixel(const uint32_t* src, int64_t x, int64_t y, int32_t pitch) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(src) + (y >> 16) * pitch) + (x >> 16);
}

// The nearest member an affine member computes, or Count for mode 1
// Opacity, which is the blend row's arithmetic.
constexpr M kAffineNearest[] = {
    M::Nearest0Plain, M::Nearest0KeepAlpha, M::Nearest0Opacity, M::Nearest0OpacityKeepAlpha, M::Nearest1Plain,
    M::Count, M::Nearest2Plain, M::Nearest2KeepAlpha, M::Nearest2Opacity, M::Nearest2OpacityKeepAlpha,
    M::Nearest3Plain, M::Nearest3Opacity, M::Nearest11Plain, M::Nearest11KeepAlpha, M::Nearest11Opacity,
    M::Nearest11OpacityKeepAlpha, M::Nearest12Plain, M::Nearest12Opacity, M::Nearest14Plain, M::Nearest14Opacity,
    M::Nearest15Opacity,
};

template <A a, bool Mmx>
void AffineRow(uint32_t* dst, int32_t count, const uint32_t* src, int64_t x, int64_t y, int64_t dx, int64_t dy,
               int32_t pitch, uint32_t o) {
    for (int32_t i = 0; i < count; ++i, x += dx, y += dy) {
        const uint32_t* p = AffinePixel(src, x, y, pitch);
        if constexpr (a < A::BilinearCopy) {
            // Indexed by the affine member's number, so the table has to keep the enum's order for
            // the members before BilinearCopy.
            constexpr M m = kAffineNearest[static_cast<int>(a)];
            // Count is a marker here and must not reach ScaleMemberPixel, which would return the
            // destination unchanged. Nearest1Opacity cannot stand in for it, since that weighs by
            // mode 3.
            if constexpr (m == M::Count)
                dst[i] = BlendPixel(1, V::Opacity, dst[i], *p, o);
            else
                dst[i] = ScaleMemberPixel(m, Mmx, dst[i], *p, o);
        } else {
            // No clamping: the column and row after the block exist. The
            // MMX forms leave the horizontal weight unraised.
            const uint32_t* below = AffinePixel(src, x, y + 65536, pitch);
            // x = 0x18000 is column 1 with fx = 128; the plain form raises that to 129, the MMX
            // form mixes with 128.
            const uint32_t fx = (x >> 8) & 0xFF, fy = (y >> 8) & 0xFF;
            const uint32_t s = Sample2x2(p[0], p[1], below[0], below[1], Mmx ? fx : Raise(fx), Raise(fy));
            if constexpr (a == A::BilinearCopy) dst[i] = s;
            if constexpr (a == A::Bilinear0Opacity) dst[i] = LerpPixel(dst[i], s, Raise(o));
            if constexpr (a == A::Bilinear11Plain) dst[i] = Mmx ? MmxOver(dst[i], s) : PremulOver(dst[i], s);
            // The plain form passes the opacity raised, whereas Bilinear11Opacity in
            // ScaleMemberPixel passes it as it came, so the two cannot simply be merged.
            if constexpr (a == A::Bilinear11Opacity)
                dst[i] = Mmx ? MmxOver(dst[i], ScaleChannels(s, Raise(o))) : PremulOverScaled(s, dst[i], Raise(o));
        }
    }
}

// A member left out here gets a null MMX entry, so a new mmx branch in ScaleMemberPixel reaches
// the row tables only once its member is listed.
constexpr bool HasMmx(M m) {
    return m == M::Nearest0Plain || m == M::Bilinear0Plain || m == M::Nearest0Opacity || m == M::Bilinear0Opacity ||
           m == M::Nearest2Plain || m == M::Nearest11Plain || m == M::Bilinear11Plain || m == M::Bilinear11Opacity;
}
// Relies on the enum keeping its bilinear members together at the end, from BilinearCopy on.
constexpr bool HasMmx(A a) { return a == A::Mode0Plain || a == A::Mode0Opacity || a >= A::BilinearCopy; }

template <size_t... I>
constexpr auto NearestTable(bool mmx, std::index_sequence<I...>) {
    return std::array<ScaleNearestRowFn, sizeof...(I)>{
        (mmx ? (HasMmx(M(I)) ? &NearestRow<M(I), true> : nullptr) : &NearestRow<M(I), false>)...};
}
template <size_t... I>
constexpr auto BilinearTable(bool mmx, std::index_sequence<I...>) {
    return std::array<ScaleBilinearRowFn, sizeof...(I)>{
        (mmx ? (HasMmx(M(I)) ? &BilinearRow<M(I), true> : nullptr) : &BilinearRow<M(I), false>)...};
}
template <size_t... I>
constexpr auto AffineTable(bool mmx, std::index_sequence<I...>) {
    return std::array<AffineRowFn, sizeof...(I)>{
        (mmx ? (HasMmx(A(I)) ? &AffineRow<A(I), true> : nullptr) : &AffineRow<A(I), false>)...};
}

// Shared bits count in full and differing bits by half. Bytes 5 and 8 share none and differ by 13;
// the mask makes that 12, and the result is 6. Without the mask the lowest bit of a byte would
// shift into its neighbour.
uint32_t AverageBytes(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) & 0xFEFEFEFEu) >> 1); }

// The MMX forms average on 16-bit lanes; the bytes are the same.
uint32_t LaneAverage(uint32_t a, uint32_t b) {
    // Two bytes add up to as much as 510, so the sum is halved in 32 bits before it goes back into
    // its byte.
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) out |= ((Chan(a, c) + Chan(b, c)) >> 1) << (8 * c);
    return out;
}

template <int Dir, uint32_t (*Average)(uint32_t, uint32_t)>
void Double(uint32_t* dst, int32_t count, const uint32_t* src) {
    // Needed for negative counts: -3 would make m = -2, and the last loop would write in front of
    // dst.
    if (count <= 0) return;
    // Count 5 gives m = 2 and the pixels s0, avg(s0, s1), s1, avg(s1, s2), s2, so the source is
    // read up to index m. It cannot run in place: dst[1] is written before src[1] is read for the
    // next pair.
    const int32_t m = (count - 1) / 2;
    for (int32_t k = 0; k < m; ++k) {
        dst[2 * k] = src[Dir * k];
        dst[2 * k + 1] = Average(src[Dir * k], src[Dir * (k + 1)]);
    }
    // Writes one pixel for an odd count and two for an even one: count 4 ends in s1, s1, because
    // averaging would need a source pixel past index m.
    for (int32_t i = 2 * m; i < count; ++i) dst[i] = src[Dir * m];
}

}  // namespace

uint32_t LerpPixel(uint32_t d, uint32_t s, uint32_t w) {
    return px::Bytes([&](int i) { return px::Lerp(px::Byte(d, i), px::Byte(s, i), w) & 0xFF; });
}

// Both row lookups split the members by this test, so a new bilinear member has to be added here
// or it would be handed out as a nearest kernel.
bool IsBilinearMember(ScaleMember m) {
    return m == M::Bilinear0Plain || m == M::Bilinear0Opacity || m == M::Bilinear11Plain || m == M::Bilinear11Opacity;
}

// p = 0x1C000 reads columns 1 and 2 with weight 192 on column 2. The vertical weight is raised
// here, so callers pass fy as the plain 0..255 fraction; the horizontal one stays unraised.
uint32_t BilinearSample(const uint32_t* row0, const uint32_t* row1, uint32_t fy, int64_t p) {
    const int64_t xi = p >> 16;
    return Sample2x2(row0[xi], row0[xi + 1], row1[xi], row1[xi + 1], uint32_t(p >> 8) & 0xFF, Raise(fy));
}

// The mmx flag changes the arithmetic of a few members and is ignored by the others; the plain
// copies ignore d and o as well.
uint32_t ScaleMemberPixel(ScaleMember m, bool mmx, uint32_t d, uint32_t s, uint32_t o) {
    switch (m) {
        case M::Nearest0Plain:
        case M::Bilinear0Plain: return s;
        case M::Nearest0KeepAlpha: return BlendPixel(0, V::KeepAlpha, d, s, o);
        // The MMX form mixes by the opacity as it stands, the bilinear member below by the raised
        // one: 200 against 201.
        case M::Nearest0Opacity: return mmx ? LerpPixel(d, s, o) : BlendPixel(0, V::Opacity, d, s, o);
        case M::Bilinear0Opacity: return LerpPixel(d, s, Raise(o));
        case M::Nearest0OpacityKeepAlpha: return BlendPixel(0, V::OpacityKeepAlpha, d, s, o);
        case M::Nearest1Plain: return BlendPixel(1, V::Plain, d, s, o);
        // Its own arithmetic: mode 3's weighing, the opacity raised above 128.
        case M::Nearest1Opacity: return BlendPixel(3, V::Opacity, d, s, o > 128 ? o + 1 : o);
        case M::Nearest2Plain: return mmx ? LerpPixel(d, s, s >> 24) : BlendPixel(2, V::Plain, d, s, o);
        case M::Nearest2KeepAlpha: return BlendPixel(2, V::KeepAlpha, d, s, o);
        case M::Nearest2Opacity: return BlendPixel(2, V::Opacity, d, s, o);
        case M::Nearest2OpacityKeepAlpha: return BlendPixel(2, V::OpacityKeepAlpha, d, s, o);
        case M::Nearest3Plain: return BlendPixel(3, V::Plain, d, s, o);
        case M::Nearest3Opacity: return BlendPixel(3, V::Opacity, d, s, o);
        case M::Nearest11Plain:
        case M::Bilinear11Plain: return mmx ? MmxOver(d, s) : PremulOver(d, s);
        case M::Nearest11KeepAlpha: return BlendPixel(11, V::KeepAlpha, d, s, o);
        // PremulOverScaled takes the source first and PremulOver the destination first; both are
        // plain integers, so a swap would still compile.
        case M::Nearest11Opacity: return PremulOverScaled(s, d, o);
        case M::Bilinear11Opacity: return mmx ? MmxOver(d, ScaleChannels(s, Raise(o))) : PremulOverScaled(s, d, o);
        case M::Nearest11OpacityKeepAlpha: return BlendPixel(11, V::OpacityKeepAlpha, d, s, o);
        case M::Nearest12Plain: return BlendPixel(12, V::Plain, d, s, o);
        case M::Nearest12Opacity: return BlendPixel(12, V::Opacity, d, s, o);
        case M::Nearest14Plain: return BlendPixel(14, V::Plain, d, s, o);
        case M::Nearest14Opacity: return BlendPixel(14, V::Opacity, d, s, o);
        case M::Nearest15Opacity: return BlendPixel(15, V::Opacity, d, s, o);
        case M::Count: break;
    }
    return d;
}

// Returns null for a bilinear member and, with mmx set, for a member HasMmx leaves out, so test
// the result before calling it. The index is not checked: m has to be below Count.
ScaleNearestRowFn NearestRowKernel(ScaleMember m, bool mmx) {
    static constexpr auto plain = NearestTable(false, std::make_index_sequence<kScaleMemberCount>());
    static constexpr auto vec = NearestTable(true, std::make_index_sequence<kScaleMemberCount>());
    return IsBilinearMember(m) ? nullptr : (mmx ? vec : plain)[static_cast<int>(m)];
}

ScaleBilinearRowFn BilinearRowKernel(ScaleMember m, bool mmx) {
    static constexpr auto plain = BilinearTable(false, std::make_index_sequence<kScaleMemberCount>());
    static constexpr auto vec = BilinearTable(true, std::make_index_sequence<kScaleMemberCount>());
    return IsBilinearMember(m) ? (mmx ? vec : plain)[static_cast<int>(m)] : nullptr;
}

// Needs no bilinear test, since both kinds of affine member share one signature; with mmx set the
// result can still be null.
AffineRowFn AffineRowKernel(AffineMember m, bool mmx) {
    static constexpr auto plain = AffineTable(false, std::make_index_sequence<kAffineMemberCount>());
    static constexpr auto vec = AffineTable(true, std::make_index_sequence<kAffineMemberCount>());
    return (mmx ? vec : plain)[static_cast<int>(m)];
}

void DoubleRow(uint32_t* dst, int32_t count, const uint32_t* src) { Double<1, AverageBytes>(dst, count, src); }
// src points at the last source pixel to use first, and reads run down from there to src[-m], with
// m = (count - 1) / 2.
void DoubleRowReverse(uint32_t* dst, int32_t count, const uint32_t* src) {
    Double<-1, AverageBytes>(dst, count, src);
}
void AverageRows(uint32_t* dst, int32_t count, const uint32_t* a, const uint32_t* b) {
    // Each index is read before it is written, so dst may be the same row as a or b.
    for (int32_t i = 0; i < count; ++i) dst[i] = AverageBytes(a[i], b[i]);
}


void DoubleRowMmx(uint32_t* dst, int32_t count, const uint32_t* src) { Double<1, LaneAverage>(dst, count, src); }
void DoubleRowReverseMmx(uint32_t* dst, int32_t count, const uint32_t* src) {
    Double<-1, LaneAverage>(dst, count, src);
}
void AverageRowsMmx(uint32_t* dst, int32_t count, const uint32_t* a, const uint32_t* b) {
    for (int32_t i = 0; i < count; ++i) dst[i] = LaneAverage(a[i], b[i]);
}
