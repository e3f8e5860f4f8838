// JPEG pictures in memory, decoded by libjpeg into 0xAARRGGBB pixels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// Reads the header at construction; the pixels on demand. A damaged or
// truncated file fails (libjpeg's warnings count as errors here, so a cut
// file is never padded out to a picture).
class JpegImage {
public:
    JpegImage(const uint8_t* data, size_t size);
    ~JpegImage();
    JpegImage(const JpegImage&) = delete;
    JpegImage& operator=(const JpegImage&) = delete;

    bool Ok() const { return ok_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Decodes width x height opaque pixels, rows stride pixels apart. Once.
    bool Read(uint32_t* pixels, size_t stride);

    struct Decoder;

private:
    std::unique_ptr<Decoder> decoder_;
    bool ok_ = false;
    int width_ = 0, height_ = 0;
};

// True when the bytes start like a JPEG (SOI and a marker).
bool LooksLikeJpeg(const uint8_t* data, size_t size);

// Encodes width x height pixels (stride in pixels; alpha ignored) as a
// baseline JPEG, or progressive. False on failure.
bool EncodeJpeg(int width, int height, const uint32_t* pixels, size_t stride, int quality, bool progressive,
                std::vector<uint8_t>& out);

}  // namespace platform
