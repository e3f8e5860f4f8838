// Packed data from outside: every unpacker must stay inside its input and
// its output, and the three must agree on well-formed data.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/interface_mng.h"
#include "store/buffer.h"
#include "store/lzss.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool registry = (CreateInterfaceManager(), true);
    (void)registry;
    if (size < 2) return 0;
    // Two leading bytes choose the output size; the rest is the packed data,
    // copied to a block of its exact size so any overread is seen.
    uint32_t want = (uint32_t(data[0]) | uint32_t(data[1]) << 8) & 0x7FFF;
    std::vector<uint8_t> packed(data + 2, data + size);
    uint32_t n = static_cast<uint32_t>(packed.size());
    const uint8_t* in = n ? packed.data() : nullptr;

    KestLZSS lz;
    uint32_t total = lz.GetDecodedSize(in, n);
    if (total > (1u << 22)) return 0;

    uint8_t* out = nullptr;
    uint32_t consumed = 0;
    int rc = lz.Decode(in, n, &out, want, &consumed, true);
    Check(consumed <= n);
    Check(rc == 0 ? out != nullptr : out == nullptr);
    if (rc == 0 && total >= want && want) {
        // The sized decode is a prefix of the whole.
        uint8_t* all = nullptr;
        uint32_t got = 0;
        if (lz.DecodeInto(in, n, &all, &got, true) == 0 && got == total) Check(std::memcmp(all, out, want) == 0);
        delete[] all;
    }
    delete[] out;

    // A caller block of exactly `want` bytes is never overrun.
    if (want) {
        uint8_t* block = new uint8_t[want];
        uint8_t* dst = block;
        uint32_t cap = want;
        lz.DecodeInto(in, n, &dst, &cap, false);
        Check(cap <= want);
        delete[] block;
    }

    ref_ptr<IGBuffer> buf = DecompressToBuffer(in, n, want);
    if (buf) Check(buf->GetSize() == (want ? want : total));
    return 0;
}
