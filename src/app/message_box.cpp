/*
 * Builds a framed message, fades it in, waits for its dismissal and fades it out. ShowMessageBox
 * sets the text before the buttons, because CreateButtons ends in Layout, which measures the text
 * to size the frame and the box. Only then can the box be centred and put on the root job. From
 * there UpdateEffect runs the fades and starts the auto-close clock, while IsDismissed is asked
 * once a frame.
 */
#include "app/message_box.h"

#include "app/pattern_button.h"
#include "app/text_styles.h"
#include "core/app_base.h"
#include "core/class_ids.h"
#include "core/creation.h"
#include "core/curve.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "display/bg.h"
#include "display/bg_mng.h"
#include "display/nine_slice.h"
#include "display/picture_info.h"
#include "scenario/sc_player.h"
#include "sprite/sprite_bg.h"
#include "sprite/text_sprite.h"
#include "staging/frame_helpers.h"

namespace {

constexpr int32_t kTextMargin = 5;
constexpr int32_t kLineGap = 10;
constexpr int kJobFlagsBox = 0x6000;
// The box's centre on the 800 x 600 screen.
constexpr int32_t kCentreX = 400, kCentreY = 260;

int32_t Width(const RECT& r) { return r.right - r.left; }
int32_t Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

// The box's bits are added to those the base class has set.
AvgCommonMsgBox::AvgCommonMsgBox() { SetFlags(GetFlags() | kJobFlagsBox); }

AvgCommonMsgBox::~AvgCommonMsgBox() = default;

void AvgCommonMsgBox::OnAttach() {
    KestScWindow::OnAttach();
    // SetText adds its sprite only to a box with a parent, and Layout does not add the frame, so
    // both may still be loose here. The HasParent tests keep them from being added twice.
    if (text_ && !text_->HasParent()) AddChild(text_.get(), 1);
    if (frame_ && !frame_->HasParent()) AddChild(frame_.get(), 0);
}

void AvgCommonMsgBox::ApplyTextStyle(const GUID& fontSet, const GUID& rubyFontSet) {
    if (!text_) return;
    KestTextFontSets sets;
    sets.Set(fontSet, rubyFontSet, 0, kLineGap);
    text_->SetAttrib(sets);
}

void AvgCommonMsgBox::SetText(const char* text) {
    if (text_ && text_->HasParent()) text_->Detach();
    // A fresh sprite carries over no wrap width from an earlier text. The frame keeps its old size
    // until Layout runs again.
    text_ = ref_ptr<KestTextSprite>(new KestTextSprite);
    ApplyTextStyle(kStyleMessageBox, kStyleEngineSmall);
    text_->SetAutoSize(true, true);
    text_->SetMargins(kTextMargin, kTextMargin, kTextMargin, kTextMargin);
    text_->AddMarkup(text ? text : "");
    text_->Layout();
    int32_t w = 0, h = 0;
    text_->GetSize(&w, &h);
    // The first layout finds the natural width. Text 650 wide keeps it; text 900 wide is laid out
    // again at 700 and grows only in height.
    if (w > kMaxTextWidth) {
        text_->SetSize(kMaxTextWidth, 0);
        text_->SetAutoSize(false, true);
        text_->Layout();
    }
    if (HasParent()) AddChild(text_.get(), 1);
}

void AvgCommonMsgBox::CreateButtons(int32_t kind) {
    kind_ = kind;
    // An earlier button goes whatever the new kind is, so a change to kind 0 leaves none behind.
    if (button_ && button_->HasParent()) button_->Detach();
    button_.reset();
    if (kind == 1) {
        ref_ptr<IGBg> sheet = LoadBgByName(kMessageBoxButtons, kPictureCacheTag);
        button_ = ref_ptr<KestBasicButton>(new PatternButton(sheet.get(), kButtonPattern, KEST_BUTTON_ONE_SHOT, true));
        AddChild(button_.get(), 1);
    }
    Layout();
}

void AvgCommonMsgBox::Layout() {
    int32_t w = 0, h = 0;
    if (text_) text_->GetSize(&w, &h);
    if (!frame_) frame_ = NewSpriteBg();
    if (!frame_) return;
    ref_ptr<IGBg> picture = LoadBgByName(kind_ == 1 ? kMessageBoxFrameWithButton : kMessageBoxFrame, kPictureCacheTag);
    // Without the frame picture the box is the text alone, and its layers
    // read as empty rectangles.
    RECT r{}, t{}, n{};
    ref_ptr<IGBg> stretched;
    if (picture) {
        r = *picture->GetRect();
        // A layer the picture lacks counts as empty, so the text size is then added to the whole
        // frame size.
        if (FAILED(GetBgLayerRect(picture.get(), "%text", 0, &t))) t = RECT{};
        if (FAILED(GetBgLayerRect(picture.get(), "%no", 0, &n))) n = RECT{};
        // The borders keep their size and the middle takes the difference: a frame 200 wide with a
        // "%text" area of 160 around text 300 wide becomes 300 + 200 - 160 = 340.
        MakeNineSliceBgFromInfo(picture.get(), &r, w + Width(r) - Width(t), h + Height(r) - Height(t),
                                stretched.out_ptr());
    }
    if (stretched) {
        frame_->SetBg(stretched.get());
        frame_->GetSize(&box_w_, &box_h_);
    } else {
        box_w_ = w;
        box_h_ = h;
    }
    SetSize(box_w_, box_h_);
    if (text_) text_->SetPosition(t.left, t.top, 0);
    if (kind_ == 1 && button_) {
        // Keeps the button's distance from the right and bottom edges. In a frame 200 wide with
        // "%no" at 150, stretched to 340, the button goes to 340 - (200 - 150) = 290.
        button_->SetPosition(box_w_ - (r.right - n.left) + r.left, box_h_ - (r.bottom - n.top) + r.top, 0);
    }
}

void AvgCommonMsgBox::UpdateEffect(unsigned elapsed_ms) {
    const std::string effect = GetEffect();
    // Capped before the cast, so a very long time cannot turn negative.
    const int t = static_cast<int>(elapsed_ms > 0x7FFFFFFFu ? 0x7FFFFFFFu : elapsed_ms);
    if (effect == "open") {
        if (t < kOpenMs) {
            SetLocked(true);
            SetAlpha(static_cast<uint8_t>(InterpolateByCurve(0, kOpenMs, t, 0, 255)));
        } else {
            // The clock enters state 1 only now, so the opening fade does not count towards the
            // auto-close time.
            auto_close_.Reset(0, 1);
            SetLocked(false);
            SetAlpha(255);
            ClearEffect();
        }
    } else if (effect == "close") {
        if (t < kCloseMs) {
            SetLocked(true);
            SetAlpha(static_cast<uint8_t>(InterpolateByCurve(0, kCloseMs, t, 255, 0)));
        } else {
            SetAlpha(0);
            ClearEffect();
        }
    } else {
        // An unknown effect is ended at once, so a caller waiting for it is not held up.
        ClearEffect();
    }
}

bool AvgCommonMsgBox::IsDismissed() {
    // The timer is tested first and works with or without a button; a time of 0 turns it off.
    if (auto_close_.GetState() == 1 && auto_close_ms_ != 0 && auto_close_.GetTime() > auto_close_ms_) return true;
    // Without a button any key press closes the box; with one, only the button or the timer does.
    if (!button_ || kind_ == 0) {
        IGInput* input = KestIfSingleton<IGInput>::GetSingleton(KEY_Input);
        return input && input->IsAnyKeyPressed();
    }
    return button_->IsOn() != 0;
}

void ShowMessageBox(const char* text, int32_t kind, int32_t autoCloseMs, int32_t priority) {
    ref_ptr<AvgCommonMsgBox> box(new AvgCommonMsgBox);
    box->SetText(text);
    box->CreateButtons(kind);
    box->SetAutoClose(autoCloseMs);
    // A box of 340 x 100 lands at 230, 210.
    box->SetPosition(kCentreX - box->GetBoxWidth() / 2, kCentreY - box->GetBoxHeight() / 2, 0);
    KestRootJob* root = KestIfSingleton<KestRootJob>::GetSingleton(KEY_RootJob);
    // Without a root job and an application no frame could ever end the wait.
    if (!root || !GetCurrentApp()) return;
    root->AddChild(box.get(), priority);
    box->StartEffect("open");
    while (box->IsEffectRunning()) YieldCurrentApp();
    while (!box->IsDismissed()) {
        // This loop holds its caller, so requests made meanwhile are run from here.
        if (IGScPlayer* player = GetScenarioPlayer()) player->RunPendingRequest();
        YieldCurrentApp();
    }
    box->StartEffect("close");
    while (box->IsEffectRunning()) YieldCurrentApp();
}
