// Pictures for driving fader plug-ins by hand: made through the registry,
// filled solid or at random, read back pixel by pixel.
#pragma once
#include <cstdint>
#include <random>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "display/bg.h"

namespace fades {

inline ref_ptr<IGBg> Picture(int w, int h, uint32_t fill = 0) {
    ref_ptr<IGBg> bg = NewById<IGBg>(CLSID_KestBg);
    bg->Create(w, h, false, false);
    bg->Fill(fill, nullptr);
    return bg;
}

inline ref_ptr<IGBg> RandomPicture(int w, int h, std::mt19937& rng) {
    ref_ptr<IGBg> bg = Picture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bg->GetRows()[y][x] = rng();
    return bg;
}

inline uint32_t At(IGBg* bg, int x, int y) { return bg->GetRows()[y][x] & 0xFFFFFF; }

// True when every pixel's colour equals the other picture's.
inline bool SameColours(IGBg* a, IGBg* b) {
    const SIZE s = *a->GetExtent();
    for (int y = 0; y < s.cy; ++y)
        for (int x = 0; x < s.cx; ++x)
            if (At(a, x, y) != At(b, x, y)) return false;
    return true;
}

}  // namespace fades
