// The engine's window and the chain of message callbacks every window
// message walks, newest callback first.
#pragma once
#include <list>
#include <string>

#include "core/callback_proc.h"
#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "platform/window_system.h"

class KestWindow;

// Passed by reference with every message to every callback.
struct KestWindowCallbackInfo {
    bool handled = false;     // set by a callback that takes the message
    KestWindow* window = nullptr;  // the window whose chain is walked
};

using IGWindowCallback = IGCallbackProc_r5<LRESULT, HWND, UINT, WPARAM, LPARAM, KestWindowCallbackInfo&>;

template <class Target>
using KestWindowCallbackProc = KestClassCallBackProc_mr5<Target, LRESULT, HWND, UINT, WPARAM, LPARAM, KestWindowCallbackInfo&>;

// Binds a member function of target as a window callback.
template <class Target>
ref_ptr<IGWindowCallback> MakeWindowCallback(
    Target* target, LRESULT (Target::*method)(HWND, UINT, WPARAM, LPARAM, KestWindowCallbackInfo&)) {
    return ref_ptr<IGWindowCallback>(new KestWindowCallbackProc<Target>(target, method));
}

// An int result is 0 for the calls that just act; Show returns the former visibility, and the two
// size getters return the height. A size or position pointer may be null when that value is not
// wanted.
class IGWindow : public IUnknown {
public:
    virtual int Create(const char* title, DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu,
                       HINSTANCE instance, const char* class_name) = 0;
    // A null instance means the program's own module, and a null or empty class_name asks for a
    // generated name. The result is 0 even when no window was made, which GetHWND shows by
    // returning null.
    virtual int CreateEx(DWORD ex_style, const char* title, DWORD style, int x, int y, int width, int height,
                         HWND parent, HMENU menu, HINSTANCE instance, const char* class_name) = 0;
    virtual int SetStyle(DWORD style) = 0;
    virtual int SetExStyleAndStyle(DWORD ex_style, DWORD style) = 0;
    // Takes over a window made elsewhere: its user data and window procedure are replaced until
    // Destroy puts the procedure back and zeroes the user data. The cursor callback is not
    // installed this way.
    virtual int Attach(HWND hwnd) = 0;
    virtual int Destroy() = 0;
    virtual HWND GetHWND() = 0;
    virtual bool Move(int x, int y) = 0;
    virtual bool Resize(int width, int height) = 0;
    virtual bool SetClientSize(int width, int height) = 0;
    virtual bool SetTopmost(bool topmost) = 0;
    virtual void GetPosition(int* x, int* y) = 0;
    virtual int GetWindowSize(int* width, int* height) = 0;
    virtual int GetClientSize(int* width, int* height) = 0;
    virtual int SetTitle(const char* title) = 0;
    virtual int SetIcon(HICON icon) = 0;
    virtual int Show(bool show) = 0;
    virtual bool IsVisible() = 0;
    virtual int SetCursor(HCURSOR cursor) = 0;
    virtual int SetCursorVisible(bool visible) = 0;
    // With swp_flags of 0 only the style bits change; otherwise SetWindowPos follows, if the style
    // really changed.
    virtual int ModifyStyle(DWORD clear, DWORD set, UINT swp_flags) = 0;
    // Null is ignored. A new callback sees messages before the older ones.
    virtual int AddCallback(IGWindowCallback* callback) = 0;
    virtual int RemoveCallback(IGWindowCallback* callback) = 0;
};

// Finds itself from a handle in one of two places: the window's extra bytes for a window it
// created, the user data for an attached one. attached_ tells the two apart for Dispatch and
// Destroy.
class KestWindow : public kest_unknown<IGWindow> {
public:
    KestWindow();
    ~KestWindow() override;

    int Create(const char* title, DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu,
               HINSTANCE instance, const char* class_name) override;
    int CreateEx(DWORD ex_style, const char* title, DWORD style, int x, int y, int width, int height, HWND parent,
                 HMENU menu, HINSTANCE instance, const char* class_name) override;
    int SetStyle(DWORD style) override;
    int SetExStyleAndStyle(DWORD ex_style, DWORD style) override;
    int Attach(HWND hwnd) override;
    int Destroy() override;
    // Null before CreateEx or Attach, and again once the window is destroyed or given back.
    HWND GetHWND() override { return hwnd_; }
    bool Move(int x, int y) override;
    bool Resize(int width, int height) override;
    bool SetClientSize(int width, int height) override;
    bool SetTopmost(bool topmost) override;
    void GetPosition(int* x, int* y) override;
    int GetWindowSize(int* width, int* height) override;
    int GetClientSize(int* width, int* height) override;
    int SetTitle(const char* title) override;
    int SetIcon(HICON icon) override;
    int Show(bool show) override;
    bool IsVisible() override;
    int SetCursor(HCURSOR cursor) override;
    int SetCursorVisible(bool visible) override;
    int ModifyStyle(DWORD clear, DWORD set, UINT swp_flags) override;
    int AddCallback(IGWindowCallback* callback) override;
    int RemoveCallback(IGWindowCallback* callback) override;

    // Walks the callback chain with one message.
    virtual LRESULT Dispatch(UINT msg, WPARAM wparam, LPARAM lparam);
    // Sees the class description before registration; returns true.
    virtual bool OnRegisterClass(WNDCLASSEXA* wc);

    // Empty until CreateEx runs; it outlasts Destroy, since the class stays registered.
    const std::string& ClassName() const { return class_name_; }
    bool IsAttached() const { return attached_; }
    // Counts the window's own cursor callback too: 1 right after CreateEx on a new object.
    size_t CallbackCount() const { return callbacks_.size(); }

private:
    LRESULT OnSetCursor(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, KestWindowCallbackInfo& info);
    // Static, because Windows calls a plain function pointer with no object.
    static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    static LRESULT SubclassProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

    // Also an entry of callbacks_, so Destroy lets go of both.
    ref_ptr<IGWindowCallback> cursor_callback_;
    bool attached_ = false;
    // Set by Attach; gets the messages no callback handled.
    WNDPROC old_proc_ = nullptr;
    HWND hwnd_ = nullptr;
    std::string class_name_;
    HCURSOR cursor_ = nullptr;
    bool cursor_visible_ = true;
    std::list<ref_ptr<IGWindowCallback>> callbacks_;
};
