// brumetool paint: draws a picture from a recipe of fills, gradients,
// shapes, text, blur and seeded noise into a PNG. The same recipe always
// gives the same bytes, so the demo's pictures are built, not stored.
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/png_file.h"
#include "sprite/font_maker.h"
#include "tools/data_io.h"
#include "tools/paint_recipe.h"
#include "tools/verbs.h"

namespace {

const char kUsage[] =
    "usage: brumetool paint RECIPE OUT.png\n"
    "\n"
    "Draws the picture RECIPE describes, one command a line, in order, and\n"
    "writes it as a PNG with alpha. '#' starts a comment line; numbers are\n"
    "pixels (integers); a colour is #RRGGBB or #RRGGBBAA; texts are quoted\n"
    "(UTF-8; \\\" and \\\\ escape). An area [X Y W H] is optional and defaults\n"
    "to the whole canvas.\n"
    "\n"
    "  canvas W H [COLOUR]             first: the picture, transparent unless COLOUR\n"
    "  fill COLOUR [X Y W H]           sets the area to the colour\n"
    "  gradient v|h FROM TO [X Y W H]  sets the area to a vertical or horizontal ramp\n"
    "  radial CX CY R INNER OUTER      a radial ramp laid over the canvas\n"
    "  rect X Y W H COLOUR             shapes are laid over what is there,\n"
    "  frame X Y W H T COLOUR          anti-aliased: a box, a box outline T wide,\n"
    "  circle CX CY R COLOUR           a disc, a ring T wide, a line T wide,\n"
    "  ring CX CY R T COLOUR           a filled polygon of three or more corners\n"
    "  line X1 Y1 X2 Y2 T COLOUR\n"
    "  poly COLOUR X1 Y1 X2 Y2 X3 Y3 ...\n"
    "  text X Y SIZE COLOUR \"TEXT\" [centre|right] [face \"FACE\"] [edge N COLOUR]\n"
    "                                  text by the engine's font maker, Y its\n"
    "                                  baseline, X its left end (or centre, right);\n"
    "                                  FACE as the engine names it (\"ＭＳ ゴシック\")\n"
    "  blur R [X Y W H]                three box passes of radius R\n"
    "  noise SEED AMOUNT [X Y W H]     adds grey noise of +-AMOUNT, the same for a seed\n"
    "\n"
    "Exit status: 0 done, 1 bad recipe or data, 2 bad usage.\n";

constexpr int kMaxSide = 8192;

int RunPaint(int argc, char** argv) {
    if (brumetool::WantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3) return brumetool::UsageError(kUsage, "paint takes RECIPE and OUT.png");
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return brumetool::DataError("paint", "%s: cannot be read", argv[1]);
    brumetool::RegistryScope registry;
    if (!registry.ok()) return brumetool::DataError("paint", "the interface registry cannot start");
    ref_ptr<KestFontMaker> maker(new KestFontMaker);
    brumetool::PaintCanvas c;
    std::string error;
    if (!brumetool::PaintRecipe(in, maker.get(), kMaxSide, c, error))
        return brumetool::DataError("paint", "%s: %s", argv[1], error.c_str());
    std::string png, why;
    if (!platform::EncodePng(c.w, c.h, c.px.data(), c.w, true, png))
        return brumetool::DataError("paint", "%s: the picture could not be encoded", argv[2]);
    if (!brumetool::WriteOutFile(argv[2], png, &why))
        return brumetool::DataError("paint", "%s: cannot be written: %s", argv[2], why.c_str());
    return 0;
}

}  // namespace

BRUMETOOL_VERB(paint, "paint", "draw a PNG from a recipe: fills, gradients, shapes, text, blur, noise", RunPaint);
