// The picture of a message box, drawn with the program's own Japanese face
// (FreeType through the glyph layer) rather than the window system's fonts,
// so that a box reads the same on every display: its text, wrapped, above a
// row of buttons, one of them focused. The box's window (message_box.cpp)
// shows this picture and asks it where its buttons are.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class MessageBoxPicture {
public:
    struct Button {
        int id = 0;  // IDOK, IDCANCEL ...
        std::string label;
        int x = 0, y = 0, w = 0, h = 0;
    };

    // text is Shift-JIS; buttons are the ids in their order, left to right.
    MessageBoxPicture(const std::string& text, const std::vector<int>& buttons);

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::vector<Button>& Buttons() const { return buttons_; }
    // The text's lines after wrapping (Shift-JIS). A text too long for the
    // box to fit the screen is cut, its last line shown saying so.
    const std::vector<std::string>& Lines() const { return lines_; }
    // The index of the button under a point of the picture; -1 for none.
    int ButtonAt(int x, int y) const;

    // 0xAARRGGBB pixels, Width() per row: the focused button framed, the
    // pressed one (-1 for none) shaded.
    std::vector<uint32_t> Draw(int focused, int pressed) const;

    // The label a button id shows (Shift-JIS).
    static const char* Label(int id);

private:
    std::vector<std::string> lines_;
    std::vector<Button> buttons_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace platform
