// Finding a jump that comes back to its own row with no page on the way:
// such a loop neither shows anything nor waits for the reader.
#include <set>
#include <utility>

#include "scenario/scenario.h"

bool KestScenario::LoopsWithoutPage(const char* label) {
    const SequenceFrame* frame = CurrentFrame();
    if (!frame || !frame->file) return false;
    const ScenarioLabel* target = JumpTarget(&frame->label, label ? label : "", true, nullptr);
    if (!target) return false;
    const int32_t origin_file = frame->file->number;
    const int32_t origin_row = frame->row;

    // The rows on the way are checked on their own: a tokenizer report
    // here would land on the jump's row.
    const ref_ptr<IGStream> log = error_log_;
    const bool box = show_error_box_;
    SetMessageOutput(nullptr, false);

    // The walk follows what a run does after the jump enters the label; it
    // stops at anything that could end the loop, and at a row seen before
    // (a loop that does not pass the jump's row).
    bool loops = false;
    ScenarioLabel at = *target;
    std::shared_ptr<ScenarioFile> file = FileByNumber(at.file_number);
    int32_t row = at.row;
    std::set<std::pair<int32_t, int32_t>> seen;
    for (;;) {
        ++row;
        if (row >= file->RowCount() || !seen.insert({file->number, row}).second) break;
        const std::string line = file->Text(KEST_SC_COL_LINE, row);
        const std::string seq = file->Text(KEST_SC_COL_SEQ, row);
        const char first = seq.empty() ? '\0' : seq[0];
        // The block ends, or a page shows.
        if (line.empty() || first == '\0' || first == '&' || (first == '@' && at.IsSubroutine())) break;
        if (first == '#') continue;
        if (first == '@' || first == '*') {
            const std::string key = first == '*' ? at.owner + "." + seq.substr(1) : seq.substr(1);
            const ScenarioLabel* entered = FindLabel(key.c_str());
            if (entered && entered->file_number == file->number && entered->row == row) at = *entered;
            continue;
        }
        if (first != '$') break;
        CommandLine command;
        ParseCommandLine(seq.c_str(), command);
        const KestScCommandFlow flow = ClassifyCommandFlow(command.name);
        if (flow == KestScCommandFlow::kValuesOnly) continue;
        if (flow != KestScCommandFlow::kGo || command.params.size() != 1) break;
        if (file->number == origin_file && row == origin_row) {
            loops = true;
            break;
        }
        const ScenarioLabel* next = JumpTarget(&at, command.params[0].c_str(), true, nullptr);
        if (!next) break;
        at = *next;
        file = FileByNumber(at.file_number);
        row = at.row;
    }
    SetMessageOutput(log.get(), box);
    return loops;
}
