// The mouse: the three buttons as per-frame event flags, the wheel movement
// of the frame, the cursor position in logical screen coordinates, cursor
// placement (at once or by an eased glide) and the cursor's auto-hide.
#pragma once
#include <memory>

#include "core/counter.h"
#include "core/job.h"
#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "core/window.h"

// Button event flags.
enum KestMouseButtonFlags : int {
    KEST_MB_DOWN = 0x1,
    KEST_MB_UP = 0x2,
    // Windows sends the double-click message in place of the second press, so that press does not
    // set KEST_MB_DOWN.
    KEST_MB_DOUBLE = 0x4,
    KEST_MB_HELD = 0x8,       // still captured at the Update
    KEST_MB_CANCELLED = 0x10, // the capture was lost while down
};

class IGMouse : public IUnknown {
public:
    virtual HRESULT AttachWindow(IGWindow* window) = 0;
    virtual bool SetCursorHandle(HCURSOR cursor) = 0;
    virtual void SetUserFlag(bool flag) = 0;
    virtual bool GetSecondUserFlag() = 0;
    virtual bool GetUserFlag() = 0;
    virtual void SetCursorPosition(int x, int y, bool glide) = 0;
    // Makes GetButton answer 0 until the next Update; wheel and position are still reported.
    virtual void DisableThisFrame() = 0;
    virtual int GetButton(int index) = 0;
    virtual int GetWheel() = 0;
    virtual const POINT* GetCursorPosition() = 0;
    virtual bool IsMoved() = 0;
    virtual void MarkMoved() = 0;
    virtual void SetAutoHideTime(int ms) = 0;
    virtual void ResetIdleTime() = 0;
    virtual void Update(bool active) = 0;
    virtual void DisableScaling() = 0;
    virtual void SetScaling(const RECT& frame_in_client, const RECT& logical_screen) = 0;

protected:
    // Neither public nor virtual: a holder gives the mouse up through Release, not by deleting an
    // IGMouse pointer.
    ~IGMouse() = default;
};

class KestMouse : public kest_unknown<IGMouse> {
public:
    struct ButtonRecord {
        // In queued_ the bits gather until Update clears them; in current_ they stand until the
        // next Update replaces them.
        int flags = 0;
        bool captured = false;
    };

    // The job that hides the cursor after a time without movement.
    class MouseMng : public KestJob {
    public:
        explicit MouseMng(KestMouse* owner);
        void OnAttach() override;
        void OnUpdate() override;

        KestTimeCounter idle_clock;
        int auto_hide_time = 5000;  // 0 or less: never hide
        bool cursor_shown = true;
        // A plain pointer, not a counted one, since the mouse already holds the job; the mouse's
        // destructor sets it to null.
        KestMouse* owner;

    private:
        void Show(bool show);
    };

    KestMouse();
    explicit KestMouse(IGWindow* window);
    ~KestMouse() override;

    HRESULT AttachWindow(IGWindow* window) override;
    bool SetCursorHandle(HCURSOR cursor) override;
    void SetUserFlag(bool flag) override { user_flag_ = flag; }
    bool GetSecondUserFlag() override { return false; }
    bool GetUserFlag() override { return user_flag_; }
    void SetCursorPosition(int x, int y, bool glide) override;
    void DisableThisFrame() override { disabled_ = true; }
    int GetButton(int index) override;
    int GetWheel() override { return wheel_; }
    const POINT* GetCursorPosition() override;
    bool IsMoved() override;
    void MarkMoved() override { moved_mark_ = true; }
    void SetAutoHideTime(int ms) override;
    void ResetIdleTime() override;
    void Update(bool active) override;
    void DisableScaling() override { scaling_ = false; }
    void SetScaling(const RECT& frame_in_client, const RECT& logical_screen) override;

    LRESULT OnWindowMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, KestWindowCallbackInfo& info);

    MouseMng* GetCursorJob() const { return cursor_job_.get(); }
    bool IsGliding() const { return glide_running_; }

private:
    void CancelCaptured();
    void AddCursorJobToRoot();
    HWND WindowHandle();

    bool user_flag_ = true;
    ButtonRecord current_[3];
    ButtonRecord queued_[3];
    int wheel_ = 0;
    // Sum of the wheel messages since the last Update, which moves it to wheel_.
    int accumulated_wheel_ = 0;
    bool scaling_ = false;
    // The frame in client pixels; rect_b_ is the same area in logical units. Both are read only
    // while scaling_ is set.
    RECT rect_a_ = {0, 0, 0, 0};
    RECT rect_b_ = {0, 0, 0, 0};
    // Storage behind the pointer GetCursorPosition returns, so the next call overwrites what an
    // earlier caller still points to.
    POINT reported_ = {0, 0};
    // In screen coordinates. During a glide it is already the target, not the place the cursor has
    // reached.
    POINT current_pos_ = {0, 0};
    POINT previous_pos_ = {0, 0};
    bool glide_running_ = false;
    POINT glide_start_ = {0, 0};
    // Where the glide expects to find the cursor; another reading in Update ends the glide.
    POINT glide_last_set_ = {0, 0};
    // Set by MarkMoved and used up by the next Update.
    bool moved_mark_ = false;
    std::unique_ptr<KestTimeCounter> glide_clock_;
    ref_ptr<MouseMng> cursor_job_;
    ref_ptr<IGWindow> window_;
    ref_ptr<IGWindowCallback> window_callback_;
    // Owned once set: replacing it, attaching a window or destroying the mouse destroys it.
    HCURSOR cursor_ = nullptr;
    bool disabled_ = false;
};
