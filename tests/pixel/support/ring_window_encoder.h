// Test encoder of ring-window streams: greedy matches against a window it
// keeps in step with the decoder's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class RingWindowEncoder {
public:
    // The decoder's window and position before the first stream.
    RingWindowEncoder(const std::vector<uint8_t>& window, int32_t r);
    // One call's stream (it starts with a flag byte) for `data`; the window
    // and position move on as the decoder's will. Matches are looked for
    // `reach` positions behind r; lengths up to 273 use the extension byte.
    std::vector<uint8_t> Encode(const std::vector<uint8_t>& data, int reach = 300);

private:
    std::vector<uint8_t> window_;
    int32_t r_;
};
