// Branching commands: comparisons setting the condition flag, single-row
// conditions and condition blocks that skip rows by it, menus that let the
// reader choose a label, and jump lists that go to a label by a variable.
#include <algorithm>

#include "core/diag.h"
#include "core/sjis.h"
#include "scenario/builtin_commands.h"
#include "scenario/scenario.h"
#include "scenario/sjis_text.h"

namespace {

// Runs the commands that decide which row plays next. Comparisons leave 0 or 1 in one flag of the
// local tree; conditions and block starts read it and hand a computed skip to TakeSkip, while a
// block that is entered pushes the flag's value for its end row to set again. Menus and jump lists
// read their item rows into a tree, move the frame to the end row, and only then go to the chosen
// label. Where a command takes check_only, it reports and returns before it touches the flag, the
// scopes or the frame.
constexpr int32_t kJumpListFlagItem = 99999;

}  // namespace

IGCDBDataLong* KestScenario::ConditionFlagData() { return local_ ? local_->GetLong("flags/%cmp_flag%") : nullptr; }

// Without a local tree the flag reads as 0 and SetConditionFlag drops its write, so conditions
// then behave as after a false comparison.
int32_t KestScenario::ConditionFlag() {
    IGCDBDataLong* flag = ConditionFlagData();
    return flag ? flag->GetValue() : 0;
}

void KestScenario::SetConditionFlag(int32_t value) {
    if (IGCDBDataLong* flag = ConditionFlagData()) flag->SetValue(value);
}

std::string KestScenario::CurrentRowText(int column) {
    const SequenceFrame* frame = CurrentFrame();
    return frame && frame->file ? frame->file->Text(column, frame->row) : std::string();
}

bool KestScenario::OnContinuationRow() { return CurrentRowText(KEST_SC_COL_LINE) == kScContinuationLine; }

// The parameters are left value, operator, right value. A wrong count or an unknown operator is
// reported in check mode too, and returns with the flag as it was.
KEST_SC_SEQ_RESULT KestScenario::ExecCompare(const std::string& name, const std::vector<std::string>& p,
                                             bool check_only) {
    if (p.size() != 3) {
        ReportScriptError(this, "%s", SJIS("$cmp:パラメータが異常です"));
        return KEST_SC_SEQ_ERROR;
    }
    const int32_t a = ValueOf(p[0].c_str());
    const int32_t b = ValueOf(p[2].c_str());
    const std::optional<bool> r = scenario_builtin::Compare(p[1], a, b);
    if (!r) {
        ReportScriptError(this, "%s", SJIS("$cmp:演算子が異常です"));
        return KEST_SC_SEQ_ERROR;
    }
    if (check_only) return KEST_SC_SEQ_CONTINUE;
    const bool flag = ConditionFlag() != 0;
    // The flag carries the result along a chain of rows, taken in row order. With the flag at 1,
    // "$and_cmp" on 3 > 5 sets it to 0, and "$or_cmp" on 2 == 2 then sets it back to 1.
    if (name == "$cmp") SetConditionFlag(*r ? 1 : 0);
    else if (name == "$and_cmp") SetConditionFlag(flag && *r ? 1 : 0);
    else SetConditionFlag(flag || *r ? 1 : 0);
    return KEST_SC_SEQ_CONTINUE;
}

KEST_SC_SEQ_RESULT KestScenario::ExecConditionRow(bool when_true) {
    const bool flag = ConditionFlag() != 0;
    // The flag is reduced to true or false first, so any value other than 0 counts as true. On a
    // match nothing moves and the rows of the condition play.
    if (flag == when_true) return KEST_SC_SEQ_CONTINUE;
    const SequenceFrame* frame = CurrentFrame();
    TakeSkip(SkipCondition(*frame->file, frame->row, frame->label, when_true));
    return KEST_SC_SEQ_CONTINUE;
}

KEST_SC_SEQ_RESULT KestScenario::ExecBlockBegin(bool true_block, bool check_only) {
    // The check never enters a block here: whatever the flag holds, it goes on to compute the skip
    // so that the scope errors come out.
    if (!check_only && (ConditionFlag() != 0) == true_block) {
        // Keeps the flag's value at the block's start, since comparisons inside may change it. If
        // a true block pushes 1 and a "$cmp" in it sets the flag to 0, "$true_end" sets it to 1
        // again, so a "$false_begin" right after is skipped instead of playing as well.
        condition_scopes_.push_back(true_block ? 1 : 0);
        return KEST_SC_SEQ_CONTINUE;
    }
    // The check names what the skip meets, once, as a run does when the
    // flag says skip.
    const SequenceFrame* frame = CurrentFrame();
    if (!frame || !frame->file) return KEST_SC_SEQ_CONTINUE;
    const RowSkip skip = SkipBlock(*frame->file, frame->row, frame->label, true_block);
    const char* report = true_block ? SJIS("$true_begin:スコープ対応が異常です") : SJIS("$false_begin:スコープ対応が異常です");
    // With skip.reports at 3 a run gives the message three times and a check once. The messages
    // come before TakeSkip, while the frame is still on the block's first row.
    for (int i = 0; i < (check_only ? std::min(skip.reports, 1) : skip.reports); ++i)
        ReportScriptError(this, "%s", report);
    if (check_only) return KEST_SC_SEQ_CONTINUE;
    // The skip is taken even when it is refused, so the frame has already moved when the error is
    // returned.
    TakeSkip(skip);
    return skip.refused ? KEST_SC_SEQ_ERROR : KEST_SC_SEQ_CONTINUE;
}

// An end row with no open block is an error and leaves the flag alone. The value set comes from
// the innermost open scope; true_end only picks the message.
KEST_SC_SEQ_RESULT KestScenario::ExecBlockEnd(bool true_end) {
    if (condition_scopes_.empty()) {
        ReportScriptError(this, "%s",
                          true_end ? SJIS("$true_end:スコープ対応が異常です") : SJIS("$false_end:スコープ対応が異常です"));
        return KEST_SC_SEQ_ERROR;
    }
    SetConditionFlag(condition_scopes_.back());
    condition_scopes_.pop_back();
    return KEST_SC_SEQ_CONTINUE;
}

// The check of a menu's or jump list's rows: walked by index, nothing moves.
// The run refuses the menu on the first row that is not its own and takes
// the rows from there on as rows of their own: that row is named once, and
// past it no row is the menu's.
void KestScenario::CheckItemRows(const char* begin, const char* item, const char* end,
                                 KestScItemRows* checked_items) {
    const SequenceFrame* frame = CurrentFrame();
    const std::shared_ptr<ScenarioFile> file = frame->file;
    std::vector<int32_t> items;
    int32_t refused_at = -1;
    for (int32_t row = frame->row + 1; row < file->RowCount(); ++row) {
        CommandLine command;
        // Declared anew for each row because ParseCommandLine leaves its output untouched when the
        // text does not start with "$"; the name of the row before would otherwise count again.
        ParseCommandLine(file->Text(KEST_SC_COL_SEQ, row).c_str(), command);
        // Tested ahead of the end command, so an end row that is not a continuation row is
        // reported as well before the loop stops.
        if (refused_at < 0 && file->Text(KEST_SC_COL_LINE, row) != kScContinuationLine) {
            ReportScriptError(this, SJIS("%s:同一の行番号である必要があります"), begin);
            refused_at = row;
        }
        if (command.name == end) break;
        if (command.name == item) {
            items.push_back(row);
            continue;
        }
        if (refused_at < 0)
            ReportScriptError(this, SJIS("%s...%s 使用できないコマンドが存在します(%s)"), begin, end,
                              command.name.c_str());
    }
    if (!checked_items) return;
    for (const int32_t row : items) {
        // If row 12 refuses the menu, items on rows 10 and 11 are kReadOnly and those on row 12 or
        // later kPassed; with no refusal, each item is kOffered.
        const KestScItemRow use = refused_at < 0        ? KestScItemRow::kOffered
                                  : row < refused_at ? KestScItemRow::kReadOnly
                                                      : KestScItemRow::kPassed;
        (*checked_items)[ScenarioRowKey(file->number, row)] = use;
    }
}

// Moves the frame to the end row of the item rows scanned; false
// (reported) when the run refuses them first, the frame then on the row
// that is not theirs, or out of the frame that ended first.
bool KestScenario::EndItemRows(const char* begin, const ItemRowScan& scan) {
    // Return may take the frame away, so stop is written only in the other case, and callers must
    // not use a frame pointer they saved before this call.
    if (scan.frame_ends)
        Return(false);
    else
        CurrentFrame()->row = scan.stop;
    if (!scan.ended) ReportScriptError(this, SJIS("%s:同一の行番号である必要があります"), begin);
    return scan.ended;
}

void KestScenario::GoToItem(const ItemRows& rows, int32_t id, const char* label) {
    // A label that is not there is named on the item's row, where the
    // check names it.
    const auto row = rows.find(id);
    // Stays in force until Go has returned. An id with no stored row keeps the reported row
    // already set.
    const ReportedRow item_row(this, row != rows.end() ? std::optional<std::string>(row->second) : reported_row_);
    Go(std::string(label).c_str());
}

KEST_SC_SEQ_RESULT KestScenario::ExecMenu(const char* title, const char* mode, bool check_only,
                                          KestScItemRows* checked_items) {
    if (OnContinuationRow())
        ReportScriptError(this, SJIS("%s:このコマンドはライントップである必要があります"), "$menu_begin");
    if (check_only) {
        CheckItemRows("$menu_begin", "$menu_item", "$menu_end", checked_items);
        return KEST_SC_SEQ_CONTINUE;
    }
    const int32_t memory = GetVariable("%memory%");
    const bool mem_only = SjisEqualsNoCase(mode, "mem_only");
    const bool mem_no = SjisEqualsNoCase(mode, "mem_no");
    // "mem_only" hides the menu while %memory% is 0, "mem_no" while it is not 0; with any other
    // mode the menu shows. At %memory% 2, for example, a "mem_only" menu shows and a "mem_no" menu
    // does not.
    const bool show = !(mem_only && memory == 0) && !(mem_no && memory != 0);
    RunFrame();
    // Has to come before the loop below moves the frame through the items, so that the save point
    // is taken with the frame still at the menu's start.
    TakeSavePoint();

    SequenceFrame* frame = CurrentFrame();
    const ItemRowScan scan = ScanItemRows(*frame->file, frame->row, frame->label, "$menu_end");
    ref_ptr<IGCDBNode> menu = NewCDBNode();
    menu->GetString("menu_info/title")->SetValue(title);
    menu->GetString("menu_info/param")->SetValue(mode);
    ItemRows item_rows;
    int32_t index = 0;
    for (const ItemRowScan::Item& row : scan.items) {
        frame->row = row.row;
        const CommandLine& c = row.command;
        // What an item row says of itself is named on it, as the check
        // names it there.
        const ReportedRow item_row(this, FramePrefix());
        if (c.name == "$menu_disable") {
            // Row order matters: after the row of item 3, this leaves its show at 2; before it,
            // the item row writes its own 0 or 1 over the 2.
            if (c.params.size() == 1)
                menu->GetLong(KestFormat("menu_item/%d/show", ReadLeadingInt(c.params[0])).c_str())->SetValue(2);
            continue;
        }
        if (c.name != "$menu_item") continue;
        if (c.params.size() < 3 || c.params.size() > 4) {
            ReportScriptError(this, "%s", SJIS("$menu_item:パラメータが異常です"));
            continue;
        }
        const int32_t id = ReadLeadingInt(c.params[0]);
        const ScenarioLabel* label = FindLabelComposed(c.params[2].c_str());
        const bool read = label && global_ && global_->FindDataLong(("labels/" + label->key).c_str());
        // At %memory% 2, items whose label has no read mark are dropped before they take a place
        // in the order, so index counts offered items only.
        if (memory == 2 && !read) continue;
        IGCDBNode* item = menu->CreateNode(KestFormat("menu_item/%d", id).c_str());
        item->GetString("text")->SetValue(c.params[1].c_str());
        item->GetString("jump")->SetValue(c.params[2].c_str());
        item->GetLong("jumpflag")->SetValue(read ? 1 : 0);
        item->GetLong("show")->SetValue(c.params.size() == 4 ? (ValueOf(c.params[3].c_str()) != 0 ? 1 : 0) : 1);
        // The id is the value and index its place: items 5 and 2, in that row order, give place 0
        // the id 5 and place 1 the id 2.
        menu->GetLongArray("menu_info/order")->SetValue(id, index++);
        item_rows[id] = FramePrefix();
    }
    if (!EndItemRows("$menu_begin", scan)) return KEST_SC_SEQ_ERROR;

    if (!show) {
        // Only two cases get here hidden. "mem_only" at %memory% 0 goes on without a choice;
        // "mem_no" jumps by the id that a "mem_only" menu stored in pre_select further down.
        if (!(mem_no && memory != 0)) return KEST_SC_SEQ_CONTINUE;
        const int32_t id = local_ ? local_->GetLong("system/menu/memory/pre_select")->GetValue() : 0;
        IGCDBDataString* jump = menu->FindDataString(KestFormat("menu_item/%d/jump", id).c_str());
        if (!jump || !jump->GetValue()[0]) {
            ReportScriptError(this, SJIS("$menu_end(MEM_NO):選択IDに対応するラベルが異常です(ID=%d)"), id);
            return KEST_SC_SEQ_ERROR;
        }
        GoToItem(item_rows, id, jump->GetValue());
        return KEST_SC_SEQ_CONTINUE;
    }
    // A menu with nothing to offer is never shown to the director; the run exits instead.
    if (index == 0) {
        Exit(nullptr, false);
        return KEST_SC_SEQ_CONTINUE;
    }
    PresentHeldPage();
    int32_t id = 0;
    KEST_SC_SEQ_RESULT r = ChooseFromMenu(menu.get(), id);
    if (r != KEST_SC_SEQ_CONTINUE) return r;
    // Here the choice is only remembered, and no jump is made.
    if (mem_only && memory != 0) {
        if (local_) local_->GetLong("system/menu/memory/pre_select")->SetValue(id);
        return KEST_SC_SEQ_CONTINUE;
    }
    IGCDBDataString* jump = menu->FindDataString(KestFormat("menu_item/%d/jump", id).c_str());
    if (!jump || !jump->GetValue()[0]) {
        ReportScriptError(this, "%s", SJIS("$menu_end:メニューからの戻り値が異常です(0)"));
        return KEST_SC_SEQ_ERROR;
    }
    GoToItem(item_rows, id, jump->GetValue());
    return KEST_SC_SEQ_CONTINUE;
}

// Without a director nobody is asked, so a result must already be in the tree or the error
// follows. The caller's id is written only on success.
KEST_SC_SEQ_RESULT KestScenario::ChooseFromMenu(IGCDBNode* menu, int32_t& id) {
    IGScDirector* director = director_.get();
    const KEST_SC_SEQ_RESULT r = director ? director->RunMenu(menu) : KEST_SC_SEQ_CONTINUE;
    if (r != KEST_SC_SEQ_CONTINUE) return r;
    IGCDBDataLong* result = menu->FindDataLong("result/id");
    if (!result) {
        ReportScriptError(this, "%s", SJIS("$menu_end:メニューからの戻り値が異常です(1)"));
        return KEST_SC_SEQ_ERROR;
    }
    id = result->GetValue();
    return KEST_SC_SEQ_CONTINUE;
}

KEST_SC_SEQ_RESULT KestScenario::ExecJumpList(bool check_only, KestScItemRows* checked_items) {
    if (OnContinuationRow())
        ReportScriptError(this, SJIS("%s:このコマンドはライントップである必要があります"), "$jump_begin");
    if (check_only) {
        CheckItemRows("$jump_begin", "$jump_item", "$jump_end", checked_items);
        return KEST_SC_SEQ_CONTINUE;
    }
    RunFrame();
    TakeSavePoint();
    ref_ptr<IGCDBNode> menu = NewCDBNode();
    const int32_t jump = GetVariable("%jump%");
    menu->GetString("menu_info/title")->SetValue(SJIS("ジャンプメニュー"));
    IGCDBNode* flag_item = menu->CreateNode(KestFormat("menu_item/%d", kJumpListFlagItem).c_str());
    flag_item->GetString("text")->SetValue(KestFormat(SJIS("フラグの状態に従う(%d)"), jump).c_str());
    flag_item->GetLong("show")->SetValue(1);
    // Takes place 0 in the order, which is why the list's own items count from 1.
    menu->GetLongArray("menu_info/order")->SetValue(kJumpListFlagItem, 0);
    SequenceFrame* frame = CurrentFrame();
    const ItemRowScan scan = ScanItemRows(*frame->file, frame->row, frame->label, "$jump_end");
    ItemRows item_rows;
    int32_t index = 1;
    for (const ItemRowScan::Item& row : scan.items) {
        frame->row = row.row;
        const CommandLine& c = row.command;
        const ReportedRow item_row(this, FramePrefix());
        if (c.name != "$jump_item") continue;
        if (c.params.size() != 3) {
            ReportScriptError(this, "%s", SJIS("$jump_item:パラメータが異常です"));
            continue;
        }
        const int32_t id = ReadLeadingInt(c.params[0]);
        IGCDBNode* item = menu->CreateNode(KestFormat("menu_item/%d", id).c_str());
        item->GetString("text")->SetValue(c.params[1].c_str());
        item->GetString("jump")->SetValue(c.params[2].c_str());
        item->GetLong("show")->SetValue(1);
        menu->GetLongArray("menu_info/order")->SetValue(id, index++);
        item_rows[id] = FramePrefix();
    }
    if (!EndItemRows("$jump_begin", scan)) return KEST_SC_SEQ_ERROR;
    // Outside debug mode %jump% itself picks the item and no menu opens. With %debug% at 1 the
    // director's choice replaces it, except that the flag item stands for %jump%: at 3, choosing
    // 99999 gives id 3, also written back to the result.
    int32_t id = jump;
    if (IsVariableDefined("%debug%") && GetVariable("%debug%") == 1) {
        KEST_SC_SEQ_RESULT r = ChooseFromMenu(menu.get(), id);
        if (r != KEST_SC_SEQ_CONTINUE) return r;
        if (id == kJumpListFlagItem) {
            menu->GetLong("result/id")->SetValue(jump);
            id = jump;
        }
    }
    IGCDBDataString* label = menu->FindDataString(KestFormat("menu_item/%d/jump", id).c_str());
    // Unlike in a menu, a value without an item or with an empty label is no error: the run steps
    // off the end row and goes on.
    if (!label || !label->GetValue()[0]) {
        AdvanceRow();
        return KEST_SC_SEQ_CONTINUE;
    }
    GoToItem(item_rows, id, label->GetValue());
    return KEST_SC_SEQ_CONTINUE;
}

// Does nothing unless a page is waiting to be cleared. Otherwise it runs a copy of the page
// without its text and line effects and with the window hidden, then puts the real page back;
// clearing the flag makes a second call do nothing.
HRESULT KestScenario::PresentHeldPage() {
    if (!clear_prev_page_ || !page_) return S_OK;
    ref_ptr<IGCDBNode> kept = page_;
    ref_ptr<IGCDBNode> held = NewCDBNode();
    held->CopyFrom(kept.get());
    for (const char* path : {"text", "effect/line", "page_setting"}) held->RemoveNode(path);
    // Must follow the removals, since removing "page_setting" would take this value with it.
    held->GetLong("page_setting/window/hide")->SetValue(1);
    // RunPage is given no page, so the copy takes the place of page_ for the call; kept holds the
    // original meanwhile.
    page_ = held;
    if (IGScDirector* director = director_.get()) director->RunPage();
    page_ = kept;
    AgeContinualEffects();
    clear_prev_page_ = false;
    return S_OK;
}
