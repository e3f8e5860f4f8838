// Label jumps and the call-stack operations: Go under the scope rules, GoEx
// without them, Gosub, Return, Exit, and placing the run at a given line.
#include "core/diag_hooks.h"
#include "core/sjis.h"
#include "scenario/scenario.h"
#include "scenario/sjis_text.h"

// Resolves label names against labels_ and moves the top frame of frames_ onto what they name. Go
// and GoEx share Jump, which gets a target or a refusal text from JumpTarget and calls EnterLabel
// only for a target. Gosub moves the caller's frame to its return label before pushing one for the
// subroutine, so Return has only to pop. With check_only set, these operations leave the frames
// alone. JumpToLine turns a row of a file into a label key and line number, which EnterLabelAtLine
// turns into a frame position.
const ScenarioLabel* KestScenario::FindLabel(const char* key) {
    auto it = labels_.find(key ? key : "");
    return it == labels_.end() ? nullptr : &it->second;
}

// The name is tried first as a label of the same owner, then as a whole key. With owner "A" and
// name "b", "A.b" is looked up before "b", so a small label hides a big one of the same name.
const ScenarioLabel* KestScenario::FindLabelFrom(const ScenarioLabel* from, const char* name) {
    if (from) {
        auto it = labels_.find(from->owner + "." + (name ? name : ""));
        if (it != labels_.end()) return &it->second;
    }
    return FindLabel(name);
}

const ScenarioLabel* KestScenario::FindLabelComposed(const char* name) {
    const SequenceFrame* frame = CurrentFrame();
    return FindLabelFrom(frame ? &frame->label : nullptr, name);
}

const ScenarioLabel* KestScenario::JumpTarget(const ScenarioLabel* from, const char* name, bool scoped,
                                              const char** refusal) {
    const char* why = nullptr;
    const ScenarioLabel* target = FindLabelFrom(from, name);
    if (!target) {
        why = SJIS("go:指定ラベルが見つからない:(%s);");
    } else if (scoped && from) {
        // An empty small_name marks the head of an owner. Under the scope rules a run may go from
        // one big label to another, but not out of a subroutine or into one; a small label is
        // reached only from within its own owner.
        if (target->small_name.empty()) {
            if (from->IsSubroutine())
                why = SJIS("go:サブラベル内から、大ラベルへのgoはできません(%s)");
            else if (target->IsSubroutine())
                why = SJIS("go:飛び先が、サブラベルです(%s)");
        } else if (target->owner != from->owner) {
            why = SJIS("go:飛び先が、他の大ラベルまたはサブラベルに属している(%s)");
        }
    }
    if (refusal) *refusal = why;
    return why ? nullptr : target;
}

HRESULT KestScenario::Go(const char* label, bool check_only) { return Jump(label, check_only, true); }

HRESULT KestScenario::GoEx(const char* label, bool check_only) { return Jump(label, check_only, false); }

HRESULT KestScenario::Jump(const char* label, bool check_only, bool scoped) {
    const char* name = label ? label : "";
    // Noted before the blank frame is pushed: that frame is no origin, so a jump on an empty stack
    // has a null from and no scope rule applies.
    const bool had_frame = !frames_.empty();
    if (!had_frame && !check_only) frames_.emplace_back();
    const char* refusal = nullptr;
    const ScenarioLabel* target = JumpTarget(had_frame ? &CurrentFrame()->label : nullptr, name, scoped, &refusal);
    if (!target) {
        ReportScriptError(this, refusal, name);
        return E_FAIL;
    }
    if (!check_only) {
        EnterLabel(ScenarioLabel(*target));
        KestTrace(scoped ? "EnterLabel [%s] %d" : "EnterLabel(Ex) [%s] %d", CurrentFrame()->label.key.c_str(),
                  CurrentFrame()->line);
    }
    return S_OK;
}

// Called at depth 1, this puts the caller's frame on the return label and pushes the subroutine's
// frame, depth 2. Return then pops to depth 1, and the run goes on from the return label.
HRESULT KestScenario::Gosub(const char* label, const char* return_label, bool check_only) {
    const char* name = label ? label : "";
    // Named on the calling row: the return label has moved the frame
    // before the subroutine is looked for.
    const ReportedRow calling_row(this, PositionPrefix());
    // A subroutine that calls itself with no page on the way would grow the
    // stack until memory runs out: the call past the bound is refused on
    // its row, which moves nothing, and the run goes on with the next row.
    if (!check_only && frames_.size() >= kMaxCallDepth) {
        ReportScriptError(this, SJIS("gosub:呼び出しが深すぎます(%s)"), name);
        return E_FAIL;
    }
    // Without a place to come back to, the caller would run the calling row
    // again after the return and call for ever: the call is refused.
    if (FAILED(Go(return_label, check_only))) {
        ReportScriptError(this, SJIS("gosub:戻り先ラベル設定失敗(%s)"), return_label ? return_label : "");
        return E_FAIL;
    }
    // The subroutine is looked up by its whole key, while the return label went through Go and may
    // be a small label of the caller's owner.
    const ScenarioLabel* target = FindLabel(name);
    if (!target) {
        ReportScriptError(this, SJIS("gosub:飛び先ラベルが見つからない(%s)"), name);
        return E_FAIL;
    }
    if (!target->IsSubroutine()) {
        ReportScriptError(this, SJIS("gosub:飛び先ラベルがサブラベルではありません(%s)"), name);
        return E_FAIL;
    }
    if (check_only) return S_OK;
    const ScenarioLabel entered = *target;
    frames_.emplace_back();
    EnterLabel(entered);
    return S_OK;
}

HRESULT KestScenario::Return(bool check_only) {
    // On an empty stack there is nothing to pop.
    if (check_only || frames_.empty()) return S_OK;
    frames_.pop_back();
    if (const SequenceFrame* top = CurrentFrame())
        KestTrace("EnterLabel [%s] %d", top->label.key.c_str(), top->line);
    else
        KestTrace("Exit");
    // Must follow the pop, since it compares each effect's stack level with the size of frames_:
    // back at depth 1, an unmarked effect that this run level started at depth 2 is over.
    DropEndedContinualEffects();
    return S_OK;
}

HRESULT KestScenario::Exit(const char* code, bool check_only) {
    if (check_only) return S_OK;
    frames_.clear();
    if (system_) system_->GetString("exit/code")->SetValue(code ? code : "");
    KestTrace("Exit :%s", code ? code : "");
    DropEndedContinualEffects();
    return S_OK;
}

bool KestScenario::LocateLabelLine(const char* key, int line, int32_t* row_out) {
    const ScenarioLabel* label = FindLabel(key);
    if (!label) return false;
    std::shared_ptr<ScenarioFile> file = FileByNumber(label->file_number);
    if (!file) return false;
    // The search goes on to the end of the file, past later labels, and the first row with the
    // number wins. On failure row_out is left untouched.
    for (int32_t row = label->row; row < file->RowCount(); ++row) {
        const std::string text = file->Text(KEST_SC_COL_LINE, row);
        if (text != kScContinuationLine && ReadLeadingInt(text) == line) {
            if (row_out) *row_out = row;
            return true;
        }
    }
    return false;
}

HRESULT KestScenario::EnterLabelAtLine(const char* key, int line) {
    if (frames_.empty()) frames_.emplace_back();
    const ScenarioLabel* label = FindLabel(key);
    if (!label) return E_FAIL;
    EnterLabel(ScenarioLabel(*label));
    int32_t row = 0;
    if (!LocateLabelLine(key, line, &row)) return E_FAIL;
    SequenceFrame* frame = CurrentFrame();
    frame->row = row;
    frame->line = line;
    return S_OK;
}

HRESULT KestScenario::JumpToLine(const char* file_name, int row) {
    const std::string wanted = file_name ? file_name : "";
    std::shared_ptr<ScenarioFile> file;
    for (const auto& [number, f] : files_) {
        if (SjisEqualsNoCase(f->name, wanted)) {
            file = f;
            break;
        }
    }
    if (!file || file->number == -1) return E_FAIL;

    int32_t line = 0;
    bool line_found = false;
    std::string small_name, big_name;
    bool small_found = false;
    for (int32_t r = std::min(row, file->RowCount() - 1); r >= 1; --r) {
        const std::string text = file->Text(KEST_SC_COL_LINE, r);
        if (!line_found && !text.empty() && text != kScContinuationLine && ReadLeadingInt(text) != 0) {
            line = ReadLeadingInt(text);
            line_found = true;
        }
        const std::string seq = file->Text(KEST_SC_COL_SEQ, r);
        if (seq.empty()) continue;
        if (seq[0] == '*' && !small_found) {
            small_name = seq.substr(1);
            small_found = true;
        } else if (seq[0] == '@' || seq[0] == '&') {
            big_name = seq.substr(1);
            break;
        }
    }
    std::string key;
    if (!big_name.empty()) {
        key = small_found ? big_name + "." + small_name : big_name;
    } else {
        // With no big label found above, the label starting nearest before the row is taken, or
        // the first one met when none starts before it.
        const ScenarioLabel* best = nullptr;
        const ScenarioLabel* first = nullptr;
        for (const auto& [k, label] : labels_) {
            if (label.file_number != file->number) continue;
            if (!first) first = &label;
            if (label.row < row && (!best || label.row >= best->row)) best = &label;
        }
        if (!best) best = first;
        if (!best) return E_FAIL;
        key = best->key;
    }
    return EnterLabelAtLine(key.c_str(), line);
}
