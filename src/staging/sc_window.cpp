/*
 * Runs one named effect at a time. StartEffect stores the name, OnUpdate times it and hands the
 * elapsed time to UpdateEffect, and ClearEffect ends it by emptying the name.
 */
#include "staging/sc_window.h"

#include "core/diag.h"
#include "core/sjis.h"

KestScWindow::KestScWindow() { SetFlags(0x5001); }

KestScWindow::~KestScWindow() = default;

void KestScWindow::OnUpdate() {
    // Timing starts at the effect's first frame, not when it was named.
    if (!IsEffectRunning())
        timer_.Reset(0, 0);
    else if (timer_.GetState() == 0)
        timer_.Reset(0, 1);
    // Called every frame, even with no effect running, so an override must cope with an empty
    // name.
    UpdateEffect(static_cast<unsigned>(timer_.GetTime()));
}

HRESULT KestScWindow::StartEffect(const char* name) {
    if (IsEffectRunning()) ShowErrorMessage(ErrorBox(), "%s", SJIS("エフェクトの終了を待つ必要があります"));
    effect_ = name ? name : "";
    skip_ = false;
    return S_OK;
}

void KestScWindow::SkipEffect(int level) {
    (void)level;
    skip_ = true;
}

void KestScWindow::UpdateEffect(unsigned elapsed_ms) {
    (void)elapsed_ms;
    ClearEffect();
}

void KestScWindow::ClearEffect() {
    skip_ = false;
    effect_.clear();
    timer_.Reset(0, 0);
}
