// The walk a script check makes over the player's loaded rows. While it
// lasts the game's call stack and pages are put aside (they come back when
// it ends, also through a quit) and each row is looked at as a run would
// reach it, in check mode: every rule reports, nothing moves the game.
#pragma once
#include <list>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/ref_ptr.h"
#include "scenario/item_row_use.h"
#include "scenario/pageless_loops.h"
#include "scenario/scenario_records.h"
#include "store/cdb_node.h"
#include "store/stream.h"

class KestScenario;
class IGScDirector;

class ScenarioCheckWalk {
public:
    // What a row is, as the run loop tells them apart.
    enum RowKind { kDirective = 0, kLabel = 1, kCommand = 2, kPage = 3 };

    // director is asked about the commands the player does not know (null:
    // the player's own director) and shown each page (null: none).
    ScenarioCheckWalk(KestScenario* player, IGScDirector* director);
    ~ScenarioCheckWalk();
    ScenarioCheckWalk(const ScenarioCheckWalk&) = delete;
    ScenarioCheckWalk& operator=(const ScenarioCheckWalk&) = delete;

    // Enters the table's own first label, as a run of the table would.
    void EnterTable(const ScenarioFile& file);
    // Puts the frame on the row of the table, whatever the row before did
    // with it, on fresh page trees; what the row is.
    RowKind Visit(const std::shared_ptr<ScenarioFile>& file, int32_t row);
    // The row visited, in check mode. A label row is entered (its read mark
    // taken), a fall onto it named as the run names it; a command row's
    // command checked; a page row's page built and shown to the director,
    // which reports into messages.
    void EnterLabel();
    void CheckCommand();
    // Whether a run outside any macro call plays the row visited, and
    // whether a run a macro call starts does.
    bool PlayedOutsideMacros() const;
    bool PlayedInMacroCalls() const;
    void CheckPage(IGStream* messages);
    // A page row of a macro body: its page built, silently, and shown to
    // the director for the files it names alone, which reports into
    // messages.
    void CheckMacroBodyPage(IGStream* messages);

private:
    // Whether the row visited is one of rows.
    bool Visited(const std::unordered_set<int64_t>& rows) const;

    KestScenario* player_;
    IGScDirector* director_;
    PagelessLoopMemo loops_;
    // What the run does with the item rows of the menus checked so far.
    KestScItemRows item_rows_;
    // The owners of the labels whose frames may hold a macro's arguments.
    std::unordered_set<std::string> argument_frames_;
    // The rows a run plays outside any macro call, and those a run a
    // macro call starts plays (ScenarioRowKey).
    std::unordered_set<int64_t> outside_macros_, in_macro_calls_;
    // The subroutines' label rows a run falls onto from a block that is
    // none, on a way either walk follows (ScenarioRowKey).
    std::unordered_set<int64_t> subroutine_falls_;
    // What the game had.
    std::list<SequenceFrame> frames_;
    ref_ptr<IGCDBNode> page_, prev_page_, page_setting_defaults_;
    // The macro arguments of the game's local tree ("define/arg1".."9"),
    // put aside so that a name made from one names no file in the check.
    std::vector<std::pair<std::string, std::string>> arguments_;
};
