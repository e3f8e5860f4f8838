// Finding a jump or a call that comes back to its own row with no page on
// the way: such a loop neither shows anything nor waits for the reader, and
// a call that comes back by calling again adds a frame on every turn.
//
// The walk takes each row as the run does (KestScenario::WaysFrom): labels
// fallen into are entered, a refused jump or call moves nothing and the run
// goes on below it, a call whose subroutine comes back without a page goes
// on at its return label, and the end of a block or a return ends the
// frame; a row that may show something, branch or end the run stops it.
// It carries nothing the run knows: a label entered leaves the flag
// unknown, and the first condition after it branches.
//
// Read this way, each jump row leads to at most one next jump row (the one
// the rows after the label it enters run into), so the jumps form chains
// that end or close into a ring; a jump loops when it lies on a ring. A
// check walks each row and settles each jump once, however many jumps lead
// through them: a search per jump would go round a long chain once for
// every jump on it.
#include "scenario/pageless_loops.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "scenario/scenario.h"

namespace {

using RowKey = PagelessLoopMemo::RowKey;
constexpr RowKey kStops = PagelessLoopMemo::kStops;
constexpr RowKey kEnds = PagelessLoopMemo::kEnds;

}  // namespace

int64_t KestScenario::RunsIntoJump(PagelessLoopMemo& memo, const ScenarioLabel& entered) {
    // The walk follows what a run does after a jump enters the label; it
    // stops at anything that could end the loop.
    ScenarioLabel at = entered;
    std::shared_ptr<ScenarioFile> file = FileByNumber(at.file_number);
    std::vector<RowKey> walked;
    RowKey result = kEnds;  // past the table's last row
    for (int32_t row = at.row + 1; file && row < file->RowCount(); ++row) {
        const RowKey key = ScenarioRowKey(file->number, row);
        if (auto known = memo.runs_into.find(key); known != memo.runs_into.end()) {
            result = known->second;
            break;
        }
        walked.push_back(key);
        const std::string seq = file->Text(KEST_SC_COL_SEQ, row);
        const char first = seq.empty() ? '\0' : seq[0];
        if (EndsFrameOn(*file, row, at)) {
            result = kEnds;
            break;
        }
        if (first == '@' || first == '*') {
            if (const ScenarioLabel* label = LabelSteppedOnto(*file, row, at)) at = *label;
            continue;
        }
        // A row that may show something, branch or end the run stops the
        // walk; a jump or call refused moves nothing.
        const RowWays ways = WaysFrom(at, *file, row);
        if (ways.shows || ways.stops || ways.Count() != 1) {
            result = kStops;
            break;
        }
        if (ways.returns) {
            result = kEnds;
            break;
        }
        if (ways.below) continue;
        if (!ways.rows.empty()) {
            row = ways.rows.front() - 1;
            continue;
        }
        const ScenarioLabel* target = ways.call ? ways.call : ways.labels.front();
        const ScenarioLabel* resume = ways.resume;
        memo.jumps.insert_or_assign(
            key, PagelessLoopMemo::Jump{*target, resume ? std::optional<ScenarioLabel>(*resume) : std::nullopt});
        result = key;
        break;
    }
    for (const RowKey key : walked) memo.runs_into[key] = result;
    return result;
}

bool KestScenario::ComesBack(PagelessLoopMemo& memo, const ScenarioLabel& subroutine, int depth) {
    const RowKey entry = ScenarioRowKey(subroutine.file_number, subroutine.row);
    if (auto known = memo.comes_back.find(entry); known != memo.comes_back.end()) return known->second;
    // One met again while it is walked calls itself before any return.
    if (depth > PagelessLoopMemo::kMaxNesting || !memo.entering.insert(entry).second) return false;
    std::unordered_set<RowKey> seen;
    std::optional<ScenarioLabel> at = subroutine;
    bool back = false;
    while (at) {
        const RowKey next = RunsIntoJump(memo, *at);
        if (next == kEnds) {
            back = true;
            break;
        }
        if (next == kStops || !seen.insert(next).second) break;
        // A call whose own subroutine does not come back keeps this one
        // from coming back too.
        const PagelessLoopMemo::Jump jump = memo.jumps.at(next);
        if (jump.resume && !ComesBack(memo, jump.target, depth + 1)) break;
        at = jump.resume ? jump.resume : jump.target;
    }
    memo.entering.erase(entry);
    memo.comes_back[entry] = back;
    return back;
}

std::optional<ScenarioLabel> KestScenario::AfterJump(PagelessLoopMemo& memo, int64_t jump_row) {
    const PagelessLoopMemo::Jump jump = memo.jumps.at(jump_row);
    if (jump.resume && ComesBack(memo, jump.target, 0)) return jump.resume;
    return jump.target;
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

KestScPagelessCall KestScenario::CallLoopsWithoutPage(const char* label, const char* return_label,
                                                      PagelessLoopMemo* memo) {
    const SequenceFrame* frame = CurrentFrame();
    if (!frame || !frame->file) return KestScPagelessCall::kNone;
    const ScenarioLabel* subroutine = CallTarget(label ? label : "");
    const ScenarioLabel* resume = JumpTarget(&frame->label, return_label ? return_label : "", true, nullptr);
    if (!subroutine || !resume) return KestScPagelessCall::kNone;
    std::unique_ptr<PagelessLoopMemo> own;
    if (!memo) {
        own = std::make_unique<PagelessLoopMemo>();
        memo = own.get();
    }
    // The rows on the way are checked on their own: a tokenizer report
    // here would land on the call's row.
    const bool back = [&] {
        const MessagesDropped dropped(*this);
        return ComesBack(*memo, *subroutine, 0);
    }();
    if (!OnRingWithoutPage(back ? resume : subroutine, memo)) return KestScPagelessCall::kNone;
    return back ? KestScPagelessCall::kComesBackRound : KestScPagelessCall::kCallsItself;
}

bool KestScenario::OnRingWithoutPage(const ScenarioLabel* first_target, PagelessLoopMemo* memo) {
    const SequenceFrame* frame = CurrentFrame();
    if (!frame || !frame->file) return false;
    const RowKey origin = ScenarioRowKey(frame->file->number, frame->row);
    std::unique_ptr<PagelessLoopMemo> own;
    if (!memo) {
        own = std::make_unique<PagelessLoopMemo>();
        memo = own.get();
    }
    if (auto known = memo->loops.find(origin); known != memo->loops.end()) return known->second;

    const MessagesDropped dropped(*this);

    // The chain from this jump, up to a jump settled before, a jump met
    // again on it (a ring from there on) or its end.
    std::vector<RowKey> chain{origin};
    std::unordered_map<RowKey, size_t> place{{origin, 0}};
    std::optional<ScenarioLabel> target =
        first_target ? std::optional<ScenarioLabel>(*first_target) : std::nullopt;
    size_t ring_from = SIZE_MAX;  // none: the chain ends
    while (target) {
        const RowKey next = RunsIntoJump(*memo, *target);
        if (next == kStops || next == kEnds || memo->loops.count(next)) break;
        if (auto again = place.find(next); again != place.end()) {
            ring_from = again->second;
            break;
        }
        place.emplace(next, chain.size());
        chain.push_back(next);
        target = AfterJump(*memo, next);
    }
    for (size_t i = 0; i < chain.size(); ++i) memo->loops[chain[i]] = i >= ring_from;
    return memo->loops[origin];
}
