// Keyboard scancodes of the window system turned into Windows virtual-key
// numbers, the key codes the engine's input works with.
#pragma once

namespace platform {

// Which legend the keys carry; it decides the numbers of the punctuation
// keys, as the layout does on Windows.
enum class KeyboardLayout {
    kUS,        // 101/104 keys
    kJapanese,  // 106/109 keys
};

// Virtual-key number for an SDL scancode under the current layout, or 0
// for a key the engine has no number for. Left and right modifiers give the
// generic shift (0x10), control (0x11) and menu (0x12) numbers, as a
// window's key messages carry them.
int ScancodeToVirtualKey(int scancode);
int ScancodeToVirtualKey(int scancode, KeyboardLayout layout);

// The layout in use: the one set, or else detected from the window
// system's key map once it is running (US until then).
KeyboardLayout GetKeyboardLayout();
void SetKeyboardLayout(KeyboardLayout layout);

// The virtual key that types the character under the current layout (the
// low byte of VkKeyScanA), or -1 when no single key does.
int VirtualKeyForChar(char c);

}  // namespace platform
