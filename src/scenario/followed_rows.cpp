// Following runs over the rows read alone, for the script check: from each
// label a run enters, the rows below it as the run steps onto them, up to
// the frame's end; a label stepped onto becomes the frame's. Each label is
// followed once, however many ways lead to it.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "scenario/scenario.h"

std::vector<ScenarioLabel> KestScenario::FollowRows(const std::vector<const ScenarioLabel*>& starts,
                                                    const RowStep& step) {
    std::vector<ScenarioLabel> entered;
    std::unordered_set<std::string> walked;  // by label key
    std::vector<ScenarioLabel> walking;
    const LabelEntry enter = [&](const ScenarioLabel* label) {
        if (!label || !walked.insert(label->key).second) return;
        entered.push_back(*label);
        walking.push_back(*label);
    };
    for (const ScenarioLabel* start : starts) enter(start);
    while (!walking.empty()) {
        ScenarioLabel at = walking.back();
        walking.pop_back();
        const std::shared_ptr<ScenarioFile> file = FileByNumber(at.file_number);
        for (int32_t row = at.row + 1; file && row < file->RowCount() && !EndsFrameOn(*file, row, at); ++row) {
            const std::string seq = file->Text(KEST_SC_COL_SEQ, row);
            if (!seq.empty() && (seq[0] == '@' || seq[0] == '*')) {
                if (const ScenarioLabel* label = LabelSteppedOnto(*file, row, at)) {
                    if (!walked.insert(label->key).second) break;  // its rows are followed from there
                    entered.push_back(*label);
                    at = *label;
                }
            }
            if (!step(at, *file, row, enter)) break;
        }
    }
    return entered;
}
