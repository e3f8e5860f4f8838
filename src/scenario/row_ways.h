// What a row does to the run, as far as the rows read alone tell: every way
// the run may go from it, for the walks that follow runs over the rows (the
// script check's, the search for rings without a page); and the skips over
// rows a condition, a condition block and a menu's or jump list's item rows
// make, which the run takes as they say.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "scenario/scenario_records.h"

// What a run knows on its way over the rows, as far as the rows read alone
// tell: the condition flag, and whether a request posted on the way that
// ends the run is pending where "$request_proc" runs it. Each is known
// only across rows that certainly leave it so.
struct RunKnows {
    enum class Flag : uint8_t { kUnknown, kFalse, kTrue };
    Flag flag = Flag::kUnknown;
    // Whether requests are on, so a script's post is taken, or off, so it
    // is refused.
    enum class Requests : uint8_t { kUnknown, kOff, kOn };
    Requests requests = Requests::kUnknown;
    // A request that ends the run is pending.
    bool ending_request = false;
    // The same all along a walk: the walk is the top-level run, where
    // "$request_proc" runs a request (a nested run never does); no row of
    // the story turns requests off, so a run that comes from elsewhere has
    // them on; no row a call or a page's macro may play turns them off, so
    // a row that may do anything leaves them on where they were (a load
    // there goes on with them on, and no director's command turns them
    // off).
    bool top_level = false;
    bool requests_stay_on = false;
    bool requests_kept = false;

    // Whether the flag may be value.
    bool MayBe(bool value) const { return flag == Flag::kUnknown || (flag == Flag::kTrue) == value; }
    RunKnows WithFlag(bool value) const {
        RunKnows knows = *this;
        knows.flag = value ? Flag::kTrue : Flag::kFalse;
        return knows;
    }
    // Past a row that may set the flag (a comparison, a value command
    // that writes it), as the run comes there.
    RunKnows FlagUnknown() const {
        RunKnows knows = *this;
        knows.flag = Flag::kUnknown;
        return knows;
    }
    // Past a row that may do anything (a page, a menu, a director's
    // command, a request run, a subroutine come back).
    RunKnows Unsettled() const {
        RunKnows knows = FlagUnknown();
        const bool on = requests_stay_on || (requests_kept && requests == Requests::kOn);
        knows.requests = on ? Requests::kOn : Requests::kUnknown;
        knows.ending_request = false;
        return knows;
    }
    // What two ways that meet both know.
    RunKnows Meet(const RunKnows& other) const {
        RunKnows knows = *this;
        if (other.flag != flag) knows.flag = Flag::kUnknown;
        if (other.requests != requests) knows.requests = Requests::kUnknown;
        knows.ending_request = ending_request && other.ending_request;
        return knows;
    }
    // One number below 1 << kKeyBits for each state a walk tells apart.
    static constexpr int kKeyBits = 5;
    int Key() const { return int(flag) | int(requests) << 2 | int(ending_request) << 4; }
};

// The ways a run in a frame may go from a row. Labels are the scenario's
// own records.
struct RowWays {
    // On to the next row.
    bool below = false;
    // On from these later rows of the frame, the rows between passed over
    // (the frame ends on one that ends it, as when it is stepped onto).
    std::vector<int32_t> rows;
    // Into these labels (the frame moves there).
    std::vector<const ScenarioLabel*> labels;
    // Into this subroutine, coming back at resume, a label of the caller's
    // frame; with_arguments when the call passes a macro's arguments.
    const ScenarioLabel* call = nullptr;
    const ScenarioLabel* resume = nullptr;
    bool with_arguments = false;
    // The frame may end here (a return, a skip that runs off the frame).
    bool returns = false;
    // The run may end here.
    bool stops = false;
    // The row may show something or wait for the reader (a page, a menu, a
    // request run), or does what the rows alone do not tell (a director's
    // command).
    bool shows = false;
    // The last of the rows below that the command reads as its own (a
    // menu's or jump list's item rows); none when it is the row itself.
    int32_t reads_to = 0;
    // What the run knows on each way: on below, on from the later rows,
    // into the labels and the call, back at the return label.
    RunKnows below_knows, rows_knows, labels_knows, resume_knows;

    // How many ways there are; more than one, and the run branches.
    size_t Count() const {
        return size_t(below) + rows.size() + labels.size() + size_t(call != nullptr) + size_t(returns) +
               size_t(stops);
    }
};

// Where a skip from a row leaves the run: on from a later row, which the
// run steps onto (the frame ends there when the row ends it), or (none) out
// of the frame, past the table's end or a block's skip ended by the frame's
// end; how many times the skip is named on its row on the way; refused
// when the command ends with a fault.
struct RowSkip {
    std::optional<int32_t> lands;
    int reports = 0;
    bool refused = false;
};

// The item rows after a "$menu_begin" or "$jump_begin", as the run reads
// them: the continuation rows up to the end row, each with its command.
// The end row, when it comes first; else the run refuses the list at stop,
// a row that is not a continuation row (the run goes on from there), or
// the frame's end (frame_ends).
struct ItemRowScan {
    struct Item {
        int32_t row;
        CommandLine command;
    };
    std::vector<Item> items;
    int32_t stop = 0;
    bool ended = false;
    bool frame_ends = false;
};
