// Test encoder of delta planes: the planes that make the composers rebuild
// a row over the row above.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Blue and red relative to green, each the difference to its left
// neighbour's difference to the row above. Four planes carry alpha too.
std::array<std::vector<uint8_t>, 4> EncodeDeltaPlanes(const std::vector<uint32_t>& row,
                                                      const std::vector<uint32_t>& above);
