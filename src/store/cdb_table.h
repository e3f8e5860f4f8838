// The name table of a configuration-database node: a linear-hashing table
// whose walk order (ascending bucket, then name) is what callers see and
// what the "CDBD" writer numbers entries by.
#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "store/key_name.h"

// The bucket of a hash with count buckets under mask.
inline uint32_t KestCDBBucket(uint32_t hash, uint32_t count, uint32_t mask) {
    const int32_t x = static_cast<int32_t>(hash ^ 0xDEADBEEFu);
    const int32_t q = x / 127773;
    const int32_t r = x % 127773;
    int64_t wide = int64_t(16807) * r - int64_t(2836) * q;
    int32_t v = static_cast<int32_t>(static_cast<uint32_t>(wide));
    if (v < 0) v += 0x7FFFFFFF;
    uint32_t b = static_cast<uint32_t>(v) & mask;
    if (b >= count) b = b - (mask / 2) - 1;
    return b;
}

template <class V>
class KestCDBTable {
public:
    struct Entry {
        keyName key;
        V value;
    };

    KestCDBTable() { Clear(); }

    size_t size() const { return count_; }
    uint32_t bucket_count() const { return static_cast<uint32_t>(buckets_.size()); }

    V* Find(const keyName& key) {
        auto& b = buckets_[Bucket(key)];
        auto it = LowerBound(b, key);
        return (it != b.end() && it->key == key) ? &it->value : nullptr;
    }

    // Stores value under key, replacing an entry of that name; the replaced
    // value is handed back so it dies outside the table.
    V Set(const keyName& key, V value) {
        if (V* slot = Find(key)) {
            std::swap(*slot, value);
            return value;
        }
        Grow();
        auto& b = buckets_[Bucket(key)];
        b.insert(LowerBound(b, key), Entry{key, std::move(value)});
        ++count_;
        return V();
    }

    // Takes the entry out; false when there is none.
    bool Erase(const keyName& key, V* out) {
        auto& b = buckets_[Bucket(key)];
        auto it = LowerBound(b, key);
        if (it == b.end() || !(it->key == key)) return false;
        if (out) *out = std::move(it->value);
        b.erase(it);
        --count_;
        return true;
    }

    // Hands every entry to take (in walk order) and returns to one bucket.
    template <class F>
    void Drain(F take) {
        std::vector<std::vector<Entry>> old;
        old.swap(buckets_);
        Clear();
        for (auto& b : old)
            for (auto& e : b) take(e);
    }

    void Clear() {
        buckets_.clear();
        buckets_.resize(1);
        mask_ = 1;
        count_ = 0;
    }

    template <class F>
    void ForEach(F f) const {
        for (const auto& b : buckets_)
            for (const auto& e : b) f(e);
    }

private:
    uint32_t Bucket(const keyName& key) const { return KestCDBBucket(key.hash(), bucket_count(), mask_); }

    static typename std::vector<Entry>::iterator LowerBound(std::vector<Entry>& b, const keyName& key) {
        return std::lower_bound(b.begin(), b.end(), key,
                                [](const Entry& e, const keyName& k) { return e.key < k; });
    }

    // Adds one bucket before an insertion once entries / 4 reach the count,
    // splitting the one bucket whose names now spread over two.
    void Grow() {
        const uint32_t old_count = bucket_count();
        if (count_ / 4 < old_count) return;
        const uint32_t count = old_count + 1;
        uint32_t mask = 1;
        while (mask < count - 1) mask = mask * 2 + 1;
        mask_ = mask;
        buckets_.emplace_back();
        const uint32_t split = old_count - (mask + 1) / 2;
        auto& from = buckets_[split];
        auto& to = buckets_[old_count];
        std::vector<Entry> stay;
        for (auto& e : from) {
            if (Bucket(e.key) == split)
                stay.push_back(std::move(e));
            else
                to.push_back(std::move(e));  // stays sorted: taken in order
        }
        from.swap(stay);
    }

    std::vector<std::vector<Entry>> buckets_;
    uint32_t mask_ = 1;
    size_t count_ = 0;
};
