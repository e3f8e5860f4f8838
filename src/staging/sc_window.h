// The scenario layer's windows: a UI sprite that plays one named effect at
// a time ("open", "close", "text_effect") timed from the effect's first
// frame, and the two window kinds the director drives, the text window and
// the menu window. The application supplies the concrete windows.
#pragma once
#include <string>

#include "core/counter.h"
#include "sprite/ui_sprite.h"

class IGCDBNode;

class KestScWindow : public KestUISprite {
public:
    KestScWindow();
    ~KestScWindow() override;

    void OnUpdate() override;

    // Starting over a running effect reports it and replaces it; the timer
    // keeps running, so the new effect goes on from the old elapsed time.
    virtual HRESULT StartEffect(const char* name);
    virtual std::string& GetEffect() { return effect_; }
    virtual bool IsEffectRunning() { return !effect_.empty(); }
    // The running effect ends at its next update (the level is not used).
    virtual void SkipEffect(int level);
    // Receives the milliseconds since the effect's first frame; a window
    // that animates ends the effect with ClearEffect. Without an animation
    // the effect ends at once.
    virtual void UpdateEffect(unsigned elapsed_ms);

    void ClearEffect();
    bool IsSkipRequested() const { return skip_; }
    int GetEffectTimerState() const { return timer_.GetState(); }

private:
    std::string effect_;
    bool skip_ = false;
    KestTimeCounter timer_;  // state 1 while an effect runs
};

// The text window the director hands each page's name and text to.
class KestScTextWindow : public KestScWindow {
public:
    virtual void SetName(const char* name, const char* true_name) = 0;
    // Appends to the page text; the reveal runs with "text_effect".
    virtual void SetText(const char* text) = 0;
    // Empties the text and the name.
    virtual void ClearText() = 0;
    virtual void ShowWaitCursor(bool show) = 0;
    virtual bool IsWaitCursorShown() = 0;
    virtual bool IsTextFit() = 0;
    virtual bool IsNameFit() = 0;
};

// The menu window the director's menu run shows under its base sprite at
// 110 with the effects "open" and "close". Once the reader has chosen, the
// menu node holds the chosen item's id as the Long "result/id".
class KestScMenuWindow : public KestScWindow {
public:
    virtual void SetMenu(IGCDBNode* menu) = 0;
    virtual bool IsChosen() = 0;
};
