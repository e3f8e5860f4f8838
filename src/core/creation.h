// Creation into a holder by class id, and the lookups that hand out a new
// picture or stream. Each gives an empty holder while its class is missing
// or its service is not published.
//
// The interfaces belong to their own subsystems; these are templates over
// them, so a caller that includes the interface's header gets the default.
// NewCDBNode lives with the database node, OpenStream with the stream manager.
#pragma once
#include "core/class_ids.h"
#include "core/instance_mng.h"

class IGFont;
class IGBg;
class IGBgMng;
class KestSpriteBg;
class KestSpriteBox;

template <class I = IGFont>
ref_ptr<I> NewFont() {
    return NewById<I>(CLSID_KestFont);
}

template <class I = KestSpriteBg>
ref_ptr<I> NewSpriteBg() {
    return NewById<I>(CLSID_KestSpriteBg);
}

template <class I = KestSpriteBox>
ref_ptr<I> NewSpriteBox() {
    return NewById<I>(CLSID_KestSpriteBox);
}

// A new picture without a size yet (empty when the class is missing).
template <class B = IGBg>
ref_ptr<B> NewEmptyBg() {
    return NewById<B>(CLSID_KestBg);
}

// A new picture of the given size; Create's result is not examined.
template <class B = IGBg>
ref_ptr<B> NewBg(int32_t width, int32_t height, bool has_alpha, bool use_dib) {
    ref_ptr<B> bg = NewById<B>(CLSID_KestBg);
    if (B* p = bg.get()) p->Create(width, height, has_alpha, use_dib);
    return bg;
}

// A picture of the requested size sliced from a source; the arguments go
// to MakeNineSliceBg unchanged.
template <class B = IGBg>
ref_ptr<B> NewBgFromInfo(B* source, const RECT* source_rect, int32_t width, int32_t height, int32_t left,
                         int32_t top, int32_t right, int32_t bottom, bool stretch_edges, bool stretch_centre) {
    ref_ptr<B> bg;
    HRESULT hr = MakeNineSliceBg(source, source_rect, width, height, left, top, right, bottom, stretch_edges,
                                 stretch_centre, static_cast<B**>(bg.out_ptr()));
    if (FAILED(hr) || !bg.get()) bg.reset();
    return bg;
}

// The cache tag the engine's own pictures are kept under.
constexpr int32_t kPictureCacheTag = 5;

// Loads a picture by name through the published picture manager.
template <class Mng = IGBgMng, class B = IGBg>
ref_ptr<B> LoadBgByName(const char* name, int32_t tag) {
    ref_ptr<B> bg;
    // Unpublished before start-up and after shut-down.
    Mng* mng = KestIfSingleton<Mng>::GetSingleton(KEY_BgMng);
    if (!mng) return bg;
    HRESULT hr = mng->Load(name, static_cast<B**>(bg.out_ptr()), tag);
    if (FAILED(hr) || !bg.get()) bg.reset();
    return bg;
}
