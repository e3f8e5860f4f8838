// Following runs over the rows read alone, for the script check: from each
// label a run enters, the rows below it as the run steps onto them, up to
// the frame's end, every way each row may take the run followed in turn; a
// label stepped onto becomes the frame's. A skip lands on a row in the
// middle of a frame, so the walk goes on from a frame's label and row, and
// each row is followed once in each frame that reaches it, however many
// ways lead to it.
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "scenario/scenario.h"

std::vector<ScenarioLabel> KestScenario::FollowRows(const std::vector<const ScenarioLabel*>& starts,
                                                    const RowStep& step) {
    std::vector<ScenarioLabel> entered;
    // The rows followed, by the label of the frame they were followed in.
    std::unordered_map<const ScenarioLabel*, std::unordered_set<int32_t>> followed;
    auto first_time = [&](const ScenarioLabel* at, int32_t row) { return followed[at].insert(row).second; };
    // Where a run goes on: the frame's label and the next row it plays.
    std::vector<std::pair<const ScenarioLabel*, int32_t>> walking;
    auto enter = [&](const ScenarioLabel* label) {
        if (!label || !first_time(label, label->row)) return;
        entered.push_back(*label);
        walking.emplace_back(label, label->row + 1);
    };
    for (const ScenarioLabel* start : starts) enter(start);
    while (!walking.empty()) {
        auto [at, row] = walking.back();
        walking.pop_back();
        const std::shared_ptr<ScenarioFile> file = FileByNumber(at->file_number);
        for (; file && row < file->RowCount() && !EndsFrameOn(*file, row, *at); ++row) {
            const std::string seq = file->Text(KEST_SC_COL_SEQ, row);
            const ScenarioLabel* label =
                !seq.empty() && (seq[0] == '@' || seq[0] == '*') ? LabelSteppedOnto(*file, row, *at) : nullptr;
            if (!first_time(label ? label : at, row)) break;  // followed from there before
            if (label) {
                entered.push_back(*label);
                at = label;
            }
            const RowWays ways = step(*at, *file, row);
            for (const ScenarioLabel* to : ways.labels) enter(to);
            enter(ways.call);
            enter(ways.resume);
            for (const int32_t later : ways.rows) walking.emplace_back(at, later);
            if (!ways.below) break;
        }
    }
    return entered;
}
