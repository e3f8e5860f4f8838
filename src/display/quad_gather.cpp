#include "display/quad_gather.h"

#include <cstring>

namespace {

constexpr int kFrac = 19;

void GatherScalar(uint32_t* out, const QuadSource& src, int64_t u, int64_t v, int64_t du, int64_t dv, int32_t n) {
    if (dv == 0) {
        // One source row for the whole span.
        const uint32_t* row = src.rows[v >> kFrac];
        for (int32_t i = 0; i < n; ++i, u -= du) out[i] = row[u >> kFrac];
        return;
    }
    for (int32_t i = 0; i < n; ++i, u -= du, v -= dv) out[i] = src.rows[v >> kFrac][u >> kFrac];
}

}  // namespace

QuadSource MakeQuadSource(const uint32_t* const* rows, int32_t width, int32_t height) {
    QuadSource s{rows, nullptr, 0};
    if (!rows || width <= 0 || height <= 0) return s;
    // Positions inside the source below 2^31 in 19-bit fixed point, and
    // every index below 2^31 pixels.
    if (width > 4096 || height > 4096) return s;
    const int64_t stride = height > 1 ? rows[1] - rows[0] : width;
    if (stride < width || stride * height > (int64_t{1} << 30)) return s;
    for (int32_t y = 0; y < height; ++y)
        if (rows[y] != rows[0] + stride * y) return s;
    s.bits = rows[0];
    s.stride = static_cast<int32_t>(stride);
    return s;
}

void GatherQuadSpanAt(SimdLevel level, uint32_t* out, const QuadSource& src, int64_t u, int64_t v, int64_t du,
                      int64_t dv, int32_t n) {
    if (n <= 0) return;
    if (dv == 0 && du == -(int64_t{1} << kFrac)) {
        // One to one along a row: the samples are a run of the source row.
        std::memmove(out, src.rows[v >> kFrac] + (u >> kFrac), static_cast<size_t>(n) * 4);
        return;
    }
    int32_t done = 0;
    if (level == SimdLevel::Avx2 && src.bits) done = GatherQuadSpanAvx2(out, src.bits, src.stride, u, v, du, dv, n);
    if (done >= n) return;
    // Wrapping arithmetic: the positions reached lie inside the source.
    const int64_t ud = static_cast<int64_t>(static_cast<uint64_t>(u) - static_cast<uint64_t>(du) * uint64_t(done));
    const int64_t vd = static_cast<int64_t>(static_cast<uint64_t>(v) - static_cast<uint64_t>(dv) * uint64_t(done));
    GatherScalar(out + done, src, ud, vd, du, dv, n - done);
}

void GatherQuadSpan(uint32_t* out, const QuadSource& src, int64_t u, int64_t v, int64_t du, int64_t dv, int32_t n) {
    GatherQuadSpanAt(ActiveSimdLevel(), out, src, u, v, du, dv, n);
}
