// PNG files of 32-bit 0xAARRGGBB pixels, for saved frames and pictures.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Writes width x height pixels (stride in pixels) as an 8-bit RGBA PNG, or
// RGB when with_alpha is false. path is UTF-8. Returns false on failure.
bool SavePng(const std::string& path, int width, int height, const uint32_t* pixels, int stride, bool with_alpha);

// The same PNG as bytes in memory, for a caller that writes the file its
// own way; false (nothing printed) when libpng fails.
bool EncodePng(int width, int height, const uint32_t* pixels, int stride, bool with_alpha, std::string& out);

// Reads a PNG into 0xAARRGGBB pixels. Returns false for a missing or damaged
// file, never crashing on bad data.
bool LoadPng(const std::string& path, int& width, int& height, std::vector<uint32_t>& pixels);

// A PNG in memory: the header is read at construction, the pixels on demand.
class PngImage {
public:
    PngImage(const uint8_t* data, size_t size);
    ~PngImage();
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;

    bool Ok() const { return ok_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // An alpha channel or a transparent colour.
    bool HasAlpha() const { return has_alpha_; }
    // Decodes width x height pixels 0xAARRGGBB (alpha 0xFF without an
    // alpha channel), rows stride pixels apart. Once.
    bool Read(uint32_t* pixels, size_t stride);

    struct Decoder;

private:
    std::unique_ptr<Decoder> decoder_;
    bool ok_ = false, has_alpha_ = false;
    int width_ = 0, height_ = 0;
};

// True when the bytes start with the PNG signature.
bool LooksLikePng(const uint8_t* data, size_t size);

}  // namespace platform
