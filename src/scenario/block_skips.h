// Where the skip of a condition block from each row of a table leaves the
// run, found for every row in one pass over the table: a skip read row by
// row from its row to its end costs the whole rest of the table for each
// block of a deep nest, or for each block on rows of their own, which read
// on to the frame's end.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "scenario/row_ways.h"
#include "scenario/scenario_records.h"

class BlockSkips {
public:
    // `ends_frame(row)`: a run that steps onto the row ends its frame there
    // instead, in the frames these skips are for.
    BlockSkips(const ScenarioFile& file, const std::function<bool(int32_t)>& ends_frame);

    // The skip of a "$true_begin" (true_block) or "$false_begin" on the row,
    // as the run takes it: a "$true_begin" reads on past the rows that are
    // not continuation rows and the end rows that close more blocks than
    // are open, naming each, up to its "$true_end"; a "$false_begin" stops
    // at the first of them, named, and the run goes on from there; the
    // frame's end or the table's first is named and ends the frame.
    RowSkip Of(int32_t row, bool true_block) const;

private:
    std::vector<RowSkip> skips_[2];  // by true_block, by row
};
