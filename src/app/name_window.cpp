/*
 * Shows a name plate, a background picture with a name on it, and fades the two together. Open and
 * Close only start a named effect; UpdateEffect moves it on and sets open_, so the state changes
 * with the effect's first update rather than with the call. A change of picture or name ends in
 * ClipToBackground, which fits the window and both clips to the background.
 */
#include "app/name_window.h"

#include "core/creation.h"
#include "core/curve.h"
#include "display/bg.h"
#include "sprite/sprite_bg.h"
#include "sprite/text_sprite.h"

AVG_NameWindow::AVG_NameWindow() {
    background_ = NewSpriteBg();
    if (background_) AddChild(background_.get(), 0);
}

AVG_NameWindow::~AVG_NameWindow() = default;

void AVG_NameWindow::SetVisible(bool visible) {
    // Only the background is switched; UpdateEffect shows the window itself through
    // KestSprite::SetVisible.
    if (background_) background_->SetVisible(visible);
}

void AVG_NameWindow::Open() {
    if (open_) return;
    // A close still running is dropped, and the fade in starts from 0.
    ClearEffect();
    StartEffect("open");
}

void AVG_NameWindow::Close() {
    if (!open_) return;
    ClearEffect();
    StartEffect("close");
}

void AVG_NameWindow::ClipToBackground() {
    int32_t w = 0, h = 0;
    if (background_) background_->GetSize(&w, &h);
    SetSize(w, h);
    // The clip is set again after each change, because a new picture may have another size and a
    // new name sprite has not had this clip yet.
    const int32_t clip[4] = {0, 0, w, h};
    if (background_) background_->SetClipRect(clip);
    if (name_) name_->SetClipRect(clip);
}

void AVG_NameWindow::SetBackground(IGBg* picture, int32_t frame) {
    if (!background_) return;
    // A missing picture leaves an empty background of no size.
    if (picture) {
        background_->SetBg(picture);
        background_->SetFrame(frame);
    }
    ClipToBackground();
}

void AVG_NameWindow::AttachNameSprite(const ref_ptr<KestTextSprite>& sprite, int32_t x, int32_t y) {
    // The old name leaves before it is replaced, so two names never stand on the plate. A null
    // sprite just removes it.
    if (name_ && name_->HasParent()) name_->Detach();
    name_ = sprite;
    // The position is only stored here; PlaceName applies it during the effects.
    name_x_ = x;
    name_y_ = y;
    if (name_) AddChild(name_.get(), 0);
    ClipToBackground();
}

void AVG_NameWindow::PlaceName(uint8_t alpha, bool visible) {
    if (!name_) return;
    name_->SetPosition(name_x_, name_y_, 0);
    name_->SetAlpha(alpha);
    name_->SetVisible(visible);
}

void AVG_NameWindow::UpdateEffect(unsigned elapsed_ms) {
    const std::string effect = GetEffect();
    const int t = static_cast<int>(elapsed_ms > 0x7FFFFFFFu ? 0x7FFFFFFFu : elapsed_ms);
    if (effect == "open") {
        open_ = true;
        KestSprite::SetVisible(true);
        if (background_) {
            background_->SetVisible(true);
            background_->SetPosition(0, 0, 0);
        }
        // A skip request ends the fade on this update, with the same final state as a full run.
        if (t > kOpenMs || IsSkipRequested()) {
            if (background_) background_->SetAlpha(255);
            PlaceName(255, true);
            ClearEffect();
        } else {
            const uint8_t a = static_cast<uint8_t>(InterpolateByCurve(0, kOpenMs, t, 0, 255));
            if (background_) background_->SetAlpha(a);
            PlaceName(a, true);
        }
    } else if (effect == "close") {
        open_ = false;
        if (t > kCloseMs || IsSkipRequested()) {
            if (background_) {
                background_->SetVisible(false);
                background_->SetAlpha(0);
            }
            // The name's alpha is left as it is; the next open sets it anew through PlaceName.
            if (name_) name_->SetVisible(false);
            ClearEffect();
        } else {
            const uint8_t a = static_cast<uint8_t>(InterpolateByCurve(0, kCloseMs, t, 255, 0));
            if (background_) {
                background_->SetVisible(true);
                background_->SetPosition(0, 0, 0);
                background_->SetAlpha(a);
            }
            PlaceName(a, true);
        }
    } else {
        ClearEffect();
    }
}
