// Replays of the real program on top of ProgramRun: a replay script timed
// in program milliseconds on the hand clock (the input-script format of
// platform/input_script.h, events fed through the window layer), the named
// frames it saved checked against goldens, and the sound it played read
// back from the capture.
//
//   e2e::Script s(20);
//   s.At(1000).Tap("Return").At(1500).Shot("title").At(2000).Close();
//   ASSERT_EQ(Run(s.Text()), 0);
//   EXPECT_TRUE(FrameMatchesGolden("title", 2));
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/support/program_run.h"
#include "e2e/support/script.h"
#include "platform/glyph_font.h"
#include "platform/png_file.h"
#include "support/golden_png.h"

namespace e2e {

// How many pixels of a rectangle differ by more than `tolerance` in some
// channel between two frames of the same width.
inline int PixelsDiffering(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width, int left,
                           int top, int right, int bottom, int tolerance = 8) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            if (i >= a.size() || i >= b.size()) return n;
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)) > tolerance) {
                    ++n;
                    break;
                }
        }
    return n;
}

class Replay : public ProgramRun {
protected:
    // A frame the script saved with Shot(name).
    bool Frame(const std::string& name, int& width, int& height, std::vector<uint32_t>& pixels) {
        return platform::LoadPng((dir_ / (name + ".png")).string(), width, height, pixels);
    }

    // The frame's colours against "golden/<golden>.png" of the test data.
    ::testing::AssertionResult FrameMatchesGolden(const std::string& name, int tolerance, int max_off_pixels = 0,
                                                  const std::string& golden = std::string()) {
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        if (!Frame(name, w, h, px)) return ::testing::AssertionFailure() << "no frame " << name << " was saved";
        for (uint32_t& p : px) p |= 0xFF000000u;
        const std::string path =
            std::string(BRUME_TEST_DATA) + "/golden/" + (golden.empty() ? name : golden) + ".png";
        return golden::MatchesGolden(px, w, h, path, tolerance, max_off_pixels);
    }

    // A golden holding page text: "<golden>_freetype-<version>.png", since
    // glyphs differ between FreeType versions; under a version no golden
    // was made for, the check is skipped (a run with BRUME_UPDATE_GOLDEN=1
    // makes one).
    void ExpectTextGolden(const std::string& shot, const std::string& golden, int tolerance = 2) {
        SCOPED_TRACE(shot);
        const std::string name = golden + "_freetype-" + platform::FreeTypeVersion();
        const char* update = std::getenv("BRUME_UPDATE_GOLDEN");
        if (!(update && *update == '1') &&
            !std::filesystem::exists(std::string(BRUME_TEST_DATA) + "/golden/" + name + ".png")) {
            std::printf("no golden %s made under this FreeType\n", name.c_str());
            return;
        }
        EXPECT_TRUE(FrameMatchesGolden(shot, tolerance, 0, name));
    }

    // The colour at (x, y) of a saved frame; a missing frame or a point off
    // it fails the test.
    uint32_t At(const std::string& shot, int x, int y) {
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        if (!Frame(shot, w, h, px) || x < 0 || y < 0 || x >= w || y >= h) {
            ADD_FAILURE() << "no point (" << x << ", " << y << ") in a frame " << shot;
            return 0xFFFFFFFFu;
        }
        return px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu;
    }

    // How many pixels of a rectangle (the whole frame when `right` is 0)
    // differ by more than `tolerance` in some channel between two saved
    // frames; -1 when either is missing or their sizes differ.
    int Differing(const std::string& a, const std::string& b, int tolerance, int left = 0, int top = 0,
                  int right = 0, int bottom = 0) {
        int wa = 0, ha = 0, wb = 0, hb = 0;
        std::vector<uint32_t> pa, pb;
        if (!Frame(a, wa, ha, pa) || !Frame(b, wb, hb, pb) || wa != wb || ha != hb) return -1;
        if (right == 0) right = wa, bottom = ha;
        return PixelsDiffering(pa, pb, wa, left, top, right, bottom, tolerance);
    }

    // What the program played, interleaved stereo at 44100 Hz from the
    // moment its sound opened; empty when nothing was captured.
    std::vector<int16_t> Sound() {
        const std::string wav = ReadText(dir_ / "sound.wav");
        std::vector<int16_t> samples;
        size_t at = 12;
        while (at + 8 <= wav.size()) {
            uint32_t size = 0;
            std::memcpy(&size, wav.data() + at + 4, 4);
            if (wav.compare(at, 4, "data") == 0) {
                const size_t n = std::min<size_t>(size, wav.size() - at - 8) / 2;
                samples.resize(n);
                std::memcpy(samples.data(), wav.data() + at + 8, n * 2);
                break;
            }
            at += 8 + size + (size & 1);
        }
        return samples;
    }

    // The loudest sample of either channel between two times of the sound.
    static int Peak(const std::vector<int16_t>& sound, int from_ms, int to_ms) {
        const size_t a = size_t(from_ms) * 441 / 10 * 2;
        const size_t b = std::min(sound.size(), size_t(to_ms) * 441 / 10 * 2);
        int peak = 0;
        for (size_t i = a; i < b; ++i) peak = std::max(peak, std::abs(int(sound[i])));
        return peak;
    }
};

}  // namespace e2e

// Measures of the captured sound and the saved frames shared by replays.
namespace e2e {

// The strength of a tone of `hz` in the left channel between two times of
// the sound, as the amplitude a sine of that pitch alone would need (one
// bin of a Hann-windowed transform): one sound told from others of other
// pitches playing at the same time. 0 for an empty span.
inline double ToneLevel(const std::vector<int16_t>& sound, int from_ms, int to_ms, double hz) {
    const size_t a = size_t(from_ms) * 441 / 10;
    const size_t b = std::min(sound.size() / 2, size_t(to_ms) * 441 / 10);
    if (b <= a + 1) return 0;
    const double n = double(b - a - 1), step = 2 * 3.14159265358979 * hz / 44100;
    double re = 0, im = 0, weight = 0;
    for (size_t i = a; i < b; ++i) {
        const double k = double(i - a);
        const double w = 0.5 * (1 - std::cos(2 * 3.14159265358979 * k / n));
        re += w * sound[2 * i] * std::cos(step * k);
        im += w * sound[2 * i] * std::sin(step * k);
        weight += w;
    }
    return 2 * std::hypot(re, im) / weight;
}

// ToneLevel over consecutive spans of `span_ms` between two times: the
// loudest and the quietest.
inline double MaxToneLevel(const std::vector<int16_t>& sound, int from_ms, int to_ms, double hz, int span_ms = 200) {
    double most = 0;
    for (int t = from_ms; t + span_ms <= to_ms; t += span_ms)
        most = std::max(most, ToneLevel(sound, t, t + span_ms, hz));
    return most;
}
inline double MinToneLevel(const std::vector<int16_t>& sound, int from_ms, int to_ms, double hz, int span_ms = 200) {
    double least = 1e9;
    for (int t = from_ms; t + span_ms <= to_ms; t += span_ms)
        least = std::min(least, ToneLevel(sound, t, t + span_ms, hz));
    return least;
}

// The root mean square of the left channel between two times once a steady
// tone of `hz` is taken out: how loud everything beside that tone is (a
// noise under steady music).
inline double RmsBeside(const std::vector<int16_t>& sound, int from_ms, int to_ms, double hz) {
    const size_t a = size_t(from_ms) * 441 / 10;
    const size_t b = std::min(sound.size() / 2, size_t(to_ms) * 441 / 10);
    if (b <= a) return 0;
    const double step = 2 * 3.14159265358979 * hz / 44100, n = double(b - a);
    double c = 0, s = 0;
    for (size_t i = a; i < b; ++i) {
        c += sound[2 * i] * std::cos(step * double(i - a));
        s += sound[2 * i] * std::sin(step * double(i - a));
    }
    c *= 2 / n;
    s *= 2 / n;
    double sum = 0;
    for (size_t i = a; i < b; ++i) {
        const double k = double(i - a);
        const double rest = sound[2 * i] - c * std::cos(step * k) - s * std::sin(step * k);
        sum += rest * rest;
    }
    return std::sqrt(sum / n);
}

}  // namespace e2e
