// The program's window system: windows with a window procedure, a message
// queue, timers, capture, cursor, key states, message boxes and the frame
// event, built over SDL2. Everything runs on the program's one thread.
// Text crossing this interface is Shift-JIS.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "platform/virtual_key_codes.h"
#include "platform/window_messages.h"


struct HCURSOR__;
using HCURSOR = HCURSOR__*;
struct HICON__;
using HICON = HICON__*;
struct HMENU__;
using HMENU = HMENU__*;
struct HACCEL__;
using HACCEL = HACCEL__*;
using HINSTANCE = HMODULE;
using LONG_PTR = intptr_t;
using UINT_PTR = uintptr_t;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    void* hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
    HICON hIconSm;
};

// Accelerator entry: fVirt flags, virtual key, command id.
struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

// Class styles.
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;

// GetWindowLongPtr / SetWindowLongPtr indices; 0 and up are the window's
// extra bytes (one pointer-sized slot each).
constexpr int GWLP_WNDPROC = -4;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

// SetWindowPos.
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;

// ShowWindow.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// PeekMessage.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// GetSystemMetrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

// Message boxes.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// System cursors for LoadCursor.
constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_HAND = 32649;

// Waits.
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD QS_ALLINPUT = 0x04BF;
constexpr UINT TIMERR_NOERROR = 0;
constexpr UINT TIMERR_NOCANDO = 97;
constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_CALLBACK_EVENT_SET = 0x0010;

namespace platform {

// ---- Start and stop -------------------------------------------------------
// Starts SDL's video and events once; every call below starts it on demand.
// False when no video driver at all could be started.
bool InitWindowSystem();
// Destroys every window, drops queued messages and timers and stops SDL.
void ShutdownWindowSystem();
// Stops SDL in a process about to exit, windows or not: the sound device
// and its thread, the display connection and the threads its drivers run
// end, so that no thread is left as the process goes. No window is told;
// the windows show nothing after. A wait on them is bounded once the
// program's data is written (platform/outside_wait.h).
void EndWindowSystemForExit();
// True when the video driver shows nothing ("dummy", "offscreen"): message
// boxes then never block.
bool IsHeadless();

// ---- Classes and windows --------------------------------------------------
HINSTANCE GetModuleHandleA(const char* name);
// Registers a class by name; 0 when the name is empty or taken.
WORD RegisterClassExA(const WNDCLASSEXA* wc);
bool UnregisterClassA(const char* class_name, HINSTANCE instance);
// Creates a window of a registered class. Sends WM_NCCREATE, WM_CREATE,
// WM_SIZE, WM_MOVE to its procedure; with WS_VISIBLE it is shown and
// becomes the foreground window. Outer size width x height.
HWND CreateWindowExA(DWORD ex_style, const char* class_name, const char* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
// Sends WM_DESTROY, then WM_NCDESTROY, and frees the window.
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);

// The default handling: WM_CLOSE destroys the window, WM_SYSCOMMAND
// carries out the system commands, WM_SETCURSOR shows the arrow, Alt+F4
// closes, WM_SETICON sets the icon; every other message gives 0.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
// Returns the previous value; style changes are applied to the native window.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);

bool SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
bool GetWindowRect(HWND hwnd, RECT* rect);
bool GetClientRect(HWND hwnd, RECT* rect);
bool ScreenToClient(HWND hwnd, POINT* pt);
bool ClientToScreen(HWND hwnd, POINT* pt);
// The previous visibility, as the system reports it.
bool ShowWindow(HWND hwnd, int cmd);
bool IsWindowVisible(HWND hwnd);
bool IsIconic(HWND hwnd);
bool IsZoomed(HWND hwnd);
bool UpdateWindow(HWND hwnd);
bool SetWindowTextA(HWND hwnd, const char* text);
std::string GetWindowTextA(HWND hwnd);
HWND GetForegroundWindow();
bool SetForegroundWindow(HWND hwnd);
int GetSystemMetrics(int index);
// Makes GetSystemMetrics report this screen size (tests); 0, 0 undoes it.
void SetScreenSizeOverride(int width, int height);

// Full screen over the desktop (the display switches with it).
bool SetWindowFullscreen(HWND hwnd, bool fullscreen);
bool IsWindowFullscreen(HWND hwnd);
// The SDL_Window* behind a window, for the display layer; null without one.
void* GetNativeWindow(HWND hwnd);

// ---- Messages ---------------------------------------------------------------
// Calls the window's procedure at once.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// Queues a message; a null window posts a thread message (delivered to nobody).
bool PostMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(int exit_code);
// Takes in the system's pending events, then looks at the queue. A timer
// whose time has come gives WM_TIMER when nothing else is queued.
bool PeekMessageA(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove);
// Waits for a message; false for WM_QUIT.
bool GetMessageA(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max);
// Adds WM_CHAR for keys that type a control character (Enter, Escape,
// Backspace, Tab); typed text arrives as WM_CHAR on its own.
bool TranslateMessage(const MSG* msg);
// WM_TIMER with a timer procedure calls that procedure instead of the window.
LRESULT DispatchMessageA(const MSG* msg);
// Messages that are queued and not yet taken.
size_t PendingMessageCount();

// ---- Accelerators -----------------------------------------------------------
HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count);
// With a null buffer, the number of entries; otherwise copies up to count.
int CopyAcceleratorTableA(HACCEL table, ACCEL* entries, int count);
bool DestroyAcceleratorTable(HACCEL table);
// A key message matching an entry is sent as WM_COMMAND (low word the
// command, high word 1) to the window; returns non-zero then.
int TranslateAcceleratorA(HWND hwnd, HACCEL table, const MSG* msg);

// ---- Timers ---------------------------------------------------------------
// SetTimer semantics: an existing id of the window is replaced; at most one
// WM_TIMER of a timer is pending; returns the id (a new one for a null window).
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
bool KillTimer(HWND hwnd, UINT_PTR id);

// ---- Capture, cursor, keys ---------------------------------------------------
// The window losing the capture receives WM_CAPTURECHANGED (lParam the new one).
HWND SetCapture(HWND hwnd);
bool ReleaseCapture();
HWND GetCapture();

HCURSOR LoadCursorA(HINSTANCE instance, int id);
// A cursor from 32-bit ARGB pixels with its hot spot.
HCURSOR CreateCursorFromPixels(int width, int height, const uint32_t* argb, int hot_x, int hot_y);
bool DestroyCursor(HCURSOR cursor);
// The cursor shown over the client area; null shows none. Returns the old one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The display counter: the cursor shows while it is 0 or more.
int ShowCursor(bool show);
// The cursor position in screen coordinates.
bool GetCursorPos(POINT* pt);
bool SetCursorPos(int x, int y);

HICON CreateIconFromPixels(int width, int height, const uint32_t* argb);
bool DestroyIcon(HICON icon);

// High bit: the key is down now; low bit: it was pressed since the last
// call for that key. Mouse buttons count as VK_LBUTTON, VK_RBUTTON, VK_MBUTTON.
int16_t GetAsyncKeyState(int vk);
// High bit: down as of the last message taken from the queue; low bit:
// toggled on (Caps Lock, Num Lock, Scroll Lock).
int16_t GetKeyState(int vk);
// The lock keys' toggles as the window system keeps them; tests set them.
bool IsKeyToggled(int vk);
void SetKeyToggled(int vk, bool on);
// Key-state hook points: the translation of events keeps the table through
// these; tests set states directly.
void SetKeyStateDown(int vk, bool down);
void ClearKeyStates();
// Replaces the scan-code to virtual-key mapping (null restores the default).
void SetScancodeMapper(int (*mapper)(int scancode));

// ---- Message boxes -------------------------------------------------------------
struct MessageBoxRequest {
    HWND owner;
    std::string text;     // Shift-JIS
    std::string caption;  // Shift-JIS
    UINT type;
};
// Shows a modal box and returns the button chosen (IDOK, IDCANCEL ...).
// Without a display the text goes to standard error in UTF-8 and the
// default button is returned at once.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
// The button a box returns when nobody can answer it.
int DefaultMessageBoxAnswer(UINT type);
// Takes every box instead of showing it (tests); null restores showing.
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

// ---- Debugger output -------------------------------------------------------------
// Shift-JIS text to the debugger channel (standard error in UTF-8 here).
void OutputDebugStringA(const char* text);
using DebugOutputHandler = std::function<void(const char*)>;
void SetDebugOutputHandler(DebugOutputHandler handler);

// ---- Events and frame timer --------------------------------------------------------
struct WinEvent;
using HANDLE = WinEvent*;
HANDLE CreateEventA(void* attributes, bool manual_reset, bool initial_state, const char* name);
bool SetEvent(HANDLE event);
bool ResetEvent(HANDLE event);
bool CloseHandle(HANDLE event);
// A one-shot timer that signals the event after delay ms; 0 when it cannot
// (a delay of 0 included). The returned id can be given to TimeKillEvent.
UINT TimeSetEvent(UINT delay_ms, UINT resolution, HANDLE event, uintptr_t user, UINT flags);
UINT TimeKillEvent(UINT id);
UINT TimeBeginPeriod(UINT period);
UINT TimeEndPeriod(UINT period);
// Waits until the event is signalled (WAIT_OBJECT_0, resetting an
// auto-reset event), a message is queued (WAIT_OBJECT_0 + 1) or the
// time-out passes (WAIT_TIMEOUT). Window timers count as input.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* events, bool wait_all, DWORD timeout_ms, DWORD wake_mask);
// The same wait on the event of a frame's slot, for any input: only the
// time it blocks is the frame wait of the frame-time log (see
// InputScript::FrameWaitBegins); a handler its look at the system's events
// runs is the next frame's work.
DWORD MsgWaitForFrameSlot(HANDLE slot, DWORD timeout_ms);

// ---- Event injection (tests) -------------------------------------------------------
// Each pushes an event through the same translation as real input.
// Scan codes are SDL scan codes (USB usage numbers); x and y are client
// coordinates of the window.
void InjectKey(HWND hwnd, int scancode, bool down, bool repeat = false);
void InjectText(HWND hwnd, const char* utf8);
void InjectMouseMove(HWND hwnd, int x, int y);
// button: 1 left, 2 middle, 3 right; clicks 2 for a double click.
void InjectMouseButton(HWND hwnd, int button, bool down, int x, int y, int clicks = 1);
// Wheel notches, positive away from the user.
void InjectMouseWheel(HWND hwnd, int notches);
void InjectCloseRequest(HWND hwnd);
void InjectFocus(HWND hwnd, bool gained);
void InjectWindowMoved(HWND hwnd, int x, int y);
// The user resizing the window to a client area of width x height.
void InjectUserResize(HWND hwnd, int width, int height);
void InjectMinimized(HWND hwnd);
void InjectMaximized(HWND hwnd);
void InjectRestored(HWND hwnd);
void InjectQuit();
// Takes in pending system events without looking at the queue.
void PumpSystemEvents();

}  // namespace platform
