/*
 * Turns a pair of rectangles into a ScaleWalk and hands it to a row driver. MakeAxis orders each
 * axis and notes mirroring, Walk derives the 16.16 step and the source position of the first pixel
 * inside the clip, and mode, opacity, alpha handling and filter flags pick a kernel slot. That
 * slot decides between the nearest and the bilinear drivers; the latter also get the unclipped
 * extents. The source rectangle is checked before a pixel is touched.
 */
#include "pixel/scale_blt.h"

#include <algorithm>

#include "pixel/blend_blt.h"
#include "pixel/kernel_slots.h"
#include "pixel/scale_drivers.h"

namespace {

// One axis after mirroring: the ascending destination span, the source's
// low and high edges, whether the walk runs backwards.
struct Axis {
    int64_t dLow, dHigh, sLow, sHigh;
    bool flipped;
};

Axis MakeAxis(int64_t dA, int64_t dB, int64_t sA, int64_t sB) {
    Axis a{dA, dB, sA, sB, false};
    // Mirroring on both sides cancels out: flipped is toggled twice and the walk runs forwards
    // again.
    if (dB < dA) std::swap(a.dLow, a.dHigh), a.flipped = !a.flipped;
    if (sB < sA) std::swap(a.sLow, a.sHigh), a.flipped = !a.flipped;
    return a;
}

// The step and the position of the first drawn pixel (16.16).
void Walk(const Axis& a, int64_t first, int64_t* step, int64_t* pos) {
    *step = (a.sHigh - a.sLow) * 65536 / (a.dHigh - a.dLow);
    // Source 0..2 onto destination 0..4 gives step 32768 and, forwards, columns 0, 0, 1, 1.
    // Backwards the walk starts at 131071, one unit below the exclusive edge, and gives 1, 1, 0,
    // 0; without the - 1 its first sample would be column 2, outside the source rectangle.
    if (!a.flipped) {
        *pos = a.sLow * 65536 + (first - a.dLow) * *step;
    } else {
        *step = -*step;
        *pos = a.sHigh * 65536 - 1 + (first - a.dLow) * *step;
    }
}

bool IsBilinearSlot(KernelSlot s) {
    return s == KernelSlot::Scale0Bilinear || s == KernelSlot::Scale0OpacityBilinear ||
           s == KernelSlot::Scale11Bilinear || s == KernelSlot::Scale11OpacityBilinear;
}

}  // namespace

bool ScaleBltScaled(const PixelView& dest, PixelRect clip, PixelRect dst, const PixelView& source, PixelRect src,
                    int32_t mode, int32_t opacity, bool keepAlpha, uint32_t flags) {
    // The 16.16 step of a larger extent does not fit the kernels' contract.
    for (int64_t e : {int64_t{dst.right} - dst.left, int64_t{dst.bottom} - dst.top, int64_t{src.right} - src.left,
                      int64_t{src.bottom} - src.top})
        if (e >= 32768 || e <= -32768) return false;
    const Axis ax = MakeAxis(dst.left, dst.right, src.left, src.right);
    const Axis ay = MakeAxis(dst.top, dst.bottom, src.top, src.bottom);
    // Nothing is clipped against the source: a rect that leaves it draws
    // nothing rather than reading outside.
    if (ax.sLow < 0 || ax.sHigh > source.width || ay.sLow < 0 || ay.sHigh > source.height) return false;
    // The clip is cut to the view as well, so a rectangle partly off the destination cannot lead
    // to a negative row or column.
    const int64_t cl = std::max<int64_t>(clip.left, 0), ct = std::max<int64_t>(clip.top, 0);
    const int64_t cr = std::min<int64_t>(clip.right, dest.width), cb = std::min<int64_t>(clip.bottom, dest.height);

    ScaleWalk w{};
    const int64_t x0 = std::max(ax.dLow, cl), y0 = std::max(ay.dLow, ct);
    Walk(ax, x0, &w.xStep, &w.x);
    const int64_t width = std::min(ax.dHigh, cr) - x0;
    if (width <= 0) return false;
    Walk(ay, y0, &w.yStep, &w.y);
    const int64_t rows = std::min(ay.dHigh, cb) - y0;
    if (rows <= 0) return false;
    w.width = static_cast<int32_t>(width);
    w.rows = static_cast<int32_t>(rows);
    // x0 counts pixels, since Row returns a pixel pointer, whereas the pitch stays in bytes.
    w.dstRow = dest.Row(static_cast<int32_t>(y0)) + x0;
    w.dstPitch = dest.pitch;
    w.srcBits = source.bits;
    w.srcPitch = source.pitch;

    const BlendVariant variant = opacity == 255 ? (keepAlpha ? BlendVariant::KeepAlpha : BlendVariant::Plain)
                                                : (keepAlpha ? BlendVariant::OpacityKeepAlpha : BlendVariant::Opacity);
    const bool filtered = (flags & 0xF) != 0;
    const KernelSlot slot = ScaleRowSlot(mode, variant, filtered);
    if (slot == KernelSlot::None || !SlotKernel<AnyKernel>(slot)) return true;
    const uint32_t op = static_cast<uint32_t>(opacity) & 0xFF;
    // The slot decides here and not the filter flag, because the function type asked for below has
    // to match the kernel's own.
    if (!IsBilinearSlot(slot)) {
        const auto nearest = SlotKernel<ScaleNearestRowFn>(slot);
        if (opacity == 255)
            ScaleRowsNearest(nearest, w);
        else
            ScaleRowsNearestOpacity(nearest, op, w);
        return true;
    }
    const auto bilinear = SlotKernel<ScaleBilinearRowFn>(slot);
    BilinearGrid g{ax.sHigh - ax.sLow, ay.sHigh - ay.sLow, ax.dHigh - ax.dLow, ay.dHigh - ay.dLow, {}};
    // With the whole source as bounds, samples at the rectangle's rim blend with pixels outside
    // it; otherwise the rectangle's own edge pixels are repeated.
    if (flags & kScaleSampleWholeSource)
        g.bounds = {0, 0, source.width, source.height};
    else
        g.bounds = {static_cast<int32_t>(ax.sLow), static_cast<int32_t>(ay.sLow), static_cast<int32_t>(ax.sHigh),
                    static_cast<int32_t>(ay.sHigh)};
    const bool premul = mode == 11;
    if (opacity == 255)
        premul ? ScaleRowsBilinearPremul(bilinear, g, w) : ScaleRowsBilinear(bilinear, g, w);
    else
        premul ? ScaleRowsBilinearPremulOpacity(bilinear, op, g, w) : ScaleRowsBilinearOpacity(bilinear, op, g, w);
    return true;
}
