/*
 * Maps SDL scancodes, and separately characters, to Windows virtual-key numbers. A scancode goes
 * first through the table that depends on the layout, then through the fixed one. Both directions
 * take the current layout from shared file-level state, which is either set by a caller or
 * detected once from SDL's key map. That state has no lock.
 */
#include "platform/virtual_keys.h"

#include <SDL2/SDL.h>

namespace platform {
namespace {

// Virtual-key numbers used below.
enum : int {
    kVkBack = 0x08, kVkTab = 0x09, kVkClear = 0x0C, kVkReturn = 0x0D,
    kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12, kVkPause = 0x13, kVkCapital = 0x14,
    kVkKana = 0x15, kVkKanji = 0x19, kVkEscape = 0x1B, kVkConvert = 0x1C, kVkNonConvert = 0x1D,
    kVkSpace = 0x20, kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24,
    kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28, kVkSelect = 0x29,
    kVkExecute = 0x2B, kVkSnapshot = 0x2C, kVkInsert = 0x2D, kVkDelete = 0x2E, kVkHelp = 0x2F,
    kVkLWin = 0x5B, kVkRWin = 0x5C, kVkApps = 0x5D, kVkSleep = 0x5F,
    // Numpad 0, F1 and F13 each begin a run of consecutive numbers that FixedKey reaches by adding
    // an offset, so the rest of each run has no name here.
    kVkNumpad0 = 0x60, kVkMultiply = 0x6A, kVkAdd = 0x6B, kVkSeparator = 0x6C,
    kVkSubtract = 0x6D, kVkDecimal = 0x6E, kVkDivide = 0x6F, kVkF1 = 0x70, kVkF13 = 0x7C,
    kVkNumLock = 0x90, kVkScroll = 0x91, kVkOemNecEqual = 0x92,
    kVkVolumeMute = 0xAD, kVkVolumeDown = 0xAE, kVkVolumeUp = 0xAF,
    kVkMediaNext = 0xB0, kVkMediaPrev = 0xB1, kVkMediaStop = 0xB2, kVkMediaPlayPause = 0xB3,
    kVkOem1 = 0xBA, kVkOemPlus = 0xBB, kVkOemComma = 0xBC, kVkOemMinus = 0xBD,
    kVkOemPeriod = 0xBE, kVkOem2 = 0xBF, kVkOem3 = 0xC0, kVkOem4 = 0xDB, kVkOem5 = 0xDC,
    kVkOem6 = 0xDD, kVkOem7 = 0xDE, kVkOem102 = 0xE2,
    kVkOemFinish = 0xF1, kVkOemCopy = 0xF2, kVkOemAuto = 0xF3,
};

// Keys whose number depends on the legend. The positions are those of the
// US board; a Japanese board has other characters on some of them.
int PunctuationKey(int scancode, KeyboardLayout layout) {
    // Each case is a physical position, so one key can give different numbers: the key right of P
    // is kVkOem4 on a US board and kVkOem3 on a Japanese one.
    const bool jp = layout == KeyboardLayout::kJapanese;
    switch (scancode) {
        case SDL_SCANCODE_MINUS: return kVkOemMinus;                    // - =  /  - =
        case SDL_SCANCODE_EQUALS: return jp ? kVkOem7 : kVkOemPlus;     // = +  /  ^ ~
        case SDL_SCANCODE_LEFTBRACKET: return jp ? kVkOem3 : kVkOem4;   // [ {  /  @ `
        case SDL_SCANCODE_RIGHTBRACKET: return jp ? kVkOem4 : kVkOem6;  // ] }  /  [ {
        // Two scancodes share this number, so the engine cannot tell them apart.
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSHASH: return jp ? kVkOem6 : kVkOem5;     // \ |  /  ] }
        case SDL_SCANCODE_SEMICOLON: return jp ? kVkOemPlus : kVkOem1;  // ; :  /  ; +
        case SDL_SCANCODE_APOSTROPHE: return jp ? kVkOem1 : kVkOem7;    // ' "  /  : *
        case SDL_SCANCODE_GRAVE: return jp ? kVkOemAuto : kVkOem3;      // ` ~  /  hankaku/zenkaku
        case SDL_SCANCODE_COMMA: return kVkOemComma;
        case SDL_SCANCODE_PERIOD: return kVkOemPeriod;
        case SDL_SCANCODE_SLASH: return kVkOem2;
        case SDL_SCANCODE_NONUSBACKSLASH: return kVkOem102;
        // Means "not a layout key" and sends ScancodeToVirtualKey on to FixedKey, whose own "no
        // number" is 0.
        default: return -1;
    }
}

// Letters and digits use their ASCII codes as key numbers, with letters in upper case: the
// scancode for C gives 'A' + 2, which is 0x43.
int FixedKey(int sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
    // SDL numbers the digit row 1 to 9 and then 0, so 0 falls outside the arithmetic above. The
    // keypad has the same order, hence the separate case for its 0 below.
    if (sc == SDL_SCANCODE_0) return '0';
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return kVkF1 + (sc - SDL_SCANCODE_F1);
    // F13 to F24 do not follow F12 in SDL's numbering, so they need a range of their own. F15
    // gives 0x7C + 2 = 0x7E.
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return kVkF13 + (sc - SDL_SCANCODE_F13);
    // The extra 1 is there because the range starts at keypad 1: keypad 5 gives 0x60 + 1 + 4 =
    // 0x65.
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return kVkNumpad0 + 1 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_RETURN2:
        // The main and keypad Enter keys become one number, as on Windows.
        case SDL_SCANCODE_KP_ENTER: return kVkReturn;
        case SDL_SCANCODE_ESCAPE: return kVkEscape;
        case SDL_SCANCODE_BACKSPACE: return kVkBack;
        case SDL_SCANCODE_TAB: return kVkTab;
        case SDL_SCANCODE_SPACE: return kVkSpace;
        case SDL_SCANCODE_CAPSLOCK: return kVkCapital;
        case SDL_SCANCODE_PRINTSCREEN: return kVkSnapshot;
        case SDL_SCANCODE_SCROLLLOCK: return kVkScroll;
        case SDL_SCANCODE_PAUSE: return kVkPause;
        case SDL_SCANCODE_INSERT: return kVkInsert;
        case SDL_SCANCODE_HOME: return kVkHome;
        case SDL_SCANCODE_PAGEUP: return kVkPrior;
        case SDL_SCANCODE_DELETE: return kVkDelete;
        case SDL_SCANCODE_END: return kVkEnd;
        case SDL_SCANCODE_PAGEDOWN: return kVkNext;
        case SDL_SCANCODE_RIGHT: return kVkRight;
        case SDL_SCANCODE_LEFT: return kVkLeft;
        case SDL_SCANCODE_DOWN: return kVkDown;
        case SDL_SCANCODE_UP: return kVkUp;
        case SDL_SCANCODE_NUMLOCKCLEAR: return kVkNumLock;
        case SDL_SCANCODE_KP_DIVIDE: return kVkDivide;
        case SDL_SCANCODE_KP_MULTIPLY: return kVkMultiply;
        case SDL_SCANCODE_KP_MINUS: return kVkSubtract;
        case SDL_SCANCODE_KP_PLUS: return kVkAdd;
        case SDL_SCANCODE_KP_0: return kVkNumpad0;
        case SDL_SCANCODE_KP_PERIOD: return kVkDecimal;
        case SDL_SCANCODE_KP_COMMA: return kVkSeparator;
        case SDL_SCANCODE_KP_EQUALS:
        case SDL_SCANCODE_KP_EQUALSAS400: return kVkOemNecEqual;
        case SDL_SCANCODE_KP_CLEAR:
        case SDL_SCANCODE_CLEAR: return kVkClear;
        case SDL_SCANCODE_APPLICATION:
        case SDL_SCANCODE_MENU: return kVkApps;
        case SDL_SCANCODE_EXECUTE: return kVkExecute;
        case SDL_SCANCODE_HELP: return kVkHelp;
        case SDL_SCANCODE_SELECT: return kVkSelect;
        case SDL_SCANCODE_SLEEP: return kVkSleep;
        case SDL_SCANCODE_MUTE:
        case SDL_SCANCODE_AUDIOMUTE: return kVkVolumeMute;
        case SDL_SCANCODE_VOLUMEUP: return kVkVolumeUp;
        case SDL_SCANCODE_VOLUMEDOWN: return kVkVolumeDown;
        case SDL_SCANCODE_AUDIONEXT: return kVkMediaNext;
        case SDL_SCANCODE_AUDIOPREV: return kVkMediaPrev;
        case SDL_SCANCODE_AUDIOSTOP: return kVkMediaStop;
        case SDL_SCANCODE_AUDIOPLAY: return kVkMediaPlayPause;
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT: return kVkShift;
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL: return kVkControl;
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT: return kVkMenu;
        // Unlike shift, control and menu, the two logo keys keep separate numbers.
        case SDL_SCANCODE_LGUI: return kVkLWin;
        case SDL_SCANCODE_RGUI: return kVkRWin;
        // Keys of the Japanese board that exist under any layout.
        case SDL_SCANCODE_INTERNATIONAL1: return kVkOem102;      // ro (\ _)
        case SDL_SCANCODE_INTERNATIONAL2: return kVkOemCopy;     // katakana/hiragana
        // The same number as the US backslash key. Under the Japanese layout PunctuationKey never
        // returns it, so there it belongs to this key alone.
        case SDL_SCANCODE_INTERNATIONAL3: return kVkOem5;        // yen (\ |)
        case SDL_SCANCODE_INTERNATIONAL4: return kVkConvert;     // henkan
        case SDL_SCANCODE_INTERNATIONAL5: return kVkNonConvert;  // muhenkan
        case SDL_SCANCODE_LANG1: return kVkKana;                 // kana
        case SDL_SCANCODE_LANG2: return kVkKanji;                // eisu / kanji
        case SDL_SCANCODE_LANG3: return kVkOemFinish;            // katakana
        case SDL_SCANCODE_LANG4: return kVkOemCopy;              // hiragana
        case SDL_SCANCODE_LANG5: return kVkOemAuto;              // zenkaku/hankaku
        default: return 0;
    }
}

// Set once a caller has chosen a layout; from then on detection never runs.
bool g_layout_set = false;
// Set once the key map has been looked at, so a later change of the system's layout is not
// noticed.
bool g_layout_detected = false;
// Also the answer given before either flag is set.
KeyboardLayout g_layout = KeyboardLayout::kUS;

}  // namespace

int ScancodeToVirtualKey(int scancode, KeyboardLayout layout) {
    // Keeps out the unknown scancode and values beyond SDL's range; 0 is the result for both.
    if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return 0;
    int vk = PunctuationKey(scancode, layout);
    return vk >= 0 ? vk : FixedKey(scancode);
}

int ScancodeToVirtualKey(int scancode) { return ScancodeToVirtualKey(scancode, GetKeyboardLayout()); }

// Before SDL video is running, this returns the default without marking it as detected, so a later
// call can still look at the key map. Once detected or set, the stored value is returned as it is.
KeyboardLayout GetKeyboardLayout() {
    if (!g_layout_set && !g_layout_detected && SDL_WasInit(SDL_INIT_VIDEO)) {
        // The key right of P carries "@" only on the Japanese board.
        g_layout_detected = true;
        g_layout = SDL_GetKeyFromScancode(SDL_SCANCODE_LEFTBRACKET) == SDLK_AT ? KeyboardLayout::kJapanese
                                                                             : KeyboardLayout::kUS;
    }
    return g_layout;
}

// Replaces a detected layout too, and takes effect from the next lookup.
void SetKeyboardLayout(KeyboardLayout layout) {
    g_layout = layout;
    g_layout_set = true;
}

// Letters of either case give the same key, so the result does not say whether shift is needed.
// Letters and digits return before the layout is asked for.
int VirtualKeyForChar(char c) {
    if (c >= 'a' && c <= 'z') return 'A' + (c - 'a');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    const bool jp = GetKeyboardLayout() == KeyboardLayout::kJapanese;
    // The punctuation here is what a key types without shift. A colon has its own key on the
    // Japanese board but needs shift on the US one, so there it gives -1.
    switch (c) {
        case ' ': return kVkSpace;
        case '-': return kVkOemMinus;
        case ',': return kVkOemComma;
        case '.': return kVkOemPeriod;
        case '/': return kVkOem2;
        case ';': return jp ? kVkOemPlus : kVkOem1;
        case ':': return jp ? kVkOem1 : -1;
        case '@': return jp ? kVkOem3 : -1;
        // The brackets keep their numbers under both layouts although they sit on different keys;
        // PunctuationKey makes up for the shifted positions.
        case '[': return kVkOem4;
        case ']': return kVkOem6;
        case '^': return jp ? kVkOem7 : -1;
        case '=': return jp ? -1 : kVkOemPlus;
        case '\'': return jp ? -1 : kVkOem7;
        case '`': return jp ? -1 : kVkOem3;
        case '\\': return jp ? kVkOem102 : kVkOem5;
        default: return -1;
    }
}

}  // namespace platform
