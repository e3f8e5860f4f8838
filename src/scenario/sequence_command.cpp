// Executing a "$" command row: the player's own built-in commands, and the
// director's for every other command. The command is in the page's
// "sequence" node.
#include <climits>

#include "core/diag.h"
#include "core/pseudo_random.h"
#include "core/sjis.h"
#include "scenario/builtin_commands.h"
#include "scenario/scenario.h"
#include "scenario/sjis_text.h"

namespace {

// A jump or call that comes back to its own row with no page on the way.
const char* GoesRound() { return SJIS("go:ページのないループです(%s)"); }

// Wrapping 32-bit arithmetic, without signed overflow.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

}  // namespace

CommandLine KestScenario::PageCommand() {
    CommandLine command;
    if (!page_) return command;
    command.name = page_->GetString("sequence/command")->GetValue();
    if (auto* array = dynamic_cast<IGCDBDataStringArray*>(page_->FindData("sequence/param")))
        for (int32_t i = 0; i < array->GetCount(); ++i) command.params.emplace_back(array->GetValue(i));
    return command;
}

KEST_SC_SEQ_RESULT KestScenario::ExecSequenceCommand(bool check_only) {
    const CommandCheck alone{};
    return ExecCommand(check_only ? &alone : nullptr);
}

KEST_SC_SEQ_RESULT KestScenario::ExecCommand(const CommandCheck* check) {
    if (!page_) return KEST_SC_SEQ_CONTINUE;
    // What the command meets is named on its row, as the check names it,
    // though a jump or a menu has moved the frame on by then.
    const ReportedRow command_row(this, FramePrefix());
    const CommandLine command = PageCommand();
    const std::string& name = command.name;
    const std::vector<std::string>& params = command.params;
    if (name.empty()) return KEST_SC_SEQ_CONTINUE;

    if (const int index = scenario_builtin::Find(name); index >= 0) {
        const scenario_builtin::Spec& spec = scenario_builtin::kSpecs[index];
        const std::string lower = scenario_builtin::Lower(name);
        const int count = static_cast<int>(params.size());
        if (count > spec.max) {
            ReportScriptError(this, SJIS("%s:パラメータの数が多すぎます(%d/%d)"), lower.c_str(), count, spec.max);
            return KEST_SC_SEQ_ERROR;
        }
        if (count < spec.min) {
            ReportScriptError(this, SJIS("%s:パラメータの数が不足しています"), lower.c_str());
            return KEST_SC_SEQ_ERROR;
        }
        return RunBuiltin(index, lower, params, check);
    }
    if (scenario_builtin::IsComparison(name)) return ExecCompare(name, params, check != nullptr);

    if (check) {
        // The director that would run the command knows its own names, and
        // which of its commands go to a label: that label is looked for as
        // the director's jump will look for it.
        IGScDirector* director = check->director ? check->director : director_.get();
        int label = -1;
        if (!director || !director->KnowsCommand(name.c_str(), &label)) {
            ReportScriptError(this, SJIS("未定義のシーケンスコマンドかも知れません:%s"), name.c_str());
            return KEST_SC_SEQ_CONTINUE;
        }
        for (const std::string& variable : director->CommandVariables(name.c_str())) LookUpVariable(variable);
        if (label >= 0) Go(size_t(label) < params.size() ? params[size_t(label)].c_str() : "", true);
        return KEST_SC_SEQ_CONTINUE;
    }
    IGScDirector* director = director_.get();
    return director ? director->ExecCommand(page_.get()) : KEST_SC_SEQ_CONTINUE;
}

void KestScenario::LookUpCommandVariables(int index, const std::vector<std::string>& p) {
    using namespace scenario_builtin;
    const char* written = nullptr;  // by name (the arithmetic reads it first)
    const char* value = nullptr;    // read with ValueOf
    if (index >= kFset && index <= kGetTable && !p.empty()) written = p[0].c_str();
    if ((index == kFset || (index >= kSetLocal && index <= kSetTable)) && p.size() > 1) value = p[1].c_str();
    if (index == kMenuItem && p.size() > 3) value = p[3].c_str();
    if (written) LookUpVariable(written);
    // A name the row reads and writes is looked up once.
    if (value && !(written && std::string(written) == value)) LookUpVariable(value, true);
}

KEST_SC_SEQ_RESULT KestScenario::RunBuiltin(int index, const std::string& name,
                                            const std::vector<std::string>& p, const CommandCheck* check) {
    using namespace scenario_builtin;
    const bool check_only = check != nullptr;
    auto param = [&p](size_t i, const char* fallback = "") { return i < p.size() ? p[i].c_str() : fallback; };
    switch (index) {
        case kGo: {
            // A run goes round as told; it names the ring as the check does
            // once it has gone long without a page.
            const RingLook look = LookForRing(check);
            const bool round = look.looks && LoopsWithoutPage(param(0), look.memo);
            if (SUCCEEDED(Go(param(0), check_only)) && NamesRing(look, round))
                ReportScriptError(this, GoesRound(), param(0));
            return KEST_SC_SEQ_CONTINUE;
        }
        case kGosub:
        case kMacro: {
            if (index == kMacro && !check_only && local_) {
                for (int i = 0; i < 9; ++i)
                    local_->GetString(KestFormat("define/arg%d", i + 1).c_str())->SetValue(param(2 + i));
            }
            // A run is stopped at the call depth bound; the check names the
            // subroutine that would get there. The return label that leads
            // round to the call again once the subroutine is back is named
            // as a jump's ring is.
            const RingLook look = LookForRing(check);
            const KestScPagelessCall loop =
                look.looks ? CallLoopsWithoutPage(param(0), param(1), look.memo) : KestScPagelessCall::kNone;
            if (FAILED(Gosub(param(0), param(1), check_only))) return KEST_SC_SEQ_CONTINUE;
            if (check_only && loop == KestScPagelessCall::kCallsItself)
                ReportScriptError(this, SJIS("gosub:ページのない再帰呼び出しです(%s)"), param(0));
            if (NamesRing(look, loop == KestScPagelessCall::kComesBackRound))
                ReportScriptError(this, GoesRound(), param(1));
            // "$gosub" passes no arguments: a body that reads them shows
            // what stands for a define not found, unless a macro left its
            // own there.
            if (index == kGosub && !MacroArgumentsThere(check) && ReadsMacroArguments(param(0)))
                ReportScriptError(this, SJIS("gosub:飛び先ラベルが引数を読むマクロ本体です(%s)"), param(0));
            return KEST_SC_SEQ_CONTINUE;
        }
        case kMenuItem:
        case kJumpItem:
            // Met on their own only by the check: the label must exist,
            // and the variable that shows an item must be defined; of the
            // item rows of a menu the run refuses, only what it reads.
            if (check_only) {
                KestScItemRow use = KestScItemRow::kOffered;
                if (const SequenceFrame* frame = CurrentFrame(); frame && frame->file && check->item_rows) {
                    const auto known =
                        check->item_rows->find(ScenarioRowKey(frame->file->number, frame->row));
                    if (known != check->item_rows->end()) use = known->second;
                }
                if (use == KestScItemRow::kOffered) Go(param(2), true);
                if (use != KestScItemRow::kPassed) LookUpCommandVariables(index, p);
            }
            return KEST_SC_SEQ_CONTINUE;
        case kMenuBegin:
            return ExecMenu(param(0), param(1), check_only, check ? check->item_rows : nullptr);
        case kJumpBegin:
            return ExecJumpList(check_only, check ? check->item_rows : nullptr);
        case kTrueBegin:
        case kFalseBegin:
            return ExecBlockBegin(index == kTrueBegin, check_only);
        default:
            break;
    }
    if (check_only) {
        LookUpCommandVariables(index, p);
        return KEST_SC_SEQ_CONTINUE;
    }

    switch (index) {
        case kReturn:
            Return(false);
            break;
        case kEventReturn:
            if (GetVariable("%memory%") != 0) Return(false);
            break;
        case kExit:
            Exit(param(0)[0] ? param(0) : nullptr, false);
            break;
        case kTrue:
        case kFalse:
            return ExecConditionRow(index == kTrue);
        case kTrueEnd:
        case kFalseEnd:
            return ExecBlockEnd(index == kTrueEnd);
        case kFset:
            SetVariable(param(0), ValueOf(param(1)));
            break;
        case kFrand: {
            const int32_t n = ReadLeadingInt(param(1));
            SetVariable(param(0), n == 0 ? 0 : KestRand() % n);
            break;
        }
        case kFadd:
        case kFsub:
        case kFmul: {
            const int64_t a = GetVariable(param(0));
            const int64_t b = GetValue(param(1));
            const int64_t r = index == kFadd ? a + b : index == kFsub ? a - b : a * b;
            SetVariable(param(0), Wrap(r));
            break;
        }
        case kFdiv:
        case kFmod: {
            // "$fdiv" divides the variable by the value; "$fmod" takes the
            // value's remainder by the variable.
            const int32_t v = GetVariable(param(0));
            const int32_t x = GetValue(param(1));
            const int32_t dividend = index == kFdiv ? v : x;
            const int32_t divisor = index == kFdiv ? x : v;
            if (divisor == 0) {
                ReportScriptError(this, SJIS("%s:0で割ることはできません"), name.c_str());
                return KEST_SC_SEQ_ERROR;
            }
            if (dividend == INT_MIN && divisor == -1) {
                ReportScriptError(this, SJIS("%s:計算結果が範囲を超えています"), name.c_str());
                return KEST_SC_SEQ_ERROR;
            }
            SetVariable(param(0), index == kFdiv ? dividend / divisor : dividend % divisor);
            break;
        }
        case kGetLocal:
        case kGetGlobal:
        case kGetTable: {
            IGCDBNode* tree = index == kGetLocal ? local_.get() : index == kGetGlobal ? global_.get() : table_.get();
            if (IGCDBDataLong* value = tree ? tree->FindDataLong(param(1)) : nullptr)
                SetVariable(param(0), value->GetValue());
            break;
        }
        case kSetLocal:
        case kSetGlobal:
        case kSetTable:
            if (IGCDBDataLong* value = ValueWritten(index, param(0))) value->SetValue(ValueOf(param(1)));
            break;
        case kRequestEnable:
        case kRequestDisable:
            EnableRequests(index == kRequestEnable);
            break;
        case kRequest:
            PostRequest(param(0), param(1));
            break;
        case kRequestProc:
            TakeSavePoint();
            return RunPendingRequest();
        case kStand:
            page_->GetString((std::string("cloth_info/") + param(0)).c_str())->SetValue(param(1, "default"));
            break;
        case kStandReset:
            page_->RemoveNode("cloth_info");
            break;
        default:  // "$menu_end", "$jump_end"
            break;
    }
    return KEST_SC_SEQ_CONTINUE;
}
