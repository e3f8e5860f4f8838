// The real program on the demo's data, headless on the hand clock: the
// logo, the title with its prompt, and the first page after a key, each
// against a golden. The demo's pictures carry text drawn through the
// system's face, so the goldens belong to the FreeType version they were
// made under; under another version the pictures are not compared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/support/replay.h"

namespace {

namespace fs = std::filesystem;

class TitleRun : public e2e::Replay {};

TEST_F(TitleRun, LogoTitleAndTheFirstPage) {
    UseDemoData();
    UseDemoConfig();
    // 20 ms a frame: the logo holds from about frame 45, the caution screen
    // from 240, the title's prompt blinks on from about 500; a key pressed
    // and let go within one frame starts the game, whose first page has
    // been revealed by frame 1000.
    const int rc = Run(
        "0 clock hand 20\n"
        "100 shot logo.png\n"
        "300 shot caution.png\n"
        "510 shot title.png\n"
        "520 key Return down\n"
        "520 key Return up\n"
        "1000 shot page.png\n"
        "1010 close\n",
        240);
    ASSERT_EQ(rc, 0) << ReadText(dir_ / "stderr.txt");
    ExpectTextGolden("logo", "title_run_logo");
    ExpectTextGolden("caution", "title_run_caution");
    ExpectTextGolden("title", "title_run_title");
    ExpectTextGolden("page", "title_run_page");
}

}  // namespace
