// The glyph container: the child of a text sprite that shows one glyph. It
// realises the glyph once as picture sprites (front, and back when the
// attribute has a back layer) added to the text sprite, then each frame
// places and fades them by the reveal level, or lets the attribute's
// effector do so. It draws nothing itself.
#pragma once
#include <cstdint>

#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "display/bg.h"
#include "sprite/sprite.h"

class KestTextSprite;
struct KestTextGlyph;
class KestTextSpriteContainer;

// Takes over how a glyph's sprites are placed, faded and shown; the base
// does nothing.
class KestTextSpriteEffector : public kest_unknown<IUnknown> {
public:
    // level: 0 hidden to 1 fully revealed.
    virtual void Apply(KestTextSpriteContainer* container, float level) {
        (void)container;
        (void)level;
    }
};

class KestTextSpriteContainer : public KestSprite {
public:
    explicit KestTextSpriteContainer(KestTextSprite* owner);
    ~KestTextSpriteContainer() override;

    void OnAttach() override;
    void OnUpdate() override;

    // Drops the front sprite, so that the glyph is realised again.
    virtual HRESULT SetGlyph(KestTextGlyph* glyph);
    virtual HRESULT SetGlyphRect(const int32_t rect[4]);
    // {left, top} of the glyph rectangle.
    virtual const int32_t* GetGlyphPosition();
    virtual HRESULT SetGlyphAlpha(uint8_t level);
    virtual KestSprite* GetGlyphSprite();

    uint8_t GetGlyphAlpha() const { return level_; }
    const int32_t* GetGlyphRect() const { return rect_; }
    KestTextGlyph* GetGlyph() const { return glyph_; }
    KestSprite* GetBackSprite() const { return back_.get(); }
    // The owner lets go of the container: its glyph and owner are gone, so
    // it does nothing from now on. With detach it and its sprites leave the
    // owner at once, so no glyph of the old text is drawn again.
    void Abandon(bool detach);

private:
    void Realize();

    uint8_t level_ = 0;
    int32_t rect_[4] = {};
    KestTextGlyph* glyph_ = nullptr;
    // The sprites hold their pictures.
    ref_ptr<KestSprite> front_;
    ref_ptr<KestSprite> back_;
    KestTextSprite* owner_;
};
