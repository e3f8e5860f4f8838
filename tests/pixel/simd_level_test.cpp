// The BRUME_SIMD switch: each name picks its level, never above what the
// processor runs; a misspelt value keeps the best level and says so.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "pixel/simd_level.h"

namespace {

std::string Told(std::FILE* f) {
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    return text;
}

TEST(SimdSwitch, NamesPickTheirLevelUpToTheSupportedOne) {
    using L = SimdLevel;
    struct Case {
        const char* value;
        L supported, want;
        bool told;
    };
    const Case cases[] = {
        {nullptr, L::Avx2, L::Avx2, false}, {"", L::Sse2, L::Sse2, false},
        {"scalar", L::Avx2, L::Scalar, false}, {"sse2", L::Avx2, L::Sse2, false},
        {"avx2", L::Avx2, L::Avx2, false},     {"avx2", L::Sse2, L::Sse2, false},
        {"sse2", L::Scalar, L::Scalar, false}, {"AVX2", L::Avx2, L::Avx2, true},
        {"sse", L::Avx2, L::Avx2, true},       {"scaler", L::Sse2, L::Sse2, true},
        {"avx2 ", L::Avx2, L::Avx2, true},     {"avx512", L::Sse2, L::Sse2, true},
    };
    for (const Case& c : cases) {
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(ChooseSimdLevel(c.value, c.supported, f), c.want) << (c.value ? c.value : "(unset)");
        const std::string told = Told(f);
        std::fclose(f);
        if (c.told) {
            EXPECT_NE(told.find(std::string("BRUME_SIMD=") + c.value), std::string::npos) << told;
            EXPECT_NE(told.find("scalar, sse2, avx2"), std::string::npos) << told;
            EXPECT_EQ(told.find('\n'), told.size() - 1) << "one line: " << told;
        } else {
            EXPECT_EQ(told, "") << c.value;
        }
    }
    // Without a stream to tell, a misspelt value still keeps the best level.
    EXPECT_EQ(ChooseSimdLevel("bogus", SimdLevel::Sse2, nullptr), SimdLevel::Sse2);
}

}  // namespace
