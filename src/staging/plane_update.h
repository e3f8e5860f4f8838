// Pieces of the plane update that stand on their own: the overlap plane's
// picture (its spec read as the page build reads it), the default zoom of a table picture, the zoomed size of a
// plane picture and the letterbox picture.
#pragma once
#include <cstdint>
#include <string>

#include "core/ref_ptr.h"
#include "display/bg.h"
#include "scenario/overlap_picture.h"

class IGCDBNode;

// Change flags of a page against the one before it.
enum : int32_t {
    kPlaneChangeCg = 1,
    kPlaneChangeBg = 2,
    kPlaneChangeStand = 4,
    kPlaneChangeWindow = 8,
    kPlaneChangeOverlap = 0x10,
};

// The stream name of the picture an overlap cell shows: its file under
// "pic/", or the tone picture of "#sep" and "#mono"; empty for the drawn
// letterbox "#obi" and for no overlap.
std::string OverlapPicturePath(const std::string& overlap);

// The table's "<kind>/<no>/defzoom" read like atof; missing, empty or not
// above 0 counts as 1 (a factor of 0 would make the picture vanish).
double ReadDefZoom(IGCDBNode* table, const char* kind, int32_t number);

// size x defzoom x zoom / 4096, in double, kept within 0..16384 before it
// is truncated: zooms are scenario data.
int32_t ZoomedLength(int32_t size, double defzoom, int32_t zoom);

// 800 x 600 with alpha, clear but for black bars over the top and bottom
// 75 rows.
ref_ptr<IGBg> MakeLetterboxPicture();
