// What a row does to the run and to what the run knows of the flag and of
// a request pending: the one place that says it, asked by every walk that
// follows runs over the rows read alone, and the skips a
// condition, a condition block and a menu's or jump list's item rows make,
// which the run itself takes as they are said here.
#include "scenario/row_ways.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/sjis.h"
#include "scenario/block_skips.h"
#include "scenario/builtin_commands.h"
#include "scenario/sc_director.h"
#include "scenario/scenario.h"

RowSkip KestScenario::SkipCondition(const ScenarioFile& file, int32_t row, const ScenarioLabel& at, bool when_true) {
    // The continuation rows below, up to one of the other condition or a
    // row that ends the frame, where the skip lands as a step down would.
    const char* other = when_true ? "$false" : "$true";
    RowSkip skip;
    int32_t next = row + 1;
    while (next < file.RowCount() && file.Text(KEST_SC_COL_LINE, next) == kScContinuationLine &&
           file.Text(KEST_SC_COL_SEQ, next) != other && !EndsFrameOn(file, next, at))
        ++next;
    if (next < file.RowCount()) skip.lands = next;
    return skip;
}

RowSkip KestScenario::SkipBlock(const ScenarioFile& file, int32_t row, const ScenarioLabel& at, bool true_block) {
    // Where a frame ends tells a subroutine's frames from the others only:
    // the table keeps the skips of all its blocks for each.
    std::shared_ptr<const BlockSkips>& skips = file.block_skips[at.IsSubroutine() ? 1 : 0];
    if (!skips)
        skips = std::make_shared<BlockSkips>(file, [&](int32_t next) { return EndsFrameOn(file, next, at); });
    return skips->Of(row, true_block);
}

ItemRowScan KestScenario::ScanItemRows(const ScenarioFile& file, int32_t row, const ScenarioLabel& at,
                                       const char* end) {
    ItemRowScan scan;
    for (int32_t next = row + 1;; ++next) {
        scan.stop = next;
        if (next >= file.RowCount() || EndsFrameOn(file, next, at)) {
            scan.frame_ends = true;
            return scan;
        }
        if (file.Text(KEST_SC_COL_LINE, next) != kScContinuationLine) return scan;
        CommandLine command;
        ParseCommandLine(file.Text(KEST_SC_COL_SEQ, next).c_str(), command);
        if (command.name == end) {
            scan.ended = true;
            return scan;
        }
        scan.items.push_back({next, std::move(command)});
    }
}

void KestScenario::TakeSkip(const RowSkip& skip) {
    if (skip.lands)
        StepOnto(*skip.lands);
    else
        Return(false);
}

RunKnows KestScenario::TopLevelStart(IGScDirector* director) {
    RunKnows knows;
    knows.top_level = true;
    // A run begins with requests on, and the title turns them on again
    // after each (a big label a jump enters is followed from there with
    // what the jump knew); of the rows, "$request_disable" alone turns them
    // off ("$input" only while it waits).
    knows.requests = RunKnows::Requests::kOn;
    auto turns_off = [this](const ScenarioFile& file, int32_t row) {
        const std::string seq = file.Text(KEST_SC_COL_SEQ, row);
        if (seq.empty() || seq[0] != '$') return false;
        CommandLine command;
        ParseCommandLine(seq.c_str(), command);
        const int index = scenario_builtin::Find(command.name);
        return index == scenario_builtin::kRequestDisable && scenario_builtin::Takes(index, command.params.size());
    };
    // What the tokenizer says of the rows here would land on no row.
    const MessagesDropped dropped(*this);
    knows.requests_stay_on = true;
    for (const auto& entry : files_)
        for (int32_t row = 1; row < entry.second->RowCount() && knows.requests_stay_on; ++row)
            if (turns_off(*entry.second, row)) knows.requests_stay_on = false;
    knows.requests_kept = true;
    if (knows.requests_stay_on) return knows;
    // Turned off by the rows of the top-level run alone, they stay as they
    // were across a page, whose macros are runs of their own, and across a
    // call.
    FollowRows(LabelsCalled(true), RunKnows(),
               [&](const ScenarioLabel& at, const ScenarioFile& file, int32_t row, const RunKnows& called) {
                   if (turns_off(file, row)) knows.requests_kept = false;
                   return WaysFrom(at, file, row, director, called);
               });
    return knows;
}

RowWays KestScenario::WaysFrom(const ScenarioLabel& at, const ScenarioFile& file, int32_t row,
                               IGScDirector* director, const RunKnows& knows) {
    using namespace scenario_builtin;
    RowWays ways;
    // Unless the row says otherwise, it leaves what the run knows as it
    // was, into a label too, and a subroutine may have done anything by the
    // time it comes back.
    ways.below_knows = ways.rows_knows = ways.labels_knows = knows;
    ways.resume_knows = knows.Unsettled();
    bool rows_told = false;
    // On from a later row of the frame, or out of it, knowing `then`.
    auto on_from = [&](std::optional<int32_t> later, const RunKnows& then) {
        if (!later) {
            ways.returns = true;
        } else if (*later == row + 1) {
            ways.below_knows = ways.below ? ways.below_knows.Meet(then) : then;
            ways.below = true;
        } else {
            ways.rows_knows = rows_told ? ways.rows_knows.Meet(then) : then;
            rows_told = true;
            ways.rows.push_back(*later);
        }
    };
    // Into the label, or on from the row when the jump is refused.
    auto go = [&](const ScenarioLabel* label, std::optional<int32_t> refused) {
        if (label)
            ways.labels.push_back(label);
        else
            on_from(refused, ways.below_knows);
    };
    // A condition's row or block: on below with the flag `when` it asks
    // for, else as the skip leaves the run; a flag the run knows leaves
    // one way.
    auto branch = [&](bool when, const auto& skip) {
        if (knows.MayBe(when)) on_from(row + 1, knows.WithFlag(when));
        if (knows.MayBe(!when)) on_from(skip().lands, knows.WithFlag(!when));
    };
    // A row that may do anything to what the run knows.
    auto unsettles = [&] { ways.below_knows = ways.rows_knows = ways.labels_knows = knows.Unsettled(); };
    const std::string seq = file.Text(KEST_SC_COL_SEQ, row);
    const char first = seq.empty() ? '\0' : seq[0];
    // A directive or a label: on below. A page shows itself; its effect
    // macro is a call of its own, which comes back.
    if (first == '#' || first == '@' || first == '&' || first == '*') {
        ways.below = true;
        return ways;
    }
    if (first != '$') {
        ways.below = ways.shows = true;
        unsettles();
        return ways;
    }
    CommandLine command;
    ParseCommandLine(seq.c_str(), command);
    const std::vector<std::string>& p = command.params;
    const int index = Find(command.name);
    if (index < 0) {
        // A comparison only sets the flag, unless it is refused, or "$and_cmp"
        // finds it false or "$or_cmp" true; a line that reads as no command
        // does nothing.
        ways.below = true;
        if (IsComparison(command.name)) {
            const bool refused = p.size() != 3 || !Compare(p[1], 0, 0);
            const bool kept = refused || (command.name == "$and_cmp" && knows.flag == RunKnows::Flag::kFalse) ||
                              (command.name == "$or_cmp" && knows.flag == RunKnows::Flag::kTrue);
            if (!kept) ways.below_knows = knows.FlagUnknown();
        }
        if (IsComparison(command.name) || command.name.empty()) return ways;
        // The director's: it may show anything, and one of its commands may
        // go to its label.
        ways.shows = true;
        unsettles();
        int label = -1;
        if (director && director->KnowsCommand(command.name.c_str(), &label) && label >= 0 &&
            size_t(label) < p.size())
            go(JumpTarget(&at, p[size_t(label)].c_str(), true, nullptr), row + 1);
        return ways;
    }
    // Refused for its number of parameters, it does nothing.
    if (!Takes(index, p.size())) {
        ways.below = true;
        return ways;
    }
    switch (index) {
        case kGo:
            go(JumpTarget(&at, p[0].c_str(), true, nullptr), row + 1);
            break;
        case kGosub:
        case kMacro: {
            // The caller's frame moves to the return label before anything
            // else can refuse the call; refused after that, it is a jump
            // there.
            const ScenarioLabel* resume = JumpTarget(&at, p[1].c_str(), true, nullptr);
            const ScenarioLabel* subroutine = resume ? CallTarget(p[0].c_str()) : nullptr;
            if (subroutine) {
                ways.call = subroutine;
                ways.resume = resume;
                ways.with_arguments = index == kMacro;
            } else {
                go(resume, row + 1);
            }
            break;
        }
        case kReturn:
            ways.returns = true;
            break;
        case kEventReturn:  // in a memory run only
            ways.below = ways.returns = true;
            break;
        case kExit:
            ways.stops = true;
            break;
        case kTrue:
        case kFalse:
            branch(index == kTrue, [&] { return SkipCondition(file, row, at, index == kTrue); });
            break;
        case kTrueBegin:
        case kFalseBegin:
            branch(index == kTrueBegin, [&] { return SkipBlock(file, row, at, index == kTrueBegin); });
            break;
        case kRequestEnable:
        case kRequestDisable:
            ways.below = true;
            ways.below_knows.requests = index == kRequestEnable ? RunKnows::Requests::kOn : RunKnows::Requests::kOff;
            break;
        case kRequest: {
            // Taken while requests are on, it replaces the one pending;
            // refused, it leaves that one. Turning requests off later does
            // not drop it.
            ways.below = true;
            const bool ends = director && director->RequestEndsRun(p[0].c_str());
            if (knows.requests == RunKnows::Requests::kOn)
                ways.below_knows.ending_request = ends;
            else if (knows.requests == RunKnows::Requests::kUnknown)
                ways.below_knows.ending_request = ends && knows.ending_request;
            break;
        }
        case kRequestProc:
            // A request pending runs and may end the run; with none the run
            // goes on. In the top-level run, one posted on the way that
            // ends the run ends it here.
            ways.shows = ways.stops = true;
            ways.below = !(knows.top_level && knows.ending_request);
            unsettles();
            break;
        case kMenuBegin:
        case kJumpBegin: {
            const bool menu = index == kMenuBegin;
            ways.shows = true;
            unsettles();
            const ItemRowScan scan = ScanItemRows(file, row, at, menu ? "$menu_end" : "$jump_end");
            ways.reads_to = scan.ended ? scan.stop : scan.stop - 1;
            if (!scan.ended) {
                on_from(scan.frame_ends ? std::nullopt : std::optional<int32_t>(scan.stop), ways.below_knows);
                break;
            }
            // Each item offered goes to its label; a label refused leaves
            // the run on the end row.
            const int item = menu ? kMenuItem : kJumpItem;
            for (const ItemRowScan::Item& row_item : scan.items)
                if (row_item.command.name == kSpecs[item].name && Takes(item, row_item.command.params.size()))
                    go(JumpTarget(&at, row_item.command.params[2].c_str(), true, nullptr), scan.stop);
            if (menu) {
                // A menu with no item offered, or none left in a memory
                // run, ends the run; one shown by the mode in memory runs
                // alone may be passed over or record the choice, and one
                // shown outside them goes to the choice recorded.
                ways.stops = true;
                const std::string mode = p.size() > 1 ? p[1] : std::string();
                if (SjisEqualsNoCase(mode, "mem_only") || SjisEqualsNoCase(mode, "mem_no"))
                    on_from(scan.stop, ways.below_knows);
            } else {
                on_from(scan.stop, ways.below_knows);  // no item for %jump%: on past the end row, which does nothing
            }
            break;
        }
        default:
            // A block's end row gives back the flag the block was entered
            // with, when one was, and a value command may write the flag's
            // variable by its name, a number written there known; costumes,
            // item and end rows met on their own leave it.
            ways.below = true;
            if (index == kTrueEnd || index == kFalseEnd) {
                ways.below_knows = knows.FlagUnknown();
            } else if (index >= kFset && index <= kSetTable && ValueWritten(index, p[0]) == ConditionFlagData()) {
                const std::optional<int32_t> number =
                    index == kFset || index >= kSetLocal ? NumberWritten(p[1].c_str()) : std::nullopt;
                ways.below_knows = number ? knows.WithFlag(*number != 0) : knows.FlagUnknown();
            }
            break;
    }
    std::sort(ways.rows.begin(), ways.rows.end());
    ways.rows.erase(std::unique(ways.rows.begin(), ways.rows.end()), ways.rows.end());
    std::vector<const ScenarioLabel*> labels;
    for (const ScenarioLabel* label : ways.labels)
        if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
    ways.labels = std::move(labels);
    return ways;
}
