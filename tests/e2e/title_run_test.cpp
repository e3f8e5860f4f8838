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

#include "e2e/support/program_run.h"
#include "platform/glyph_font.h"
#include "platform/png_file.h"
#include "support/golden_png.h"

namespace {

namespace fs = std::filesystem;

class TitleRun : public e2e::ProgramRun {
protected:
    // The shot compared with "<name>_freetype-<version>.png".
    void ExpectGolden(const std::string& shot, const std::string& name) {
        SCOPED_TRACE(name);
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        ASSERT_TRUE(platform::LoadPng((dir_ / shot).string(), w, h, px)) << shot;
        const std::string path =
            std::string(BRUME_TEST_DATA) + "/golden/" + name + "_freetype-" + platform::FreeTypeVersion() + ".png";
        const char* update = std::getenv("BRUME_UPDATE_GOLDEN");
        if (!(update && *update == '1') && !fs::exists(path)) {
            std::printf("no golden %s made under this FreeType\n", path.c_str());
            return;
        }
        for (uint32_t& p : px) p |= 0xFF000000u;
        EXPECT_TRUE(golden::MatchesGolden(px, w, h, path, 2));
    }
};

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
    ExpectGolden("logo.png", "title_run_logo");
    ExpectGolden("caution.png", "title_run_caution");
    ExpectGolden("title.png", "title_run_title");
    ExpectGolden("page.png", "title_run_page");
}

}  // namespace
