/*
 * Bends a picture by shifting the points of a grid laid over it and copying each bent cell back
 * onto its straight counterpart. Update builds the grid from the first source that has a usable
 * size, then derives new point positions from the clock; Draw only reads those points and draws
 * nothing until they exist. A later source of another size does not rebuild the grid.
 */
#include "staging/effect_distortion.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "core/pseudo_random.h"
#include "display/bg.h"

KestEffectDistortion::DistortionPlugin::DistortionPlugin(int32_t cellWidth, int32_t cellHeight, float radiusRate,
                                                         float speedRate)
    : cell_width_(std::max(cellWidth, kMinCell)),
      cell_height_(std::max(cellHeight, kMinCell)),
      radius_rate_(radiusRate),
      speed_rate_(speedRate),
      random_(KestRand) {}

int32_t KestEffectDistortion::DistortionPlugin::GetFlags() {
    return KEST_EFFECTOR_DRAWN | KEST_EFFECTOR_DIRTY_ALWAYS;
}

void KestEffectDistortion::DistortionPlugin::Attach(KestSpriteEffector* effector) {
    effector_ = effector;
    if (effector_) effector_->SetAutoUpdate(true);
    clock_.Reset(0, 0);
}

void KestEffectDistortion::DistortionPlugin::Detach() {
    if (effector_) effector_->SetAutoUpdate(false);
    picture_.reset();
}

void KestEffectDistortion::DistortionPlugin::BuildGrid(int32_t width, int32_t height) {
    // In 64 bits: a cell size near the int range must not wrap the counts.
    const int64_t cw = cell_width_, ch = cell_height_;
    // Cells are rounded up, and one more point closes the last one. Width 100 with cell width 32
    // gives 4 cells and 5 points, at 0, 32, 64, 96 and 100; the clamp on restX pulls the last one
    // back from 128.
    columns_ = static_cast<int32_t>((width + cw - 1) / cw + 1);
    rows_ = static_cast<int32_t>((height + ch - 1) / ch + 1);
    points_.clear();
    points_.reserve(size_t(columns_) * size_t(rows_));
    for (int32_t r = 0; r < rows_; ++r) {
        for (int32_t c = 0; c < columns_; ++c) {
            GridPoint p;
            p.fixedX = c == 0 || c == columns_ - 1;
            p.fixedY = r == 0 || r == rows_ - 1;
            p.restX = static_cast<int32_t>(std::min<int64_t>(c * cw, width));
            p.restY = static_cast<int32_t>(std::min<int64_t>(r * ch, height));
            p.x = p.restX;
            p.y = p.restY;
            // Three values are drawn for border points too, row by row, so the same random
            // sequence reproduces the same grid. Without a source all three are 0 and every point
            // moves alike.
            const int n1 = random_ ? random_() % 100 - 50 : 0;
            const int n2 = random_ ? random_() % 100 - 50 : 0;
            const int n3 = random_ ? random_() % 100 - 50 : 0;
            p.phase = static_cast<float>(n1 / 10.0 * radius_rate_);
            p.angularSpeed = static_cast<float>(n2 * 0.00020943934 / 10 * radius_rate_);
            p.radiusSpeed = static_cast<float>(n3 * 0.000020943935 / 10 * speed_rate_);
            points_.push_back(p);
        }
    }
}

bool KestEffectDistortion::DistortionPlugin::Update(IGBg* source) {
    if (points_.empty()) {
        int32_t w = 0, h = 0;
        // Without a usable size the grid stays empty, so the next Update tries again.
        if (!source || FAILED(source->GetSize(&w, &h)) || w <= 0 || h <= 0) return true;
        BuildGrid(w, h);
    }
    const float t = static_cast<float>(clock_.GetTime());
    const float quarter = static_cast<float>(cell_width_ / 4);
    for (GridPoint& p : points_) {
        // The radius swings between 0 and twice the quarter: a cell width of 32 gives 0 to 16,
        // half a cell. Positions come from the absolute time and the rest point, so rounding
        // errors do not build up over frames.
        p.radius = (std::sin(t * p.radiusSpeed) + 1.0f) * quarter;
        const float angle = t * p.angularSpeed + p.phase;
        // A border point keeps the coordinate that holds it on its edge but may slide along that
        // edge; the four outer corners do not move at all.
        if (!p.fixedX) p.x = TruncToInt32(p.radius * std::sin(angle) + static_cast<float>(p.restX));
        if (!p.fixedY) p.y = TruncToInt32(p.radius * std::cos(angle) + static_cast<float>(p.restY));
    }
    return true;
}

void KestEffectDistortion::DistortionPlugin::Draw(IGBg* target, const RECT* clip, IGBg* source) {
    if (!target || !source || points_.empty()) return;
    for (int32_t r = 0; r + 1 < rows_; ++r) {
        for (int32_t c = 0; c + 1 < columns_; ++c) {
            const GridPoint* corners[4] = {&points_[size_t(r) * columns_ + c], &points_[size_t(r) * columns_ + c + 1],
                                           &points_[size_t(r + 1) * columns_ + c],
                                           &points_[size_t(r + 1) * columns_ + c + 1]};
            POINT moved[4], rest[4];
            for (int i = 0; i < 4; ++i) {
                moved[i] = POINT{corners[i]->x, corners[i]->y};
                rest[i] = POINT{corners[i]->restX, corners[i]->restY};
            }
            target->BltQuad(source, moved, rest, 255, clip, false, 0);
        }
    }
    const uint8_t alpha = effector_ ? effector_->GetAlpha() : 255;
    // The unwarped source goes on top with the remaining opacity: an effector alpha of 200 lays it
    // over at 55, and 0 covers the warp completely.
    if (alpha != 255) target->Blt(source, 0, 0, 255 - alpha, nullptr, nullptr, clip, 0);
}

KestEffectDistortion::KestEffectDistortion(int32_t cellWidth, int32_t cellHeight, float radiusRate, float speedRate)
    : distortion_(new DistortionPlugin(cellWidth, cellHeight, radiusRate, speedRate)) {
    SetPlugin(distortion_.get());
}
