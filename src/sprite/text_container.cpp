#include "sprite/text_container.h"

#include "display/bg.h"
#include "sprite/text_sprite.h"

KestTextSpriteContainer::KestTextSpriteContainer(KestTextSprite* owner) : owner_(owner) {}

KestTextSpriteContainer::~KestTextSpriteContainer() {
    front_.reset();
    front_bg_.reset();
    back_.reset();
    back_bg_.reset();
}

void KestTextSpriteContainer::OnAttach() { SetPosition(rect_[0], rect_[1], 0); }

void KestTextSpriteContainer::OnUpdate() {}

HRESULT KestTextSpriteContainer::SetGlyph(KestTextGlyph* glyph) {
    front_.reset();
    glyph_ = glyph;
    return S_OK;
}

HRESULT KestTextSpriteContainer::SetGlyphRect(const int32_t rect[4]) {
    for (int i = 0; i < 4; ++i) rect_[i] = rect[i];
    return S_OK;
}

const int32_t* KestTextSpriteContainer::GetGlyphPosition() { return rect_; }

HRESULT KestTextSpriteContainer::SetGlyphAlpha(uint8_t level) {
    level_ = level;
    return S_OK;
}

KestSprite* KestTextSpriteContainer::GetGlyphSprite() { return front_.get(); }

void KestTextSpriteContainer::Abandon(bool detach) {
    glyph_ = nullptr;
    owner_ = nullptr;
    if (!detach) return;
    if (front_) front_->Detach();
    if (back_) back_->Detach();
    Detach();
}
