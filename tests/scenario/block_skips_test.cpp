// The skips of a table's condition blocks, found in one pass, are the skips
// read row by row from each block's row as the run reads them, whatever
// the shape: nested, crossed, closed by the wrong kind, by more ends than
// begins, across rows of their own, or cut by a frame's end.
#include "scenario/block_skips.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/sjis.h"
#include "support/scenario_fixture.h"

namespace {

struct Row {
    const char* line;
    const char* seq;
};

// The skip from `row`, read row by row: a row of its own, or an end row
// that closes more blocks than are open, is named; "$false_begin" stops
// there. Past its end row the run steps onto the row below, which may end
// the frame.
RowSkip ReadRowByRow(const ScenarioFile& file, int32_t row, bool true_block,
                     const std::function<bool(int32_t)>& ends_frame) {
    RowSkip skip;
    auto named = [&](int32_t next) {
        ++skip.reports;
        if (true_block) return false;
        skip.lands = next;
        skip.refused = true;
        return true;
    };
    int depth = 1;
    for (int32_t next = row + 1;; ++next) {
        if (next >= file.RowCount() || ends_frame(next)) {
            ++skip.reports;
            skip.refused = true;
            return skip;
        }
        if (file.Text(KEST_SC_COL_LINE, next) != kScContinuationLine) {
            if (named(next)) return skip;
            continue;
        }
        const std::string seq = file.Text(KEST_SC_COL_SEQ, next);
        if (seq == "$true_begin" || seq == "$false_begin") ++depth;
        if (seq != "$true_end" && seq != "$false_end") continue;
        if (--depth == 0 && seq == (true_block ? "$true_end" : "$false_end")) {
            if (next + 1 < file.RowCount()) skip.lands = next + 1;
            return skip;
        }
        if (depth < 0 && named(next)) return skip;
    }
}

class BlockSkipsTest : public ::testing::Test {
protected:
    // Every row's skip of both kinds, in a subroutine's frame (where a big
    // label ends it) and in another, the same as read row by row.
    void ExpectSameSkips(const std::vector<Row>& rows) {
        std::vector<std::string> table = {"%line%,%seq%"};
        for (const Row& r : rows) table.push_back(std::string(r.line) + "," + r.seq);
        ScenarioFile file;
        file.reader = ref_ptr<KestCsvRead>(new KestCsvRead());
        ASSERT_TRUE(file.reader->Load(TableStream(table).get()));
        file.columns[KEST_SC_COL_LINE] = 0;
        file.columns[KEST_SC_COL_SEQ] = 1;
        for (const bool subroutine : {false, true}) {
            const auto ends_frame = [&](int32_t row) {
                const std::string seq = file.Text(KEST_SC_COL_SEQ, row);
                return file.Text(KEST_SC_COL_LINE, row).empty() || (subroutine && !seq.empty() && seq[0] == '@');
            };
            const BlockSkips skips(file, ends_frame);
            for (int32_t row = 0; row < file.RowCount() + 1; ++row)
                for (const bool true_block : {false, true}) {
                    const RowSkip want = ReadRowByRow(file, row, true_block, ends_frame);
                    const RowSkip got = skips.Of(row, true_block);
                    if (got.lands == want.lands && got.reports == want.reports && got.refused == want.refused)
                        continue;
                    std::string shape;
                    for (const Row& r : rows) shape += std::string(r.line) + "," + r.seq + " / ";
                    ADD_FAILURE() << shape << (subroutine ? "in a subroutine, " : "") << "row " << row
                                  << (true_block ? " $true_begin" : " $false_begin") << ": lands "
                                  << got.lands.value_or(-1) << " (" << want.lands.value_or(-1) << "), reports "
                                  << got.reports << " (" << want.reports << "), refused " << got.refused << " ("
                                  << want.refused << ")";
                    ++failures_;
                }
        }
    }
    int failures_ = 0;
};

const std::vector<Row>& Kinds() {
    static const std::vector<Row> kinds = {
        {"1", "x"},        {SJIS("↓"), "x"}, {SJIS("↓"), "$true_begin"}, {SJIS("↓"), "$false_begin"},
        {SJIS("↓"), "$true_end"}, {SJIS("↓"), "$false_end"}, {"", "x"}, {"2", "@B"},
    };
    return kinds;
}

// Every table of up to four rows of those kinds.
TEST_F(BlockSkipsTest, EveryShortTableSkipsAsReadRowByRow) {
    const std::vector<Row>& kinds = Kinds();
    for (size_t length = 1; length <= 4 && failures_ < 10; ++length) {
        std::vector<size_t> at(length, 0);
        for (;;) {
            std::vector<Row> rows;
            for (const size_t k : at) rows.push_back(kinds[k]);
            ExpectSameSkips(rows);
            if (failures_ >= 10) break;
            size_t i = 0;
            while (i < length && ++at[i] == kinds.size()) at[i++] = 0;
            if (i == length) break;
        }
    }
}

// Long tables of deep nests and stray ends, mostly continuation rows.
TEST_F(BlockSkipsTest, LongTablesSkipAsReadRowByRow) {
    const std::vector<Row>& kinds = Kinds();
    const std::vector<int> weights = {1, 3, 6, 3, 6, 3, 1, 1};
    std::mt19937 random(112);
    std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
    for (int table = 0; table < 1000 && failures_ < 10; ++table) {
        std::vector<Row> rows;
        for (int i = 0; i < 40; ++i) rows.push_back(kinds[pick(random)]);
        ExpectSameSkips(rows);
    }
}

}  // namespace
