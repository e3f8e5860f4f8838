/*
 * Breaks the old frame into square panels that turn, grow and fade away over the new frame, one
 * after another in one of eight orders. Begin has to come first: it splits the duration, copies
 * the old frame into a work picture of whole cells and fills the panel records. Update then works
 * out each panel's corners and opacity from the elapsed time, and Draw paints the new frame with
 * the panels on top. If Begin finds no usable old frame, there are no panels and Draw shows the
 * new frame alone.
 */
#include "staging/panel_fade.h"

#include <algorithm>
#include <cmath>

#include "core/class_ids.h"
#include "core/geometry.h"
#include "core/instance_mng.h"
#include "staging/fade_progress.h"

// Patterns 2 and 3 count from 0; pattern 6 repeats some entries, so those
// panels start together.
const int32_t kPanelOrders[8][48] = {
    {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
     25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48},
    {7,  1,  7,  13, 18, 22, 25, 27, 13, 8,  2,  8,  14, 19, 23, 26, 18, 14, 9,  3,  9,  15, 20, 24,
     22, 19, 15, 10, 4,  10, 16, 21, 25, 23, 20, 16, 11, 5,  11, 17, 27, 26, 24, 21, 17, 12, 6,  12},
    {47, 46, 45, 44, 43, 42, 41, 40, 24, 23, 22, 21, 20, 19, 18, 39, 25, 8,  7,  6,  5,  4,  17, 38,
     26, 9,  0,  1,  2,  3,  16, 37, 27, 10, 11, 12, 13, 14, 15, 36, 28, 29, 30, 31, 32, 33, 34, 35},
    {0,  1,  2,  3,  4,  5,  6,  7,  23, 24, 25, 26, 27, 28, 29, 8,  22, 39, 40, 41, 42, 43, 30, 9,
     21, 38, 47, 46, 45, 44, 31, 10, 20, 37, 36, 35, 34, 33, 32, 11, 19, 18, 17, 16, 15, 14, 13, 12},
    {1, 7,  13, 19, 25, 31, 37, 43, 2, 8,  14, 20, 26, 32, 38, 44, 3, 9,  15, 21, 27, 33, 39, 45,
     4, 10, 16, 22, 28, 34, 40, 46, 5, 11, 17, 23, 29, 35, 41, 47, 6, 12, 18, 24, 30, 36, 42, 48},
    {6, 12, 18, 24, 30, 36, 42, 48, 5, 11, 17, 23, 29, 35, 41, 47, 4, 10, 16, 22, 28, 34, 40, 46,
     3, 9,  15, 21, 27, 33, 39, 45, 2, 8,  14, 20, 26, 32, 38, 44, 1, 7,  13, 19, 25, 31, 37, 43},
    {48, 47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 20, 19, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25,
     24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 13, 14, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1},
    {16, 22, 16, 11, 7,  4,  2,  1,  11, 17, 23, 17, 12, 8,  5,  3,  7, 12, 18, 24, 18, 13, 9,  6,
     4,  8,  13, 19, 25, 19, 14, 10, 2,  5,  9,  14, 20, 26, 20, 15, 1, 3,  6,  10, 15, 21, 27, 21},
};

namespace {

constexpr float kFinalAngle = 0.5235987f;  // 30 degrees

}  // namespace

HRESULT SfPanelFade::Begin(int durationMs, IGBg* oldFrame) {
    // Half the duration moves each panel, the rest spreads their starts.
    const float half = static_cast<float>(static_cast<uint32_t>(durationMs)) * 0.5f;
    // The spread is what remains after truncation, so the two parts add up to the duration: 1001
    // gives 500 and 501.
    panel_time_ = TruncToInt32(half);
    spread_ = static_cast<int32_t>(static_cast<uint32_t>(durationMs) - static_cast<uint32_t>(panel_time_));
    panels_.clear();
    work_.reset();
    if (!oldFrame || !oldFrame->GetRows()) return S_OK;
    const SIZE size = *oldFrame->GetExtent();
    const int32_t w = size.cx, h = size.cy;
    if (w <= 0 || h <= 0) return S_OK;
    // The smallest square cell that covers the frame with at most 6 rows and 8 columns, the size
    // of an order table. A 1280 x 720 frame gives max(120, 160) = 160, so 8 columns and 5 rows.
    const int32_t s = std::max((h + 5) / 6, (w + 7) / 8);
    const int32_t cols = (w + s - 1) / s, rows = (h + s - 1) / s;
    // The cells may cover more than the frame; the surplus is split between both sides. In the
    // 1280 x 720 case the rows cover 800, so border_y is 40. The panel centres subtract it again
    // to get back to frame coordinates.
    const int32_t border_x = (cols * s - w) / 2, border_y = (rows * s - h) / 2;
    cell_ = s;
    work_ = NewById<IGBg>(CLSID_KestBg);
    // A failed work picture is not an error to the caller: the transition goes on without panels.
    if (!work_ || FAILED(work_->Create(cols * s, rows * s, false, false))) {
        work_.reset();
        return S_OK;
    }
    work_->Blt(oldFrame, border_x, border_y, 255, nullptr, nullptr, nullptr, 0);

    const int32_t* order = kPanelOrders[pattern_ >= 0 && pattern_ <= 7 ? pattern_ : 0];
    // The largest entry of the first rows x cols, read as one run.
    const int32_t m = *std::max_element(order, order + rows * cols);
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < cols; ++x) {
            PanelRecord p;
            p.centerX = x * s + s / 2 - border_x;
            p.centerY = y * s + s / 2 - border_y;
            // Dividing by m + 1 keeps the last start below the spread on a grid of 8 columns. With
            // a duration of 1000, pattern 0 and 48 cells, the last delay is 48 x 500 / 49 = 489,
            // so that panel is done at 989. The product is taken in 64 bits so that it cannot
            // overflow.
            p.delay = static_cast<int32_t>(int64_t{order[y * 8 + x]} * spread_ / (m + 1));
            p.source = {POINT{x * s, y * s}, POINT{(x + 1) * s, y * s}, POINT{x * s, (y + 1) * s},
                        POINT{(x + 1) * s, (y + 1) * s}};
            // Gives the record its corners and opacity, so Draw can be called before the first
            // Update.
            Place(p, 0);
            panels_.push_back(p);
        }
    }
    // The panel that starts first lies on top.
    std::stable_sort(panels_.begin(), panels_.end(),
                     [](const PanelRecord& a, const PanelRecord& b) { return a.delay > b.delay; });
    return S_OK;
}

// Sets a panel for u milliseconds after its own start, from the time alone and not from its last
// position. The clamp holds a panel at its starting state before its delay has passed and at its
// end state afterwards.
void SfPanelFade::Place(PanelRecord& panel, int64_t u) const {
    const int32_t d = panel_time_;
    u = std::clamp<int64_t>(u, 0, std::max(d, 0));
    float angle = kFinalAngle, scale = 1.2f;
    panel.opacity = 0;
    // The end state is set directly, with opacity exactly 0. This also covers a panel time of 0,
    // as with a duration of 1, where the division below would be by zero.
    if (u != d) {
        const float df = static_cast<float>(d), uf = static_cast<float>(u);
        const float q = QuadOutProgress(d, static_cast<int>(u));
        angle = q * kFinalAngle;
        // Grows along a quarter sine, about 1.14 halfway, and meets the 1.2 of the end state
        // without a jump.
        scale = 1.0f + 0.2f * std::sin((uf / df) * kFadePi * 0.5f);
        panel.opacity = static_cast<uint8_t>(std::clamp(TruncToInt32((1.0f - q) * 255.0f), 0, 255));
    }
    // The cell's own square: at rest the panels tile the old frame exactly.
    const int32_t h = cell_ / 2;
    // Same corner order as the source points: top left, top right, bottom left, bottom right. The
    // two must match or the picture twists.
    const POINT offsets[4] = {{-h, -h}, {h, -h}, {-h, h}, {h, h}};
    const float c = std::cos(angle), sn = std::sin(angle);
    for (int i = 0; i < 4; ++i) {
        const float x = static_cast<float>(offsets[i].x), y = static_cast<float>(offsets[i].y);
        panel.destination[i] = {TruncToInt32(scale * (x * c - y * sn) + static_cast<float>(panel.centerX)),
                                TruncToInt32(scale * (x * sn + y * c) + static_cast<float>(panel.centerY))};
    }
}

HRESULT SfPanelFade::Update(int, int elapsedMs, IGBg*) {
    // Negative until the panel's delay has passed, which Place treats as 0.
    for (PanelRecord& p : panels_) Place(p, int64_t{elapsedMs} - p.delay);
    return S_OK;
}

HRESULT SfPanelFade::Draw(IGBg* target, const RECT* clip, IGBg* frame) {
    if (!target) return S_OK;
    if (frame) target->Blt(frame, 0, 0, 255, nullptr, nullptr, clip, 0);
    if (!work_) return S_OK;
    for (const PanelRecord& p : panels_)
        target->BltQuad(work_.get(), p.source.data(), p.destination.data(), p.opacity, clip, false, 0);
    return S_OK;
}
