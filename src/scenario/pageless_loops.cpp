// Finding a jump or a call that comes back to its own row with no page on
// the way: such a loop neither shows anything nor waits for the reader, and
// a call that comes back so adds a frame on every turn.
//
// Read this way, each jump row leads to at most one next jump row (the one
// the rows after its label run into), so the jumps form chains that end or
// close into a ring; a jump loops when it lies on a ring. A check walks each
// row and settles each jump once, however many jumps lead through them: a
// search per jump would go round a long chain once for every jump on it.
#include "scenario/pageless_loops.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "scenario/scenario.h"

namespace {

using RowKey = PagelessLoopMemo::RowKey;
constexpr RowKey kNoJump = -1;

RowKey KeyOf(int32_t file, int32_t row) { return (int64_t(file) << 32) | uint32_t(row); }

}  // namespace

int64_t KestScenario::RunsIntoJump(PagelessLoopMemo& memo, const ScenarioLabel& entered) {
    // The walk follows what a run does after a jump enters the label; it
    // stops at anything that could end the loop.
    ScenarioLabel at = entered;
    std::shared_ptr<ScenarioFile> file = FileByNumber(at.file_number);
    std::vector<RowKey> walked;
    RowKey result = kNoJump;
    for (int32_t row = at.row + 1; file && row < file->RowCount(); ++row) {
        const RowKey key = KeyOf(file->number, row);
        if (auto known = memo.runs_into.find(key); known != memo.runs_into.end()) {
            result = known->second;
            break;
        }
        walked.push_back(key);
        const std::string line = file->Text(KEST_SC_COL_LINE, row);
        const std::string seq = file->Text(KEST_SC_COL_SEQ, row);
        const char first = seq.empty() ? '\0' : seq[0];
        // The block ends, or a page shows.
        if (line.empty() || first == '\0' || first == '&' || (first == '@' && at.IsSubroutine())) break;
        if (first == '#') continue;
        if (first == '@' || first == '*') {
            const std::string name = first == '*' ? at.owner + "." + seq.substr(1) : seq.substr(1);
            const ScenarioLabel* label = FindLabel(name.c_str());
            if (label && label->file_number == file->number && label->row == row) at = *label;
            continue;
        }
        if (first != '$') break;
        CommandLine command;
        ParseCommandLine(seq.c_str(), command);
        const KestScCommandFlow flow = ClassifyCommandFlow(command.name);
        if (flow == KestScCommandFlow::kValuesOnly) continue;
        const ScenarioLabel* next = nullptr;
        if (flow == KestScCommandFlow::kGo && command.params.size() == 1) {
            next = JumpTarget(&at, command.params[0].c_str(), true, nullptr);
        } else if (flow == KestScCommandFlow::kCall && command.params.size() >= 2) {
            // A call whose return label is refused is refused itself.
            if (JumpTarget(&at, command.params[1].c_str(), true, nullptr))
                next = CallTarget(command.params[0].c_str());
        } else {
            break;
        }
        memo.enters.emplace(key, next ? std::optional<ScenarioLabel>(*next) : std::nullopt);
        result = key;
        break;
    }
    for (const RowKey key : walked) memo.runs_into[key] = result;
    return result;
}

const ScenarioLabel* KestScenario::CallTarget(const char* name) {
    const ScenarioLabel* target = FindLabel(name);
    return target && target->IsSubroutine() ? target : nullptr;
}

bool KestScenario::LoopsWithoutPage(const char* label, PagelessLoopMemo* memo) {
    const SequenceFrame* frame = CurrentFrame();
    if (!frame || !frame->file) return false;
    return OnRingWithoutPage(JumpTarget(&frame->label, label ? label : "", true, nullptr), memo);
}

bool KestScenario::CallsItselfWithoutPage(const char* label, PagelessLoopMemo* memo) {
    const SequenceFrame* frame = CurrentFrame();
    if (!frame || !frame->file) return false;
    return OnRingWithoutPage(CallTarget(label ? label : ""), memo);
}

bool KestScenario::OnRingWithoutPage(const ScenarioLabel* first_target, PagelessLoopMemo* memo) {
    const SequenceFrame* frame = CurrentFrame();
    if (!frame || !frame->file) return false;
    const RowKey origin = KeyOf(frame->file->number, frame->row);
    std::unique_ptr<PagelessLoopMemo> own;
    if (!memo) {
        own = std::make_unique<PagelessLoopMemo>();
        memo = own.get();
    }
    if (auto known = memo->loops.find(origin); known != memo->loops.end()) return known->second;

    // The rows on the way are checked on their own: a tokenizer report
    // here would land on the jump's row.
    const ref_ptr<IGStream> log = error_log_;
    const bool box = show_error_box_;
    SetMessageOutput(nullptr, false);

    // The chain from this jump, up to a jump settled before, a jump met
    // again on it (a ring from there on) or its end.
    std::vector<RowKey> chain{origin};
    std::unordered_map<RowKey, size_t> place{{origin, 0}};
    std::optional<ScenarioLabel> target =
        first_target ? std::optional<ScenarioLabel>(*first_target) : std::nullopt;
    size_t ring_from = chain.size();
    while (target) {
        const RowKey next = RunsIntoJump(*memo, *target);
        if (next == kNoJump || memo->loops.count(next)) break;
        if (auto again = place.find(next); again != place.end()) {
            ring_from = again->second;
            break;
        }
        place.emplace(next, chain.size());
        chain.push_back(next);
        target = memo->enters[next];
    }
    for (size_t i = 0; i < chain.size(); ++i) memo->loops[chain[i]] = i >= ring_from;
    SetMessageOutput(log.get(), box);
    return memo->loops[origin];
}
