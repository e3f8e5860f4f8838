// The run loop: play rows from the top frame until the call stack is empty,
// entering labels, executing commands and presenting pages.
#include "core/app_base.h"
#include "core/diag.h"
#include "core/diag_hooks.h"
#include "scenario/scenario.h"
#include "scenario/sjis_text.h"

namespace {

// Rows a run takes with no frame in between before it runs one itself: a
// story that goes round without a page must still serve the window.
constexpr int32_t kRowsPerFrame = 4096;

}  // namespace

void KestScenario::RunFrame() {
    if (IGApp* app = GetCurrentApp()) app->Yield();
}

// The 4096th row in a row without a page opens a stretch and keeps the position reached; the
// 8192nd logs it, unless something was said of it by then. The count starts again after the frame
// run here, while the stretch lasts until EndStretch.
void KestScenario::CountRowWithoutPage() {
    if (++rows_without_frame_ < kRowsPerFrame) return;
    rows_without_frame_ = 0;
    // Grown long: the jumps taken from here on name a ring they go round,
    // as the check names it. A stretch no ring explains is logged once.
    if (!stretch_) {
        stretch_ = std::make_unique<PagelessStretch>();
        stretch_->at = PositionPrefix();
    } else {
        LogLongStretch();
    }
    RunFrame();
}

// The number logged is the threshold, not the length: a stretch of 10000 rows still says 4096.
void KestScenario::LogLongStretch() {
    if (!stretch_ || stretch_->said) return;
    stretch_->said = true;
    // A loop the check cannot see looks like this, and so does a long
    // computation that ends.
    WriteLog(SystemLog(), "%s[RowsWithoutPage] %d rows ran without a page", stretch_->at.c_str(), kRowsPerFrame);
}

// A stretch that passed the threshold and then met a page is logged here if nothing was said of it
// before. The reset also frees its memo, so a RingLook that took its memo pointer from the stretch
// must not follow it afterwards.
void KestScenario::EndStretch() {
    LogLongStretch();
    stretch_.reset();
}

// A check's memo comes before the stretch's; a plain run looks only once its stretch has grown
// long. The row key is copied, so NamesRing still names the jump's own row if the frame has moved
// by then.
KestScenario::RingLook KestScenario::LookForRing(const CommandCheck* check) {
    RingLook look;
    look.checking = check != nullptr;
    look.looks = check || stretch_;
    look.memo = check ? check->loops : stretch_ ? &stretch_->loops : nullptr;
    if (const SequenceFrame* frame = CurrentFrame(); frame && frame->file)
        look.row = ScenarioRowKey(frame->file->number, frame->row);
    return look;
}

// A check gets the answer as it is, every time. A run gets true once for each jump row of the
// stretch, by the insert into named; a jump that goes round nothing has the stretch logged as
// merely long instead.
bool KestScenario::NamesRing(const RingLook& look, bool round) {
    if (!look.looks) return false;
    if (look.checking) return round;
    if (!stretch_) return false;
    if (!round) {
        LogLongStretch();
        return false;
    }
    stretch_->said = true;
    return stretch_->named.insert(look.row).second;
}

HRESULT KestScenario::Run(IGScDirector* director) {
    if (!director) return E_FAIL;
    SetVariable("%memory%", 0);
    SaveGlobalData();
    RunFrame();

    ref_ptr<IGScDirector> held(director);
    director_ = held;
    // Kept so that both ways out put back the level the run began at. Level 1 is the outermost
    // run, the one that clears the play modes and may run a pending request.
    const int32_t level = run_level_;
    stretch_.reset();
    try {
        director->SetPlayer(this);
        RunFrame();
        ++run_level_;
        RunLoop();
        run_level_ = level;
        EndStretch();
        RunFrame();
    } catch (const KestAppQuitException&) {
        // A quit undoes the same state as a normal end, without the last frame, and is then thrown
        // on to the caller.
        run_level_ = level;
        EndStretch();
        director->ClearPlayer();
        director_.reset();
        SaveGlobalData();
        throw;
    }
    director->ClearPlayer();
    director_.reset();
    SaveGlobalData();
    return S_OK;
}

void KestScenario::ClearPlayModes() {
    if (!system_) return;
    system_->GetLong("avg/auto_play/state")->SetValue(0);
    system_->GetLong("avg/skip_to_menu/state")->SetValue(0);
    system_->GetLong("avg/viewpoint/frametype")->SetValue(0);
}

HRESULT KestScenario::RunLoop() {
    // The rows of a run a command started name themselves.
    const ReportedRow own_rows(this, std::nullopt);
    if (run_level_ == 1) {
        ClearPlayModes();
        clear_prev_page_ = true;
    }
    while (!frames_.empty()) {
        SequenceFrame* frame = CurrentFrame();
        // A frame whose row is not in its table (a removed table, a label
        // that was never found) or stands on a row without line and sequence
        // (the implicit label of a table of only a header) has nothing to play.
        if (!frame->file || frame->row < 1 || frame->row >= frame->file->RowCount() ||
            (frame->file->Text(KEST_SC_COL_LINE, frame->row).empty() &&
             frame->file->Text(KEST_SC_COL_SEQ, frame->row).empty())) {
            Return(false);
            continue;
        }
        KestTrace("[%s]", frame->file->Text(KEST_SC_COL_LINE, frame->row).c_str());
        KEST_SC_SEQ_RESULT step = KEST_SC_SEQ_CONTINUE;
        const int kind = ClassifyRow();
        if (kind != 3) CountRowWithoutPage();
        switch (kind) {
            case 0:
                step = AdvanceRow();
                break;
            case 1:
                EnterLabelRow();
                step = AdvanceRow();
                break;
            case 2: {
                // Noted before the command runs, since it may move the frame or change which frame
                // is on top.
                const ScenarioFile* file = frame->file.get();
                const int32_t row = frame->row;
                if (ExecSequenceCommand(false) == KEST_SC_SEQ_EXIT) {
                    std::string code = system_ ? system_->GetString("exit/code")->GetValue() : "";
                    Exit(code.c_str(), false);
                    step = KEST_SC_SEQ_EXIT;
                    break;
                }
                if (frames_.empty()) {
                    step = KEST_SC_SEQ_EXIT;
                    break;
                }
                AgeContinualEffects();
                const SequenceFrame* now = CurrentFrame();
                // Step down only if the command left the run where it was. A jump from row 10 to
                // row 40 must play row 40 next; stepping here as well would pass over it.
                if (now->file.get() == file && now->row == row) step = AdvanceRow();
                break;
            }
            default: {
                rows_without_frame_ = 0;
                EndStretch();
                // Asked once, before the page is built: the call raises the mark, so asking again
                // for the same line would say it was already read.
                const bool read = UpdateReadMark();
                if (frame->file->Text(KEST_SC_COL_LINE, frame->row) != kScContinuationLine) TakeSavePoint();
                PreparePage();
                if (clear_prev_page_) {
                    prev_page_ = NewCDBNode();
                    clear_prev_page_ = false;
                }
                if (read && page_) page_->GetLong("page_setting/page_skip/readflag")->SetValue(1);
                if (PresentPage() == KEST_SC_SEQ_EXIT) {
                    Exit(nullptr, false);
                    step = KEST_SC_SEQ_EXIT;
                    break;
                }
                AgeContinualEffects();
                step = AdvanceRow();
                break;
            }
        }
        if (step == KEST_SC_SEQ_EXIT) break;
    }
    if (run_level_ == 1 && system_) {
        system_->GetLong("avg/auto_play/state")->SetValue(0);
        system_->GetLong("avg/skip_to_menu/state")->SetValue(0);
    }
    return S_OK;
}

// Gives 0 for a row to pass over, 1 for a label, 2 for a command and 3 for a page, which includes
// a row with an empty sequence. A continuation row leaves frame->line alone, so it counts as part
// of the line above when the read mark is compared.
int KestScenario::ClassifyRow() {
    SequenceFrame* frame = CurrentFrame();
    if (!frame || !frame->file) return 0;
    const ScenarioFile& file = *frame->file;
    const std::string line = file.Text(KEST_SC_COL_LINE, frame->row);
    if (line != kScContinuationLine) frame->line = ReadLeadingInt(line);
    const std::string seq = file.Text(KEST_SC_COL_SEQ, frame->row);
    if (seq.empty()) return 3;
    switch (seq[0]) {
        case '#':
            return 0;
        case '@':
        case '&':
        case '*':
            return 1;
        case '$': {
            CommandLine command;
            ParseCommandLine(seq.c_str(), command);
            if (page_) {
                // Removed first, or a command with one parameter would keep the second and third
                // of the command before it.
                page_->RemoveNode("sequence");
                page_->GetString("sequence/command")->SetValue(command.name.c_str());
                int32_t i = 0;
                for (const std::string& p : command.params)
                    page_->GetStringArray("sequence/param")->SetValue(p.c_str(), i++);
            }
            return 2;
        }
        default:
            return 3;
    }
}

int KestScenario::EnterLabelRow() {
    SequenceFrame* frame = CurrentFrame();
    if (!frame || !frame->file) return 1;
    const std::string seq = frame->file->Text(KEST_SC_COL_SEQ, frame->row);
    const std::string rest = seq.size() > 1 ? seq.substr(1) : std::string();
    // A '*' label belongs to its owner: "*a" under owner "ch1" is looked up as "ch1.a", while "@a"
    // is looked up as "a".
    const std::string key = !seq.empty() && seq[0] == '*' ? frame->label.owner + "." + rest : rest;
    const ScenarioLabel* label = FindLabel(key.c_str());
    // A second definition of a label (its table failed to load) is passed
    // over: entering the first would go back to it and play the same rows
    // for ever.
    if (label && (label->file_number != frame->file->number || label->row != frame->row)) return 1;
    if (label) EnterLabel(ScenarioLabel(*label));
    if (IGScDirector* director = director_.get()) director->EnterLabel(key.c_str());
    return 1;
}

// Moves the current frame rather than pushing one. The label and line must be set before
// UpdateReadMark, which reads both from the frame.
void KestScenario::EnterLabel(const ScenarioLabel& label) {
    SequenceFrame* frame = CurrentFrame();
    if (!frame) return;
    frame->label = label;
    frame->file = FileByNumber(label.file_number);
    frame->row = label.row;
    frame->line = label.line;
    UpdateReadMark();
    DropEndedContinualEffects();
}

bool KestScenario::UpdateReadMark() {
    SequenceFrame* frame = CurrentFrame();
    if (!frame || !global_) return false;
    IGCDBDataLong* mark = global_->GetLong(("labels/" + frame->label.key).c_str());
    const int32_t seen = mark->GetValue();
    if (seen != 0 && seen >= frame->line) return true;
    mark->SetValue(frame->line);
    return false;
}

// Exit means that the last frame is gone; a subroutine that ends with its caller still on the
// stack continues.
KEST_SC_SEQ_RESULT KestScenario::AdvanceRow() {
    SequenceFrame* frame = CurrentFrame();
    if (!frame) return KEST_SC_SEQ_EXIT;
    StepOnto(frame->row + 1);
    return frames_.empty() ? KEST_SC_SEQ_EXIT : KEST_SC_SEQ_CONTINUE;
}

// Needs a current frame, which AdvanceRow checks for. The skips of conditions land through here
// too, so they end a frame on the same rows as a plain step down.
void KestScenario::StepOnto(int32_t row) {
    SequenceFrame* frame = CurrentFrame();
    frame->row = row;
    const ScenarioFile* file = frame->file.get();
    if (file && row < file->RowCount() && !EndsFrameOn(*file, row, frame->label)) return;
    if (file && FallsOntoSubroutine(*file, row, frame->label)) NameSubroutineFall(*file, row);
    Return(false);
}

// The file and row must match because the first character is dropped unseen: a text row "Hello"
// looks up "ello", which may be a label elsewhere.
const ScenarioLabel* KestScenario::LabelSteppedOnto(const ScenarioFile& file, int32_t row, const ScenarioLabel& at) {
    const std::string seq = file.Text(KEST_SC_COL_SEQ, row);
    const std::string rest = seq.size() > 1 ? seq.substr(1) : std::string();
    const ScenarioLabel* label = FindLabel((!seq.empty() && seq[0] == '*' ? at.owner + "." + rest : rest).c_str());
    return label && label->file_number == file.number && label->row == row ? label : nullptr;
}

// A '@' row ends only a subroutine's frame; other frames run on into the next big label. The row
// must be inside the table. SkipBlock caches its skips by IsSubroutine alone, so the answer may
// depend on nothing else of the label.
bool KestScenario::EndsFrameOn(const ScenarioFile& file, int32_t row, const ScenarioLabel& at) {
    const std::string seq = file.Text(KEST_SC_COL_SEQ, row);
    const char first = seq.empty() ? '\0' : seq[0];
    return file.Text(KEST_SC_COL_LINE, row).empty() || first == '&' || (first == '@' && at.IsSubroutine());
}
