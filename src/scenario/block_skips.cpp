#include "scenario/block_skips.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace {

// How many end rows met so far left the depth at or below a value: the end
// rows that close more blocks than a skip from a deeper row has open.
class EndsByDepth {
public:
    explicit EndsByDepth(int32_t rows) : offset_(rows + 1), counts_(size_t(2 * rows + 3), 0) {}
    void Add(int32_t depth) {
        for (size_t i = size_t(depth + offset_); i < counts_.size(); i += i & (~i + 1)) ++counts_[i];
    }
    int32_t AtOrBelow(int32_t depth) const {
        int32_t n = 0;
        for (int64_t i = std::min<int64_t>(int64_t(depth) + offset_, int64_t(counts_.size()) - 1); i > 0;
             i -= i & -i)
            n += counts_[size_t(i)];
        return n;
    }

private:
    int32_t offset_;
    std::vector<int32_t> counts_;
};

}  // namespace

BlockSkips::BlockSkips(const ScenarioFile& file, const std::function<bool(int32_t)>& ends_frame) {
    const int32_t rows = file.RowCount();
    std::vector<char> ends(static_cast<size_t>(rows));
    for (int32_t row = 0; row < rows; ++row) ends[size_t(row)] = ends_frame(row);
    // The skip from a row is open from the row below it until it lands.
    // The depth counts the continuation rows met so far, +1 for a block's
    // begin, -1 for an end: a block opened at depth d is closed when an end
    // of its own kind brings the depth back to d - 1, and an end that takes
    // it below that closes more than is open.
    int32_t depth = 0;
    int32_t own_rows = 0;  // rows met so far that are not continuation rows
    EndsByDepth ends_by_depth(rows);
    std::vector<int32_t> opened_at(static_cast<size_t>(rows));
    // A "$true_begin" skip's counts when it opened, to name what it meets.
    std::vector<int32_t> own_rows_then(static_cast<size_t>(rows)), below_then(static_cast<size_t>(rows));
    std::vector<char> closed[2];
    std::vector<int32_t> open[2];                                    // since the last that closed all
    std::unordered_map<int32_t, std::vector<int32_t>> open_at_depth[2];  // by the depth they opened at
    for (int kind = 0; kind < 2; ++kind) {
        skips_[kind].resize(size_t(rows));
        closed[kind].resize(size_t(rows));
    }
    auto close = [&](int kind, int32_t row, const RowSkip& skip) {
        if (closed[kind][size_t(row)]) return;
        closed[kind][size_t(row)] = 1;
        RowSkip& s = skips_[kind][size_t(row)];
        s = skip;
        if (kind == 1)
            s.reports += own_rows - own_rows_then[size_t(row)] +
                         ends_by_depth.AtOrBelow(opened_at[size_t(row)] - 2) - below_then[size_t(row)];
    };
    auto close_all = [&](int kind, const RowSkip& skip) {
        for (const int32_t row : open[kind]) close(kind, row, skip);
        open[kind].clear();
        open_at_depth[kind].clear();
    };
    auto close_at_depth = [&](int kind, int32_t at, const RowSkip& skip) {
        const auto it = open_at_depth[kind].find(at);
        if (it == open_at_depth[kind].end()) return;
        for (const int32_t row : it->second) close(kind, row, skip);
        open_at_depth[kind].erase(it);
    };
    for (int32_t row = 0; row <= rows; ++row) {
        if (row == rows || ends[size_t(row)]) {
            // The frame's or the table's end came first: named, and the skip
            // never reads on in another frame.
            close_all(0, {std::nullopt, 1, true});
            close_all(1, {std::nullopt, 1, true});
            if (row == rows) break;
        } else if (file.Text(KEST_SC_COL_LINE, row) != kScContinuationLine) {
            ++own_rows;
            close_all(0, {row, 1, true});
        } else {
            const std::string seq = file.Text(KEST_SC_COL_SEQ, row);
            if (seq == "$true_begin" || seq == "$false_begin") {
                ++depth;
            } else if (seq == "$true_end" || seq == "$false_end") {
                --depth;
                ends_by_depth.Add(depth);
                const int kind = seq == "$true_end" ? 1 : 0;
                // On from the row below, which the run steps onto, its
                // frame ending there when the row ends it.
                RowSkip lands;
                if (row + 1 < rows) lands.lands = row + 1;
                close_at_depth(kind, depth + 1, lands);
                // The first end row that takes a "$false_begin" below its
                // own depth stops its skip there.
                close_at_depth(0, depth + 2, {row, 1, true});
            }
        }
        opened_at[size_t(row)] = depth;
        own_rows_then[size_t(row)] = own_rows;
        below_then[size_t(row)] = ends_by_depth.AtOrBelow(depth - 2);
        for (int kind = 0; kind < 2; ++kind) {
            open[kind].push_back(row);
            open_at_depth[kind][depth].push_back(row);
        }
    }
}

RowSkip BlockSkips::Of(int32_t row, bool true_block) const {
    const std::vector<RowSkip>& skips = skips_[true_block ? 1 : 0];
    // Past the table: its end comes first.
    if (row < 0 || size_t(row) >= skips.size()) return {std::nullopt, 1, true};
    return skips[size_t(row)];
}
