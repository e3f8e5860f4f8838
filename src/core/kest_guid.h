// KestGUID: a class id or key with its 32-bit hash. Registry tables compare
// keys by the hash alone; no two ids of the system share one.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/kest_object.h"
#include "platform/win_types.h"

class KestGUID : public KestObject {
public:
    KestGUID() { Set(GUID{}); }
    KestGUID(const GUID& g) { Set(g); }  // NOLINT(google-explicit-constructor)
    KestGUID(const KestGUID& o) : KestObject(), id(o.id), hash(o.hash) {}
    KestGUID& operator=(const KestGUID& o) {
        id = o.id;
        hash = o.hash;
        return *this;
    }

    void Set(const GUID& g) {
        id = g;
        hash = HashOf(g);
    }

    static constexpr uint32_t HashOf(const GUID& g) {
        const uint8_t* d = g.Data4;
        uint32_t h = uint32_t(d[0]) + d[4];
        h *= 256u;
        h += uint32_t(d[1]) + d[5] + g.Data2;
        h *= 256u;
        h += uint32_t(d[2]) + d[6];
        h *= 256u;
        h += uint32_t(d[3]) + d[7] + g.Data3 + g.Data1;
        return h;
    }

    bool operator==(const KestGUID& o) const { return hash == o.hash; }

    GUID id;
    uint32_t hash;
};

struct KestGUIDHash {
    size_t operator()(const KestGUID& g) const { return g.hash; }
};
