// The rows a run plays outside any macro call, for the script check: the
// rows of a macro body are built from a call's arguments, so the check
// plays them as a run does only where a run with no arguments steps onto
// them. Followed from the rows as a run takes them, never guessed from the
// row above a body.
#include <strings.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "scenario/sc_director.h"
#include "scenario/scenario.h"

std::unordered_set<int64_t> KestScenario::RowsOutsideMacros(IGScDirector* director,
                                                             const std::unordered_set<std::string>& argument_frames) {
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
    const MessagesHeld held(*this);
    std::unordered_set<int64_t> rows;
    FollowRows(starts, [&](const ScenarioLabel& at, const ScenarioFile& file, int32_t row, const LabelEntry& enter) {
        rows.insert(ScenarioRowKey(file.number, row));
        // A page (whose effect macro is a call of its own), a label, a
        // comment, a macro body's bounds: the run goes on below.
        const std::string seq = file.Text(KEST_SC_COL_SEQ, row);
        if (seq.empty() || seq[0] != '$') return true;
        CommandLine command;
        ParseCommandLine(seq.c_str(), command);
        const std::vector<std::string>& p = command.params;
        switch (ClassifyCommandFlow(command.name, p.size())) {
            case KestScCommandFlow::kValuesOnly:
                return true;
            case KestScCommandFlow::kReturn:
            case KestScCommandFlow::kStops:
                return false;
            // A jump refused moves nothing.
            case KestScCommandFlow::kGo: {
                const ScenarioLabel* target = JumpTarget(&at, p[0].c_str(), true, nullptr);
                enter(target);
                return !target;
            }
            // A call moves the caller to its return label before anything
            // else can refuse it; a macro's rows are not these.
            case KestScCommandFlow::kCall: {
                const ScenarioLabel* resume = JumpTarget(&at, p[1].c_str(), true, nullptr);
                if (resume && strcasecmp(command.name.c_str(), "$gosub") == 0) enter(CallTarget(p[0].c_str()));
                enter(resume);
                return !resume;
            }
            // Any other goes on below; one of the director's may also go
            // to its label.
            case KestScCommandFlow::kOther: {
                int label = -1;
                if (director && director->KnowsCommand(command.name.c_str(), &label) && label >= 0 &&
                    size_t(label) < p.size())
                    enter(JumpTarget(&at, p[size_t(label)].c_str(), true, nullptr));
                return true;
            }
        }
        return true;
    });
    return rows;
}
