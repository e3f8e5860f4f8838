// PNG files of 32-bit 0xAARRGGBB pixels, for saved frames and pictures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Writes width x height pixels (stride in pixels) as an 8-bit RGBA PNG, or
// RGB when with_alpha is false. path is UTF-8. Returns false on failure.
bool SavePng(const std::string& path, int width, int height, const uint32_t* pixels, int stride, bool with_alpha);

// Reads a PNG into 0xAARRGGBB pixels. Returns false for a missing or damaged
// file, never crashing on bad data.
bool LoadPng(const std::string& path, int& width, int& height, std::vector<uint32_t>& pixels);

}  // namespace platform
