// The application's own window callback: closing with confirmation,
// quitting, remembering the window position, the screen-mode commands and
// swallowing F10. The application object owns one and adds its callback to
// the main window.
#pragma once
#include <functional>
#include <string>

#include "core/window.h"

class IGApp;

// Window commands.
constexpr int kCmdFullScreen16 = 10000;
constexpr int kCmdNothing = 10001;
constexpr int kCmdFullScreen32 = 10002;
constexpr int kCmdWindowed = 10003;
constexpr int kCmdToggleScreen = 10004;  // Alt+Enter

class KestAppWindowHandler {
public:
    // What the handler reaches of the rest of the application. Without a
    // display (is_full_screen or set_mode empty) the window counts as
    // windowed and the mode commands do nothing.
    struct Hooks {
        std::function<void()> request_quit;
        std::function<bool()> is_full_screen;
        std::function<void(int width, int height, int depth, bool full_screen)> set_mode;
        std::function<void()> disable_input_this_frame;
    };

    Hooks hooks;
    // From the application information.
    std::string title;  // Shift-JIS; caption of the close confirmation
    bool ask_before_closing = false;
    int width = 800;
    int height = 600;
    // The window-state group the handler keeps up to date.
    int window_x = 0;
    int window_y = 0;
    int client_width = 800;
    int client_height = 600;

    LRESULT OnWindowMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, KestWindowCallbackInfo& info);

private:
    bool Windowed() const;
    void SetMode(int depth, bool full_screen);
};
