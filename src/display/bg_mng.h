// The picture manager: turns a file name or a stream into a picture through
// the loader components, and keeps what it loaded in the shared picture
// cache (sizes counted as width x height x 4).
#pragma once
#include <cstdint>
#include <string>

#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "platform/win_types.h"

class IGBg;
class IGBgLoader;
class IGStream;
class IGIfCash1;

class IGBgMng : public IUnknown {
public:
    virtual HRESULT LoadFromStream(IGStream* stream, IGBg** out, const char* cacheName, int32_t tag) = 0;
    virtual HRESULT Load(const char* name, IGBg** out, int32_t tag) = 0;
    virtual HRESULT LoadFromStreamNoCache(IGStream* stream, IGBg** out) = 0;
    virtual HRESULT LoadNoCache(const char* name, IGBg** out) = 0;
    virtual HRESULT ClearCache() = 0;
    virtual HRESULT SetCacheLimit(uint32_t bytes) = 0;
    virtual HRESULT SetBaseFolder(const char* text) = 0;
    virtual HRESULT TrimCache() = 0;
    virtual HRESULT AddToCache(const char* name, IGBg* picture, int32_t tag) = 0;
    virtual HRESULT FindInCache(const char* name, IGBg** out) = 0;
    virtual ~IGBgMng() = default;
};

class KestBgMng final : public kest_unknown<IGBgMng> {
public:
    // Every new manager sets the shared limit to this again.
    static constexpr uint32_t kDefaultCacheLimit = 10000000;

    KestBgMng();
    ~KestBgMng() override;

    HRESULT LoadFromStream(IGStream* stream, IGBg** out, const char* cacheName, int32_t tag) override;
    HRESULT Load(const char* name, IGBg** out, int32_t tag) override;
    HRESULT LoadFromStreamNoCache(IGStream* stream, IGBg** out) override;
    HRESULT LoadNoCache(const char* name, IGBg** out) override;
    HRESULT ClearCache() override;
    HRESULT SetCacheLimit(uint32_t bytes) override;
    HRESULT SetBaseFolder(const char* text) override;
    HRESULT TrimCache() override;
    HRESULT AddToCache(const char* name, IGBg* picture, int32_t tag) override;
    HRESULT FindInCache(const char* name, IGBg** out) override;

    const std::string& GetBaseFolder() const { return base_folder_; }

private:
    std::string base_folder_;
    ref_ptr<IGIfCash1> cache_;
};

// The loader class id for a name's extension (".pgx", ".bmp", ".jpg",
// ".png", any case), or null.
const GUID* BgLoaderIdForName(const char* name);

// True when no picture is read by name under `name` (its extension names no
// loader): the reader is told so, once a run, naming the stream `path` the
// picture would come from.
bool NoteNameReadsNoPicture(const char* name, const std::string& path);

// The stream read by the given loader as Load reads a file, without the
// cache: its CanLoad, then its Load, a refusal or failure shown naming the
// file (name).
HRESULT LoadBgWithLoader(IGBgLoader* loader, IGStream* stream, const char* name, IGBg** out);
