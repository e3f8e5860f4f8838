// Where and how a page places one picture plane: position, opacity and zoom
// (in 1/4096 units), read from a page's "plane_info" node.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

class IGCDBNode;

struct PlaneInfo {
    int32_t x = 0;
    int32_t y = 0;
    uint8_t alpha = 255;
    int32_t zoomX = 4096;
    int32_t zoomY = 4096;

    bool operator==(const PlaneInfo&) const = default;
};

// Fills out from the node: "pos" (LongArray x, y), "alpha" (Long, its low
// byte) and "zoom" (LongArray x, y). A value of another type, or a missing
// one (or a null node), leaves its default; the node is not changed.
HRESULT ReadPlaneInfo(IGCDBNode* node, PlaneInfo* out);
