// Pictures of any size built from a source by keeping its four corners and
// stretching or tiling its edges and centre.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/win_types.h"

class IGBg;

// One blit of a nine-slice build, in the order it is drawn.
struct NineSliceBlit {
    RECT src{};
    int32_t x = 0, y = 0;
    bool sized = false;  // size applies (a stretched slice)
    SIZE size{};
    bool clipped = false;  // clip applies (a tiled slice)
    RECT clip{};
};

struct NineSliceSpec {
    RECT source{};  // the area sliced, inside the source picture
    int32_t width = 0, height = 0;  // of the result
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // corner sizes
    bool stretch_edges = true, stretch_centre = true;
};

// Calls draw for every blit of the build. Corner sizes are cut to the source
// area, slices without pixels are skipped, and tiling stops at the result's
// edges; every source rect lies inside spec.source.
void PlanNineSlice(const NineSliceSpec& spec, const std::function<void(const NineSliceBlit&)>& draw);

// A new picture of width x height from source (sourceRect or the whole
// source). E_FAIL when the picture cannot be made.
HRESULT MakeNineSliceBg(IGBg* source, const RECT* sourceRect, int32_t width, int32_t height, int32_t left,
                        int32_t top, int32_t right, int32_t bottom, bool stretchEdges, bool stretchCentre,
                        IGBg** out);
// The slicing from the source's "LayerInfo/%zoom/0" entry ("rect" the centre
// in frame coordinates, "option" "edges;centre", "false" tiles). E_FAIL
// without an info node; without the entry the whole area is stretched.
HRESULT MakeNineSliceBgFromInfo(IGBg* source, const RECT* sourceRect, int32_t width, int32_t height, IGBg** out);
// The corner sizes and stretch flags MakeNineSliceBgFromInfo uses.
HRESULT NineSliceSpecFromInfo(IGBg* source, NineSliceSpec* spec);
