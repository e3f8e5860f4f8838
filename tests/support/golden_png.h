// Pictures checked against a committed golden PNG, channel by channel with
// a tolerance, and a bound on how many pixels may exceed it (edges of
// rotated or scaled drawings move by a pixel between rounding paths). On a
// mismatch the actual picture and a diff (red where a
// pixel is off) are written under the build's "test-output" folder and
// named in the failure. BRUME_UPDATE_GOLDEN=1 writes the golden instead.
// Drawing tests check a picture (a draw target's frame) by its colour
// channels against "golden/<name>.png" in the test folder's data.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "display/bg.h"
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
                                                 const std::string& golden_path, int tolerance,
                                                 int max_off_pixels = 0) {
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
        if (bad <= max_off_pixels) return ::testing::AssertionSuccess();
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
        failure << bad << " pixels off by more than " << tolerance << " (" << max_off_pixels << " allowed); diff in "
                << diff_path;
    }
    return failure << "; actual in " << actual << " (golden " << golden_path << ")";
}

// The picture's colour channels (alpha taken as opaque), row by row.
inline std::vector<uint32_t> Rgb(IGBg* picture, int& width, int& height) {
    width = height = 0;
    picture->GetSize(&width, &height);
    std::vector<uint32_t> out;
    out.reserve(size_t(width) * size_t(height));
    const auto* bits = reinterpret_cast<const uint8_t*>(picture->GetBits());
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(bits + size_t(y) * size_t(picture->GetPitch()));
        for (int x = 0; x < width; ++x) out.push_back(0xFF000000u | (row[x] & 0xFFFFFFu));
    }
    return out;
}

inline ::testing::AssertionResult MatchesGolden(IGBg* picture, const std::string& name, int tolerance = 2,
                                                 int max_off_pixels = 0) {
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = Rgb(picture, w, h);
    return MatchesGolden(pixels, w, h, std::string(BRUME_TEST_DATA) + "/golden/" + name + ".png", tolerance,
                         max_off_pixels);
}

}  // namespace golden
