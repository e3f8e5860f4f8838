// Pictures checked against a committed golden PNG, channel by channel with
// a tolerance. On a mismatch the actual picture and a diff (red where a
// pixel is off) are written under the build's "test-output" folder and
// named in the failure. BRUME_UPDATE_GOLDEN=1 writes the golden instead.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/png_file.h"

namespace golden {

inline int ChannelDistance(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int d = std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
        if (d > worst) worst = d;
    }
    return worst;
}

inline ::testing::AssertionResult MatchesGolden(const std::vector<uint32_t>& pixels, int width, int height,
                                                 const std::string& golden_path, int tolerance) {
    const char* update = std::getenv("BRUME_UPDATE_GOLDEN");
    if (update && *update == '1') {
        std::filesystem::create_directories(std::filesystem::path(golden_path).parent_path());
        if (!platform::SavePng(golden_path, width, height, pixels.data(), width, true))
            return ::testing::AssertionFailure() << "cannot write " << golden_path;
        return ::testing::AssertionSuccess();
    }
    int gw = 0, gh = 0;
    std::vector<uint32_t> want;
    if (!platform::LoadPng(golden_path, gw, gh, want))
        return ::testing::AssertionFailure() << "cannot read the golden " << golden_path;
    int bad = 0;
    std::vector<uint32_t> diff(pixels.size(), 0xFF000000u);
    if (gw == width && gh == height) {
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (ChannelDistance(pixels[i], want[i]) > tolerance) {
                ++bad;
                diff[i] = 0xFFFF0000u;
            } else {
                diff[i] = 0xFF000000u | ((pixels[i] & 0xFF) / 4 * 0x010101u);
            }
        }
        if (!bad) return ::testing::AssertionSuccess();
    }
    const std::filesystem::path out = std::filesystem::path(BRUME_BINARY_DIR) / "test-output";
    std::filesystem::create_directories(out);
    const std::string stem = std::filesystem::path(golden_path).stem().string();
    const std::string actual = (out / (stem + ".actual.png")).string();
    const std::string diff_path = (out / (stem + ".diff.png")).string();
    platform::SavePng(actual, width, height, pixels.data(), width, true);
    auto failure = ::testing::AssertionFailure();
    if (gw != width || gh != height) {
        failure << "size " << width << "x" << height << " against the golden's " << gw << "x" << gh;
    } else {
        platform::SavePng(diff_path, width, height, diff.data(), width, true);
        failure << bad << " pixels off by more than " << tolerance << "; diff in " << diff_path;
    }
    return failure << "; actual in " << actual << " (golden " << golden_path << ")";
}

}  // namespace golden
