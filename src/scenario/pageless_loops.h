// The jumps a script check has settled as looping without a page or not,
// kept while the check walks the rows so that each jump and each row is
// looked at once (KestScenario::LoopsWithoutPage).
#pragma once
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "scenario/scenario_records.h"

struct PagelessLoopMemo {
    // A row as the memo keys it: file number << 32 | row.
    using RowKey = int64_t;
    // What stops the rows after a label before any jump: a row that may
    // show something, branch or end the run (kStops); the end of the block
    // or a return, which ends the frame (kEnds).
    static constexpr RowKey kStops = std::numeric_limits<RowKey>::min();
    static constexpr RowKey kEnds = kStops + 1;
    // Calls nested deeper than this before any page are taken as not
    // coming back: the search stays within a small stack.
    static constexpr int kMaxNesting = 64;

    // Each row walked after a label: the jump row it runs into, or what
    // stops it first.
    std::unordered_map<RowKey, RowKey> runs_into;
    // Each jump row met, as seen from the label the walk had entered: the
    // label it enters (a call's subroutine) and, for a call, its return
    // label, where the caller goes on.
    struct Jump {
        ScenarioLabel target;
        std::optional<ScenarioLabel> resume;
    };
    std::unordered_map<RowKey, Jump> jumps;
    // Each subroutine (by its label's row) entered: whether it comes back
    // to its caller with no page on the way; and those being walked.
    std::unordered_map<RowKey, bool> comes_back;
    std::unordered_set<RowKey> entering;
    // Each settled jump row: whether it lies on a ring.
    std::unordered_map<RowKey, bool> loops;
};

// A run's look at a stretch of rows without a page once it has grown long:
// where it grew long, whether it has been said (a ring named, or many rows
// logged), the jumps settled on the way, and the jump rows named as going
// round, each named once.
struct PagelessStretch {
    std::string at;
    bool said = false;
    PagelessLoopMemo loops;
    std::unordered_set<PagelessLoopMemo::RowKey> named;
};
