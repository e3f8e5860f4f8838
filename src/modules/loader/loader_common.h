// What the picture loaders share: their result codes and the picture they
// decode into.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "display/bg.h"

// The data are damaged, cut short or cannot hold what the header says.
constexpr HRESULT KEST_E_PICTURE_DAMAGED = static_cast<HRESULT>(0x8004A001u);
// A side is 0 or over the picture's cap (kMaxBgSide).
constexpr HRESULT KEST_E_PICTURE_SIZE = static_cast<HRESULT>(0x8004A002u);
// A valid file of a kind this loader does not read (a BMP with RLE, a CMYK JPEG).
constexpr HRESULT KEST_E_PICTURE_UNSUPPORTED = static_cast<HRESULT>(0x8004A003u);
// The picture could not be made.
constexpr HRESULT KEST_E_PICTURE_NOMEMORY = static_cast<HRESULT>(0x8007000Eu);
// CanLoad: this is not a file of the loader's kind.
constexpr HRESULT KEST_E_PICTURE_KIND = static_cast<HRESULT>(0x8004A004u);

// Whether a size is within what a picture can be.
inline bool PictureSizeFits(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxBgSide && height <= kMaxBgSide;
}

// A new heap picture of that size made through the registry, or a failure
// code (KEST_E_PICTURE_SIZE, KEST_E_PICTURE_NOMEMORY).
HRESULT NewLoadedBg(int64_t width, int64_t height, bool alpha, ref_ptr<IGBg>& out);
