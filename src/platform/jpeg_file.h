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
    // The bytes from the first scan's data to the end of the file: the
    // only ones that can hold pixels.
    size_t ScanBytes() const { return scan_bytes_; }
    bool Progressive() const { return progressive_; }
    // Starts the decoder: checks the frame against its scans and, for a
    // file of several scans, reads them all. False when damaged. Once.
    bool Start();
    // Decodes width x height opaque pixels, rows stride pixels apart, after
    // starting the decoder when that was not done. Once.
    bool Read(uint32_t* pixels, size_t stride);

    struct Decoder;

private:
    std::unique_ptr<Decoder> decoder_;
    bool ok_ = false, started_ = false, progressive_ = false;
    int width_ = 0, height_ = 0;
    size_t scan_bytes_ = 0;
};

// True when the bytes start like a JPEG (SOI and a marker).
bool LooksLikeJpeg(const uint8_t* data, size_t size);

// Encodes width x height pixels (stride in pixels; alpha ignored) as a
// baseline JPEG, or progressive. False on failure.
bool EncodeJpeg(int width, int height, const uint32_t* pixels, size_t stride, int quality, bool progressive,
                std::vector<uint8_t>& out);

}  // namespace platform
