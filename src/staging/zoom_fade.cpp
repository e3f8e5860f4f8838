/*
 * Draws a move from one framed picture to another. Update turns elapsed time into a stored
 * progress, and Draw reads it to work out one rectangle in which both pictures are painted, so
 * Update has to run before Draw for anything to move.
 */
#include "staging/zoom_fade.h"

#include "core/geometry.h"
#include "staging/fade_progress.h"

namespace {

// From a to b at k of 10000.
float Between(float a, float b, int32_t k) {
    // The early returns give the end values exactly and keep k outside 0 to 10000 from
    // overshooting; 0 to 100 at k 2500 gives 25.
    if (a == b) return a;
    if (k >= 10000) return b;
    if (k < 0) return a;
    const float f = static_cast<float>(k) / 10000.0f;
    return a * (1.0f - f) + b * f;
}

}  // namespace

SfZoomFade::SfZoomFade(const ZoomRecord* oldRecord, const ZoomRecord* newRecord) {
    if (oldRecord) old_ = *oldRecord;
    if (newRecord) new_ = *newRecord;
}

HRESULT SfZoomFade::Update(int durationMs, int elapsedMs, IGBg*) {
    progress_ = SineInOutProgress(durationMs, elapsedMs);
    return S_OK;
}

HRESULT SfZoomFade::Draw(IGBg* target, const RECT* clip, IGBg* frame) {
    if (!target) return S_OK;
    // Nothing else of either scene shows: black under the two pictures.
    target->Fill(0, nullptr);
    if (!frame) return S_OK;
    const int32_t k = TruncToInt32(progress_ * 10000.0f);
    const float zx = Between(old_.zoomX, new_.zoomX, k);
    const float zy = Between(old_.zoomY, new_.zoomY, k);
    const int32_t x = TruncToInt32(Between(static_cast<float>(old_.x), static_cast<float>(new_.x), k));
    const int32_t y = TruncToInt32(Between(static_cast<float>(old_.y), static_cast<float>(new_.y), k));
    // The frame lends only its size; its pixels are not drawn.
    const SIZE screen = *frame->GetExtent();
    const int32_t w = TruncToInt32(static_cast<float>(screen.cx) * zx);
    const int32_t h = TruncToInt32(static_cast<float>(screen.cy) * zy);
    if (w <= 0 || h <= 0) return S_OK;
    // The centre of the 800 x 600 frame the director works in.
    const int64_t left = 400 - w / 2 + int64_t{x}, top = 300 - h / 2 + int64_t{y};
    // The sums are 64-bit, so an offset too large for the casts below draws no picture instead of
    // wrapping.
    if (left < INT32_MIN || left > INT32_MAX || top < INT32_MIN || top > INT32_MAX) return S_OK;
    const SIZE size{w, h};
    int32_t opacity = 255;
    if (old_.picture) {
        target->Blt(old_.picture.get(), int32_t(left), int32_t(top), 255, nullptr, &size, clip, 2);
        // At k 5000 this is 127.5, cut to 127. Without an old picture the new one stays at 255.
        opacity = k >= 10000 ? 255 : k < 0 ? 0 : TruncToInt32(static_cast<float>(k) / 10000.0f * 255.0f);
    }
    if (new_.picture) target->Blt(new_.picture.get(), int32_t(left), int32_t(top), opacity, nullptr, &size, clip, 2);
    return S_OK;
}
