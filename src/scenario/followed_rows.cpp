// Following runs over the rows read alone, for the script check: from each
// label a run enters, the rows below it as the run steps onto them, up to
// the frame's end, every way each row may take the run followed in turn; a
// label stepped onto becomes the frame's. A skip lands on a row in the
// middle of a frame, so the walk goes on from a frame's label and row. What
// the run knows on the way (the flag, a request pending) closes ways, and
// each row is followed once in each frame that reaches it for each thing
// the run may know there, however many ways lead to it: a few times at
// most.
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "scenario/scenario.h"

std::vector<ScenarioLabel> KestScenario::FollowRows(const std::vector<const ScenarioLabel*>& starts,
                                                    const RunKnows& start, const RowStep& step,
                                                    std::unordered_set<int64_t>* falls) {
    std::vector<ScenarioLabel> entered;
    std::unordered_set<const ScenarioLabel*> entered_once;
    auto note_entered = [&](const ScenarioLabel* label) {
        if (entered_once.insert(label).second) entered.push_back(*label);
    };
    // The rows followed, by the label of the frame they were followed in,
    // each with what the run knew there.
    std::unordered_map<const ScenarioLabel*, std::unordered_set<int64_t>> followed;
    auto first_time = [&](const ScenarioLabel* at, int32_t row, const RunKnows& knows) {
        return followed[at].insert(int64_t(row) << RunKnows::kKeyBits | knows.Key()).second;
    };
    // Where a run goes on: the frame's label, the next row it plays and
    // what it knows there.
    struct Walking {
        const ScenarioLabel* at;
        int32_t row;
        RunKnows knows;
    };
    std::vector<Walking> walking;
    auto enter = [&](const ScenarioLabel* label, const RunKnows& knows) {
        if (!label || !first_time(label, label->row, knows)) return;
        note_entered(label);
        walking.push_back({label, label->row + 1, knows});
    };
    for (const ScenarioLabel* label : starts) enter(label, start);
    while (!walking.empty()) {
        auto [at, row, knows] = walking.back();
        walking.pop_back();
        const std::shared_ptr<ScenarioFile> file = FileByNumber(at->file_number);
        for (; file && row < file->RowCount() && !EndsFrameOn(*file, row, *at); ++row) {
            const std::string seq = file->Text(KEST_SC_COL_SEQ, row);
            const ScenarioLabel* label =
                !seq.empty() && (seq[0] == '@' || seq[0] == '*') ? LabelSteppedOnto(*file, row, *at) : nullptr;
            if (!first_time(label ? label : at, row, knows)) break;  // followed from there before
            if (label) {
                note_entered(label);
                at = label;
            }
            const RowWays ways = step(*at, *file, row, knows);
            for (const ScenarioLabel* to : ways.labels) enter(to, ways.labels_knows);
            enter(ways.call, ways.labels_knows);
            enter(ways.resume, ways.resume_knows);
            for (const int32_t later : ways.rows) walking.push_back({at, later, ways.rows_knows});
            if (!ways.below) break;
            knows = ways.below_knows;
        }
        // Stopped on a row that ends the frame, or where the run went
        // elsewhere, which a subroutine's label never lets it reach.
        if (falls && file && FallsOntoSubroutine(*file, row, *at)) falls->insert(ScenarioRowKey(file->number, row));
    }
    return entered;
}
