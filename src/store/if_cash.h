// Keyed caches of engine objects: each entry holds a reference on its object
// and a size; entries are kept in order of use, and a trim evicts the least
// recently used releasable entries beyond the size budget. Whether an entry
// may go is the monitor's decision; by default only when the cache holds the
// last reference. Three key kinds: text, 32-bit integer, GUID.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/kest_guid.h"
#include "core/kest_object.h"
#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "store/key_name.h"

class IGIfCashMonitor : public IUnknown {
public:
    // Whether the entry of this object may be evicted.
    virtual bool CanRelease(IUnknown* object) = 0;
    // The entry is being removed (Remove or eviction).
    virtual HRESULT OnRemove(IUnknown* object) = 0;
    // The entry was added or looked up.
    virtual HRESULT OnUse(IUnknown* object) = 0;
    // Never called by the caches.
    virtual HRESULT Reserved(IUnknown* object) = 0;
    virtual ~IGIfCashMonitor() = default;
};

// Evicts an object only when the cache holds its one reference.
class KestIfCashDefMonitor final : public kest_unknown<IGIfCashMonitor> {
public:
    bool CanRelease(IUnknown* object) override;
    HRESULT OnRemove(IUnknown*) override { return S_OK; }
    HRESULT OnUse(IUnknown*) override { return S_OK; }
    HRESULT Reserved(IUnknown*) override { return S_OK; }
};

// The four statistics of the latest Trim, in GetStats order.
struct KestIfCashStats {
    uint32_t walked = 0;
    uint32_t kept = 0;
    uint32_t size_walked = 0;
    uint32_t size_kept = 0;
};

template <class KeyArg>
class IGIfCashBase : public IUnknown {
public:
    // Clear, then set the limit.
    virtual HRESULT Init(uint32_t limit) = 0;
    virtual HRESULT Clear() = 0;
    // No trim.
    virtual HRESULT SetLimit(uint32_t limit) = 0;
    // Drops every entry and zeroes statistics and limit; the monitor is not told.
    virtual HRESULT ClearAll() = 0;
    // Replaces an entry of the key, then trims. E_FAIL for a null object.
    virtual HRESULT Add(KeyArg key, IUnknown* object, uint32_t size, int32_t tag) = 0;
    // The object with a reference added; E_FAIL (out untouched) when missing.
    virtual HRESULT Lookup(KeyArg key, IUnknown** out) = 0;
    virtual HRESULT Remove(KeyArg key) = 0;
    virtual HRESULT Trim() = 0;
    // walked entries, releasable entries kept, size walked, releasable size kept.
    virtual HRESULT GetStats(uint32_t out[4]) = 0;
    // No change of order, no monitor call.
    virtual bool Contains(KeyArg key) = 0;
    virtual uint32_t GetLimit() = 0;
    virtual HRESULT SetMonitor(IGIfCashMonitor* monitor) = 0;
};

class IGIfCash1 : public IGIfCashBase<const char*> {
public:
    virtual ~IGIfCash1() = default;
};
class IGIfCash2 : public IGIfCashBase<uint32_t> {
public:
    virtual ~IGIfCash2() = default;
};
class IGIfCash3 : public IGIfCashBase<const GUID*> {
public:
    virtual ~IGIfCash3() = default;
};

// GUID keys hash by the engine's GUID hash; equal hashes then compare bytes.
struct KestCashGuidEq {
    bool operator()(const KestGUID& a, const KestGUID& b) const {
        return a.hash == b.hash && std::memcmp(&a.id, &b.id, sizeof(GUID)) == 0;
    }
};

template <class Iface, class KeyArg, class Key, class Hash, class Eq>
class KestIfCashImpl : public kest_unknown<Iface> {
public:
    // An entry: a node of the use list and the holder of one reference.
    class Entry : public KestObject {
    public:
        Entry* older = nullptr;
        Entry* newer = nullptr;
        Key key;
        int32_t tag = 0;
        uint32_t size = 0;
        ref_ptr<IUnknown> object;
    };

    KestIfCashImpl() : monitor_(new KestIfCashDefMonitor) {}
    ~KestIfCashImpl() override { ClearAll(); }

    HRESULT Init(uint32_t limit) override {
        Clear();
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        limit_ = limit;
        return S_OK;
    }
    HRESULT Clear() override { return ClearAll(); }
    HRESULT SetLimit(uint32_t limit) override {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        limit_ = limit;
        return S_OK;
    }
    HRESULT ClearAll() override {
        Map gone;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            gone.swap(map_);
            newest_ = oldest_ = nullptr;
            stats_ = {};
            limit_ = 0;
        }
        // Objects die outside the lock and after the cache is consistent.
        return S_OK;
    }
    HRESULT Add(KeyArg key, IUnknown* object, uint32_t size, int32_t tag) override {
        if (!object) return E_FAIL;
        Remove(key);
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            ref_ptr<Entry> e = make_plain<Entry>();
            e->key = MakeKey(key);
            e->object = ref_ptr<IUnknown>(object);
            e->size = size;
            e->tag = tag;
            Entry* raw = e.get();
            map_[raw->key] = std::move(e);
            LinkNewest(raw);
            monitor_->OnUse(object);
        }
        return Trim();
    }
    HRESULT Lookup(KeyArg key, IUnknown** out) override {
        if (!out) return E_FAIL;
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        auto it = map_.find(MakeKey(key));
        if (it == map_.end()) return E_FAIL;
        ref_ptr<Entry> e = it->second;
        Unlink(e.get());
        LinkNewest(e.get());
        ref_ptr<IUnknown> object = e->object;
        monitor_->OnUse(object.get());
        return object.copy_to(out);
    }
    HRESULT Remove(KeyArg key) override {
        ref_ptr<Entry> gone;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            auto it = map_.find(MakeKey(key));
            if (it == map_.end()) return S_OK;
            gone = it->second;
            monitor_->OnRemove(gone->object.get());
            Drop(gone.get());
        }
        return S_OK;
    }
    HRESULT Trim() override {
        std::vector<ref_ptr<Entry>> gone;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            stats_ = {};
            uint64_t sum = 0;  // 64-bit: large sizes never wrap below the limit
            Entry* e = newest_;
            while (e) {
                Entry* older = e->older;
                ++stats_.walked;
                stats_.size_walked += e->size;
                if (monitor_->CanRelease(e->object.get())) {
                    sum += e->size;
                    if (sum > limit_) {
                        monitor_->OnRemove(e->object.get());
                        auto it = map_.find(e->key);
                        gone.push_back(it->second);
                        Drop(e);
                    } else {
                        ++stats_.kept;
                        stats_.size_kept += e->size;
                    }
                }
                e = older;
            }
        }
        return S_OK;
    }
    HRESULT GetStats(uint32_t out[4]) override {
        if (!out) return E_FAIL;
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        out[0] = stats_.walked;
        out[1] = stats_.kept;
        out[2] = stats_.size_walked;
        out[3] = stats_.size_kept;
        return S_OK;
    }
    bool Contains(KeyArg key) override {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return map_.find(MakeKey(key)) != map_.end();
    }
    uint32_t GetLimit() override {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return limit_;
    }
    HRESULT SetMonitor(IGIfCashMonitor* monitor) override {
        if (!monitor) return E_FAIL;  // every operation needs one
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        monitor_ = ref_ptr<IGIfCashMonitor>(monitor);
        return S_OK;
    }

    size_t Count() {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return map_.size();
    }

private:
    using Map = std::unordered_map<Key, ref_ptr<Entry>, Hash, Eq>;

    static Key MakeKey(KeyArg k) {
        if constexpr (std::is_same_v<KeyArg, const char*>)
            return Key(k ? k : "");
        else if constexpr (std::is_same_v<KeyArg, const GUID*>)
            return k ? Key(*k) : Key(GUID{});
        else
            return Key(k);
    }

    void LinkNewest(Entry* e) {
        e->older = newest_;
        e->newer = nullptr;
        if (newest_) newest_->newer = e;
        newest_ = e;
        if (!oldest_) oldest_ = e;
    }
    void Unlink(Entry* e) {
        if (e->older) e->older->newer = e->newer;
        if (e->newer) e->newer->older = e->older;
        if (newest_ == e) newest_ = e->older;
        if (oldest_ == e) oldest_ = e->newer;
        e->older = e->newer = nullptr;
    }
    // Takes the entry out of list and map; the caller keeps it alive.
    void Drop(Entry* e) {
        Unlink(e);
        map_.erase(e->key);
    }

    std::recursive_mutex mutex_;
    KestIfCashStats stats_;
    Entry* oldest_ = nullptr;
    Entry* newest_ = nullptr;
    uint32_t limit_ = 0;
    Map map_;
    ref_ptr<IGIfCashMonitor> monitor_;
};

struct KestCashU32Hash {
    size_t operator()(uint32_t k) const { return k; }
};

class KestIfCash final
    : public KestIfCashImpl<IGIfCash1, const char*, hash_string, hash_string_hasher, std::equal_to<hash_string>> {};
class KestIfCash2 final
    : public KestIfCashImpl<IGIfCash2, uint32_t, uint32_t, KestCashU32Hash, std::equal_to<uint32_t>> {};
class KestIfCash3 final : public KestIfCashImpl<IGIfCash3, const GUID*, KestGUID, KestGUIDHash, KestCashGuidEq> {};
