// Picture recipes of `brumetool paint`: any text either draws a canvas of
// the size its first line asks for or names the line it stops at.
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_registry.h"
#include "sprite/font_maker.h"
#include "tools/paint_recipe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 11) || !FuzzRegistryReady()) return 0;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    static ref_ptr<KestFontMaker> maker(new KestFontMaker);
    brumetool::PaintCanvas canvas;
    std::string error;
    // Small canvases keep each run short; the limits are the verb's own.
    if (!brumetool::PaintRecipe(in, maker.get(), 96, canvas, error)) {
        if (error.rfind("line ", 0) != 0) __builtin_trap();
        return 0;
    }
    if (canvas.w < 1 || canvas.h < 1 || canvas.w > 96 || canvas.h > 96) __builtin_trap();
    if (canvas.px.size() != size_t(canvas.w) * size_t(canvas.h)) __builtin_trap();
    return 0;
}
