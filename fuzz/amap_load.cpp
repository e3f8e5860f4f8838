// Loads arbitrary bytes as an "AMAP" alpha map; what loads must hold exactly
// width x height bytes and save and load back to the same map.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "display/alpha_map.h"
#include "fuzz_registry.h"
#include "store/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzRegistryReady() || size > 0xFFFFFFFFu) return 0;
    ref_ptr<KestMemStream> in(new KestMemStream(const_cast<uint8_t*>(data), uint32_t(size)));
    ref_ptr<KestAlphaMap> map(new KestAlphaMap());
    const bool can = map->CanLoad(in.get());
    if (in->GetPos() != 0) std::abort();
    if (FAILED(map->Load(in.get()))) return 0;
    if (!can) std::abort();
    const SIZE s = *map->GetSize();
    const size_t n = size_t(s.cx) * size_t(s.cy);
    if (map->GetPitch() != s.cx || (n != 0) != (map->GetBits() != nullptr)) std::abort();
    ref_ptr<KestMemStream> out(new KestMemStream());
    if (FAILED(map->Save(out.get()))) std::abort();
    out->Seek(0);
    ref_ptr<KestAlphaMap> back(new KestAlphaMap());
    if (FAILED(back->Load(out.get())) || back->GetSize()->cx != s.cx || back->GetSize()->cy != s.cy) std::abort();
    if (n && std::memcmp(back->GetBits(), map->GetBits(), n) != 0) std::abort();
    return 0;
}
