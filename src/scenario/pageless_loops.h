// The jumps a script check has settled as looping without a page or not,
// kept while the check walks the rows so that each jump and each row is
// looked at once (KestScenario::LoopsWithoutPage).
#pragma once
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "scenario/scenario_records.h"

struct PagelessLoopMemo {
    // A row as the memo keys it: file number << 32 | row.
    using RowKey = int64_t;
    // Each row walked after a label: the jump row it runs into (-1 when
    // the block ends or a page shows first).
    std::unordered_map<RowKey, RowKey> runs_into;
    // Each jump row met: the label it enters, as seen from the label the
    // walk had entered (none when it enters no label).
    std::unordered_map<RowKey, std::optional<ScenarioLabel>> enters;
    // Each settled jump row: whether it lies on a ring.
    std::unordered_map<RowKey, bool> loops;
};
