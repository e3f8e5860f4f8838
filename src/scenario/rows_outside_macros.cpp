// The rows a run plays outside any macro call, for the script check: the
// pages of a macro body are built from a call's arguments, so the check
// builds them as a run does only where a run with no arguments steps onto
// them. Followed from the rows as a run takes them, never guessed from the
// row above a body.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "scenario/scenario.h"

std::unordered_set<int64_t> KestScenario::RowsOutsideMacros(IGScDirector* director,
                                                             const std::unordered_set<std::string>& argument_frames,
                                                             std::unordered_set<int64_t>* falls) {
    // A run begins at a big label: the story's start, a chapter, a jump from
    // another big label's rows. A table's own first label is the check's.
    std::vector<const ScenarioLabel*> starts;
    for (const auto& [key, label] : labels_) {
        if (label.kind != KEST_SC_LABEL_BIG || argument_frames.count(label.owner)) continue;
        const std::shared_ptr<ScenarioFile> file = FileByNumber(label.file_number);
        if (file && file->Text(KEST_SC_COL_SEQ, label.row) == "@" + key) starts.push_back(&label);
    }
    // The rows are checked on their own: what the tokenizer says of them
    // here would land on no row.
    const MessagesDropped dropped(*this);
    std::unordered_set<int64_t> rows;
    FollowRows(starts, TopLevelStart(director), [&](const ScenarioLabel& at, const ScenarioFile& file, int32_t row,
                                            const RunKnows& knows) {
        RowWays ways = WaysFrom(at, file, row, director, knows);
        NotePlayed(rows, file, row, ways);
        // A macro call's rows are not these: it comes back at its return
        // label.
        if (ways.with_arguments) ways.call = nullptr;
        return ways;
    }, falls);
    return rows;
}

void KestScenario::NotePlayed(std::unordered_set<int64_t>& played, const ScenarioFile& file, int32_t row,
                              const RowWays& ways) {
    for (int32_t read = row; read == row || read <= ways.reads_to; ++read)
        played.insert(ScenarioRowKey(file.number, read));
}
