// Pictures drawn from a recipe: the language of `brumetool paint`, shared
// with its fuzz target.
#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

class KestFontMaker;

namespace brumetool {

// Pixels 0xAARRGGBB, straight alpha, rows w apart.
struct PaintCanvas {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
};

// Draws the recipe (the grammar is the verb's usage text); false with error
// "line N: why" at the first bad line. Canvases over max_side a side are
// refused.
bool PaintRecipe(std::istream& in, KestFontMaker* maker, int max_side, PaintCanvas& out, std::string& error);

}  // namespace brumetool
