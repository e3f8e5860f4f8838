// The tone overlay: draws nothing of its own but recolours what lies
// beneath it through a 256-entry tone table indexed by brightness (the
// overlap planes "#sep" and "#mono").
#pragma once
#include <cstdint>

#include "sprite/sprite.h"

class IGBg;

class KestScSepiaSprite : public KestSprite {
public:
    // picture: the tone picture, or null for plain grey.
    explicit KestScSepiaSprite(IGBg* picture);
    ~KestScSepiaSprite() override = default;

    // The overlay never takes a transform of its own.
    void SetMatrix(const float matrix[16]) override { (void)matrix; }
    void Draw(IGBg* picture, const DrawState* state, const RECT* dirty) override;
    // A new table counts as a change, so it is redrawn once.
    bool UpdateDrawState(const DrawState* parent, IGDrawTarget* target) override;

    // A grey ramp, then the picture's first pixels in row order (up to 256,
    // alpha byte cleared): a 16 x 16 picture defines the whole table.
    virtual HRESULT SetToneMap(IGBg* picture);

    const uint32_t* GetToneTable() const { return table_; }

private:
    uint32_t table_[256];
    bool table_changed_ = false;
};
