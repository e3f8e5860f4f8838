// Scenario variables (flags): signed 32-bit Longs at "flags/<name>" in the
// local tree (one game) or the global tree (the installation).
#include "core/diag.h"
#include "core/sjis.h"
#include "scenario/builtin_commands.h"
#include "scenario/scenario.h"
#include "scenario/sjis_text.h"

namespace {

// Names are kept below "flags/" in both trees; a null name gives the bare prefix instead of a
// crash.
std::string FlagPath(const char* name) { return std::string("flags/") + (name ? name : ""); }

IGCDBDataLong* FlagIn(IGCDBNode* tree, const std::string& path) {
    return tree ? tree->FindDataLong(path.c_str()) : nullptr;
}

}  // namespace

IGCDBDataLong* KestScenario::FindVariable(const char* name) {
    const std::string path = FlagPath(name);
    // "$" names are global first; every other name is local first.
    const bool global_first = name && name[0] == '$';
    IGCDBNode* first = global_first ? global_.get() : local_.get();
    IGCDBNode* second = global_first ? local_.get() : global_.get();
    if (IGCDBDataLong* value = FlagIn(first, path)) return value;
    return FlagIn(second, path);
}

// Defines a variable in one chosen tree, unlike FindVariable, which searches both. An existing
// value survives unless overwrite is set.
bool KestScenario::DefineVariable(const char* name, bool local, int value, bool overwrite) {
    const std::string path = FlagPath(name);
    IGCDBNode* tree = local ? local_.get() : global_.get();
    if (tree) {
        IGCDBDataLong* existing = FlagIn(tree, path);
        if (!existing) {
            // The search has just missed this path, so GetLong is relied on to create the entry.
            tree->GetLong(path.c_str())->SetValue(value);
        } else if (overwrite) {
            existing->SetValue(value);
        }
    }
    // The defaults take the value even when the live variable kept its own. ResetLocalVariables
    // copies them back, so a reset returns to the last definition and not to what SetVariable
    // stored since.
    if (local && local_defaults_) local_defaults_->GetLong(path.c_str())->SetValue(value);
    return true;
}

bool KestScenario::IsVariableDefined(const char* name) {
    const std::string path = FlagPath(name);
    return FlagIn(local_.get(), path) || FlagIn(global_.get(), path);
}

int KestScenario::GetVariable(const char* name) {
    if (IGCDBDataLong* value = FindVariable(name)) return value->GetValue();
    ReportScriptError(this, SJIS("定義されていない変数が参照されました(%s)"), name ? name : "");
    return 0;
}

// Changes existing variables only. An unknown name is reported and not created, so a misspelt name
// does not turn into a new flag.
void KestScenario::SetVariable(const char* name, int value) {
    if (IGCDBDataLong* found = FindVariable(name)) {
        found->SetValue(value);
        return;
    }
    // Named at its row, as a read of it is.
    ShowScriptMessage(SJIS("%s定義されていない変数が参照されました(%s)"), PositionPrefix().c_str(), name ? name : "");
}

void KestScenario::LookUpVariable(const std::string& name, bool as_value) {
    if (as_value) {
        // The value is thrown away; the call is made for the error it reports when the text is
        // neither a number nor a defined variable. Without as_value, a written number gets no such
        // pass and has to be a variable's name.
        ValueOf(name.c_str());
        return;
    }
    if (!IsVariableDefined(name.c_str()))
        ReportScriptError(this, SJIS("定義されていない変数が参照されました(%s)"), name.c_str());
}

HRESULT KestScenario::ResetLocalVariables() {
    if (local_ && local_defaults_) local_->CopyFrom(local_defaults_.get());
    return S_OK;
}

int KestScenario::GetValue(const char* text) {
    // A variable wins over a number here, and an unknown word quietly reads as 0. ValueOf goes the
    // other way round: with a variable named "12", GetValue("12") gives its content but
    // ValueOf("12") gives 12, and ValueOf reports unknown names.
    if (IGCDBDataLong* value = FindVariable(text)) return value->GetValue();
    return ReadLeadingInt(text ? text : "");
}

std::optional<int32_t> KestScenario::NumberWritten(const char* text) {
    const char first = text ? text[0] : '\0';
    // The first character alone decides. "-abc" is therefore a number and reads as 0, while " 5",
    // with a blank in front, is taken for a name.
    if (first == '+' || first == '-' || (first >= '0' && first <= '9')) return ReadLeadingInt(text);
    return std::nullopt;
}

int KestScenario::ValueOf(const char* text) {
    if (const std::optional<int32_t> number = NumberWritten(text)) return *number;
    return GetVariable(text);
}

IGCDBDataLong* KestScenario::ValueWritten(int index, const std::string& name) {
    using namespace scenario_builtin;
    // Relies on the three set commands having neighbouring indices with kSetLocal first and
    // kSetTable last. Here name is a full path in the tree, whereas FindVariable puts "flags/"
    // before it.
    if (index >= kSetLocal && index <= kSetTable) {
        IGCDBNode* tree = index == kSetLocal ? local_.get() : index == kSetGlobal ? global_.get() : table_.get();
        return tree ? tree->FindDataLong(name.c_str()) : nullptr;
    }
    return FindVariable(name.c_str());
}

HRESULT KestScenario::InitVariables() {
    // Both trees must be fresh before the first definition, since DefineVariable writes each local
    // to the live tree and the defaults alike. The table's variables come last and so override the
    // two built-in ones if they share a name.
    local_defaults_ = NewCDBNode();
    local_ = NewCDBNode();
    DefineVariable("%cmp_flag%", true, 0, true);
    DefineVariable("%jump%", true, 0, true);
    DefineTableVariables("/variable/local", true);
    return S_OK;
}

void KestScenario::DefineTableVariables(const char* node_path, bool local) {
    if (!table_) return;
    IGCDBNode* node = table_->CreateNode(node_path);
    if (!node) return;
    KestCDBIter* it = node->BeginData();
    while (IGCDBData* data = node->NextData(it)) {
        // Entries of other types are skipped, which also makes the cast to a Long below valid.
        if (data->GetType() != KEST_CDB_TYPE_LONG) continue;
        // Local definitions overwrite; global ones keep what was saved.
        DefineVariable(data->GetName(), local, static_cast<IGCDBDataLong*>(data)->GetValue(), local);
    }
    node->EndData(it);
}
