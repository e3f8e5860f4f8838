#include "pixel/golomb_planes.h"

#include <gtest/gtest.h>

#include <random>

#include "pixel/kernel_tables.h"
#include "pixel/support/golomb_encoder.h"
#include "pixel/support/installed_forms.h"

namespace {

using FirstFn = void (*)(uint32_t*, int32_t, const uint8_t*);
using PlaneFn = void (*)(uint8_t*, int32_t, const uint8_t*);

// The plain form and the three bit-scan forms the installer chooses from,
// pairwise: each further-plane form after the first-plane form of its kind.
struct Forms {
    std::vector<FirstFn> first;
    std::vector<PlaneFn> plane;
};
const Forms& InstalledGolombForms() {
    static const Forms f{InstalledForms<FirstFn>(KernelSlot::DecodeGolombFirstPlane),
                         InstalledForms<PlaneFn>(KernelSlot::DecodeGolombPlane)};
    return f;
}

class GolombPlanesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BuildPixelTables(); }
};

// Decodes one stream as plane 0 and again as plane 1 over it: every form
// and the bounded entries must give `want` in both bytes.
void ExpectDecodes(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& want) {
    const int32_t n = int32_t(want.size());
    const Forms& forms = InstalledGolombForms();
    ASSERT_EQ(forms.first.size(), 4u);
    ASSERT_EQ(forms.plane.size(), 4u);
    for (size_t k = 0; k < forms.first.size(); ++k) {
        SCOPED_TRACE(::testing::Message() << "form " << k);
        std::vector<uint32_t> words(n, 0xDEADBEEF);
        forms.first[k](words.data(), n, stream.data());
        forms.plane[k](reinterpret_cast<uint8_t*>(words.data()) + 1, n, stream.data());
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(words[i], want[i] * 0x101u) << "value " << i;
    }
    std::vector<uint32_t> words(n, 0xDEADBEEF);
    EXPECT_TRUE(DecodeGolombFirstPlaneBounded(words.data(), n, stream.data(), stream.size()));
    EXPECT_TRUE(DecodeGolombPlaneBounded(reinterpret_cast<uint8_t*>(words.data()) + 1, n, stream.data(), stream.size()));
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(words[i], want[i] * 0x101u) << "bounded value " << i;
}

TEST_F(GolombPlanesTest, RunLengthsReadLowestBitFirst) {
    // A zero run coded by the given bits, then one value run of v = 1.
    struct Case {
        std::vector<int> bits;
        int zeros;
    };
    const Case cases[] = {{{1}, 1}, {{0, 1, 1}, 3}, {{0, 0, 1, 0, 1}, 6}};
    for (const Case& c : cases) {
        BitWriter w;
        w.Bit(0);
        for (int b : c.bits) w.Bit(b);
        w.Bit(1);  // a value run of 1
        w.Field(0b10, 2);  // k = 0 at the start: q = 1, v = 1
        std::vector<uint8_t> want(c.zeros, 0);
        want.push_back(0x01);
        ExpectDecodes(w.Bytes(), want);
    }
}

TEST_F(GolombPlanesTest, ValuesMapToSignedResiduals) {
    ASSERT_EQ(GolombParamTable[0 * 4 + 3], 0);  // the first value's k
    // A value run of 2: v = 0 (prefix "1") then v = 1 (prefix "01").
    BitWriter w;
    w.Bit(1);
    w.Bit(0), w.Bit(1), w.Bit(0);  // run length 2
    w.Bit(1);
    w.Bit(0), w.Bit(1);
    ExpectDecodes(w.Bytes(), {0xFF, 0x01});
}

TEST_F(GolombPlanesTest, EscapeReadsThePrefixLengthFourBytesOn) {
    // Bits 0-1: a value run of 1. From bit 2 the word is zero, so the
    // prefix length is byte 4 (q = 5, k = 0: v = 5, +3) and reading goes
    // on at byte 5.
    const std::vector<uint8_t> stream = {0x03, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
    ExpectDecodes(stream, {0x03});
}

TEST_F(GolombPlanesTest, RandomPlanesRoundTrip) {
    std::mt19937 rng(56);
    for (int round = 0; round < 40; ++round) {
        const int kind = round % 4;
        std::vector<uint8_t> plane;
        const size_t count = 1 + rng() % (kind == 3 ? 200000 : 3000);
        while (plane.size() < count) {
            // Long zero runs, runs of large values (escapes while a is
            // small) and short mixed stretches.
            const size_t len = std::min(count - plane.size(), size_t(1 + rng() % (kind == 3 ? 80000 : 40)));
            const bool zeros = rng() % 2;
            for (size_t k = 0; k < len; ++k) {
                uint8_t v = zeros ? 0 : uint8_t(rng() % (kind == 1 ? 256 : 9) - (kind == 1 ? 0 : 4));
                if (!zeros && v == 0) v = kind == 2 ? 0x80 : 1;
                plane.push_back(v);
            }
        }
        SCOPED_TRACE(round);
        ExpectDecodes(EncodeGolombPlane(plane), plane);
    }
}

TEST_F(GolombPlanesTest, BoundedStopsInsideDamagedStreams) {
    std::mt19937 rng(7);
    std::vector<uint8_t> plane(500);
    for (auto& v : plane) v = rng() % 3 ? uint8_t(rng()) : 0;
    const std::vector<uint8_t> whole = EncodeGolombPlane(plane);
    // Cut short: the exact-size copy shows any read past the end.
    for (size_t cut : {size_t(0), size_t(1), size_t(5), whole.size() / 2, whole.size() - 9}) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + cut);
        std::vector<uint32_t> out(plane.size(), 0xDEADBEEF);
        EXPECT_FALSE(DecodeGolombFirstPlaneBounded(out.data(), int32_t(out.size()), part.data(), part.size())) << cut;
        for (uint32_t w : out) ASSERT_LE(w, 0xFFu);  // every word written
    }
    // Nothing but zeros never finds a 1 bit: stops at the end.
    std::vector<uint8_t> zeros(100, 0);
    std::vector<uint32_t> out(10);
    EXPECT_FALSE(DecodeGolombFirstPlaneBounded(out.data(), 10, zeros.data(), zeros.size()));
    // A run longer than count is cut at count.
    BitWriter w;
    w.Bit(0);
    w.Field(0b1000, 4), w.Field(0b010, 3);  // 8 + 2 = 10 zeros
    std::vector<uint8_t> bytes = w.Bytes(0);
    std::vector<uint8_t> buf(4 * 4, 0xAA);
    EXPECT_TRUE(DecodeGolombPlaneBounded(buf.data() + 2, 4, bytes.data(), bytes.size()));
    EXPECT_EQ(buf, std::vector<uint8_t>({0xAA, 0xAA, 0, 0xAA, 0xAA, 0xAA, 0, 0xAA, 0xAA, 0xAA, 0, 0xAA, 0xAA, 0xAA, 0,
                                         0xAA}));
}

}  // namespace
