// What a message box shows a reader, drawn with the program's own Japanese
// face: checked against goldens, so the text reads the same whatever fonts
// the display has; and where its lines wrap and its buttons are.
#include "platform/message_box_picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/sjis.h"
#include "platform/glyph_font.h"
#include "platform/window_system.h"
#include "support/golden_png.h"

namespace {

using platform::MessageBoxPicture;

TEST(MessageBoxPicture, DrawsTheTextAndButtonsInTheProgramsOwnFace) {
    struct Case {
        const char* golden;
        const char* text;
        std::vector<int> buttons;
        int focused, pressed;
    } cases[] = {
        {"box_close_question", SJIS("終了してもよろしいですか？"), {IDOK, IDCANCEL}, 0, -1},
        {"box_module_error",
         SJIS("必要モジュールの呼び出しに失敗しました(3) (./module/loader.so: cannot open shared object file: No "
              "such file or directory)"),
         {IDOK}, 0, -1},
        {"box_three_buttons", SJIS("セーブデータを上書きしますか？\n「はい」で上書き、「いいえ」で別の番号に。"),
         {IDYES, IDNO, IDCANCEL}, 1, 2},
    };
    // Glyphs differ between FreeType versions: a golden per version, the
    // check skipped under one that has none (BRUME_UPDATE_GOLDEN=1 makes it).
    const std::string suffix = "_freetype-" + platform::FreeTypeVersion() + ".png";
    const char* update = std::getenv("BRUME_UPDATE_GOLDEN");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const MessageBoxPicture picture(c.text, c.buttons);
        const std::vector<uint32_t> pixels = picture.Draw(c.focused, c.pressed);
        ASSERT_EQ(pixels.size(), size_t(picture.Width()) * picture.Height());
        // Ink in the text's rows: the face was found and drew.
        size_t ink = 0;
        for (int y = 0; y < picture.Buttons()[0].y - 10; ++y)
            for (int x = 0; x < picture.Width(); ++x) ink += pixels[size_t(y) * picture.Width() + x] == 0xFF000000u;
        EXPECT_GT(ink, 100u);
        const std::string path = std::string(BRUME_TEST_DATA "/golden/") + c.golden + suffix;
        if (!(update && *update == '1') && !std::filesystem::exists(path)) {
            std::printf("no golden %s made under this FreeType\n", path.c_str());
            continue;
        }
        EXPECT_TRUE(golden::MatchesGolden(pixels, picture.Width(), picture.Height(), path, 8));
    }
}

TEST(MessageBoxPicture, LongLinesWrapAndButtonsAreFoundWhereTheyAreDrawn) {
    std::string long_line;
    for (int i = 0; i < 60; ++i) long_line += SJIS("霧");
    const std::string text = std::string(SJIS("一行目")) + "\r\n" + long_line;
    const MessageBoxPicture picture(text, {IDOK, IDCANCEL});
    // 60 glyphs of 16 pixels wrap once, at the widest line the box allows.
    ASSERT_EQ(picture.Lines().size(), 3u);
    EXPECT_EQ(picture.Lines()[0], SJIS("一行目"));
    EXPECT_EQ(picture.Lines()[1] + picture.Lines()[2], long_line);
    EXPECT_EQ(picture.Lines()[1].size(), 35u * 2);
    EXPECT_LE(picture.Width(), 600);
    // Words of ASCII text break at a space.
    const MessageBoxPicture words(std::string(40, 'x') + " " + std::string(40, 'y'), {IDOK});
    ASSERT_EQ(words.Lines().size(), 2u);
    EXPECT_EQ(words.Lines()[0], std::string(40, 'x') + " ");

    const auto& buttons = picture.Buttons();
    ASSERT_EQ(buttons.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(picture.ButtonAt(buttons[i].x + buttons[i].w / 2, buttons[i].y + buttons[i].h / 2), i);
        EXPECT_EQ(picture.ButtonAt(buttons[i].x, buttons[i].y), i);
        EXPECT_EQ(picture.ButtonAt(buttons[i].x + buttons[i].w, buttons[i].y), -1);  // the gap, the edge
    }
    EXPECT_EQ(picture.ButtonAt(5, 5), -1);
    // The row keeps to the right, inside the box.
    EXPECT_LT(buttons[0].x + buttons[0].w, buttons[1].x);
    EXPECT_LE(buttons[1].x + buttons[1].w, picture.Width());
    EXPECT_LE(buttons[1].y + buttons[1].h, picture.Height());
}

// The buttons read as a Japanese system's box reads them, each label drawn
// whole inside its button with room at both sides.
TEST(MessageBoxPicture, ButtonsReadAsAJapaneseSystemsBoxDoes) {
    const struct Case {
        const char* name;
        int id;
        const char* label;
    } cases[] = {
        {"OK", IDOK, "OK"},
        {"Cancel", IDCANCEL, SJIS("キャンセル")},
        {"Abort", IDABORT, SJIS("中止")},
        {"Retry", IDRETRY, SJIS("再試行")},
        {"Ignore", IDIGNORE, SJIS("無視")},
        {"Yes", IDYES, SJIS("はい")},
        {"No", IDNO, SJIS("いいえ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(MessageBoxPicture::Label(c.id)), c.label);
        const MessageBoxPicture picture(SJIS("終了してもよろしいですか？"), {IDOK, c.id});
        ASSERT_EQ(picture.Buttons().size(), 2u);
        const MessageBoxPicture::Button& b = picture.Buttons()[1];
        EXPECT_EQ(b.label, c.label);
        const std::vector<uint32_t> pixels = picture.Draw(0, -1);
        // The label's ink: some inside the button, none within 6 pixels of
        // its sides, none in the band beside it.
        int inside = 0, near_edge = 0, beside = 0;
        for (int y = b.y; y < b.y + b.h; ++y)
            for (int x = 0; x < picture.Width(); ++x) {
                if (pixels[size_t(y) * picture.Width() + x] != 0xFF000000u) continue;
                if (x < picture.Buttons()[0].x + picture.Buttons()[0].w) continue;  // OK's own label
                if (x < b.x || x >= b.x + b.w) ++beside;
                else if (x < b.x + 6 || x >= b.x + b.w - 6) ++near_edge;
                else ++inside;
            }
        EXPECT_GT(inside, 20);
        EXPECT_EQ(near_edge, 0);
        EXPECT_EQ(beside, 0);
    }
}

// A report of any length (a data error's whole text) gives a box that fits
// a 600-line screen with its buttons on it: its first lines, then one
// saying (in Japanese, as the box is) the rest is in the log. Empty lines at the end cut nothing.
TEST(MessageBoxPicture, ALongTextIsCutToFitTheScreen) {
    std::string jp_lines;  // 5,000 characters on short lines
    for (int i = 0; i < 250; ++i) jp_lines += std::string(SJIS("霧の中の館に灯りがともる。")) + "\n";
    std::string spaced;  // 60,000 characters of words
    while (spaced.size() < 60000) spaced += "word ";
    struct Case {
        const char* name;
        std::string text;
        bool cut;
    } cases[] = {
        {"5,000 in one line", std::string(5000, 'a'), true},
        {"5,000 on short lines", jp_lines, true},
        {"60,000 in one line", std::string(60000, 'x'), true},
        {"60,000 words", spaced, true},
        {"60,000 line feeds, then text", std::string(60000, '\n') + "end", true},
        {"one line, then 60,000 line feeds", "one line" + std::string(60000, '\n'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MessageBoxPicture picture(c.text, {IDOK, IDCANCEL});
        EXPECT_LE(picture.Height(), 540);
        EXPECT_LE(picture.Width(), 600);
        for (const auto& b : picture.Buttons()) {
            EXPECT_LE(b.x + b.w, picture.Width());
            EXPECT_LE(b.y + b.h, picture.Height());
        }
        ASSERT_FALSE(picture.Lines().empty());
        EXPECT_EQ(c.text.compare(0, picture.Lines()[0].size(), picture.Lines()[0]), 0) << picture.Lines()[0];
        if (c.cut) {
            EXPECT_GT(picture.Lines().size(), 10u);
            EXPECT_EQ(picture.Lines().back(), SJIS("…（続きは log_system.txt にあります）"));
        } else {
            EXPECT_EQ(picture.Lines().size(), 1u);
        }
        EXPECT_EQ(picture.Draw(0, -1).size(), size_t(picture.Width()) * picture.Height());
    }
}

}  // namespace
