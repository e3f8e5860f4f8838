/*
 * Checks the translation of SDL scancodes and characters into Windows virtual-key codes under the
 * US and Japanese layouts. Most checks pass the layout as an argument and so depend on no state.
 * The last test instead sets the process-wide layout, which VirtualKeyForChar and the one-argument
 * ScancodeToVirtualKey read, and it leaves the US layout set.
 */
#include "platform/virtual_keys.h"

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

namespace {

using platform::KeyboardLayout;
using platform::ScancodeToVirtualKey;

// One physical key and the code expected for it under each layout. The scancode names a position
// on the board, so the same key can give two codes: EQUALS is 0xBB on the US layout and 0xDE on
// the Japanese one.
struct KeyCase {
    int scancode;
    int us;
    int jp;
};

TEST(VirtualKeys, MapsScancodesUnderBothLayouts) {
    const KeyCase cases[] = {
        {SDL_SCANCODE_A, 'A', 'A'},
        {SDL_SCANCODE_Z, 'Z', 'Z'},
        {SDL_SCANCODE_1, '1', '1'},
        {SDL_SCANCODE_0, '0', '0'},
        {SDL_SCANCODE_RETURN, 0x0D, 0x0D},
        {SDL_SCANCODE_KP_ENTER, 0x0D, 0x0D},
        {SDL_SCANCODE_ESCAPE, 0x1B, 0x1B},
        {SDL_SCANCODE_SPACE, 0x20, 0x20},
        {SDL_SCANCODE_BACKSPACE, 0x08, 0x08},
        {SDL_SCANCODE_UP, 0x26, 0x26},
        {SDL_SCANCODE_DOWN, 0x28, 0x28},
        {SDL_SCANCODE_LEFT, 0x25, 0x25},
        {SDL_SCANCODE_RIGHT, 0x27, 0x27},
        {SDL_SCANCODE_KP_8, 0x68, 0x68},
        {SDL_SCANCODE_KP_0, 0x60, 0x60},
        {SDL_SCANCODE_KP_PLUS, 0x6B, 0x6B},
        {SDL_SCANCODE_KP_MINUS, 0x6D, 0x6D},
        {SDL_SCANCODE_F1, 0x70, 0x70},
        {SDL_SCANCODE_F10, 0x79, 0x79},
        {SDL_SCANCODE_F24, 0x87, 0x87},
        {SDL_SCANCODE_LSHIFT, 0x10, 0x10},
        {SDL_SCANCODE_RSHIFT, 0x10, 0x10},
        {SDL_SCANCODE_RCTRL, 0x11, 0x11},
        {SDL_SCANCODE_LALT, 0x12, 0x12},
        {SDL_SCANCODE_MINUS, 0xBD, 0xBD},
        {SDL_SCANCODE_EQUALS, 0xBB, 0xDE},
        {SDL_SCANCODE_LEFTBRACKET, 0xDB, 0xC0},
        {SDL_SCANCODE_RIGHTBRACKET, 0xDD, 0xDB},
        {SDL_SCANCODE_BACKSLASH, 0xDC, 0xDD},
        {SDL_SCANCODE_SEMICOLON, 0xBA, 0xBB},
        {SDL_SCANCODE_APOSTROPHE, 0xDE, 0xBA},
        {SDL_SCANCODE_GRAVE, 0xC0, 0xF3},
        {SDL_SCANCODE_SLASH, 0xBF, 0xBF},
        // Keys found only on the Japanese board.
        {SDL_SCANCODE_INTERNATIONAL1, 0xE2, 0xE2},
        {SDL_SCANCODE_INTERNATIONAL2, 0xF2, 0xF2},
        {SDL_SCANCODE_INTERNATIONAL3, 0xDC, 0xDC},
        {SDL_SCANCODE_INTERNATIONAL4, 0x1C, 0x1C},
        {SDL_SCANCODE_INTERNATIONAL5, 0x1D, 0x1D},
        {SDL_SCANCODE_LANG1, 0x15, 0x15},
        {SDL_SCANCODE_LANG5, 0xF3, 0xF3},
    };
    // The scancode is added to the failure text because every row fails on the same two lines.
    for (const KeyCase& c : cases) {
        EXPECT_EQ(ScancodeToVirtualKey(c.scancode, KeyboardLayout::kUS), c.us) << "scancode " << c.scancode;
        EXPECT_EQ(ScancodeToVirtualKey(c.scancode, KeyboardLayout::kJapanese), c.jp) << "scancode " << c.scancode;
    }
}

TEST(VirtualKeys, UnknownAndOutOfRangeScancodesGiveZero) {
    // Covers both ends of the table: negative values, the first value past the end and one further
    // on, besides 0 and a key inside the range that has no code.
    for (int sc : {0, -1, -1000, int(SDL_NUM_SCANCODES), int(SDL_NUM_SCANCODES) + 7, int(SDL_SCANCODE_LANG9)})
        EXPECT_EQ(ScancodeToVirtualKey(sc, KeyboardLayout::kUS), 0) << sc;
}

TEST(VirtualKeys, CharacterKeysFollowTheLayout) {
    platform::SetKeyboardLayout(KeyboardLayout::kJapanese);
    EXPECT_EQ(platform::VirtualKeyForChar('-'), 0xBD);
    EXPECT_EQ(platform::VirtualKeyForChar('@'), 0xC0);
    EXPECT_EQ(platform::VirtualKeyForChar('a'), 'A');
    // No layout is passed, so this shows that the scancode lookup follows SetKeyboardLayout as
    // well.
    EXPECT_EQ(ScancodeToVirtualKey(SDL_SCANCODE_EQUALS), 0xDE);
    platform::SetKeyboardLayout(KeyboardLayout::kUS);
    EXPECT_EQ(platform::VirtualKeyForChar('-'), 0xBD);
    // A character with no key of its own gives -1, unlike an unknown scancode, which gives 0. On
    // the US board '@' is typed as a shifted 2.
    EXPECT_EQ(platform::VirtualKeyForChar('@'), -1);
    EXPECT_EQ(ScancodeToVirtualKey(SDL_SCANCODE_EQUALS), 0xBB);
}

}  // namespace
