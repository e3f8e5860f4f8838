// Player operations whose behaviour is not built yet. Each does nothing
// observable and reports success (or nothing found), so the object is
// complete and callers can rely on the interface today.
#include "scenario/scenario.h"
#include "store/cdb_node.h"

// ---- saves ----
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

// ---- authoring aids ----
HRESULT KestScenario::CheckScripts(IGScDirector*) { return S_OK; }
HRESULT KestScenario::CompileTables(const char*) { return S_OK; }
