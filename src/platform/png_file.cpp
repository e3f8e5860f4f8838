/*
 * Writes and reads PNG images as 32-bit pixels laid out 0xAARRGGBB. Encoding goes through libpng's
 * row writer into a string, which SavePng then puts on disk, so a failed encode never touches the
 * file. Reading uses libpng's simplified API, either in one step from a file or in two from
 * memory: the PngImage constructor reads the header, so that the caller can size a buffer, and
 * Read fills it.
 */
#include "platform/png_file.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <string>

namespace platform {

namespace {

void AppendToString(png_structp png, png_bytep data, png_size_t size) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}
void NoFlush(png_structp) {}
// libpng's own handlers print; the caller reports the failure instead.
[[noreturn]] void JumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

}  // namespace

// The stride counts pixels, not bytes, and may exceed the width. On failure out is left empty,
// never holding a partial image.
bool EncodePng(int width, int height, const uint32_t* pixels, int stride, bool with_alpha, std::string& out) {
    out.clear();
    if (width <= 0 || height <= 0 || !pixels || stride < width) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    const int channels = with_alpha ? 4 : 3;
    // Built before setjmp, so an error jump passes over no live destructor and the buffer is freed
    // by the normal return.
    std::vector<png_byte> row(static_cast<size_t>(width) * channels);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return false;
    }
    png_set_write_fn(png, &out, AppendToString, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 with_alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint32_t* src = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        png_byte* d = row.data();
        for (int x = 0; x < width; ++x) {
            // Shifts make the byte order independent of the machine: 0x80112233 is written as 11
            // 22 33, followed by 80 when alpha is kept.
            uint32_t p = src[x];
            *d++ = static_cast<png_byte>(p >> 16);
            *d++ = static_cast<png_byte>(p >> 8);
            *d++ = static_cast<png_byte>(p);
            if (with_alpha) *d++ = static_cast<png_byte>(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool SavePng(const std::string& path, int width, int height, const uint32_t* pixels, int stride, bool with_alpha) {
    std::string bytes;
    if (!EncodePng(width, height, pixels, stride, with_alpha, bytes)) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs even after a short write, and its result counts because buffered bytes may only
    // fail to reach the disk at that point.
    return (std::fclose(f) == 0) && written;
}

bool LoadPng(const std::string& path, int& width, int& height, std::vector<uint32_t>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Checked before allocating, since the header alone decides the size: the largest accepted
    // image takes 16384 * 16384 * 4 bytes, or 1 GiB.
    if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB
    std::vector<uint32_t> buf(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // The outputs are assigned only after a full decode, so a failed load leaves the caller's
    // values untouched.
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    pixels = std::move(buf);
    return true;
}

// Carries libpng's read state from the constructor to Read.
struct PngImage::Decoder {
    png_image image{};
};

bool LooksLikePng(const uint8_t* data, size_t size) {
    return size >= 8 && png_sig_cmp(const_cast<png_bytep>(data), 0, 8) == 0;
}

PngImage::PngImage(const uint8_t* data, size_t size) : decoder_(std::make_unique<Decoder>()) {
    png_image& image = decoder_->image;
    image.version = PNG_IMAGE_VERSION;
    if (!data || !LooksLikePng(data, size)) return;
    // libpng keeps a pointer to data rather than a copy, so the bytes must stay alive until Read
    // has finished.
    if (!png_image_begin_read_from_memory(&image, data, size)) return;
    width_ = static_cast<int>(image.width);
    height_ = static_cast<int>(image.height);
    has_alpha_ = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    ok_ = image.width > 0 && image.height > 0 && image.width <= 0x7FFFFFFFu && image.height <= 0x7FFFFFFFu;
}

// Releases the state of an image whose header was read but whose pixels never were; after a
// finished read there is nothing left to free.
PngImage::~PngImage() { png_image_free(&decoder_->image); }

bool PngImage::Read(uint32_t* pixels, size_t stride) {
    // The stride is in pixels. Its upper limit keeps the byte count within a signed 32-bit value:
    // 0x1FFFFFFF * 4 is 0x7FFFFFFC.
    if (!ok_ || !pixels || stride < static_cast<size_t>(width_) || stride > 0x1FFFFFFFu) return false;
    // png_image_finish_read frees the state whether it succeeds or not, so the pixels can be read
    // only once and a second call returns false.
    ok_ = false;
    png_image& image = decoder_->image;
    image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB
    return png_image_finish_read(&image, nullptr, pixels, static_cast<png_int_32>(stride * 4), nullptr) != 0;
}

}  // namespace platform
