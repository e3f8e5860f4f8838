/*
 * Connects the script player to the title's own commands, requests and message window. A sequence
 * arrives in ExecCommand, its name is looked up in one table, and the entry's function calls the
 * matching method, whose bool decides whether the run goes on. The script check asks the same
 * table which commands exist, which parameter names a label and which variables are touched, so
 * running and checking cannot disagree. The remaining methods keep the chapter title current and
 * copy it, with the page state, into saves.
 */
#include "app/avg_director.h"

#include <string>
#include <vector>

#include "app/message_box.h"
#include "app/text_styles.h"
#include "core/callback_proc.h"
#include "core/class_ids.h"
#include "core/diag.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/sjis.h"
#include "scenario/scenario.h"
#include "staging/frame_helpers.h"
#include "store/cdb_node.h"

namespace {

// The request that ends the run.
constexpr char kReturnRequest[] = "return";
KEST_SC_SEQ_RESULT EndRun(const char*, const char*, IGScPlayer*) { return KEST_SC_SEQ_EXIT; }

// A parameter the script leaves out reads as an empty string, so "$input" without one calls
// InputCommand("").
std::string Param(const std::vector<std::string>& params, size_t index) {
    return index < params.size() ? params[index] : std::string();
}

}  // namespace

AvgDirector::AvgDirector(int mode) : mode_(static_cast<uint8_t>(mode)) {}

AvgDirector::~AvgDirector() {
    goto_counts_.clear();
    synonyms_.clear();
    typed_words_.clear();
    avg_text_window_.reset();
}

// With neither a published player nor an argument no request is registered, but the fonts are
// still set up and the result is S_OK.
HRESULT AvgDirector::SetPlayer(IGScPlayer* player) {
    KestScDirector::SetPlayer(player);
    // The application's player; a player of its own where the process has
    // none (the authoring tool, tests).
    IGScPlayer* target = GetScenarioPlayer();
    if (!target) target = player;
    if (target) target->RegisterRequest(kReturnRequest, CreateCallBackProc(&EndRun).get());
    SetupFonts();
    return S_OK;
}

HRESULT AvgDirector::SetupFonts() { return SetupDirectorFonts(); }

void AvgDirector::OnQuickSaveFailed() { ShowMessageBox(SJIS(kQuickSaveFailedText), 0, 3000, 300); }

// The "chaptor" node is created even when no chapter is known, so a reader finds it empty rather
// than absent. Without a target or a player nothing is written, and that is not an error.
HRESULT AvgDirector::WriteSaveInfo(IGCDBNode* info) {
    IGScPlayer* player = GetPlayer();
    if (!info || !player) return S_OK;
    if (IGCDBNode* page = player->GetPageCDB()) info->CreateNode("page")->CopyFrom(page);
    IGCDBNode* local = player->GetLocalCDB();
    IGCDBNode* chaptor = local ? local->FindNode("/system/chaptor") : nullptr;
    IGCDBNode* out = info->CreateNode("chaptor");
    if (chaptor) out->CopyFrom(chaptor);
    return S_OK;
}

// Sets the chapter title when the label entered names a chapter, ignoring case. A label that
// matches none keeps the current title, while a matching chapter without a title empties it.
HRESULT AvgDirector::EnterLabel(const char* label) {
    IGScPlayer* player = GetPlayer();
    IGCDBNode* table = player ? player->GetTableCDB() : nullptr;
    IGCDBNode* local = player ? player->GetLocalCDB() : nullptr;
    if (!table || !local || !label) return S_OK;
    IGCDBNode* chapters = table->CreateNode("chapter");
    KestCDBIter* it = chapters->BeginChildren();
    // The walk does not stop at a match, so of two chapters with the same name the later one sets
    // the title. It also means EndChildren below is reached on the normal path with or without a
    // match.
    while (IGCDBNode* child = chapters->NextChild(it)) {
        if (!SjisEqualsNoCase(child->GetName(), label)) continue;
        IGCDBDataString* title = child->FindDataString("title");
        local->GetString("system/chaptor/title")->SetValue(title ? title->GetValue() : "");
    }
    chapters->EndChildren(it);
    return S_OK;
}

namespace {

// The title's own commands, matched exactly (case and all). The one list
// both ExecCommand and the script check read.
struct OwnCommand {
    const char* name;
    bool (*run)(AvgDirector& director, const std::vector<std::string>& params);
    int label_param = -1;  // the parameter naming the label it goes to
    std::vector<std::string> variables = {};  // read or written by name
};

// Each function returns true to go on and false to end the run. Fields left out take their
// defaults, no label parameter and no variables, so a new command that jumps or uses variables
// must state them for the check to know.
const OwnCommand kOwnCommands[] = {
    {"$f3_logic_main", [](AvgDirector&, const std::vector<std::string>&) { return true; }},
    {"$input", [](AvgDirector& d, const std::vector<std::string>& p) { return d.InputCommand(Param(p, 0)); }, -1,
     {"%j%"}},
    {"$on_input_goto",
     [](AvgDirector& d, const std::vector<std::string>& p) { return d.OnInputGoto(Param(p, 0), Param(p, 1)); }, 0,
     {"%j%", "%c%"}},
    {"$regist_wordchain",
     [](AvgDirector& d, const std::vector<std::string>& p) { return d.RegistWordChain(Param(p, 0), Param(p, 1)); }},
    {"$init_goto_count", [](AvgDirector& d, const std::vector<std::string>&) { return d.InitGotoCount(); }},
};

// The pointer leads into the constant table and stays valid for the whole run; null means the
// command is not the title's own.
const OwnCommand* FindOwnCommand(const std::string& name) {
    for (const OwnCommand& command : kOwnCommands)
        if (name == command.name) return &command;
    return nullptr;
}

}  // namespace

// A null sequence counts as nothing to do and the run continues. A sequence without a command name
// goes on as an empty name, which UnknownCommand accepts silently.
KEST_SC_SEQ_RESULT AvgDirector::ExecCommand(IGCDBNode* sequence) {
    if (!sequence) return KEST_SC_SEQ_CONTINUE;
    IGCDBDataString* name = sequence->FindDataString("sequence/command");
    const std::string command = name ? name->GetValue() : "";
    std::vector<std::string> params;
    // The cast gives null both when there are no parameters and when the data is of another type;
    // either way the command runs with an empty list.
    if (auto* array = dynamic_cast<IGCDBDataStringArray*>(sequence->FindData("sequence/param")))
        for (int32_t i = 0; i < array->GetCount(); ++i) params.emplace_back(array->GetValue(i));
    Trace(g_kest_trace, "[Exec:%s]", command.c_str());

    const OwnCommand* own = FindOwnCommand(command);
    const bool go_on = own ? own->run(*this, params) : UnknownCommand(command);
    return go_on ? KEST_SC_SEQ_CONTINUE : KEST_SC_SEQ_EXIT;
}

// The label index is written for unknown names too, as -1, so the caller's variable is set in
// every case. The pointer itself may be null.
bool AvgDirector::KnowsCommand(const char* name, int* label_param) {
    const OwnCommand* own = name ? FindOwnCommand(name) : nullptr;
    if (label_param) *label_param = own ? own->label_param : -1;
    return own != nullptr;
}

// Adds the title's request to those the base class already counts as ending a run; the name must
// match exactly.
bool AvgDirector::RequestEndsRun(const char* name) {
    return (name && std::string(name) == kReturnRequest) || KestScDirector::RequestEndsRun(name);
}

std::vector<std::string> AvgDirector::CommandVariables(const char* name) {
    const OwnCommand* own = name ? FindOwnCommand(name) : nullptr;
    return own ? own->variables : std::vector<std::string>();
}

// Returns true on every path, so a misspelt command leaves the run going and shows up only in the
// log. While the reader skips, nothing is logged.
bool AvgDirector::UnknownCommand(const std::string& command) {
    bool skipping = false;
    IGScPlayer* player = GetPlayer();
    if (IGCDBNode* system = player ? player->GetSystemCDB() : nullptr) {
        // Looked up without creating it: a state that was never set counts as not skipping.
        IGCDBDataLong* state = system->FindDataLong(kSkipToMenuState);
        skipping = state && state->GetValue() == 1;
    }
    // Either source is enough: the stored state being 1, or the skip action held down now.
    if (IGInput* input = KestIfSingleton<IGInput>::GetSingleton(KEY_Input))
        skipping = skipping || (input->GetState(kSkipAction) & KEST_BS_HELD) != 0;
    if (skipping || command.empty()) return true;
    // The authors find it in the system log, at its row.
    auto* scenario = dynamic_cast<KestScenario*>(player);
    // With a player of another class the log line is written without a position.
    const std::string where = scenario ? scenario->PositionPrefix() : std::string();
    WriteLog(SystemLog(), "%s[UnknownCommand:%s]", where.c_str(), command.c_str());
    return true;
}

// The base planes come first, then the window is made for this director and stays hidden until
// something shows it. Calling this again replaces the window held before.
HRESULT AvgDirector::CreateBasePlanes() {
    KestScDirector::CreateBasePlanes();
    YieldCurrentApp();
    avg_text_window_ = ref_ptr<AVG_TextWindow>(new AVG_TextWindow(this));
    SetTextWindow(avg_text_window_.get());
    avg_text_window_->SetVisible(false);
    return S_OK;
}

// The windows are taken off before the base class removes its planes. avg_text_window_ keeps its
// reference, so the window object lives on until the next CreateBasePlanes or the destructor.
HRESULT AvgDirector::RemoveBasePlanes() {
    if (avg_text_window_) avg_text_window_->SetVisible(false);
    SetTextWindow(nullptr);
    SetMenuWindow(nullptr);
    return KestScDirector::RemoveBasePlanes();
}
