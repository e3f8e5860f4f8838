/*
 * Turns one glyph into picture sprites and passes them position, alpha and visibility on every
 * update. The setters only store their values; OnUpdate realises the glyph if there is no front
 * sprite yet, then applies what is stored. The sprites become children of the container's parent,
 * so they do not follow the container by themselves.
 */
#include "sprite/text_container.h"

#include "core/creation.h"
#include "display/bg.h"
#include "sprite/sprite_bg.h"
#include "sprite/text_sprite.h"

KestTextSpriteContainer::KestTextSpriteContainer(KestTextSprite* owner) : owner_(owner) {}

KestTextSpriteContainer::~KestTextSpriteContainer() {
    front_.reset();
    back_.reset();
}

void KestTextSpriteContainer::OnAttach() { SetPosition(rect_[0], rect_[1], 0); }

// A picture sprite of the glyph picture added to the text sprite, the
// undecorated glyph's top-left corner as its pivot.
static ref_ptr<KestSprite> AddGlyphSprite(KestJob* parent, int priority, IGBg* picture, const int32_t r[4]) {
    ref_ptr<KestSpriteBg> sprite = NewSpriteBg<KestSpriteBg>();
    if (!sprite) return {};
    sprite->SetBg(picture);
    if (parent) parent->AddChild(sprite.get(), priority);
    const float pivot[3] = {float(r[0]), float(r[1]), 0};
    sprite->SetPivotVec(pivot);
    return ref_ptr<KestSprite>(sprite);
}

// Front and back take priorities 2 and 1 above the container's own, which keeps the two layers of
// a glyph in a fixed order. If no front sprite results, front_ stays empty and the next OnUpdate
// tries again.
void KestTextSpriteContainer::Realize() {
    int32_t r[4] = {};
    ref_ptr<IGBg> front_bg;
    owner_->RealizeBg(glyph_, front_bg.out_ptr(), r, nullptr);
    front_ = AddGlyphSprite(GetParent(), GetPriority() + 2, front_bg.get(), r);
    if (!front_) return;
    int32_t rb[4] = {};
    ref_ptr<IGBg> back_bg;
    if (SUCCEEDED(owner_->RealizeBackBg(glyph_, back_bg.out_ptr(), rb, nullptr))) {
        // SetGlyph drops only the front sprite, so a back sprite of the previous glyph can still
        // be attached here.
        if (back_) back_->Detach();
        back_ = AddGlyphSprite(GetParent(), GetPriority() + 1, back_bg.get(), rb);
    }
}

void KestTextSpriteContainer::OnUpdate() {
    if (!glyph_ || !owner_) return;
    if (!front_) Realize();
    KestTextSpriteEffector* effector = glyph_->attrib ? glyph_->attrib->effector.get() : nullptr;
    // The effector gets the level scaled to 0 to 1, for example 51 as 0.2, and the early return
    // keeps the plain placement below from overwriting its work.
    if (effector) {
        effector->Apply(this, float(level_) / 255.0f);
        return;
    }
    for (KestSprite* sprite : {front_.get(), back_.get()}) {
        if (!sprite) continue;
        sprite->SetPosition(rect_[0], rect_[1], 0);
        sprite->SetAlpha(level_);
        // The sprites are siblings of the container, so its visibility has to be copied to them.
        sprite->SetVisible(IsVisible());
    }
}

HRESULT KestTextSpriteContainer::SetGlyph(KestTextGlyph* glyph) {
    // Realised again on the next update; the old sprites leave at once.
    if (front_) front_->Detach();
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

// Both pointers are plain and hold no reference, so they are cleared even without detach: the
// container may outlive what they point to, and OnUpdate returns at once on null.
void KestTextSpriteContainer::Abandon(bool detach) {
    glyph_ = nullptr;
    owner_ = nullptr;
    if (!detach) return;
    if (front_) front_->Detach();
    if (back_) back_->Detach();
    Detach();
}
