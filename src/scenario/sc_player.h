// The scenario player's interface, as the application, the director and the
// staging subsystem reach it. The operations keep their fixed slot order.
#pragma once
#include <cstdint>

#include "core/callback_proc.h"
#include "platform/win_types.h"

class IGStream;
class IGCDBNode;
class IGBg;
class IGScDirector;
// Only a forward declaration is needed, since the interface takes these records by pointer; a
// caller that fills or reads one must include its full definition.
struct SaveFileInfo;
struct SaveHeader;

// The result of director calls, requests and command execution.
enum KEST_SC_SEQ_RESULT : int {
    // Zero is the failure value here, while in an HRESULT zero is S_OK, so the two kinds of result
    // must not be converted into each other or tested with SUCCEEDED.
    KEST_SC_SEQ_ERROR = 0,     // reported by whoever failed; the run goes on
    KEST_SC_SEQ_CONTINUE = 1,  // go on with the next row
    KEST_SC_SEQ_EXIT = 2,      // end the run
};

// Declared ahead of its body because the callback type below names the player as its third
// argument.
class IGScPlayer;
using KestScRequestProc = IGCallbackProc_r3<KEST_SC_SEQ_RESULT, const char*, const char*, IGScPlayer*>;

// Callers hold the player through this table of virtual methods alone, and KestScenario implements
// it. Inserting, removing or reordering a method shifts the slots after it, so callers and
// implementation must then be rebuilt together.
class IGScPlayer : public IUnknown {
public:
    virtual HRESULT Initialize(IGCDBNode* settings, bool load_scenarios) = 0;
    virtual HRESULT AppendFile(IGStream* table, const char* name) = 0;
    virtual HRESULT RemoveScenario(const char* name) = 0;
    virtual HRESULT Terminate() = 0;
    // KestScenario answers this and the tree getters below with the bare pointer from its own
    // holder and adds no reference. A caller that keeps a tree beyond the player's use of it must
    // take a reference itself.
    virtual IGCDBNode* GetSystemCDB() = 0;
    virtual IGCDBNode* GetTableCDB() = 0;
    virtual IGCDBNode* GetLocalDefaultsCDB() = 0;
    virtual IGCDBNode* GetLocalCDB() = 0;
    virtual IGCDBNode* GetGlobalCDB() = 0;
    virtual IGCDBNode* GetPageCDB() = 0;
    virtual IGCDBNode* GetPrevPageCDB() = 0;
    virtual IGScDirector* GetDirector() = 0;
    virtual HRESULT Run(IGScDirector* director) = 0;
    virtual HRESULT Reset(const char* start_label) = 0;
    virtual HRESULT RestoreState(IGStream* save) = 0;
    virtual HRESULT SaveToFile(const char* file_name, const char* title) = 0;
    virtual HRESULT WriteSaveData(IGStream* stream, const char* title) = 0;
    virtual int AutoSave(const char* kind) = 0;
    virtual HRESULT SetSaveTitle(const char* title) = 0;
    // The position of the search is kept in the player, which has room for one. Two loops running
    // at once would therefore take entries from the same list.
    virtual bool FindNextSaveFile(SaveFileInfo* out) = 0;
    virtual HRESULT EndFindSaveFile() = 0;
    virtual HRESULT ReadSaveInfo(IGStream* stream, SaveHeader* header, IGBg** thumbnail, IGCDBNode** info) = 0;
    virtual HRESULT ReadSaveInfoFile(const char* file_name, SaveHeader* header, IGBg** thumbnail,
                                     IGCDBNode** info) = 0;
    virtual HRESULT ReadSaveData(IGStream* stream, SaveHeader* header, IGCDBNode** state) = 0;
    virtual HRESULT ReadSaveDataFile(const char* file_name, SaveHeader* header, IGCDBNode** state) = 0;
    // True exactly while the player holds a request stream; ClearLoadRequest drops that stream and
    // makes this false again.
    virtual bool HasLoadRequest() = 0;
    virtual void SetLoadRequest(IGStream* stream) = 0;
    virtual HRESULT GetLoadRequest(IGStream** out) = 0;
    virtual void ClearLoadRequest() = 0;
    virtual bool IsStackEmpty() = 0;
    // Forwards to an overload with check_only false. The same overload with true applies the same
    // rules and reports without moving the run, so a rule changed there affects both playing and
    // checking.
    virtual HRESULT Go(const char* label) = 0;
    // Each call in progress takes a stack frame, limited by kMaxCallDepth: with 4096 frames held,
    // the next call is refused.
    virtual HRESULT Gosub(const char* label, const char* return_label) = 0;
    virtual HRESULT Return() = 0;
    virtual HRESULT Exit(const char* code) = 0;
    // Unlike Go, this jump is not bound by the label scope rules.
    virtual HRESULT GoEx(const char* label) = 0;
    virtual HRESULT RunSubroutine(IGScDirector* director, const char* label, const char* arg1, const char* arg2,
                                  const char* arg3, const char* arg4, const char* arg5, const char* arg6,
                                  const char* arg7, const char* arg8, const char* arg9) = 0;
    virtual HRESULT RunMemory(IGScDirector* director, const char* label, bool mode) = 0;
    virtual HRESULT SaveGlobalData() = 0;
    virtual HRESULT LoadGlobalData() = 0;
    virtual HRESULT ResetLocalVariables() = 0;
    virtual bool DefineVariable(const char* name, bool local, int value, bool overwrite) = 0;
    virtual bool IsVariableDefined(const char* name) = 0;
    // The plain int leaves no value to mark an undefined name, so ask IsVariableDefined first
    // where that matters.
    virtual int GetVariable(const char* name) = 0;
    virtual void SetVariable(const char* name, int value) = 0;
    virtual HRESULT CaptureSaveThumbnail() = 0;
    virtual HRESULT SetHistoryLimits(int capacity, int kept_with_save_point) = 0;
    virtual HRESULT ClearHistory() = 0;
    virtual HRESULT AddHistory(IGCDBNode* page, bool closes_entry) = 0;
    virtual int GetHistoryCount() = 0;
    virtual IGCDBNode* GetHistory(int index) = 0;
    // Does nothing and returns S_OK, but it holds a slot: without it AddContinualEffect and the
    // methods after it would each move up by one.
    virtual HRESULT Reserved() = 0;
    virtual HRESULT AddContinualEffect(const char* id, IGCDBNode* command) = 0;
    virtual HRESULT RemoveContinualEffect(const char* id) = 0;
    virtual HRESULT KeepContinualEffect(const char* id) = 0;
    virtual int GetSkipLevel() = 0;
    virtual HRESULT TakeSavePoint() = 0;
    virtual HRESULT BuildPage(IGCDBNode* source, IGCDBNode* page) = 0;
    virtual HRESULT BeginConfig() = 0;
    virtual HRESULT ResetConfig() = 0;
    virtual HRESULT EndConfig(bool cancel) = 0;
    // The player has one pending name and parameter, not a queue.
    virtual HRESULT PostRequest(const char* name, const char* parameter) = 0;
    virtual HRESULT EnableRequests(bool enabled) = 0;
    // This flag belongs to one request name and is stored apart from the overall switch of
    // EnableRequests, so the two states are asked for separately.
    virtual HRESULT SetRequestDisabled(const char* name, bool disabled) = 0;
    virtual bool IsRequestDisabled(const char* name) = 0;
    virtual bool AreRequestsEnabled() = 0;
    virtual const char* GetPendingRequest() = 0;
    virtual HRESULT ClearPendingRequest() = 0;
    virtual KEST_SC_SEQ_RESULT RunPendingRequest() = 0;
    virtual bool IsRequestRunning() = 0;
    // The table is keyed by name and holds a counted reference to the callback.
    virtual HRESULT RegisterRequest(const char* name, KestScRequestProc* callback) = 0;
    virtual HRESULT DumpDebugInfoToFile(const char* file_name, int flags) = 0;
    virtual HRESULT DumpDebugInfo(IGStream* stream, int flags) = 0;
    virtual HRESULT RunDebugJob(IGScDirector* director) = 0;
    virtual HRESULT CheckScripts(IGScDirector* director) = 0;
    virtual HRESULT CompileTables(const char* archive_file_name) = 0;
    virtual void ReportError(const char* text) = 0;

protected:
    // Protected, so deleting through an IGScPlayer pointer does not compile; holders let go with
    // Release.
    ~IGScPlayer() = default;
};

// Registers the player's factory under its class id; the first
// registration in the registry wins, so calling it again changes nothing.
HRESULT RegisterScenarioFactory();
