// The picture sprite: a picture, or a rectangle of it (given directly, a
// frame of a horizontal strip, or a named layer rectangle of the picture's
// information), drawn with the sprite's opacity and a blend mode, plainly,
// scaled, onto a parallelogram or onto any quad as its matrix shapes it.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "sprite/sprite.h"

class IGBg;
class IGCDBNode;
class KestSpriteBg;

// A source that sets a picture sprite's picture, rectangle or blend mode at
// the start of each of the sprite's state computations.
class IGImage : public IUnknown {
public:
    virtual HRESULT UpdateSprite(KestSpriteBg* sprite) = 0;
    virtual ~IGImage() = default;
};

class KestSpriteBg : public KestSprite {
public:
    KestSpriteBg();
    ~KestSpriteBg() override;

    void Draw(IGBg* picture, const DrawState* state, const RECT* clip) override;
    bool GetDrawBounds(const DrawState* state, RECT* out) override { return KestUnmatrixedDrawBounds(*state, out); }
    // Takes the picture, rectangle and blend mode as set now for drawing; a
    // change of any of them counts as a change of the state.
    bool UpdateDrawState(const DrawState* parent, IGDrawTarget* target) override;

    // Each sets the picture and then the rectangle. A null picture drops the
    // picture and the image source and leaves the rectangle alone.
    virtual HRESULT SetBgLayer(IGBg* picture, const char* name, int32_t index);
    virtual HRESULT SetBgRect(IGBg* picture, const RECT* rect);
    virtual HRESULT SetBg(IGBg* picture);
    virtual HRESULT GetBg(ref_ptr<IGBg>* picture, RECT* rect);
    // The layer rectangle "LayerInfo/<name>/<index>" of the picture's
    // information; 0 by 0 when there is none.
    virtual HRESULT SetLayer(const char* name, int32_t index);
    // Null: the whole picture. The sprite takes the rectangle's size.
    virtual HRESULT SetSourceRect(const RECT* rect);
    // A frame of the strip the information describes (clamped to the last
    // one); the whole picture without a strip.
    virtual HRESULT SetFrame(int32_t index);
    virtual HRESULT GetSourceRect(RECT* rect);
    virtual HRESULT SetImageSource(IGImage* source);
    virtual IGImage* GetImageSource();
    virtual HRESULT SetBlendMode(int32_t mode);
    virtual int32_t GetBlendMode();
    // Stored only: hits are tested as for every sprite.
    virtual HRESULT SetHitTestFlag(bool on);
    virtual bool GetHitTestFlag();

protected:
    // The picture step of the setters: false when the picture was null.
    bool TakeBg(IGBg* picture);
    IGCDBNode* InfoNode();

    ref_ptr<IGImage> imageSource;
    ref_ptr<IGBg> drawnBg;
    RECT drawnRect{};
    int32_t drawnBlend = 0;
    ref_ptr<IGBg> bg;
    RECT srcRect{};
    int32_t blendMode = 0;
    uint8_t hitTestFlag = 0;
    ref_ptr<IGCDBNode> infoNode;
};

// Whether four corners (top-left, top-right, bottom-left, bottom-right) form
// an unmirrored rectangle with axis-aligned sides.
bool KestCornersAxisAligned(const float corners[4][3]);
