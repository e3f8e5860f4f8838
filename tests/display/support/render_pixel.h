// Reading what the scaled path drew, shared by the display tests.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

// The colour (0xRRGGBB) of one pixel of the renderer's output.
inline uint32_t RenderedPixel(SDL_Renderer* renderer, int x, int y) {
    uint32_t p = 0;
    SDL_Rect r{x, y, 1, 1};
    EXPECT_EQ(SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_ARGB8888, &p, 4), 0) << SDL_GetError();
    return p & 0xFFFFFFu;
}
