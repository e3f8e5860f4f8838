// The records of a loaded scenario project: one table with its placeholder
// columns, the labels indexed from the tables, and the call-stack frames.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ref_ptr.h"
#include "store/csv_read.h"

// Placeholder columns of a scenario table, in the order of the column slots.
enum KestScColumn : int {
    KEST_SC_COL_LINE = 0,
    KEST_SC_COL_SEQ,
    KEST_SC_COL_EFFECT,
    KEST_SC_COL_MUSIC,
    KEST_SC_COL_VOICE,
    KEST_SC_COL_CG,
    KEST_SC_COL_BG,
    KEST_SC_COL_OV,
    KEST_SC_COL_STAND_NAME,                     // ten slots, stand 0 to 9
    KEST_SC_COL_STAND_FACE = KEST_SC_COL_STAND_NAME + 10,
    KEST_SC_COL_STAND_POS = KEST_SC_COL_STAND_FACE + 10,
    KEST_SC_COL_TIME = KEST_SC_COL_STAND_POS + 10,
    KEST_SC_COL_LAYER,
    KEST_SC_COL_TRUENAME,
    KEST_SC_COL_NAME,
    KEST_SC_COL_PAGEFLAG,
    KEST_SC_COL_TEXT,
    KEST_SC_COL_COMMENT,
    KEST_SC_COL_COUNT,
};

inline constexpr int32_t kScNoColumn = -1;

// The %line% text of a continuation row ("↓").
extern const char* const kScContinuationLine;

class BlockSkips;

// One loaded scenario table. Frames share it, so dropping or reloading a
// table never leaves a running frame on freed rows.
struct ScenarioFile {
    std::string name;
    int32_t number = -1;
    ref_ptr<KestCsvRead> reader;
    // Any column index; kScNoColumn when the table has no such column.
    int32_t columns[KEST_SC_COL_COUNT];

    ScenarioFile() {
        for (int32_t& c : columns) c = kScNoColumn;
    }
    int32_t RowCount() const { return reader ? reader->GetRowCount() : 0; }
    // The cell of a placeholder column as text ("" without the column).
    std::string Text(int column, int32_t row) const;
    int32_t Int(int column, int32_t row) const;
    // The skips of its condition blocks in a subroutine's frames [1] and in
    // others' [0], found the first time one is taken (the rows never
    // change once loaded).
    mutable std::shared_ptr<const BlockSkips> block_skips[2];
};

// A row of the loaded tables as one number: file number << 32 | row.
inline int64_t ScenarioRowKey(int32_t file_number, int32_t row) { return (int64_t(file_number) << 32) | uint32_t(row); }

// Label kinds.
enum KestScLabelKind : int32_t {
    KEST_SC_LABEL_NONE = 0,
    KEST_SC_LABEL_BIG = 1,       // '@' or the implicit label
    KEST_SC_LABEL_SMALL = 2,     // '*' under a '@' label
    KEST_SC_LABEL_SUB = 3,       // '&'
    KEST_SC_LABEL_SUB_SMALL = 4, // '*' under a '&' label
};

struct ScenarioLabel {
    std::string owner;
    std::string small_name;
    std::string key;
    int32_t row = 0;
    int32_t line = 0;
    int32_t file_number = 0;
    int32_t kind = KEST_SC_LABEL_NONE;

    bool IsSubroutine() const { return kind == KEST_SC_LABEL_SUB || kind == KEST_SC_LABEL_SUB_SMALL; }
};

// One entry of the call stack.
struct SequenceFrame {
    std::shared_ptr<ScenarioFile> file;
    int32_t row = -1;
    int32_t line = 0;
    ScenarioLabel label;
};

// A tokenized "$" command row.
struct CommandLine {
    std::string name;
    std::vector<std::string> params;
};
