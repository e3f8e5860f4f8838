// Gamma correction of 32-bit pixels through one 256-entry table per colour
// channel, built from a gamma, a floor and a ceiling.
#pragma once
#include <cstdint>

struct GammaParams {
    float redGamma;
    int32_t redFloor, redCeiling;
    float greenGamma;
    int32_t greenFloor, greenCeiling;
    float blueGamma;
    int32_t blueFloor, blueCeiling;
};

struct GammaTables {
    uint8_t blue[256];
    uint8_t green[256];
    uint8_t red[256];
};

// Entry i = f + (c - f) (i/255)^(1/gamma) + 0.5, truncated and clamped to
// 0..255; a floor above the ceiling gives a falling table. A gamma of 0 or
// below (or not a number) gives the identity table.
void BuildGammaTables(GammaTables* tables, const GammaParams* params);
// Straight pixels: colour through the tables, alpha kept; alpha 0 untouched.
void ApplyGamma(uint32_t* pixels, int32_t pixelCount, const GammaTables* tables);
// Premultiplied pixels: the colour is un-premultiplied through
// ReciprocalTable16 for the lookup and multiplied back; colour above alpha
// keeps its excess.
void ApplyGammaPremultiplied(uint32_t* pixels, int32_t pixelCount, const GammaTables* tables);
// The twin: four 16-bit channels at once, channel > alpha chosen by a
// compare, the excess added with saturation. Same pixels.
void ApplyGammaPremultipliedMmx(uint32_t* pixels, int32_t pixelCount, const GammaTables* tables);
