// A short message in a framed box in the middle of the screen, waited on
// with frames until the reader or a timer dismisses it. The frame picture
// is stretched so that its "%text" area holds the text exactly; kind 1
// adds one button placed by the frame's "%no" layer.
#pragma once
#include <cstdint>

#include "core/counter.h"
#include "core/kest_guid.h"
#include "core/ref_ptr.h"
#include "sprite/sprite_bg.h"
#include "sprite/text_sprite.h"
#include "sprite/ui_button.h"
#include "staging/sc_window.h"

inline constexpr char kMessageBoxFrame[] = "pic/parts/common/cmn_window.pgx";
inline constexpr char kMessageBoxFrameWithButton[] = "pic/parts/common/cmn_window_yesno.pgx";
inline constexpr char kMessageBoxButtons[] = "pic/parts/common/cmn_buttons.pgx";

class AvgCommonMsgBox : public KestScWindow {
public:
    static constexpr int kOpenMs = 300;
    static constexpr int kCloseMs = 200;
    static constexpr int32_t kMaxTextWidth = 700;
    static constexpr int32_t kButtonPattern = 5;

    AvgCommonMsgBox();
    ~AvgCommonMsgBox() override;

    void OnAttach() override;
    void UpdateEffect(unsigned elapsed_ms) override;

    void ApplyTextStyle(const GUID& fontSet, const GUID& rubyFontSet);
    // A new text sprite, sized to the text and wrapped at 700 pixels.
    void SetText(const char* text);
    // 0: text only; 1: text and one button.
    void CreateButtons(int32_t kind);
    void Layout();
    bool IsDismissed();

    void SetAutoClose(int32_t ms) { auto_close_ms_ = ms; }
    KestTextSprite* GetTextSprite() const { return text_.get(); }
    KestBasicButton* GetButton() const { return button_.get(); }
    KestSpriteBg* GetFrame() const { return frame_.get(); }
    int32_t GetBoxWidth() const { return box_w_; }
    int32_t GetBoxHeight() const { return box_h_; }

private:
    ref_ptr<KestSpriteBg> frame_;
    ref_ptr<KestTextSprite> text_;
    int32_t kind_ = 0;
    ref_ptr<KestBasicButton> button_;
    int32_t auto_close_ms_ = 0;
    int32_t box_w_ = 0;
    int32_t box_h_ = 0;
    KestTimeCounter auto_close_;  // state 1 once fully open
};

// Shows the box on the root job at the given priority and returns once it
// has closed; pending scenario requests run while it waits. A quit unwinds
// through it.
void ShowMessageBox(const char* text, int32_t kind, int32_t autoCloseMs, int32_t priority);
