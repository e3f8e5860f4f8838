// The page text's feel: glyphs revealed one after another like the
// engine's text sprite, with a tick sound when a visible glyph completes
// (at most one a frame), each glyph shown fully opaque from its reveal
// start rather than faded in.
#pragma once
#include <cstdint>

#include "sprite/text_container.h"
#include "sprite/text_sprite.h"

inline constexpr int kTextTickSound = 0;
inline constexpr char kTextTickFile[] = "se/text.wav";
// The full-width space completes silently.
inline constexpr uint32_t kSilentGlyph = 0x8140;

class BrumeTextSprite : public KestTextSprite {
public:
    // Registers the tick as sound effect 0 with one voice.
    BrumeTextSprite();
    ~BrumeTextSprite() override;

    // The engine's reveal, then the tick when a visible glyph completed.
    void OnUpdate() override;
};

class BrumeTextSpriteEffector : public KestTextSpriteEffector {
public:
    // The level is not used: the glyph stands at its position, opaque,
    // shown as its container is.
    void Apply(KestTextSpriteContainer* container, float level) override;
};
