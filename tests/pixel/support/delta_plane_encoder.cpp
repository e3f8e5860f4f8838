/*
 * Turns a row into four byte planes, from each channel's difference to the row above and that
 * difference's change since the previous pixel.
 */
#include "pixel/support/delta_plane_encoder.h"

std::array<std::vector<uint8_t>, 4> EncodeDeltaPlanes(const std::vector<uint32_t>& row,
                                                      const std::vector<uint32_t>& above) {
    std::array<std::vector<uint8_t>, 4> planes;
    uint8_t last[4] = {0, 0, 0, 0};
    for (size_t x = 0; x < row.size(); ++x) {
        uint8_t d[4];
        for (int c = 0; c < 4; ++c) {
            const uint8_t s = uint8_t((row[x] >> (8 * c)) - (above[x] >> (8 * c)));
            d[c] = uint8_t(s - last[c]);
            last[c] = s;
        }
        // Green comes off blue and red last, modulo 256: d = {5, 3, 1, 0} stores 2, 3, 254 and 0.
        planes[0].push_back(uint8_t(d[0] - d[1]));
        planes[1].push_back(d[1]);
        planes[2].push_back(uint8_t(d[2] - d[1]));
        planes[3].push_back(d[3]);
    }
    return planes;
}
