// The stand manager: the character stands of a page, each on a layer of
// its own in a slot (plane) 0 to 9. Only the look-up by slot stands here
// so far; it holds no stands yet.
#pragma once
#include <cstdint>

#include "core/job.h"

class IGScLayer;

class KestStandMng : public KestJob {
public:
    KestStandMng() = default;
    ~KestStandMng() override = default;

    // The layer of the stand in slot plane, or null.
    virtual IGScLayer* FindLayerByPlane(int32_t plane) {
        (void)plane;
        return nullptr;
    }
};
