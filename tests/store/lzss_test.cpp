/*
 * Pins down the LZSS packed format byte for byte and the limits of each way to encode and decode
 * it. A flag byte is read from its lowest bit up and governs eight items: a set bit is one literal
 * byte, a clear bit a two-byte reference into a 4096-byte ring that starts out as zeros. Fixed
 * packings, round trips and random input cover the raw KestLZSS calls, and the last tests repeat
 * the main cases through the buffer helpers, which need the interface manager.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/interface_mng.h"
#include "store/buffer.h"
#include "store/lzss.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The final true makes Encode allocate the output, which is freed here with delete[]. Failure
// comes back as an empty vector, so callers packing real data can test for empty.
Bytes Pack(const Bytes& in) {
    KestLZSS lz;
    uint8_t* out = nullptr;
    uint32_t packed = 0;
    int rc = lz.Encode(in.data(), &out, static_cast<uint32_t>(in.size()), &packed, true);
    Bytes result;
    if (rc == 0) result.assign(out, out + packed);
    delete[] out;
    return result;
}

// The size must be known beforehand, since Decode produces exactly that many bytes or fails.
// Failure gives an empty vector, and consumed may be left null when the count of input bytes read
// is of no interest.
Bytes Unpack(const Bytes& packed, uint32_t size, uint32_t* consumed = nullptr) {
    KestLZSS lz;
    uint8_t* out = nullptr;
    Bytes result;
    if (lz.Decode(packed.data(), static_cast<uint32_t>(packed.size()), &out, size, consumed, true) == 0)
        result.assign(out, out + size);
    delete[] out;
    return result;
}

Bytes Repeat(const std::string& s, int times) {
    Bytes b;
    for (int i = 0; i < times; ++i) b.insert(b.end(), s.begin(), s.end());
    return b;
}

// The buffer helpers make their buffers through the registry.
class LzssBuffers : public ::testing::Test {
protected:
    // The manager must exist before a helper is called, and TearDown releases it so that each test
    // starts with a new one.
    void SetUp() override { ASSERT_EQ(CreateInterfaceManager(), S_OK); }
    void TearDown() override { ReleaseInterfaceManager(); }
};

// A reference holds the low offset byte, then the high offset nibble and a length nibble. Writing
// starts at ring position 0xFEE. For 30 zeros, DC F0 copies 18 bytes from 0xFDC, still the ring's
// initial zeros, and FF F6 copies 12 from 0xFFF, the byte just written. In the 100 x FF case the
// offsets wrap to 0x000 after the first reference.
TEST(KestLZSS, KnownPackings) {
    struct Case {
        const char* name;
        Bytes in;
        Bytes packed;
    } cases[] = {
        {"ten literals", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0x03, 9, 10}},
        {"30 zeros", Bytes(30, 0), {0x00, 0xDC, 0xF0, 0xFF, 0xF6}},
        {"abc x9", Repeat("abc", 9), {0x07, 0x61, 0x62, 0x63, 0xEE, 0xF0, 0xF7, 0xFC}},
        {"100 x FF", Bytes(100, 0xFF),
         {0x01, 0xFF, 0xEE, 0xF0, 0x00, 0x00, 0x12, 0x00, 0x24, 0x00, 0x36, 0x00, 0x40, 0x09}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Pack(c.in), c.packed);
        EXPECT_EQ(Unpack(c.packed, static_cast<uint32_t>(c.in.size())), c.in);
        KestLZSS lz;
        EXPECT_EQ(lz.GetEncodedSize(c.in.data(), static_cast<uint32_t>(c.in.size())), c.packed.size());
        EXPECT_EQ(lz.GetDecodedSize(c.packed.data(), static_cast<uint32_t>(c.packed.size())), c.in.size());
    }
}

// The length is 18 minus the nibble, which gives the range 3 to 18. The nibble sits in the second
// byte of a reference, hence index 5 after a flag byte and three literals, and index 2 when the
// reference comes first.
TEST(KestLZSS, LengthNibbleIsInverted) {
    // "abcabc": three literals then a 3-byte match (nibble 0x0F).
    Bytes three = Pack(Repeat("abc", 2));
    ASSERT_EQ(three.size(), 6u);
    EXPECT_EQ(three[5] & 0x0F, 0x0F);
    // A run of 21 zeros starts with an 18-byte match (nibble 0x00).
    Bytes eighteen = Pack(Bytes(21, 0));
    ASSERT_GE(eighteen.size(), 3u);
    EXPECT_EQ(eighteen[2] & 0x0F, 0x00);
}

TEST(KestLZSS, RoundTrips) {
    std::mt19937 rng(7);
    // Starts at 2 because Encode refuses a single byte. The other sizes lie around the longest
    // match, 18, and around the ring size, 4096, with a long input that wraps the ring many times.
    for (uint32_t n : {2u, 17u, 18u, 19u, 4096u, 4097u, 100000u}) {
        Bytes random(n), pattern(n), zeros(n, 0), text(n);
        for (auto& b : random) b = static_cast<uint8_t>(rng());
        for (uint32_t i = 0; i < n; ++i) pattern[i] = "xyz"[i % 3];
        // Compressible but varied: words drawn from a small set.
        for (uint32_t i = 0; i < n; ++i) text[i] = static_cast<uint8_t>("the quick brown fox "[(i * 7 + rng() % 3) % 20]);
        for (const Bytes* in : {&random, &pattern, &zeros, &text}) {
            SCOPED_TRACE(n);
            Bytes packed = Pack(*in);
            ASSERT_FALSE(packed.empty());
            EXPECT_EQ(Unpack(packed, n), *in);
            KestLZSS lz;
            EXPECT_EQ(lz.GetDecodedSize(packed.data(), static_cast<uint32_t>(packed.size())), n);
        }
    }
}

TEST(KestLZSS, EncodeFailures) {
    KestLZSS lz;
    uint8_t one = 0x41;
    uint8_t* out = nullptr;
    uint32_t packed = 0;
    EXPECT_EQ(lz.Encode(&one, &out, 1, &packed, true), 1);  // 2 bytes reach the capacity of 2
    // delete[] accepts null, so this works whether or not the failed call left a block behind.
    delete[] out;
    out = nullptr;
    EXPECT_EQ(lz.Encode(&one, &out, 0, &packed, true), 1);
    delete[] out;
    EXPECT_EQ(lz.GetEncodedSize(&one, 0), 0u);

    // EncodeInto fails only when the capacity is exceeded.
    Bytes ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Ten literals need 12 bytes: two flag bytes and the ten values. Filling the block exactly is
    // allowed here, unlike in Encode, which fails on reaching its capacity.
    uint8_t block[12];
    uint8_t* dst = block;
    uint32_t cap = 12;
    EXPECT_EQ(lz.EncodeInto(ten.data(), 10, &dst, &cap, false), S_OK);
    EXPECT_EQ(cap, 12u);
    cap = 11;
    EXPECT_EQ(lz.EncodeInto(ten.data(), 10, &dst, &cap, false), E_FAIL);
    uint8_t* alloc = nullptr;
    cap = 11;
    EXPECT_EQ(lz.EncodeInto(ten.data(), 10, &alloc, &cap, true), E_FAIL);
    EXPECT_EQ(alloc, nullptr);
    // With allocation requested, a capacity of 0 means no limit, and cap comes back as the packed
    // size. The 11 above was a real limit even though the call allocates.
    cap = 0;
    EXPECT_EQ(lz.EncodeInto(ten.data(), 10, &alloc, &cap, true), S_OK);
    EXPECT_EQ(cap, 12u);
    delete[] alloc;
    // Empty input is S_FALSE here, which SUCCEEDED accepts, while Encode reports it as a failure.
    EXPECT_EQ(lz.EncodeInto(ten.data(), 0, &alloc, &cap, true), S_FALSE);
}

// Ten bytes end inside the first reference, which stands for 18. Its two bytes and the flag byte
// still count as consumed, giving 3. Taking all 30 uses both references and gives 5.
TEST(KestLZSS, DecodeStopsInsideReferenceAndCountsItWhole) {
    Bytes packed = {0x00, 0xDC, 0xF0, 0xFF, 0xF6};  // 30 zeros
    uint32_t consumed = 0;
    EXPECT_EQ(Unpack(packed, 10, &consumed), Bytes(10, 0));
    EXPECT_EQ(consumed, 3u);
    EXPECT_EQ(Unpack(packed, 30, &consumed), Bytes(30, 0));
    EXPECT_EQ(consumed, 5u);
}

// The whole input holds 27 bytes, three literals and references of 18 and 6, so asking for 28 must
// fail at every cut, the uncut one included. The odd starting values of out and consumed show that
// a failure still sets both.
TEST(KestLZSS, DecodeIsBoundedByItsInput) {
    // Asking for more than the data holds fails instead of reading on.
    Bytes packed = {0x07, 0x61, 0x62, 0x63, 0xEE, 0xF0, 0xF7, 0xFC};
    for (size_t cut = 0; cut <= packed.size(); ++cut) {
        SCOPED_TRACE(cut);
        Bytes part(packed.begin(), packed.begin() + cut);
        KestLZSS lz;
        uint8_t* out = reinterpret_cast<uint8_t*>(1);
        uint32_t consumed = 99;
        EXPECT_EQ(lz.Decode(part.data(), static_cast<uint32_t>(part.size()), &out, 28, &consumed, true), 1);
        EXPECT_EQ(out, nullptr);
        EXPECT_LE(consumed, cut);
    }
    KestLZSS lz;
    uint8_t* out = nullptr;
    // A request for zero bytes is a failure as well, even with good input.
    EXPECT_EQ(lz.Decode(packed.data(), 8, &out, 0, true), 1);
}

// Decode writes straight into its output and reads references back from
// it; DecodeInto keeps the ring. Both give the same bytes for any data,
// references into the ring's first zeros and across its wrap included.
TEST(KestLZSS, DecodeAgreesWithTheRingOnAnyData) {
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        Bytes packed(size_t(rng() % 3000 + 2));
        const uint32_t literal_odds = rng() % 256;
        for (size_t i = 0; i < packed.size(); ++i) packed[i] = uint8_t(rng());
        // Flag bytes mostly of references, or mostly of literals.
        for (size_t i = 0; i < packed.size(); i += 17) packed[i] = uint8_t(rng() % 256 < literal_odds ? 0xFF : rng() & 0x11);
        KestLZSS lz;
        uint8_t* whole = nullptr;
        uint32_t size = 0;
        // Random data may end in the middle of an item, which DecodeInto refuses, so such a round
        // is skipped. Size 0 with allocation lets it find the full length itself.
        if (FAILED(lz.DecodeInto(packed.data(), uint32_t(packed.size()), &whole, &size, true))) continue;
        const Bytes expected(whole, whole + size);
        delete[] whole;
        for (uint32_t n : {1u, size / 3, size}) {
            // size / 3 is 0 for outputs under three bytes, and Decode rejects a zero request.
            if (n == 0) continue;
            // The extra byte is a guard: it must still be 0xAA after n bytes are decoded into the
            // caller's block.
            Bytes out(n + 1, 0xAA);
            uint8_t* dst = out.data();
            ASSERT_EQ(lz.Decode(packed.data(), uint32_t(packed.size()), &dst, n, false), 0) << round;
            ASSERT_TRUE(std::equal(out.begin(), out.begin() + n, expected.begin())) << round << " " << n;
            EXPECT_EQ(out[n], 0xAA);
        }
    }
}

// The size counts just when the data ends after a whole item. A broken end gives 0 rather than a
// partial sum: 00 DC F0 yields 18, but one more byte, FF, starts a second reference and turns the
// answer into 0.
TEST(KestLZSS, DecodedSizeStopRules) {
    KestLZSS lz;
    struct Case {
        Bytes packed;
        uint32_t size;
    } cases[] = {
        {{}, 0},
        {{0xFF}, 0},                          // lone flag byte
        {{0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0x00}, 0},  // ends with a lone flag byte
        {{0x00, 0xDC}, 0},                    // ends between the bytes of a reference
        {{0x00, 0xDC, 0xF0, 0xFF}, 0},        // likewise, in the second reference
        {{0x00, 0xDC, 0xF0}, 18},
        {{0x01, 0x41}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(lz.GetDecodedSize(c.packed.data(), static_cast<uint32_t>(c.packed.size())), c.size);
}

// On entry size is the room available, on success the number of bytes written. With the caller's
// own block 0 means no room and fails, whereas with allocation it means no limit. It is set anew
// before calls that depend on it, as the call may change it.
TEST(KestLZSS, DecodeIntoNeverWritesPastItsOutput) {
    KestLZSS lz;
    Bytes packed = {0x00, 0xDC, 0xF0, 0xFF, 0xF6};  // 30 bytes
    // Caller's block: exactly 30 fits, 29 is refused without writing beyond.
    Bytes block(40, 0xAA);
    uint8_t* dst = block.data();
    uint32_t size = 30;
    EXPECT_EQ(lz.DecodeInto(packed.data(), 5, &dst, &size, false), S_OK);
    EXPECT_EQ(size, 30u);
    EXPECT_EQ(block[30], 0xAA);
    std::fill(block.begin(), block.end(), 0xAA);
    size = 29;
    EXPECT_EQ(lz.DecodeInto(packed.data(), 5, &dst, &size, false), E_FAIL);
    EXPECT_EQ(block[29], 0xAA);
    // Sizes and failures of the walk.
    size = 0;
    EXPECT_EQ(lz.DecodeInto(packed.data(), 5, &dst, &size, false), E_FAIL);
    EXPECT_EQ(lz.DecodeInto(packed.data(), 0, &dst, &size, false), E_FAIL);
    uint8_t* alloc = nullptr;
    size = 0;
    EXPECT_EQ(lz.DecodeInto(packed.data(), 5, &alloc, &size, true), S_OK);
    EXPECT_EQ(size, 30u);
    delete[] alloc;
    alloc = nullptr;
    size = 40;
    EXPECT_EQ(lz.DecodeInto(packed.data(), 4, &alloc, &size, true), E_FAIL);  // cut reference
    EXPECT_EQ(alloc, nullptr);
}

// A given size of 0 makes the helper work out the length from the packed data. One byte packs to 2
// here although Encode refuses it, and empty input yields a buffer of size 0, not a null one.
TEST_F(LzssBuffers, CompressAndDecompress) {
    Bytes ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ref_ptr<IGBuffer> packed = CompressToBuffer(ten.data(), 10);
    ASSERT_TRUE(packed);
    ASSERT_EQ(packed->GetSize(), 12u);
    EXPECT_EQ(packed->GetData()[9], 0x03);

    for (uint32_t given : {10u, 0u}) {
        ref_ptr<IGBuffer> back = DecompressToBuffer(packed->GetData(), packed->GetSize(), given);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->GetSize(), 10u);
        EXPECT_EQ(Bytes(back->GetData(), back->GetData() + 10), ten);
    }

    uint8_t one = 7;
    ref_ptr<IGBuffer> small = CompressToBuffer(&one, 1);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->GetSize(), 2u);
    ref_ptr<IGBuffer> empty = CompressToBuffer(&one, 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetSize(), 0u);
}

// A nonzero size must match the data exactly: 29 and 31 both fail for 30 bytes. Decode is looser
// and stops early when asked for fewer.
TEST_F(LzssBuffers, DecompressFailsOnBadData) {
    Bytes packed = {0x00, 0xDC, 0xF0, 0xFF, 0xF6};  // 30 bytes
    EXPECT_FALSE(DecompressToBuffer(packed.data(), 5, 29));  // more than the buffer holds
    EXPECT_FALSE(DecompressToBuffer(packed.data(), 5, 31));  // fewer than asked for
    EXPECT_FALSE(DecompressToBuffer(packed.data(), 4, 30));  // cut reference
    EXPECT_FALSE(DecompressToBuffer(packed.data(), 0, 0));
    Bytes lone = {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0x00};  // ends with a lone flag byte
    EXPECT_FALSE(DecompressToBuffer(lone.data(), 10, 0));
    EXPECT_FALSE(DecompressToBuffer(lone.data(), 10, 12));  // would leave 4 bytes undefined
}

}  // namespace
