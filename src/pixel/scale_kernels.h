// The resampling row kernels: nearest and bilinear rows of the scaled blit,
// affine rows that step through the source along a line, and the rows that
// double a row or average two. Positions and steps are 16.16 fixed point,
// kept in 64 bits; a count of 0 or less writes nothing. The full-opacity
// kernels ignore their opacity argument.
#pragma once
#include <cstdint>

// Pixel i takes srcRow[(x + i * xStep) >> 16].
using ScaleNearestRowFn = void (*)(uint32_t* dst, int32_t count, const uint32_t* srcRow, int64_t x, int64_t xStep,
                                   uint32_t opacity);
// Pixel i takes the bilinear sample of rows row0 and row1 (each at column
// 0) at x + i * xStep with vertical fraction fy; the caller keeps every
// sample's right-hand neighbour inside the rows.
using ScaleBilinearRowFn = void (*)(uint32_t* dst, int32_t count, const uint32_t* row0, const uint32_t* row1,
                                    uint32_t fy, int64_t x, int64_t xStep, uint32_t opacity);
// Pixel i takes the pixel at row (y + i dy) >> 16, column (x + i dx) >> 16
// of the buffer at src (srcPitch bytes a row), or the 2 x 2 block there.
using AffineRowFn = void (*)(uint32_t* dst, int32_t count, const uint32_t* src, int64_t x, int64_t y, int64_t dx,
                             int64_t dy, int32_t srcPitch, uint32_t opacity);

// The members behind the scaled blit's slots.
enum class ScaleMember : int {
    Nearest0Plain, Bilinear0Plain, Nearest0KeepAlpha, Nearest0Opacity, Bilinear0Opacity, Nearest0OpacityKeepAlpha,
    Nearest1Plain, Nearest1Opacity,
    Nearest2Plain, Nearest2KeepAlpha, Nearest2Opacity, Nearest2OpacityKeepAlpha,
    Nearest3Plain, Nearest3Opacity,
    Nearest11Plain, Bilinear11Plain, Nearest11KeepAlpha, Nearest11Opacity, Bilinear11Opacity,
    Nearest11OpacityKeepAlpha,
    Nearest12Plain, Nearest12Opacity, Nearest14Plain, Nearest14Opacity, Nearest15Opacity,
    Count
};
constexpr int kScaleMemberCount = static_cast<int>(ScaleMember::Count);
bool IsBilinearMember(ScaleMember m);

// The 21 affine members and the 4 affine bilinear ones.
enum class AffineMember : int {
    Mode0Plain, Mode0KeepAlpha, Mode0Opacity, Mode0OpacityKeepAlpha, Mode1Plain, Mode1Opacity,
    Mode2Plain, Mode2KeepAlpha, Mode2Opacity, Mode2OpacityKeepAlpha, Mode3Plain, Mode3Opacity,
    Mode11Plain, Mode11KeepAlpha, Mode11Opacity, Mode11OpacityKeepAlpha, Mode12Plain, Mode12Opacity,
    Mode14Plain, Mode14Opacity, Mode15Opacity,
    BilinearCopy, Bilinear0Opacity, Bilinear11Plain, Bilinear11Opacity,
    Count
};
constexpr int kAffineMemberCount = static_cast<int>(AffineMember::Count);

// A member's plain form, or its MMX form (null where it has none).
ScaleNearestRowFn NearestRowKernel(ScaleMember m, bool mmx);
ScaleBilinearRowFn BilinearRowKernel(ScaleMember m, bool mmx);
AffineRowFn AffineRowKernel(AffineMember m, bool mmx);

// One pixel of a member (d the destination, s the source pixel or bilinear
// sample): the arithmetic its rows apply.
uint32_t ScaleMemberPixel(ScaleMember m, bool mmx, uint32_t d, uint32_t s, uint32_t opacity);

// d + floor((s - d) * w / 256) on all four bytes.
uint32_t LerpPixel(uint32_t d, uint32_t s, uint32_t w);

// The bilinear sample at position p (fx unraised, wy = fy + (fy >> 7)).
uint32_t BilinearSample(const uint32_t* row0, const uint32_t* row1, uint32_t fy, int64_t p);

// dst[2k] = src[k], dst[2k + 1] = the byte average of src[k] and src[k + 1]
// for k below floor((count - 1) / 2); the last one or two pixels copy
// src[m]. Never reads past src[m]. The reverse form walks src backwards.
void DoubleRow(uint32_t* dst, int32_t count, const uint32_t* src);
void DoubleRowReverse(uint32_t* dst, int32_t count, const uint32_t* src);
// dst[i] = the byte average (floor) of rowA[i] and rowB[i].
void AverageRows(uint32_t* dst, int32_t count, const uint32_t* rowA, const uint32_t* rowB);
// Their MMX forms give the same rows.
void DoubleRowMmx(uint32_t* dst, int32_t count, const uint32_t* src);
void DoubleRowReverseMmx(uint32_t* dst, int32_t count, const uint32_t* src);
void AverageRowsMmx(uint32_t* dst, int32_t count, const uint32_t* rowA, const uint32_t* rowB);
