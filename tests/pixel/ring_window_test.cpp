/*
 * Checks decompression of a format whose flag bytes mark the next eight items, lowest bit first,
 * as literals or as matches copied from a 4096-byte ring window. The first two tests go through
 * DecodeAll, which holds the installed forms and the bounded entry to the same output, window and
 * position r. Hand-made streams fix the byte layout, and encoder output is decoded in two calls
 * that carry window and r over. The last test gives the bounded entry input or output space that
 * runs out.
 */
#include "pixel/ring_window.h"

#include <gtest/gtest.h>

#include <random>

#include "pixel/support/installed_forms.h"
#include "pixel/support/ring_window_encoder.h"

namespace {

using RingFn = int32_t (*)(uint8_t*, const uint8_t*, int32_t, uint8_t*, int32_t);

// Neighbouring entries differ by 7 modulo 256, so a copy that starts one position off gives other
// bytes: window[4095] is 252, window[0] is 3 and window[1] is 10.
std::vector<uint8_t> NumberedWindow() {
    std::vector<uint8_t> w(kRingWindowSize);
    for (int i = 0; i < kRingWindowSize; ++i) w[i] = uint8_t(i * 7 + 3);
    return w;
}

struct Decoded {
    std::vector<uint8_t> out, window;
    int32_t r;
};

// Every form, and the bounded entry, over one stream: all must agree.
Decoded DecodeAll(const std::vector<uint8_t>& in, const std::vector<uint8_t>& window, int32_t r, size_t outSize) {
    // The plain form and the second form the installer always puts in.
    static const std::vector<RingFn> forms = InstalledForms<RingFn>(KernelSlot::RingWindowDecompress);
    EXPECT_EQ(forms.size(), 2u);
    Decoded first{};
    for (size_t k = 0; k < forms.size(); ++k) {
        // The forms take no output size, so outSize must be exactly what the stream decodes to.
        // Each form gets its own copy of the window because decoding writes into it.
        Decoded d{std::vector<uint8_t>(outSize, 0xCC), window, 0};
        d.r = forms[k](d.out.data(), in.data(), int32_t(in.size()), d.window.data(), r);
        if (k == 0) {
            first = d;
        } else {
            EXPECT_EQ(d.out, first.out) << "form " << k;
            EXPECT_EQ(d.window, first.window) << "form " << k;
            EXPECT_EQ(d.r, first.r) << "form " << k;
        }
    }
    Decoded b{std::vector<uint8_t>(outSize, 0xCC), window, 0};
    const RingWindowResult res = RingWindowDecompressBounded(b.out.data(), outSize, in.data(), in.size(),
                                                             b.window.data(), r);
    EXPECT_TRUE(res.complete);
    EXPECT_EQ(res.r, first.r);
    EXPECT_EQ(b.out, first.out);
    EXPECT_EQ(b.window, first.window);
    return first;
}

TEST(RingWindowTest, HandStreams) {
    const std::vector<uint8_t> w = NumberedWindow();
    struct Case {
        const char* name;
        std::vector<uint8_t> in;
        int32_t r;
        std::vector<uint8_t> out;  // the expected bytes
        int32_t newR;
    };
    // A flag byte covers eight items, so the ninth literal needs a second one. From 4090, nine
    // bytes move r to 4099, which wraps to 3.
    std::vector<uint8_t> eight = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 9};
    // Position 0xFFF, length 3: window[4095], [0], [1].
    const std::vector<uint8_t> wrap = {w[4095], w[0], w[1]};
    // Position 0x5FF, length 18 + 16 = 34.
    std::vector<uint8_t> long34(w.begin() + 0x5FF, w.begin() + 0x5FF + 34);
    // In a match b0 holds the low eight position bits, the low nibble of b1 the upper four, and
    // its high nibble the length less 3; nibble 15 means 18 plus an extension byte. In the last
    // case the literal lands at position 10, and the match then copies 8 bytes from 10 while
    // writing from 11, so it rereads its own output and r ends at 10 + 9 = 19.
    const Case cases[] = {
        {"empty", {}, 77, {}, 77},
        {"eight literals then a new flag byte", eight, 4090, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 3},
        {"wrapping match", {0x01, 0xFF, 0x0F}, 100, wrap, 103},
        {"extended match", {0x01, 0xFF, 0xF5, 0x10}, 200, long34, 234},
        {"match behind r repeats", {0x02, 0x41, 0x0A, 0x50}, 10, std::vector<uint8_t>(9, 0x41), 19},
    };
    for (const Case& c : cases) {
        const Decoded d = DecodeAll(c.in, w, c.r, c.out.size());
        EXPECT_EQ(d.out, c.out) << c.name;
        EXPECT_EQ(d.r, c.newR) << c.name;
    }
}

TEST(RingWindowTest, RandomStreamsRoundTrip) {
    std::mt19937 rng(56);
    for (int round = 0; round < 30; ++round) {
        std::vector<uint8_t> window(kRingWindowSize);
        for (auto& b : window) b = uint8_t(rng() % 4);
        const int32_t r = int32_t(rng() % kRingWindowSize);
        // Runs of few symbols (long matches and extensions), noise between.
        std::vector<uint8_t> data;
        const size_t size = 1 + rng() % 6000;
        while (data.size() < size) {
            const int kind = rng() % 3;
            const size_t len = std::min(size - data.size(), size_t(1 + rng() % 400));
            const uint8_t sym = uint8_t(rng());
            for (size_t k = 0; k < len; ++k) data.push_back(kind == 0 ? sym : kind == 1 ? uint8_t(rng() % 4) : uint8_t(rng()));
        }
        // Two calls: the second starts with its own flag byte, the window
        // and position carried over.
        RingWindowEncoder enc(window, r);
        const size_t half = data.size() / 2;
        const auto a = enc.Encode({data.begin(), data.begin() + half});
        const auto b = enc.Encode({data.begin() + half, data.end()});
        SCOPED_TRACE(round);
        const Decoded one = DecodeAll(a, window, r, half);
        const Decoded two = DecodeAll(b, one.window, one.r, data.size() - half);
        std::vector<uint8_t> got = one.out;
        got.insert(got.end(), two.out.begin(), two.out.end());
        ASSERT_EQ(got, data);
        EXPECT_EQ(two.r, int32_t((r + data.size()) % kRingWindowSize));
    }
}

TEST(RingWindowTest, BoundedStopsAtCutItemsAndAFullOutput) {
    const std::vector<uint8_t> w = NumberedWindow();
    struct Case {
        const char* name;
        std::vector<uint8_t> in;
        size_t outSize;
        size_t written;
        bool complete;
    };
    // A stream is complete when it ends where an item ends, even with flag bits left over. A cut
    // match writes nothing, a match with too little room fills what there is, and a flag byte with
    // no item behind it counts as cut.
    const Case cases[] = {
        {"stream ends after two literals", {0x00, 1, 2}, 16, 2, true},
        {"match cut after b0", {0x02, 1, 0xFF}, 16, 1, false},
        {"extension byte missing", {0x01, 0x00, 0xF0}, 64, 0, false},
        {"output full inside a match", {0x01, 0x00, 0x20}, 4, 4, false},
        {"output full before a literal", {0x00, 1, 2, 3}, 2, 2, false},
        {"flag byte alone at the end", {0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0x00}, 16, 8, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> window = w, out(c.outSize);
        // Exact-size input: any read past it is seen.
        std::vector<uint8_t> in(c.in);
        const RingWindowResult res = RingWindowDecompressBounded(out.data(), out.size(), in.data(), in.size(),
                                                                 window.data(), 5000);
        EXPECT_EQ(res.written, c.written) << c.name;
        EXPECT_EQ(res.complete, c.complete) << c.name;
        // The start 5000 lies outside the window and counts modulo 4096, as 904; after two written
        // bytes r is 906.
        EXPECT_EQ(res.r, int32_t((5000 + c.written) & 0xFFF)) << c.name;
    }
}

}  // namespace
