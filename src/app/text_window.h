// The title's message window: the page text revealed glyph by glyph, the
// speaker's name on its plate, and the page-wait cursor at the caret. The
// layout comes from the layers of "pic/parts/frame/textframe.pgx".
#pragma once
#include <cstdint>
#include <string>

#include "app/name_window.h"
#include "core/ref_ptr.h"
#include "sprite/sprite_bg.h"
#include "sprite/text_sprite.h"
#include "staging/sc_window.h"

class KestScDirector;

inline constexpr char kTextFramePicture[] = "pic/parts/frame/textframe.pgx";
inline constexpr char kTextWindowPicture[] = "pic/parts/frame/textwin.pgx";
inline constexpr char kNamePlatePicture[] = "pic/parts/frame/namewin.pgx";

class AVG_TextWindow : public KestScTextWindow {
public:
    static constexpr int32_t kPageCharDelay = 70;  // ms per 20 pixels of advance
    static constexpr int32_t kPageFadeMs = 250;
    static constexpr int32_t kNameLineGap = 10;

    // The director is not held.
    explicit AVG_TextWindow(KestScDirector* director);
    ~AVG_TextWindow() override;

    void UpdateEffect(unsigned elapsed_ms) override;

    // An empty name shows the window and closes the plate; the true name is
    // kept, never shown.
    void SetName(const char* name, const char* trueName) override;
    // Appended as markup and revealed; shown as written ("%%" shows '%').
    void SetText(const char* text) override;
    void ClearText() override;
    void ShowWaitCursor(bool show) override;
    bool IsWaitCursorShown() override { return wait_cursor_shown_; }
    bool IsTextFit() override;
    bool IsNameFit() override;

    // Appended and shown at once.
    void SetTextImmediate(const char* text);
    // The page style on both sprites (the name's ruby too).
    void ApplyTextStyles();

    KestTextSprite* GetPageSprite() const { return page_.get(); }
    KestTextSprite* GetNameSprite() const { return name_.get(); }
    AVG_NameWindow* GetNameWindow() const { return name_window_.get(); }
    KestSpriteBg* GetWindowPicture() const { return window_picture_.get(); }
    KestSprite* GetWaitCursor() const { return wait_cursor_.get(); }
    const std::string& GetLastText() const { return text_; }
    const std::string& GetLastName() const { return name_text_; }
    const std::string& GetTrueName() const { return true_name_; }

private:
    void AppendText(const char* text);
    static bool Fits(KestTextSprite* sprite);

    ref_ptr<KestTextSprite> name_;
    ref_ptr<KestTextSprite> page_;
    ref_ptr<AVG_NameWindow> name_window_;
    ref_ptr<KestSpriteBg> window_picture_;
    ref_ptr<KestSprite> wait_cursor_;
    bool wait_cursor_shown_ = false;
    // Whether the frame gave each text its box.
    bool page_sized_ = false;
    bool name_sized_ = false;
    ref_ptr<KestSpriteBg> frame_;
    std::string text_;
    std::string true_name_;
    std::string name_text_;
};
