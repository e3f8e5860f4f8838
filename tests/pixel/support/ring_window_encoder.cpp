/*
 * Compresses data into flag bytes, each followed by up to eight items: a literal byte (flag bit 0)
 * or a copy from the 4096-byte ring (flag bit 1). For each item Encode tries the starts behind r_,
 * takes the longest match, and writes the covered bytes into window_, so the next search and the
 * next call see the updated ring.
 */
#include "pixel/support/ring_window_encoder.h"

#include <cassert>

RingWindowEncoder::RingWindowEncoder(const std::vector<uint8_t>& window, int32_t r) : window_(window), r_(r & 0xFFF) {
    assert(window_.size() == 4096);
}

std::vector<uint8_t> RingWindowEncoder::Encode(const std::vector<uint8_t>& data, int reach) {
    std::vector<uint8_t> out;
    size_t flagAt = 0;
    int item = 8;
    auto startItem = [&](bool match) {
        if (item == 8) {
            flagAt = out.size();
            out.push_back(0);
            item = 0;
        }
        if (match) out[flagAt] |= uint8_t(1u << item);
        ++item;
    };
    for (size_t i = 0; i < data.size();) {
        // The byte a copy from p reads at step k: one this copy wrote if
        // it wrote that slot already, else the window's.
        auto matchLength = [&](int32_t p) {
            size_t k = 0;
            while (k < 273 && i + k < data.size()) {
                const int32_t slot = (p + int32_t(k)) & 0xFFF;
                // How far slot lies past the write position. With p one behind r_, step 1 lands on
                // the slot step 0 wrote, so a copy may overlap itself and repeat one byte.
                const size_t j = size_t((slot - r_) & 0xFFF);
                const uint8_t c = j < k ? data[i + j] : window_[slot];
                if (c != data[i + k]) break;
                ++k;
            }
            return k;
        };
        size_t best = 0;
        int32_t bestPos = 0;
        for (int back = 1; back <= reach; ++back) {
            const int32_t p = (r_ - back) & 0xFFF;
            const size_t len = matchLength(p);
            // On equal lengths the nearest start stays.
            if (len > best) {
                best = len;
                bestPos = p;
            }
        }
        if (best >= 3) {
            startItem(true);
            out.push_back(uint8_t(bestPos & 0xFF));
            // The high nibble holds length - 3, with 15 kept to announce a third byte: length 17
            // stores 14, 18 stores 15 then 0, and 273 stores 15 then 255.
            if (best < 18) {
                out.push_back(uint8_t((bestPos >> 8) | (best - 3) << 4));
            } else {
                out.push_back(uint8_t((bestPos >> 8) | 0xF0));
                out.push_back(uint8_t(best - 18));
            }
            for (size_t k = 0; k < best; ++k) {
                window_[r_] = data[i + k];
                r_ = (r_ + 1) & 0xFFF;
            }
            i += best;
        } else {
            startItem(false);
            out.push_back(data[i]);
            window_[r_] = data[i];
            r_ = (r_ + 1) & 0xFFF;
            ++i;
        }
    }
    return out;
}
