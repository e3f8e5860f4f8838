/*
 * Keeps a centred picture as a child sprite and, at each update, shows or hides it by a two-state
 * timer.
 */
#include "app/wait_cursor.h"

#include "core/creation.h"
#include "display/bg.h"
#include "display/bg_mng.h"
#include "sprite/sprite_bg.h"

AvgWaitCursor::AvgWaitCursor() {
    picture_ = NewSpriteBg();
    if (!picture_) return;
    // Without the picture the sprite stays empty and draws nothing.
    ref_ptr<IGBg> bg = LoadBgByName(kWaitCursorPicture, 5);
    if (bg) {
        picture_->SetBg(bg.get());
        picture_->SetFrame(0);
    }
    picture_->SetOriginMode(KEST_ORIGIN_CENTER | KEST_ORIGIN_MIDDLE);
    picture_->SetPosition(0, 0, 0);
    AddChild(picture_.get(), 0);
    blink_.Reset(0, 0);
}

AvgWaitCursor::~AvgWaitCursor() = default;

void AvgWaitCursor::OnUpdate() {
    if (!picture_) return;
    const bool shown = blink_.GetState() == 1;
    picture_->SetVisible(shown);
    // The test is strict: at 601 ms state 0 becomes 1, but the picture appears on the next update,
    // as SetVisible has already run.
    if (blink_.GetTime() > kBlinkMs) blink_.Reset(0, shown ? 0 : 1);
}
