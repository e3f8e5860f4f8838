/*
 * Turns the main window's messages into calls on the application's hooks and into updates of the
 * remembered window state. OnWindowMessage picks a case by message and asks Windowed before it
 * records a position or size or acts on a maximize. Maximizing is posted back as a WM_COMMAND, so
 * it takes the same path through SetMode as the mode commands. Cases that claim a message set
 * info.handled; the result is 0 either way.
 */
#include "core/app_window.h"

#include "core/diag.h"
#include "core/sjis.h"
#include "platform/window_system.h"

bool KestAppWindowHandler::Windowed() const {
    if (!hooks.is_full_screen || !hooks.set_mode) return true;
    return !hooks.is_full_screen();
}

// Passes on the configured width and height, not client_width and client_height, so a resized
// window does not change the mode asked for.
void KestAppWindowHandler::SetMode(int depth, bool full_screen) {
    if (hooks.set_mode && hooks.is_full_screen) hooks.set_mode(width, height, depth, full_screen);
}

LRESULT KestAppWindowHandler::OnWindowMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam,
                                              KestWindowCallbackInfo& info) {
    switch (msg) {
        case WM_DESTROY:
            if (hooks.request_quit) hooks.request_quit();
            info.handled = true;
            break;
        case WM_MOVE:
            // Only the normal state is recorded: a minimized, maximized or full-screen window
            // would overwrite the place to come back to.
            if (Windowed() && !platform::IsIconic(hwnd) && !platform::IsZoomed(hwnd)) {
                RECT r{};
                if (platform::GetWindowRect(hwnd, &r)) {
                    window_x = r.left;
                    window_y = r.top;
                }
            }
            break;
        case WM_SIZE:
            if (wparam == SIZE_MAXIMIZED) {
                if (Windowed()) platform::PostMessageA(hwnd, WM_COMMAND, kCmdFullScreen32, 0);
            } else if (wparam != SIZE_MINIMIZED) {
                if (Windowed() && !platform::IsIconic(hwnd) && !platform::IsZoomed(hwnd)) {
                    // The new client size is packed in lparam, width in the low word: 0x02580320
                    // gives 800 by 600.
                    client_width = LOWORD(static_cast<uintptr_t>(lparam));
                    client_height = HIWORD(static_cast<uintptr_t>(lparam));
                }
            }
            break;
        case WM_CLOSE:
            // Claimed before the question, so that Cancel also keeps the default handling from
            // destroying the window.
            info.handled = true;
            if (ask_before_closing &&
                ShowLoggedMessageBox(hwnd, SJIS("終了してもよろしいですか？"), title.c_str(), MB_OKCANCEL) == IDCANCEL)
                break;
            if (hooks.request_quit) hooks.request_quit();
            break;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            // F10 would open the window menu in the default handling.
            if (wparam == static_cast<WPARAM>(VK_F10)) info.handled = true;
            break;
        case WM_COMMAND:
            if (hooks.disable_input_this_frame) hooks.disable_input_this_frame();
            // The high word tells where the command came from; an accelerator sends 0x00012714,
            // whose low word is 10004, kCmdToggleScreen.
            switch (LOWORD(wparam)) {
                case kCmdFullScreen16: SetMode(16, true); break;
                case kCmdFullScreen32: SetMode(32, true); break;
                case kCmdWindowed: SetMode(32, false); break;
                case kCmdToggleScreen:
                    if (Windowed()) {
                        SetMode(32, true);
                    } else {
                        SetMode(32, false);
                    }
                    break;
                default: break;
            }
            break;
        case WM_SYSCOMMAND:
            // Stops the maximize before the window grows; the WM_SIZE case covers a window that
            // has already been maximized.
            if (wparam == SC_MAXIMIZE && Windowed()) {
                platform::PostMessageA(hwnd, WM_COMMAND, kCmdFullScreen32, 0);
                info.handled = true;
            }
            break;
        default:
            break;
    }
    return 0;
}
