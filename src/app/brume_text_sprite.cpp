/*
 * Lets the page text tick as it appears and gives its glyphs their look. The constructor registers
 * the sound, OnUpdate plays it at most once per call however many glyphs completed, and the
 * effector places each glyph.
 */
#include "app/brume_text_sprite.h"

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "sound/se_mng.h"

namespace {

IGSeMng* SeMng() { return KestIfSingleton<IGSeMng>::GetSingleton(KEY_SeMng); }

}  // namespace

BrumeTextSprite::BrumeTextSprite() {
    if (IGSeMng* se = SeMng()) se->Register(kTextTickSound, kTextTickFile, 1);
}

BrumeTextSprite::~BrumeTextSprite() = default;

void BrumeTextSprite::OnUpdate() {
    // Pending layout is done before StepReveal, so the reveal works on the current text.
    if (layout_pending_) {
        Layout();
        layout_pending_ = false;
    }
    // Glyphs shown by RevealAll are not counted: they never tick.
    if (StepReveal() > 0) {
        if (IGSeMng* se = SeMng()) se->PlayRegistered(kTextTickSound, false, nullptr);
    }
}

void BrumeTextSpriteEffector::Apply(KestTextSpriteContainer* container, float) {
    if (!container) return;
    KestSprite* glyph = container->GetGlyphSprite();
    if (!glyph) return;
    const int32_t* at = container->GetGlyphPosition();
    glyph->SetPosition(at[0], at[1], 0);
    glyph->SetAlpha(255);
    glyph->SetVisible(container->IsVisible());
}
