// A picture manager that serves pictures put into it by name and records
// every load and cache call; pictures read from streams (the layers of
// character-picture files) go to a real manager a test gives it.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "core/ref_counter.h"
#include "display/bg.h"
#include "display/bg_mng.h"

// Load answers from files and FindInCache from cache, two maps kept apart, so a picture added to
// the cache does not become loadable. A test fills files first and later reads loads and added,
// which keep the calls in order with their tags. ClearCache empties the cache but leaves both
// records.
class RecordingBgMng final : public kest_unknown<IGBgMng> {
public:
    struct Call {
        std::string name;
        int32_t tag;
    };

    HRESULT Load(const char* name, IGBg** out, int32_t tag) override {
        // Noted before the lookup, so a name that is missing from files shows up in loads too.
        loads.push_back({name, tag});
        auto it = files.find(name);
        if (it == files.end()) return E_FAIL;
        return HandOut(it->second.get(), out);
    }
    HRESULT AddToCache(const char* name, IGBg* picture, int32_t tag) override {
        added.push_back({name, tag});
        cache[name] = ref_ptr<IGBg>(picture);
        return S_OK;
    }
    HRESULT FindInCache(const char* name, IGBg** out) override {
        auto it = cache.find(name);
        if (it == cache.end()) return E_FAIL;
        return HandOut(it->second.get(), out);
    }
    HRESULT LoadFromStream(IGStream* stream, IGBg** out, const char* key, int32_t tag) override {
        // Without a manager in streams, reading from a stream fails and leaves *out untouched.
        return streams ? streams->LoadFromStream(stream, out, key, tag) : E_FAIL;
    }
    HRESULT LoadFromStreamNoCache(IGStream* stream, IGBg** out) override {
        return streams ? streams->LoadFromStreamNoCache(stream, out) : E_FAIL;
    }
    HRESULT LoadNoCache(const char*, IGBg**) override { return E_FAIL; }
    HRESULT ClearCache() override {
        cache.clear();
        return S_OK;
    }
    HRESULT SetCacheLimit(uint32_t) override { return S_OK; }
    HRESULT SetBaseFolder(const char*) override { return S_OK; }
    HRESULT TrimCache() override { return S_OK; }

    std::map<std::string, ref_ptr<IGBg>> files;
    std::map<std::string, ref_ptr<IGBg>> cache;
    std::vector<Call> loads;
    std::vector<Call> added;
    ref_ptr<IGBgMng> streams;

private:
    // Gives the caller a reference of its own to release, so the picture outlives a ClearCache
    // that drops the map's one.
    static HRESULT HandOut(IGBg* picture, IGBg** out) {
        picture->AddRef();
        *out = picture;
        return S_OK;
    }
};
