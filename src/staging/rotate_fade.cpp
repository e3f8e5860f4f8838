/*
 * Turns and zooms the old scene and the new one while the new one fades in on top. Update turns
 * the elapsed time into a progress, Pose derives both scenes' angles and scales from it, and Draw
 * asks Pose afresh on each call, so the picture moves only as Update is called. Begin supplies the
 * old scene, which stays referenced after End until the next Begin or the end of the object.
 */
#include "staging/rotate_fade.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "staging/fade_progress.h"

namespace {

// The screen's quad turned by a and scaled by z about its centre.
void TurnedQuad(int32_t w, int32_t h, float a, float z, POINT* quad) {
    const int32_t hw = w / 2, hh = h / 2;
    // The corner order must match that of source in Draw, or the picture comes out twisted.
    const POINT corners[4] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
    const float c = std::cos(a), s = std::sin(a);
    for (int i = 0; i < 4; ++i) {
        const float x = static_cast<float>(corners[i].x), y = static_cast<float>(corners[i].y);
        // With y running downwards a positive angle turns clockwise. The 0.5 rounds positive
        // results to the nearest pixel: at a = 0, z = 1 and w = 800 the left corners give -400 +
        // 0.5 + 400, cut to 0.
        quad[i] = {TruncToInt32(z * (x * c - y * s) + 0.5f + static_cast<float>(hw)),
                   TruncToInt32(z * (x * s + y * c) + 0.5f + static_cast<float>(hh))};
    }
}

// The whole picture, scaled by z about the screen's centre.
void DrawZoomed(IGBg* target, IGBg* picture, int32_t w, int32_t h, float z, int32_t opacity, const RECT* clip) {
    const SIZE size{TruncToInt32(static_cast<float>(w) * z), TruncToInt32(static_cast<float>(h) * z)};
    // At z = 2 a width of 800 becomes 1600 and starts at 400 - 800 = -400, so the centre stays
    // put.
    target->Blt(picture, w / 2 - size.cx / 2, h / 2 - size.cy / 2, opacity, nullptr, &size, clip, 0);
}

}  // namespace

HRESULT SfRotateFade::Begin(int, IGBg* oldFrame) {
    old_frame_ = ref_ptr<IGBg>(oldFrame);
    return S_OK;
}

HRESULT SfRotateFade::Update(int durationMs, int elapsedMs, IGBg*) {
    progress_ = QuadOutProgress(durationMs, elapsedMs);
    return S_OK;
}

RotatePose SfRotateFade::Pose() const {
    RotatePose pose;
    const int32_t l = TruncToInt32(progress_ * 1000.0f);
    const float a = turns_ * kFadePi * 2.0f;
    const float lf = static_cast<float>(l);
    // The old scene turns along a quarter cosine over 1200 steps of which
    // only 1000 are run: it stops near 0.741 of the angle.
    if (a == 0.0f || l < 0) {
        pose.oldAngle = 0.0f;
    } else if (l >= 1200) {
        pose.oldAngle = a;
    } else {
        // At l = 600 the factor is 1 - cos(45 degrees), about 0.293: of half a turn some 53
        // degrees are done.
        pose.oldAngle = a * (1.0f - std::cos((static_cast<float>(std::min(l, 1200)) / 1200.0f) * kFadePi * 0.5f));
    }
    if (a == 0.0f || l >= 1000) {
        pose.newAngle = 0.0f;
    } else if (l < 0) {
        pose.newAngle = a;
    } else {
        const float r = (lf - 1000.0f) / 1000.0f;
        // r runs from -1 to 0, so the new scene turns back to upright, fast at first: at l = 500 a
        // quarter of the angle is left.
        pose.newAngle = a * r * r;
    }
    if (flags_ & kRotateReverse) {
        pose.oldAngle = -pose.oldAngle;
        pose.newAngle = -pose.newAngle;
    }
    if (l >= 1000) {
        pose.oldScale = 2.0f;
        pose.newScale = 1.0f;
    } else if (l < 0) {
        pose.oldScale = 1.0f;
        pose.newScale = 2.0f;
    } else {
        const float r = (lf - 1000.0f) / 1000.0f;
        // At l = 500 the old scale is about 1.293 and the new one 1.25.
        pose.oldScale = 1.0f + (1.0f - std::cos((lf / 1000.0f) * kFadePi * 0.5f));
        pose.newScale = 1.0f + r * r;
    }
    return pose;
}

HRESULT SfRotateFade::Draw(IGBg* target, const RECT* clip, IGBg* frame) {
    if (!target) return S_OK;
    const SIZE screen = *target->GetExtent();
    const int32_t w = screen.cx, h = screen.cy;
    const RotatePose pose = Pose();
    const POINT source[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    POINT quad[4];
    // Not cleared first: where the old scene leaves the target uncovered,
    // what it already holds shows.
    if (IGBg* old = old_frame_.get()) {
        // The turned quad already carries the scale, so once the turn bit is set the zoom bit
        // changes nothing.
        if (flags_ & kRotateOldTurns) {
            TurnedQuad(w, h, pose.oldAngle, pose.oldScale, quad);
            target->BltQuad(old, source, quad, 255, clip, false, 0);
        } else if (flags_ & kRotateOldZooms) {
            DrawZoomed(target, old, w, h, pose.oldScale, 255, clip);
        } else {
            target->Blt(old, 0, 0, 255, nullptr, nullptr, clip, 0);
        }
    }
    if (!frame) return S_OK;
    const int32_t opacity = std::clamp(TruncToInt32(progress_ * 255.0f), 0, 255);
    if (flags_ & kRotateNewTurns) {
        TurnedQuad(w, h, pose.newAngle, pose.newScale, quad);
        target->BltQuad(frame, source, quad, opacity, clip, false, 0);
    } else if (flags_ & kRotateNewZooms) {
        DrawZoomed(target, frame, w, h, pose.newScale, opacity, clip);
    } else {
        target->Blt(frame, 0, 0, opacity, nullptr, nullptr, clip, 0);
    }
    return S_OK;
}
