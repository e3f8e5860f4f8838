// The four picture-loader components of the loader module, each reading the
// whole rest of its stream and decoding it in memory.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "display/bg_loader.h"

class IGInterfaceMng;

struct PictureFormat {
    size_t head_size;  // bytes CanLoad looks at
    bool (*looks_like)(const uint8_t* head, size_t size);
    HRESULT (*decode)(const uint8_t* data, size_t size, ref_ptr<IGBg>& out);
};

class KestBgFileLoader final : public kest_unknown<IGBgLoader> {
public:
    explicit KestBgFileLoader(const PictureFormat& format) : format_(format) {}

    // 0, or KEST_E_PICTURE_KIND; the position is put back.
    HRESULT CanLoad(IGStream* stream) override;
    HRESULT Reserved() override { return E_FAIL; }
    HRESULT Load(IGStream* stream, IGBg** out, int32_t flags) override;

private:
    const PictureFormat& format_;
};

extern const PictureFormat kPgxFormat, kBmpFormat, kJpegFormat, kPngFormat;

// Registers the loaders under their class ids (".pgx", ".bmp", ".jpg", ".png").
void RegisterPictureLoaders(IGInterfaceMng* manager);

// The PNG and JPEG decoders over the platform layer.
HRESULT DecodePngPicture(const uint8_t* data, size_t size, ref_ptr<IGBg>& out);
HRESULT DecodeJpegPicture(const uint8_t* data, size_t size, ref_ptr<IGBg>& out);
