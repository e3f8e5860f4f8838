#include "modules/loader/picture_loaders.h"

#include <algorithm>
#include <vector>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "modules/loader/bmp_reader.h"
#include "modules/loader/loader_common.h"
#include "modules/loader/pgx_format.h"
#include "platform/large_block.h"
#include "platform/jpeg_file.h"
#include "platform/png_file.h"
#include "store/stream.h"

namespace {

// Compressed data can only hold so many pixels: deflate expands at most
// 1032 times and a PNG row holds at least one bit per pixel; a JPEG's scans
// spend at least two bits on each 8 x 8 block in sequential order (its DC
// and end-of-block codes) and one in progressive order (its DC). Files
// promising more are damaged, and are refused before a picture of their
// size is made.
constexpr uint64_t kPngPixelsPerByte = 1032 * 8;
constexpr uint64_t kSequentialJpegPixelsPerByte = 32 * 8;
constexpr uint64_t kProgressiveJpegPixelsPerByte = 64 * 8;
constexpr uint64_t kAlwaysPlausible = 1u << 16;

bool Plausible(uint64_t pixels, size_t size, uint64_t per_byte) {
    return pixels <= kAlwaysPlausible || pixels / per_byte <= size;
}

// The file's bytes are read into a buffer kept from one picture to the
// next: a new buffer of a picture file's size costs a page fault a page on
// its first touch, which on some machines is as much as the decoding. The
// first is a large block big enough for most picture files (one fault).
// With the address sanitizer, a buffer of each file's own size, so that
// reading past it is caught.
constexpr size_t kKeptReadBuffer = platform::kAddressSanitizer ? 0 : size_t(8) << 20;
constexpr size_t kFirstReadBuffer = platform::kAddressSanitizer ? 0 : size_t(2) << 20;
platform::LargeBuffer& ReadBuffer() {
    thread_local platform::LargeBuffer buffer;
    return buffer;
}

bool LooksLikePngHead(const uint8_t* data, size_t size) { return platform::LooksLikePng(data, size); }
bool LooksLikeJpegHead(const uint8_t* data, size_t size) { return platform::LooksLikeJpeg(data, size); }

// `size`: the bytes that can hold pixels. A decoder that can be started
// first is: its frame is checked against its scans before the picture is made.
template <class Image>
HRESULT DecodeThrough(Image& image, bool alpha, size_t size, uint64_t per_byte, ref_ptr<IGBg>& out) {
    out.reset();
    if (!image.Ok()) return KEST_E_PICTURE_DAMAGED;
    if (!PictureSizeFits(image.Width(), image.Height())) return KEST_E_PICTURE_SIZE;
    if (!Plausible(uint64_t(image.Width()) * uint64_t(image.Height()), size, per_byte)) return KEST_E_PICTURE_DAMAGED;
    if constexpr (requires { image.Start(); }) {
        if (!image.Start()) return KEST_E_PICTURE_DAMAGED;
    }
    ref_ptr<IGBg> bg;
    HRESULT hr = NewLoadedBg(image.Width(), image.Height(), alpha, bg);
    if (FAILED(hr)) return hr;
    if (!image.Read(bg->GetBits(), static_cast<size_t>(image.Width()))) return KEST_E_PICTURE_DAMAGED;
    out = bg;
    return S_OK;
}

template <const PictureFormat& F>
class KestBgLoaderFactory final : public kest_unknown<IGFactory> {
public:
    IUnknown* CreateInstance() override { return static_cast<IUnknown*>(new (std::nothrow) KestBgFileLoader(F)); }
};

template <const PictureFormat& F>
void Register(IGInterfaceMng* manager, const GUID& clsid) {
    ref_ptr<IGFactory> factory(new KestBgLoaderFactory<F>());
    manager->RegisterFactory(clsid, factory.get());
}

}  // namespace

HRESULT DecodePngPicture(const uint8_t* data, size_t size, ref_ptr<IGBg>& out) {
    platform::PngImage image(data, size);
    return DecodeThrough(image, image.HasAlpha(), size, kPngPixelsPerByte, out);
}

HRESULT DecodeJpegPicture(const uint8_t* data, size_t size, ref_ptr<IGBg>& out) {
    platform::JpegImage image(data, size);
    return DecodeThrough(image, false, image.ScanBytes(),
                         image.Progressive() ? kProgressiveJpegPixelsPerByte : kSequentialJpegPixelsPerByte, out);
}

const PictureFormat kPgxFormat{kPgxHeaderSize, &LooksLikePgx, &DecodePgx};
const PictureFormat kBmpFormat{kBmpHeadSize, &LooksLikeBmp, &DecodeBmp};
const PictureFormat kJpegFormat{3, &LooksLikeJpegHead, &DecodeJpegPicture};
const PictureFormat kPngFormat{8, &LooksLikePngHead, &DecodePngPicture};

HRESULT KestBgFileLoader::CanLoad(IGStream* stream) {
    if (!stream) return KEST_E_PICTURE_KIND;
    const uint32_t pos = stream->GetPos();
    std::vector<uint8_t> head(format_.head_size);
    const uint32_t got = stream->Read(head.data(), static_cast<uint32_t>(head.size()));
    stream->Seek(pos);
    return got == head.size() && format_.looks_like(head.data(), head.size()) ? S_OK : KEST_E_PICTURE_KIND;
}

HRESULT KestBgFileLoader::Load(IGStream* stream, IGBg** out, int32_t) {
    if (!stream || !out) return E_FAIL;
    const uint32_t pos = stream->GetPos(), size = stream->GetSize();
    if (pos >= size) return KEST_E_PICTURE_DAMAGED;
    const size_t n = size - pos;
    platform::LargeBuffer& buffer = ReadBuffer();
    if (buffer.size() < n && !buffer.Reset(std::max(n, kFirstReadBuffer))) return KEST_E_PICTURE_NOMEMORY;
    // A very large file's buffer is not kept.
    struct Trim {
        platform::LargeBuffer& buffer;
        ~Trim() {
            if (buffer.size() > kKeptReadBuffer) buffer.Reset(0);
        }
    } trim{buffer};
    auto* bytes = static_cast<uint8_t*>(buffer.data());
    if (stream->Read(bytes, static_cast<uint32_t>(n)) != n) return KEST_E_PICTURE_DAMAGED;
    ref_ptr<IGBg> bg;
    HRESULT hr = format_.decode(bytes, n, bg);
    if (FAILED(hr)) return hr;
    return bg.copy_to(out);
}

void RegisterPictureLoaders(IGInterfaceMng* manager) {
    if (!manager) return;
    Register<kPgxFormat>(manager, CLSID_KestBgLoaderPgx);
    Register<kBmpFormat>(manager, CLSID_KestBgLoaderBmp);
    Register<kJpegFormat>(manager, CLSID_KestBgLoaderJpg);
    Register<kPngFormat>(manager, CLSID_KestBgLoaderPng);
}
