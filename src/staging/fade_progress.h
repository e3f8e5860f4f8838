// The eased progress (0 to 1) of the moving and blurring transitions, in
// float arithmetic with the engine's pi: 1 from the duration on, 0 before
// the start.
#pragma once
#include <cmath>

constexpr float kFadePi = 3.141592f;

// (cos(pi - (t / d) pi) + 1) / 2: slow at both ends.
inline float SineInOutProgress(int durationMs, int elapsedMs) {
    if (elapsedMs >= durationMs) return 1.0f;
    if (elapsedMs < 0) return 0.0f;
    const float r = static_cast<float>(elapsedMs) / static_cast<float>(durationMs);
    return (std::cos(kFadePi - r * kFadePi) + 1.0f) * 0.5f;
}

// 1 - ((t - d) / d)^2: fast, then slowing down.
inline float QuadOutProgress(int durationMs, int elapsedMs) {
    if (elapsedMs >= durationMs) return 1.0f;
    if (elapsedMs < 0) return 0.0f;
    const float d = static_cast<float>(durationMs);
    const float r = (static_cast<float>(elapsedMs) - d) / d;
    return 1.0f - r * r;
}
