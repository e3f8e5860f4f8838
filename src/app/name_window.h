// The speaker's name plate: a background picture with the name sprite over
// it, faded in over 160 ms by "open" and out over 100 ms by "close".
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "sprite/sprite_bg.h"
#include "sprite/text_sprite.h"
#include "staging/sc_window.h"

class IGBg;

class AVG_NameWindow : public KestScWindow {
public:
    static constexpr int kOpenMs = 160;
    static constexpr int kCloseMs = 100;

    AVG_NameWindow();
    ~AVG_NameWindow() override;

    // Reaches the background only: the plate's effects show and hide the
    // name sprite themselves.
    void SetVisible(bool visible) override;
    void UpdateEffect(unsigned elapsed_ms) override;

    // Each ends any running effect at once, then starts its own; nothing
    // when the plate already is open (closed).
    void Open();
    void Close();
    bool IsOpen() const { return open_; }
    // The background shows the picture's frame (empty without a picture);
    // the plate takes its size and clips itself and the name to it.
    void SetBackground(IGBg* picture, int32_t frame);
    // The name sprite becomes the plate's child at offset (x, y).
    void AttachNameSprite(const ref_ptr<KestTextSprite>& sprite, int32_t x, int32_t y);

    KestSpriteBg* GetBackground() const { return background_.get(); }
    KestTextSprite* GetNameSprite() const { return name_.get(); }

private:
    void ClipToBackground();
    // The name sprite at its offset, shown, with alpha.
    void PlaceName(uint8_t alpha, bool visible);

    bool open_ = false;
    ref_ptr<KestSpriteBg> background_;
    ref_ptr<KestTextSprite> name_;
    int32_t name_x_ = 0;
    int32_t name_y_ = 0;
};
