// What a picture's "info" node says about its use: a horizontal strip of
// equal frames ("PgxInfo/num", "PgxInfo/width", "PgxInfo/height") and named
// layers of rectangles with options ("LayerInfo/<name>/<n>/rect", "option").
//
// Every rectangle handed out lies inside the picture: values from a file are
// clipped to it, so they can go to a blit as they are.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "platform/win_types.h"

class IGBg;
class IGCDBNode;

class KestBgInfo {
public:
    explicit KestBgInfo(IGBg* picture);
    virtual ~KestBgInfo();

    // 1 without a node or when "PgxInfo/num" is below 1.
    int32_t GetFrameCount();
    // Frame index (clamped to the last frame) of the strip, or the whole
    // picture without one. Always 0.
    HRESULT GetFrameRect(int32_t index, RECT* out);
    // Entries "0", "1", ... of the layer up to the first missing number.
    int32_t GetLayerCount(const char* layer);
    // E_FAIL without the entry or its LongArray "rect".
    HRESULT GetLayerRect(const char* layer, int32_t index, RECT* out);
    // The entry's "option" text (owned by the node), or null.
    const char* GetLayerOption(const char* layer, int32_t index);

private:
    ref_ptr<IGCDBNode> node_;
    RECT rect_{};
};

// GetLayerRect on the picture's info node, without a KestBgInfo.
HRESULT GetBgLayerRect(IGBg* picture, const char* layer, int32_t index, RECT* out);

// The Long at the path, made with 0 when missing (0 without a node).
int32_t InfoLong(IGCDBNode* node, const char* path);

// Cuts a rectangle to {0, 0, width, height}; the result is never inverted.
RECT ClipRectToPicture(int64_t left, int64_t top, int64_t right, int64_t bottom, int32_t width, int32_t height);
