/*
 * Decodes JPEG bytes in memory into 32-bit pixels, and encodes such pixels, through libjpeg.
 * Decoding runs in stages on one decoder object: the constructor reads the header, Start begins
 * decompression and Read fetches the rows, with ok_ false once a stage has failed. libjpeg reports
 * fatal errors through a callback that must not return, so the callbacks here leave by longjmp,
 * and each decoding or encoding function sets its own landing point first.
 */
#include "platform/jpeg_file.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace platform {

struct JpegImage::Decoder {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    bool created = false;
};

namespace {

[[noreturn]] void OnError(j_common_ptr info) {
    auto* decoder = static_cast<JpegImage::Decoder*>(info->client_data);
    std::longjmp(decoder->jump, 1);
}

// Warnings (a cut file, corrupt data the library would skip) end the decode.
void OnMessage(j_common_ptr info, int level) {
    // libjpeg passes -1 for a warning and 0 or more for trace messages, which are dropped here.
    if (level < 0) OnError(info);
}

}  // namespace

bool LooksLikeJpeg(const uint8_t* data, size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

JpegImage::JpegImage(const uint8_t* data, size_t size) : decoder_(std::make_unique<Decoder>()) {
    if (!data || size == 0 || size > 0xFFFFFFFFu) return;
    Decoder* d = decoder_.get();
    d->info.err = jpeg_std_error(&d->errors);
    d->errors.error_exit = OnError;
    d->errors.emit_message = OnMessage;
    // jpeg_create_decompress clears the struct but keeps err and client_data; an error inside it
    // already needs both.
    d->info.client_data = d;
    if (setjmp(d->jump)) return;
    jpeg_create_decompress(&d->info);
    d->created = true;
    // The source keeps this pointer, not a copy, so the caller's bytes must stay valid until Read
    // is done.
    jpeg_mem_src(&d->info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&d->info, TRUE) != JPEG_HEADER_OK) return;
    d->info.out_color_space = JCS_EXT_BGRA;  // 0xAARRGGBB little-endian, alpha 0xFF
    width_ = static_cast<int>(d->info.image_width);
    height_ = static_cast<int>(d->info.image_height);
    // The header ends with the first scan's header: what the source still
    // holds is the scan data and whatever follows it.
    scan_bytes_ = d->info.src->bytes_in_buffer;
    progressive_ = d->info.progressive_mode != 0;
    ok_ = width_ > 0 && height_ > 0;
}

JpegImage::~JpegImage() {
    if (decoder_ && decoder_->created) jpeg_destroy_decompress(&decoder_->info);
}

bool JpegImage::Start() {
    if (!ok_ || started_) return ok_ && started_;
    // Cleared first, so that a jump out of the library leaves the image failed.
    ok_ = false;
    Decoder* d = decoder_.get();
    // The constructor's landing point ended when it returned, so the jump is set anew.
    if (setjmp(d->jump)) return false;
    jpeg_start_decompress(&d->info);
    // Read provides room for width_ pixels of four bytes in each row; another output shape would
    // not fit it.
    if (d->info.output_width != static_cast<JDIMENSION>(width_) ||
        d->info.output_height != static_cast<JDIMENSION>(height_) || d->info.output_components != 4)
        return false;
    started_ = ok_ = true;
    return true;
}

bool JpegImage::Read(uint32_t* pixels, size_t stride) {
    if (!ok_ || !pixels || stride < static_cast<size_t>(width_)) return false;
    if (!Start()) return false;
    // Stays false after success too: the decoder is used up, and a second Read returns false.
    ok_ = false;
    Decoder* d = decoder_.get();
    if (setjmp(d->jump)) return false;
    while (d->info.output_scanline < d->info.output_height) {
        // With a stride of 128, row 2 starts at pixel 256 even if the picture is 100 wide.
        JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels + d->info.output_scanline * stride);
        if (jpeg_read_scanlines(&d->info, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&d->info);
    return true;
}

namespace {
struct Encoder {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};
[[noreturn]] void OnEncodeError(j_common_ptr info) {
    std::longjmp(static_cast<Encoder*>(info->client_data)->jump, 1);
}
}  // namespace

bool EncodeJpeg(int width, int height, const uint32_t* pixels, size_t stride, int quality, bool progressive,
                std::vector<uint8_t>& out) {
    out.clear();
    if (width <= 0 || height <= 0 || !pixels || stride < static_cast<size_t>(width)) return false;
    // On the heap, so its fields keep their values across a longjmp.
    auto e = std::make_unique<Encoder>();
    e->info.err = jpeg_std_error(&e->errors);
    e->errors.error_exit = OnEncodeError;
    e->info.client_data = e.get();
    if (setjmp(e->jump)) {
        jpeg_destroy_compress(&e->info);
        std::free(e->buffer);
        return false;
    }
    jpeg_create_compress(&e->info);
    jpeg_mem_dest(&e->info, &e->buffer, &e->size);
    e->info.image_width = static_cast<JDIMENSION>(width);
    e->info.image_height = static_cast<JDIMENSION>(height);
    e->info.input_components = 4;
    e->info.in_color_space = JCS_EXT_BGRX;
    // The defaults depend on in_color_space and overwrite earlier settings, so quality and
    // progression come after them.
    jpeg_set_defaults(&e->info);
    jpeg_set_quality(&e->info, quality, TRUE);
    if (progressive) jpeg_simple_progression(&e->info);
    jpeg_start_compress(&e->info, TRUE);
    while (e->info.next_scanline < e->info.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(pixels + e->info.next_scanline * stride));
        jpeg_write_scanlines(&e->info, &row, 1);
    }
    jpeg_finish_compress(&e->info);
    // jpeg_finish_compress has stored the final buffer and size; the buffer came from malloc,
    // hence free.
    out.assign(e->buffer, e->buffer + e->size);
    jpeg_destroy_compress(&e->info);
    std::free(e->buffer);
    return true;
}

}  // namespace platform
