// The blinking cursor that shows the page waits for a click: hidden for
// 600 ms after it is made, then 600 ms on and 600 ms off, whatever the
// window does with its own visibility.
#pragma once
#include "core/counter.h"
#include "core/ref_ptr.h"
#include "sprite/sprite.h"

class KestSpriteBg;

inline constexpr char kWaitCursorPicture[] = "parts/frame/waitcur.pgx";

class AvgWaitCursor : public KestSprite {
public:
    static constexpr int kBlinkMs = 600;

    AvgWaitCursor();
    ~AvgWaitCursor() override;

    void OnUpdate() override;

    KestSpriteBg* GetPicture() const { return picture_.get(); }

private:
    ref_ptr<KestSpriteBg> picture_;
    KestTimeCounter blink_;
};
