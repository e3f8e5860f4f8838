// The one LZSS variant of every packed block: a 4096-byte ring that starts
// zero-filled with its write position at 4078, matches of 3 to 18 bytes
// named by absolute ring position, a binary-tree match finder. The packed
// form carries no header; callers store the sizes themselves.
//
// Every decoder here is bounded on both sides: it never reads past the packed
// bytes it is given nor writes past the output size.
#pragma once
#include <cstdint>

#include "core/kest_object.h"
#include "core/ref_ptr.h"
#include "platform/win_types.h"

class IGBuffer;

class KestLZSS : public KestObject {
public:
    static constexpr int kRingSize = 4096;
    static constexpr int kMaxMatch = 18;
    static constexpr int kThreshold = 2;  // matches this long or shorter go as literals
    static constexpr int kNil = kRingSize;
    static constexpr int kStartPos = kRingSize - kMaxMatch;

    // Packs n bytes into a block of capacity 2 * n. With allocate, *out
    // receives a new[] block (kept even on failure; the caller delete[]s it);
    // without it nothing is written and only the size is measured.
    // 0 on success; 1 when n is 0 or the packed size would reach 2 * n.
    int Encode(const void* src, uint8_t** out, uint32_t n, uint32_t* packed_size, bool allocate);
    // Packs into *out with capacity *inout_size (2 * n when allocating with 0).
    // 1 when n is 0, E_FAIL when the packed size would exceed the capacity
    // (an allocated block is then freed and *out set to null), else 0.
    HRESULT EncodeInto(const void* src, uint32_t n, uint8_t** out, uint32_t* inout_size, bool allocate);
    // Packed size of n bytes; 0 for none.
    uint32_t GetEncodedSize(const void* src, uint32_t n);

    // Unpacks exactly out_size bytes from at most packed_size packed bytes.
    // *consumed (when given) gets the packed bytes read, a reference cut by
    // the end of the output counting whole. With allocate, *out receives a
    // new[] block of out_size. 0 on success; 1 when out_size is 0 or the
    // packed bytes end before the output is full (an allocated block is then
    // freed and *out set to null).
    int Decode(const void* packed, uint32_t packed_size, uint8_t** out, uint32_t out_size, uint32_t* consumed,
               bool allocate);
    int Decode(const void* packed, uint32_t packed_size, uint8_t** out, uint32_t out_size, bool allocate) {
        return Decode(packed, packed_size, out, out_size, nullptr, allocate);
    }
    // Unpacks all packed_size bytes into *out of capacity *inout_size (with
    // allocate and 0, GetDecodedSize of the data). *inout_size becomes the
    // bytes produced. E_FAIL when packed_size is 0, when there is no
    // capacity, when the data ends between the two bytes of a reference, or
    // when it would produce more than the capacity (an allocated block is
    // then freed and *out set to null); else 0.
    HRESULT DecodeInto(const void* packed, uint32_t packed_size, uint8_t** out, uint32_t* inout_size, bool allocate);
    // Sum of the item lengths; 0 for empty data, for data that ends with a
    // flag byte with no item after it or between the bytes of a reference,
    // and for a total beyond 4 GiB.
    uint32_t GetDecodedSize(const void* packed, uint32_t packed_size);

    void InsertNode(int r);
    void DeleteNode(int p);

private:
    enum class Sink { kMeasure, kWrite };
    // Runs the packer. capacity 0 means unbounded; reach_fails selects
    // "reaching" (true) or "exceeding" (false) the capacity as the failure.
    // Returns false on failure; *packed gets the size counted so far.
    bool Pack(const uint8_t* src, uint32_t n, uint8_t* dst, uint64_t capacity, bool reach_fails, uint64_t* packed);

    uint8_t ring_[kRingSize + kMaxMatch - 1];
    int16_t parent_[kRingSize + 1];
    int16_t left_[kRingSize + 1];
    int16_t right_[kRingSize + 257];
    int32_t match_pos_ = 0;
    int32_t match_len_ = 0;
};

// Packs into a new buffer sized to the packed size; an empty input gives an
// empty buffer. Empty holder when no buffer can be made.
ref_ptr<IGBuffer> CompressToBuffer(const void* data, uint32_t size);
// Unpacks into a new buffer of unpacked_size bytes (0: taken from the data).
// Empty holder when the data do not decode to exactly that many bytes.
ref_ptr<IGBuffer> DecompressToBuffer(const void* packed, uint32_t packed_size, uint32_t unpacked_size);
