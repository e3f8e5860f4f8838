// Player operations whose behaviour is not built yet. Each does nothing
// observable and reports success (or nothing found), so the object is
// complete and callers can rely on the interface today.
#include "scenario/scenario.h"
#include "store/cdb_node.h"

// ---- variables ----
HRESULT KestScenario::InitVariables() {
    local_defaults_ = NewCDBNode();
    local_ = NewCDBNode();
    return S_OK;
}
HRESULT KestScenario::ResetLocalVariables() { return S_OK; }
bool KestScenario::DefineVariable(const char*, bool, int, bool) { return false; }
bool KestScenario::IsVariableDefined(const char*) { return false; }
int KestScenario::GetVariable(const char*) { return 0; }
void KestScenario::SetVariable(const char*, int) {}
int KestScenario::GetValue(const char*) { return 0; }

// ---- requests ----
HRESULT KestScenario::PostRequest(const char*, const char*) { return S_OK; }
HRESULT KestScenario::EnableRequests(bool enabled) {
    requests_enabled_ = enabled;
    return S_OK;
}
HRESULT KestScenario::SetRequestDisabled(const char*, bool) { return E_FAIL; }
bool KestScenario::IsRequestDisabled(const char*) { return false; }
const char* KestScenario::GetPendingRequest() { return pending_request_.c_str(); }
HRESULT KestScenario::ClearPendingRequest() { return S_OK; }
KEST_SC_SEQ_RESULT KestScenario::RunPendingRequest() { return KEST_SC_SEQ_CONTINUE; }
bool KestScenario::IsRequestRunning() { return false; }
HRESULT KestScenario::RegisterRequest(const char*, KestScRequestProc*) { return S_OK; }

// ---- history and save point ----
HRESULT KestScenario::CaptureSaveThumbnail() { return S_OK; }
HRESULT KestScenario::SetHistoryLimits(int capacity, int kept) {
    history_capacity_ = capacity;
    save_point_.kept_history = kept;
    return S_OK;
}
HRESULT KestScenario::ClearHistory() {
    history_.clear();
    return S_OK;
}
HRESULT KestScenario::AddHistory(IGCDBNode*, bool) { return S_OK; }
int KestScenario::GetHistoryCount() { return static_cast<int>(history_.size()); }
IGCDBNode* KestScenario::GetHistory(int) { return nullptr; }
HRESULT KestScenario::TakeSavePoint() { return S_OK; }

// ---- saves and global data ----
HRESULT KestScenario::RestoreState(IGStream*) { return E_FAIL; }
HRESULT KestScenario::SaveToFile(const char*, const char*) { return E_FAIL; }
HRESULT KestScenario::WriteSaveData(IGStream*, const char*) { return E_FAIL; }
int KestScenario::AutoSave(const char*) { return 0; }
HRESULT KestScenario::SetSaveTitle(const char* title) {
    save_title_ = title ? title : "";
    return S_OK;
}
bool KestScenario::FindNextSaveFile(SaveFileInfo*) { return false; }
HRESULT KestScenario::EndFindSaveFile() { return S_OK; }
HRESULT KestScenario::ReadSaveInfo(IGStream*, SaveHeader*, IGBg**, IGCDBNode**) { return E_FAIL; }
HRESULT KestScenario::ReadSaveInfoFile(const char*, SaveHeader*, IGBg**, IGCDBNode**) { return E_FAIL; }
HRESULT KestScenario::ReadSaveData(IGStream*, SaveHeader*, IGCDBNode**) { return E_FAIL; }
HRESULT KestScenario::ReadSaveDataFile(const char*, SaveHeader*, IGCDBNode**) { return E_FAIL; }
HRESULT KestScenario::SaveGlobalData() { return S_OK; }
HRESULT KestScenario::LoadGlobalData() { return E_FAIL; }

// ---- pages and configuration ----
HRESULT KestScenario::InitConfigDefaults() {
    default_config_ = NewCDBNode();
    global_ = NewCDBNode();
    return S_OK;
}
void KestScenario::ResetPageTrees() {
    page_ = NewCDBNode();
    prev_page_ = NewCDBNode();
    page_setting_defaults_ = NewCDBNode();
}
HRESULT KestScenario::BeginConfig() { return S_OK; }
HRESULT KestScenario::ResetConfig() { return S_OK; }
HRESULT KestScenario::EndConfig(bool) { return S_OK; }
void KestScenario::ObserveJob::OnUpdate() {}

// ---- authoring aids ----
HRESULT KestScenario::DumpDebugInfoToFile(const char*, int) { return S_OK; }
HRESULT KestScenario::DumpDebugInfo(IGStream*, int) { return S_OK; }
HRESULT KestScenario::RunDebugJob(IGScDirector*) { return S_OK; }
HRESULT KestScenario::CheckScripts(IGScDirector*) { return S_OK; }
HRESULT KestScenario::CompileTables(const char*) { return S_OK; }
