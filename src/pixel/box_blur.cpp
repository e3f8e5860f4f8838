/*
 * Clips the rectangle, normalises the window and picks a pass by window area and alpha. The pass
 * holds one sum per picture column over the current rows, slides a window sum across those columns
 * to make an output row, then moves the column sums down one row. Output waits in a ring of row
 * buffers, because later windows still need the source pixels it replaces. Edges use scalar steps,
 * the rest the kernel slots.
 */
#include "pixel/box_blur.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "pixel/blur_lanes.h"
#include "pixel/kernel_slots.h"

namespace {

// Countdown to a forced failure; 0 means off. Set to 2, the first Allocate passes, the second
// brings it to 0 and throws, and later ones pass again.
int g_fail_allocation = 0;

template <class T>
std::unique_ptr<T[]> Allocate(size_t count) {
    if (g_fail_allocation > 0 && --g_fail_allocation == 0) throw std::bad_alloc();
    // The trailing parentheses zero the array; the column sums rely on it, as the first rows are
    // added straight onto them.
    return std::unique_ptr<T[]>(new T[count]());
}

template <class Lanes>
void AddRow(Lanes* sums, const uint32_t* row, int32_t count, bool argb, bool subtract) {
    static constexpr uint32_t kZero[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < count; ++i) {
        uint32_t v[4];
        if (argb) BlurPixelLanes<true>(row[i], v);
        else BlurPixelLanes<false>(row[i], v);
        if (subtract) BlurLanesStep(sums[i], kZero, v);
        else BlurLanesStep(sums[i], v, kZero);
    }
}

// The pass's two kernel slots, read at each call, and its average.
template <class Lanes, bool Argb>
struct PassSlots {
    static constexpr bool kNarrow = sizeof(Lanes) == sizeof(BlurLanes16);
    static BlurWindowSpanFn<Lanes> Window() {
        using K = KernelSlot;
        return SlotKernel<BlurWindowSpanFn<Lanes>>(kNarrow ? (Argb ? K::BlurWindow16Argb : K::BlurWindow16Xrgb)
                                                           : (Argb ? K::BlurWindow32Argb : K::BlurWindow32Xrgb));
    }
    static BlurColumnSpanFn<Lanes> Column() {
        using K = KernelSlot;
        return SlotKernel<BlurColumnSpanFn<Lanes>>(kNarrow ? (Argb ? K::BlurColumn16Argb : K::BlurColumn16Xrgb)
                                                           : (Argb ? K::BlurColumn32Argb : K::BlurColumn32Xrgb));
    }
    static uint32_t Average(uint32_t s, int32_t n) { return kNarrow ? BlurAverage16(s, n) : BlurAverage32(s, n); }
};

template <class Lanes, bool Argb>
void Pass(const PixelView& v, const PixelRect& r, const BlurKernelRange& k) {
    using Slots = PassSlots<Lanes, Argb>;
    const int32_t w = v.width, h = v.height;
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    // A row's source is last read when it leaves the column sums, -y0 rows further down, so its
    // output may land one row after that. With y0 = -2 the ring is 3: row 10 leaves at the end of
    // row 12 and is written at the start of row 13.
    const int32_t ring = 1 - k.y0;
    // A rect of fewer rows than the ring never reaches the later buffers.
    const int32_t buffers = std::min(ring, height);
    const int32_t c0 = std::max(r.left + k.x0, 0), c1 = std::min(r.right - 1 + k.x1, w - 1);
    const int32_t ncols = c1 - c0 + 1;

    // All scratch before the first pixel is written; one spare column sum
    // for the step after a row's last pixel, whose value is never used.
    auto cols_store = Allocate<Lanes>(size_t(ncols) + 1);
    auto ring_store = Allocate<uint32_t>(size_t(buffers) * size_t(width));
    auto table = Allocate<uint32_t*>(size_t(buffers));
    for (int32_t i = 0; i < buffers; ++i) table[i] = ring_store.get() + size_t(i) * size_t(width);
    Lanes* col = cols_store.get() - c0;  // col[c] for c0 <= c <= c1 + 1

    const int32_t r0 = std::max(r.top + k.y0, 0), r1 = std::min(r.top + k.y1, h - 1);
    int32_t rows = r1 - r0 + 1;
    for (int32_t y = r0; y <= r1; ++y) AddRow(col + c0, v.Row(y) + c0, ncols, Argb, false);

    int32_t left_count = r.left + k.x0 < 0 ? -(r.left + k.x0) : 0;
    // Pixels that cannot step a full window to the right. For w = 10, r.right = 10 and x1 = 2 it
    // is 3: pixel 7's window still fits, but the next column, 10, does not exist.
    const int32_t right_count = r.right + k.x1 >= w ? r.right + k.x1 - w + 1 : 0;
    int32_t mid = width - left_count - right_count;
    if (mid < 0) {
        mid = 0;
        left_count = width;
    }

    int32_t pending = ring, slot = 0;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        // The slot about to be refilled holds the output of row y - ring, so it must be copied out
        // first. During the first ring rows there is nothing to copy.
        if (pending > 0) --pending;
        else std::memcpy(v.Row(y - ring) + r.left, table[slot], size_t(width) * 4);

        const int32_t wl = std::max(r.left + k.x0, 0), wr = std::min(r.left + k.x1, w - 1);
        int32_t cols = wr - wl + 1;
        Lanes s{};
        for (int32_t c = wl; c <= wr; ++c) BlurLanesAdd(s, col[c], Lanes{});

        uint32_t* out = table[slot];
        int32_t x = r.left;
        // Steps pixels near the picture's sides, counting columns so that the divisor is the
        // number of pixels really covered. With w = 10, x0 = -2 and x1 = 2, cols runs 3, 4, 5 from
        // the left edge and falls back to 3 at the right.
        auto general = [&](int32_t end) {
            for (; x < end; ++x) {
                *out++ = BlurOutput<Argb>(s, cols * rows, Slots::Average);
                if (x + k.x0 >= 0) {
                    BlurLanesAdd(s, Lanes{}, col[x + k.x0]);
                    --cols;
                }
                if (x + k.x1 + 1 < w) {
                    BlurLanesAdd(s, col[x + k.x1 + 1], Lanes{});
                    ++cols;
                }
            }
        };
        general(r.left + left_count);
        if (mid > 0) {
            // The divisor is fixed here, because each window in this stretch has all its columns.
            // s comes back as the window sum of the next pixel, ready for the right edge.
            Slots::Window()(out, &s, col + x + k.x1 + 1, col + x + k.x0, cols * rows, mid);
            out += mid;
            x += mid;
        }
        general(r.right);

        if (y != r.bottom - 1) {
            const int32_t leaving = y + k.y0, entering = y + k.y1 + 1;
            const bool leaves = leaving >= 0, enters = entering < h;
            // Both rows still hold source pixels, as the ring delays their output. Swapping one
            // row for another keeps the row count; when neither lies in the picture, the sums stay
            // as they are.
            if (leaves && enters) {
                Slots::Column()(col + c0, v.Row(entering) + c0, v.Row(leaving) + c0, ncols);
            } else if (leaves) {
                AddRow(col + c0, v.Row(leaving) + c0, ncols, Argb, true);
                --rows;
            } else if (enters) {
                AddRow(col + c0, v.Row(entering) + c0, ncols, Argb, false);
                ++rows;
            }
        }
        if (++slot == ring) slot = 0;
    }
    // The last rows have no later row to flush them. With top 0, bottom 5 and ring 3, rows 2, 3, 4
    // come from slots 2, 0, 1.
    for (int32_t y = std::max(r.top, r.bottom - ring); y < r.bottom; ++y)
        std::memcpy(v.Row(y) + r.left, table[(y - r.top) % ring], size_t(width) * 4);
}

}  // namespace

void FailBlurAllocationForTest(int nth) { g_fail_allocation = nth; }

void BoxBlurPass16Xrgb(const PixelView& v, const PixelRect& r, const BlurKernelRange& k) { Pass<BlurLanes16, false>(v, r, k); }
void BoxBlurPass16Argb(const PixelView& v, const PixelRect& r, const BlurKernelRange& k) { Pass<BlurLanes16, true>(v, r, k); }
void BoxBlurPass32Xrgb(const PixelView& v, const PixelRect& r, const BlurKernelRange& k) { Pass<BlurLanes32, false>(v, r, k); }
void BoxBlurPass32Argb(const PixelView& v, const PixelRect& r, const BlurKernelRange& k) { Pass<BlurLanes32, true>(v, r, k); }

bool BoxBlur(const PixelView& view, PixelRect r, BlurKernelRange k, bool alpha) {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, view.width);
    r.bottom = std::min(r.bottom, view.height);
    // Compared, not subtracted: a far reversed rect would wrap round.
    if (!view.bits || r.right <= r.left || r.bottom <= r.top) return false;
    if (k.x1 < k.x0) std::swap(k.x0, k.x1);
    if (k.y1 < k.y0) std::swap(k.y0, k.y1);
    // The passes need a window that holds its own pixel (else the window
    // can miss the picture, and a window below the pixel has no ring).
    k.x0 = std::min(k.x0, 0);
    k.y0 = std::min(k.y0, 0);
    k.x1 = std::max(k.x1, 0);
    k.y1 = std::max(k.y1, 0);
    if (k.x0 == 0 && k.x1 == 0 && k.y0 == 0 && k.y1 == 0) return false;
    const int64_t area = (int64_t{k.y1} - k.y0 + 1) * (int64_t{k.x1} - k.x0 + 1);
    // At most 255 pixels of 255 give 65025, and the rounding half of 127 still fits a 16-bit lane.
    if (area < 256) {
        if (alpha) BoxBlurPass16Argb(view, r, k);
        else BoxBlurPass16Xrgb(view, r, k);
    } else if (area < (int64_t{1} << 24)) {
        if (alpha) BoxBlurPass32Argb(view, r, k);
        else BoxBlurPass32Xrgb(view, r, k);
    }
    return true;
}

bool BoxBlurXrgb(const PixelView& view, const PixelRect& rect, const BlurKernelRange& kernel) {
    return BoxBlur(view, rect, kernel, false);
}
bool BoxBlurArgb(const PixelView& view, const PixelRect& rect, const BlurKernelRange& kernel) {
    return BoxBlur(view, rect, kernel, true);
}
