// Drives one picture loader as the picture manager does: CanLoad, which
// must keep the position, then Load; what loads must be a picture within
// the cap whose every pixel can be read.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "core/class_ids.h"
#include "display/bg.h"
#include "fuzz_registry.h"
#include "modules/loader/picture_loaders.h"
#include "store/stream.h"

inline int FuzzPictureLoader(const GUID& clsid, const uint8_t* data, size_t size) {
    static const bool ready = [] {
        if (!FuzzRegistryReady()) return false;
        RegisterPictureLoaders(GetInterfaceManager());
        return true;
    }();
    if (!ready || size > 0xFFFFFFFFu) return 0;
    ref_ptr<IGBgLoader> loader;
    if (FAILED(GetInterfaceManager()->CreateInstance(clsid, loader.out_ptr())) || !loader.get()) std::abort();
    ref_ptr<KestMemStream> in(new KestMemStream(const_cast<uint8_t*>(data), uint32_t(size)));
    if (FAILED(loader->CanLoad(in.get()))) {
        if (in->GetPos() != 0) std::abort();
        return 0;
    }
    if (in->GetPos() != 0) std::abort();
    IGBg* raw = nullptr;
    const HRESULT hr = loader->Load(in.get(), &raw, 0);
    ref_ptr<IGBg> bg;
    if (raw) bg.attach(raw);
    if (FAILED(hr)) {
        if (bg.get()) std::abort();
        return 0;
    }
    int32_t w = 0, h = 0;
    if (!bg.get()) std::abort();
    bg->GetSize(&w, &h);
    if (w < 1 || h < 1 || w > kMaxBgSide || h > kMaxBgSide) std::abort();
    uint32_t sum = 0;
    const uint32_t* px = bg->GetBits();
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i) sum += px[i];
    return sum == 0xFFFFFFFFu ? 0 : 0;
}
