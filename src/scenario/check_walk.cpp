// The walk a script check makes over the player's rows.
#include "scenario/check_walk.h"

#include <utility>

#include "core/diag.h"
#include "scenario/scenario.h"

// Borrows the player for a script check: the constructor puts its call stack, pages and macro
// arguments aside and leaves one empty frame, and the destructor puts them back. In between, Visit
// sets that frame on a row and tells its kind, which decides whether the label, command or page
// method is called next. Those methods and the two Played questions take the row from the player's
// current frame, so Visit has to come first for each row.
ScenarioCheckWalk::ScenarioCheckWalk(KestScenario* player, IGScDirector* director)
    : player_(player),
      director_(director),
      frames_(player->frames_),
      page_(player->page_),
      prev_page_(player->prev_page_),
      page_setting_defaults_(player->page_setting_defaults_) {
    player_->frames_.clear();
    player_->frames_.emplace_back();
    if (IGCDBNode* local = player_->GetLocalCDB()) {
        for (int i = 1; i <= 9; ++i) {
            const std::string path = KestFormat("define/arg%d", i);
            IGCDBDataString* argument = local->FindDataString(path.c_str());
            if (!argument) continue;
            // Copied out before RemoveData takes the entry away. A null value is kept as an empty
            // string; an absent argument is not kept, so the destructor does not create it.
            arguments_.emplace_back(path, argument->GetValue() ? argument->GetValue() : "");
            local->RemoveData(path.c_str());
        }
    }
    IGScDirector* const asked = director_ ? director_ : player_->director_.get();
    // The player's own director stands in for these two walks only; a null director_ stays null,
    // so no page is shown. This call comes first because the next one needs the argument frames it
    // returns.
    argument_frames_ = player_->MacroArgumentFrames(asked, &in_macro_calls_, &subroutine_falls_);
    outside_macros_ = player_->RowsOutsideMacros(asked, argument_frames_, &subroutine_falls_);
}

ScenarioCheckWalk::~ScenarioCheckWalk() {
    player_->frames_ = std::move(frames_);
    player_->page_ = page_;
    player_->prev_page_ = prev_page_;
    player_->page_setting_defaults_ = page_setting_defaults_;
    if (IGCDBNode* local = player_->GetLocalCDB())
        for (const auto& [path, value] : arguments_) local->GetString(path.c_str())->SetValue(value.c_str());
    player_->SetMessageOutput(nullptr, true);
}

void ScenarioCheckWalk::EnterTable(const ScenarioFile& file) {
    player_->GoEx(KestFormat("__label_%d__", file.number).c_str(), false);
}

ScenarioCheckWalk::RowKind ScenarioCheckWalk::Visit(const std::shared_ptr<ScenarioFile>& file, int32_t row) {
    // A label or a command of the row before may have moved the frame
    // elsewhere, or a return taken it.
    if (player_->frames_.empty()) player_->frames_.emplace_back();
    SequenceFrame* frame = player_->CurrentFrame();
    frame->file = file;
    frame->row = row;
    player_->ResetPageTrees();
    // The cast holds only while ClassifyRow numbers its results as RowKind does, 0 to 3.
    return static_cast<RowKind>(player_->ClassifyRow());
}

void ScenarioCheckWalk::EnterLabel() {
    const SequenceFrame* frame = player_->CurrentFrame();
    if (subroutine_falls_.count(ScenarioRowKey(frame->file->number, frame->row)))
        player_->NameSubroutineFall(*frame->file, frame->row);
    player_->EnterLabelRow();
    player_->UpdateReadMark();
}

void ScenarioCheckWalk::CheckCommand() {
    const KestScenario::CommandCheck check{director_, &loops_, &item_rows_, &argument_frames_};
    player_->ExecCommand(&check);
}

bool ScenarioCheckWalk::PlayedOutsideMacros() const { return Visited(outside_macros_); }

bool ScenarioCheckWalk::PlayedInMacroCalls() const { return Visited(in_macro_calls_); }

// Answers for the row the frame is on now, so ask before EnterLabel or CheckCommand, which may
// move it. Without a frame or a table the answer is false.
bool ScenarioCheckWalk::Visited(const std::unordered_set<int64_t>& rows) const {
    const SequenceFrame* frame = player_->CurrentFrame();
    return frame && frame->file && rows.count(ScenarioRowKey(frame->file->number, frame->row)) > 0;
}

void ScenarioCheckWalk::CheckPage(IGStream* messages) {
    player_->PreparePage();
    if (director_) director_->CheckPage(player_, player_->page_.get(), messages);
}

void ScenarioCheckWalk::CheckMacroBodyPage(IGStream* messages) {
    // Built without the arguments its caller fills in: what the build says
    // of its cells is no fault of the row.
    player_->SetMessageOutput(nullptr, false);
    player_->PreparePage();
    player_->SetMessageOutput(messages, false);
    if (director_) director_->CheckMacroBodyPage(player_, player_->page_.get());
}
