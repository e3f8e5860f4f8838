#include "store/lzss.h"

#include <cstring>
#include <limits>
#include <new>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "store/buffer.h"

namespace {

constexpr int N = KestLZSS::kRingSize;
constexpr int F = KestLZSS::kMaxMatch;
constexpr int NIL = KestLZSS::kNil;
constexpr uint64_t kMaxU32 = std::numeric_limits<uint32_t>::max();

// How a walk over packed data ended.
enum class WalkEnd {
    kFull,         // the output reached the size asked for
    kEnd,          // the data ended where an item or a flag byte could start
    kLoneFlag,     // the data ended right after a flag byte
    kCutRef,       // the data ended between the two bytes of a reference
    kOverflow,     // the data would produce more than the output holds
};

struct Walk {
    WalkEnd end;
    uint64_t produced;
    uint32_t consumed;
};

// The flag bits in front of the items.
struct ItemFlags {
    unsigned flags = 0;
    bool fresh = false;  // a flag byte was read and no item yet
    // Reads a flag byte when the last one is used up; false, with how the
    // walk ends, when the data ends before the next item.
    bool Next(const uint8_t* in, uint32_t size, uint32_t& ip, WalkEnd* end) {
        flags >>= 1;
        if ((flags & 0x100) == 0) {
            if (ip >= size) {
                *end = WalkEnd::kEnd;
                return false;
            }
            flags = in[ip++] | 0xFF00u;
            fresh = true;
        }
        if (ip >= size) {
            *end = fresh ? WalkEnd::kLoneFlag : WalkEnd::kEnd;
            return false;
        }
        fresh = false;
        return true;
    }
    bool Literal() const { return (flags & 1) != 0; }
};

// The decoder loop writing into out, which holds everything written so far:
// the ring slot a reference names last held the byte written `distance`
// bytes back (a whole ring back when the slot is the one written next), or
// its first value 0 when nothing was written there yet. Ends as RunDecoder
// does with stop_when_full.
Walk RunDecoderInto(const uint8_t* in, uint32_t size, uint8_t* out, uint64_t out_cap) {
    ItemFlags item;
    uint32_t ip = 0;
    uint64_t op = 0;
    for (;;) {
        if (op >= out_cap) return {WalkEnd::kFull, op, ip};
        WalkEnd stop;
        if (!item.Next(in, size, ip, &stop)) return {stop, op, ip};
        if (item.Literal()) {
            out[op++] = in[ip++];
            continue;
        }
        const unsigned a = in[ip++];
        if (ip >= size) return {WalkEnd::kCutRef, op, ip};
        const unsigned b = in[ip++];
        const unsigned pos = a | ((b & 0xF0u) << 4);
        const uint64_t len = ((~b) & 0x0Fu) + 3;
        const unsigned slot = unsigned(KestLZSS::kStartPos + op) & (N - 1);
        const uint64_t distance = ((slot - pos) & (N - 1)) == 0 ? N : ((slot - pos) & (N - 1));
        const uint64_t end = op + len < out_cap ? op + len : out_cap;
        if (op >= distance && distance >= 16 && op + 16 <= out_cap) {
            // Apart and written already: sixteen at once (those past the
            // end are written again by what follows), the rest one by one.
            std::memcpy(out + op, out + op - distance, 16);
            for (op += 16; op < end; ++op) out[op] = out[op - distance];
            op = end;
            continue;
        }
        for (; op < end; ++op) out[op] = op >= distance ? out[op - distance] : 0;
    }
}

// The one decoder loop. out may be null (measuring). With stop_when_full the
// walk ends as soon as out_cap bytes are produced; without it producing more
// than out_cap is an overflow. Never reads past packed[size - 1].
Walk RunDecoder(const uint8_t* in, uint32_t size, uint8_t* out, uint64_t out_cap, bool stop_when_full,
                bool measure_only) {
    if (out && stop_when_full && !measure_only) return RunDecoderInto(in, size, out, out_cap);
    uint8_t ring[N];
    if (!measure_only) std::memset(ring, 0, sizeof ring);
    unsigned r = KestLZSS::kStartPos;
    ItemFlags item;
    uint32_t ip = 0;
    uint64_t op = 0;

    auto put = [&](uint8_t c) -> bool {
        if (op >= out_cap) return false;
        if (out) out[op] = c;
        ++op;
        ring[r] = c;
        r = (r + 1) & (N - 1);
        return true;
    };

    for (;;) {
        if (stop_when_full && op >= out_cap) return {WalkEnd::kFull, op, ip};
        WalkEnd stop;
        if (!item.Next(in, size, ip, &stop)) return {stop, op, ip};
        if (item.Literal()) {
            uint8_t c = in[ip++];
            if (measure_only) {
                ++op;
                continue;
            }
            if (!put(c)) return {WalkEnd::kOverflow, op, ip};
        } else {
            unsigned a = in[ip++];
            if (ip >= size) return {WalkEnd::kCutRef, op, ip};
            unsigned b = in[ip++];
            unsigned pos = a | ((b & 0xF0u) << 4);
            unsigned len = ((~b) & 0x0Fu) + 3;
            if (measure_only) {
                op += len;
                continue;
            }
            for (unsigned k = 0; k < len; ++k) {
                if (stop_when_full && op >= out_cap) break;
                if (!put(ring[(pos + k) & (N - 1)])) return {WalkEnd::kOverflow, op, ip};
            }
        }
    }
}

}  // namespace

// ---- match finder ----

void KestLZSS::InsertNode(int r) {
    int cmp = 1;
    const uint8_t* key = &ring_[r];
    int p = N + 1 + key[0];
    right_[r] = left_[r] = NIL;
    match_len_ = 0;
    for (;;) {
        if (cmp >= 0) {
            if (right_[p] != NIL) {
                p = right_[p];
            } else {
                right_[p] = static_cast<int16_t>(r);
                parent_[r] = static_cast<int16_t>(p);
                return;
            }
        } else {
            if (left_[p] != NIL) {
                p = left_[p];
            } else {
                left_[p] = static_cast<int16_t>(r);
                parent_[r] = static_cast<int16_t>(p);
                return;
            }
        }
        int i = 1;
        cmp = 0;
        for (; i < F; ++i) {
            cmp = static_cast<int>(key[i]) - static_cast<int>(ring_[p + i]);
            if (cmp != 0) break;
        }
        if (i > match_len_) {
            match_pos_ = p;
            match_len_ = i;
            if (i >= F) break;
        }
    }
    // r replaces p, an equal string, in the tree.
    parent_[r] = parent_[p];
    left_[r] = left_[p];
    right_[r] = right_[p];
    parent_[left_[p]] = static_cast<int16_t>(r);
    parent_[right_[p]] = static_cast<int16_t>(r);
    if (right_[parent_[p]] == p)
        right_[parent_[p]] = static_cast<int16_t>(r);
    else
        left_[parent_[p]] = static_cast<int16_t>(r);
    parent_[p] = NIL;
}

void KestLZSS::DeleteNode(int p) {
    if (parent_[p] == NIL) return;
    int q;
    if (right_[p] == NIL) {
        q = left_[p];
    } else if (left_[p] == NIL) {
        q = right_[p];
    } else {
        q = left_[p];
        if (right_[q] != NIL) {
            do {
                q = right_[q];
            } while (right_[q] != NIL);
            right_[parent_[q]] = left_[q];
            parent_[left_[q]] = parent_[q];
            left_[q] = left_[p];
            parent_[left_[p]] = static_cast<int16_t>(q);
        }
        right_[q] = right_[p];
        parent_[right_[p]] = static_cast<int16_t>(q);
    }
    parent_[q] = parent_[p];
    if (right_[parent_[p]] == p)
        right_[parent_[p]] = static_cast<int16_t>(q);
    else
        left_[parent_[p]] = static_cast<int16_t>(q);
    parent_[p] = NIL;
}

// ---- packer ----

bool KestLZSS::Pack(const uint8_t* src, uint32_t n, uint8_t* dst, uint64_t capacity, bool reach_fails,
                    uint64_t* packed) {
    *packed = 0;
    for (int i = N + 1; i <= N + 256; ++i) right_[i] = NIL;
    for (int i = 0; i < N; ++i) parent_[i] = NIL;
    std::memset(ring_, 0, sizeof ring_);
    int s = 0;
    int r = kStartPos;
    uint8_t code[17];
    int code_len = 1;
    uint8_t mask = 1;
    code[0] = 0;
    uint64_t out_size = 0;
    uint32_t taken = 0;

    auto flush_group = [&]() -> bool {
        uint64_t next = out_size + static_cast<uint64_t>(code_len);
        bool over = capacity != 0 && (reach_fails ? next >= capacity : next > capacity);
        if (next > kMaxU32) over = true;
        if (over) {
            out_size = next;
            return false;
        }
        if (dst) std::memcpy(dst + out_size, code, static_cast<size_t>(code_len));
        out_size = next;
        return true;
    };

    int len = 0;
    while (len < F && taken < n) ring_[r + len++] = src[taken++];
    if (len == 0) return false;
    for (int i = 1; i <= F; ++i) InsertNode(r - i);
    InsertNode(r);
    do {
        if (match_len_ > len) match_len_ = len;
        if (match_len_ <= kThreshold) {
            match_len_ = 1;
            code[0] |= mask;
            code[code_len++] = ring_[r];
        } else {
            code[code_len++] = static_cast<uint8_t>(match_pos_);
            code[code_len++] =
                static_cast<uint8_t>(((match_pos_ >> 4) & 0xF0) | ((match_len_ - (kThreshold + 1)) ^ 0x0F));
        }
        mask = static_cast<uint8_t>(mask << 1);
        if (mask == 0) {
            if (!flush_group()) {
                *packed = out_size;
                return false;
            }
            code[0] = 0;
            code_len = 1;
            mask = 1;
        }
        int last = match_len_;
        int i = 0;
        for (; i < last && taken < n; ++i) {
            uint8_t c = src[taken++];
            DeleteNode(s);
            ring_[s] = c;
            if (s < F - 1) ring_[s + N] = c;
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            InsertNode(r);
        }
        while (i++ < last) {
            DeleteNode(s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len) InsertNode(r);
        }
    } while (len > 0);
    if (code_len > 1 && !flush_group()) {
        *packed = out_size;
        return false;
    }
    *packed = out_size;
    return true;
}

int KestLZSS::Encode(const void* src, uint8_t** out, uint32_t n, uint32_t* packed_size, bool allocate) {
    uint64_t capacity = 2ull * n;
    uint8_t* dst = nullptr;
    if (allocate && out) {
        *out = nullptr;
        if (n == 0) return 1;
        dst = new (std::nothrow) uint8_t[capacity];
        if (!dst) return 1;
        *out = dst;
    }
    uint64_t packed = 0;
    bool ok = n != 0 && src && Pack(static_cast<const uint8_t*>(src), n, dst, capacity, true, &packed);
    if (packed_size) *packed_size = packed > kMaxU32 ? static_cast<uint32_t>(kMaxU32) : static_cast<uint32_t>(packed);
    return ok && packed < capacity ? 0 : 1;
}

HRESULT KestLZSS::EncodeInto(const void* src, uint32_t n, uint8_t** out, uint32_t* inout_size, bool allocate) {
    if (n == 0 || !src || !out || !inout_size) return S_FALSE;
    uint64_t capacity = *inout_size;
    if (allocate) {
        if (capacity == 0) capacity = 2ull * n;
        if (capacity > kMaxU32) capacity = kMaxU32;
        *out = new (std::nothrow) uint8_t[capacity];
        if (!*out) return E_OUTOFMEMORY;
    } else if (!*out) {
        return E_FAIL;
    }
    uint64_t packed = 0;
    // A zero capacity must not read as "unbounded".
    bool ok = capacity != 0 && Pack(static_cast<const uint8_t*>(src), n, *out, capacity, false, &packed);
    if (!ok) {
        if (allocate) {
            delete[] *out;
            *out = nullptr;
        }
        return E_FAIL;
    }
    *inout_size = static_cast<uint32_t>(packed);
    return S_OK;
}

uint32_t KestLZSS::GetEncodedSize(const void* src, uint32_t n) {
    if (n == 0 || !src) return 0;
    uint64_t packed = 0;
    if (!Pack(static_cast<const uint8_t*>(src), n, nullptr, 0, false, &packed)) return 0;
    return static_cast<uint32_t>(packed);
}

// ---- unpackers ----

int KestLZSS::Decode(const void* packed, uint32_t packed_size, uint8_t** out, uint32_t out_size, uint32_t* consumed,
                     bool allocate) {
    if (consumed) *consumed = 0;
    if (allocate && out) *out = nullptr;
    if (out_size == 0 || !out) return 1;
    if (allocate) {
        *out = new (std::nothrow) uint8_t[out_size];
        if (!*out) return 1;
    } else if (!*out) {
        return 1;
    }
    const uint8_t* in = packed_size ? static_cast<const uint8_t*>(packed) : nullptr;
    Walk w = in ? RunDecoder(in, packed_size, *out, out_size, true, false) : Walk{WalkEnd::kEnd, 0, 0};
    if (consumed) *consumed = w.consumed;
    if (w.end != WalkEnd::kFull) {
        if (allocate) {
            delete[] *out;
            *out = nullptr;
        }
        return 1;
    }
    return 0;
}

HRESULT KestLZSS::DecodeInto(const void* packed, uint32_t packed_size, uint8_t** out, uint32_t* inout_size,
                             bool allocate) {
    if (packed_size == 0 || !packed || !out || !inout_size) return E_FAIL;
    uint32_t cap = *inout_size;
    if (cap == 0) {
        if (!allocate) return E_FAIL;
        cap = GetDecodedSize(packed, packed_size);
    }
    if (allocate) {
        *out = new (std::nothrow) uint8_t[cap == 0 ? 1 : cap];
        if (!*out) return E_OUTOFMEMORY;
    } else if (!*out) {
        return E_FAIL;
    }
    Walk w = RunDecoder(static_cast<const uint8_t*>(packed), packed_size, *out, cap, false, false);
    *inout_size = static_cast<uint32_t>(w.produced);
    if (w.end == WalkEnd::kCutRef || w.end == WalkEnd::kOverflow) {
        if (allocate) {
            delete[] *out;
            *out = nullptr;
        }
        return E_FAIL;
    }
    return S_OK;
}

uint32_t KestLZSS::GetDecodedSize(const void* packed, uint32_t packed_size) {
    if (packed_size == 0 || !packed) return 0;
    Walk w = RunDecoder(static_cast<const uint8_t*>(packed), packed_size, nullptr, 0, false, true);
    if (w.end != WalkEnd::kEnd || w.produced > kMaxU32) return 0;
    return static_cast<uint32_t>(w.produced);
}

// ---- buffer helpers ----

namespace {
// Made by class id, as NewBuffer does; not through it: NewBuffer is the
// table node's, and linking it would bring the table classes along.
ref_ptr<IGBuffer> NewPackBuffer() { return NewById<IGBuffer>(CLSID_KestBuffer); }
}  // namespace

ref_ptr<IGBuffer> CompressToBuffer(const void* data, uint32_t size) {
    ref_ptr<IGBuffer> buf = NewPackBuffer();
    if (!buf) return buf;
    KestLZSS lz;
    uint32_t packed = lz.GetEncodedSize(data, size);
    buf->Alloc(packed);
    if (packed == 0) return buf;
    uint8_t* dst = buf->GetData();
    uint32_t cap = packed;
    if (lz.EncodeInto(data, size, &dst, &cap, false) != S_OK || cap != packed) return ref_ptr<IGBuffer>();
    return buf;
}

ref_ptr<IGBuffer> DecompressToBuffer(const void* packed, uint32_t packed_size, uint32_t unpacked_size) {
    KestLZSS lz;
    if (unpacked_size == 0) unpacked_size = lz.GetDecodedSize(packed, packed_size);
    if (unpacked_size == 0) return ref_ptr<IGBuffer>();
    ref_ptr<IGBuffer> buf = NewPackBuffer();
    if (!buf) return buf;
    buf->Alloc(unpacked_size);
    uint8_t* dst = buf->GetData();
    uint32_t size = unpacked_size;
    // The buffer is exactly unpacked_size bytes: DecodeInto bounds its writes
    // to it, and anything but an exact fill is a failed decode.
    if (lz.DecodeInto(packed, packed_size, &dst, &size, false) != S_OK || size != unpacked_size)
        return ref_ptr<IGBuffer>();
    return buf;
}
