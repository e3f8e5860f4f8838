// KestScenario: the scenario player. It holds one loaded scenario project
// (scenario tables and data tables), the state of the story being played,
// and runs the story row by row through a director.
//
// The player's operations are spread over files named for what they do;
// this header declares the whole object.
#pragma once
#include <cstdarg>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/job.h"
#include "core/window.h"
#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "scenario/global_data_writer.h"
#include "scenario/item_row_use.h"
#include "scenario/pageless_loops.h"
#include "scenario/sc_director.h"
#include "scenario/sc_player.h"
#include "platform/file_find.h"
#include "scenario/row_ways.h"
#include "scenario/save_file.h"
#include "scenario/scenario_records.h"
#include "sprite/tag_info.h"
#include "display/bg.h"
#include "store/buffer.h"
#include "store/cdb_node.h"
#include "store/stream.h"


// How a call comes back to its own row with no page on the way: not at
// all, by calling itself again (a frame more each turn), or through its
// return label once its subroutine has come back.
enum class KestScPagelessCall { kNone, kCallsItself, kComesBackRound };

// ParseCommandLine's result for a line it cannot read.
inline constexpr HRESULT KEST_SC_E_FORMAT = static_cast<HRESULT>(0x80020001u);

// The request table entry (callback, disabled flag).
struct RequestEntry {
    ref_ptr<KestScRequestProc> callback;
    bool disabled = false;
};

// What a save point keeps of the game at the last page that took one.
struct SavePoint {
    ref_ptr<IGBg> thumbnail;
    ref_ptr<IGCDBNode> page;
    ref_ptr<IGCDBNode> stack;
    // What stack holds, frame by frame (line, label key): the next save
    // point rewrites only the frames that changed.
    std::vector<std::pair<int32_t, std::string>> stack_frames;
    std::deque<ref_ptr<IGCDBNode>> history;
    int32_t kept_history = 10;
    ref_ptr<KestMemStream> local;  // the local tree in the "CDBD" form
    bool thumbnail_pending = false;
};

// Everything a save holds, made before its first byte is written.
struct SaveImage {
    uint8_t header[kSaveHeaderSize];
    std::vector<uint8_t> info;
    ref_ptr<IGBg> thumbnail;  // thumbnail_width x thumbnail_height, or none
    uint32_t thumbnail_width = 0;
    uint32_t thumbnail_height = 0;
    ref_ptr<IGBuffer> packed_state;
};

// How the tables "project/files" lists are read: as the program plays,
// stopping at the first table refused; or, for a check, every table to its
// end, past refused rows and tables, so that one slip hides nothing.
enum class TableListReading { kAsPlayed, kEveryTable };

// What became of one listed table.
struct ScenarioTableOutcome {
    enum class State { kLoaded, kMissing, kRefused, kNotRead };
    std::string name;  // as listed (Shift-JIS)
    std::string path;  // the file read, or the ".csv" looked for
    State state = State::kNotRead;
    // An earlier table was refused: the program does not load this one.
    bool after_refusal = false;
    std::string refusal;  // what made the loader refuse it

    bool LoadsInProgram() const { return state == State::kLoaded && !after_refusal; }
};

class KestScenario : public kest_unknown<IGScPlayer> {
public:
    // Frames the call stack holds at most; a call past it is refused.
    static constexpr size_t kMaxCallDepth = 4096;
    // Watches the game every frame (skip level, volumes, pointer).
    class ObserveJob : public KestJob {
    public:
        explicit ObserveJob(KestScenario* player) : player_(player) {}
        void OnUpdate() override;
        // The player is going away; the job stays inert from now on.
        void ForgetPlayer() { player_ = nullptr; }
        KestScenario* Player() const { return player_; }

    private:
        KestScenario* player_;
        // Compared only, never used through: a job that has gone is not
        // kept alive for the comparison.
        const KestJob* last_focus_ = nullptr;
    };

    KestScenario();
    ~KestScenario() override;

    // ---- IGScPlayer ----
    HRESULT Initialize(IGCDBNode* settings, bool load_scenarios) override;
    HRESULT AppendFile(IGStream* table, const char* name) override;
    HRESULT RemoveScenario(const char* name) override;
    HRESULT Terminate() override;
    IGCDBNode* GetSystemCDB() override { return system_.get(); }
    IGCDBNode* GetTableCDB() override { return table_.get(); }
    IGCDBNode* GetLocalDefaultsCDB() override { return local_defaults_.get(); }
    IGCDBNode* GetLocalCDB() override { return local_.get(); }
    IGCDBNode* GetGlobalCDB() override { return global_.get(); }
    IGCDBNode* GetPageCDB() override { return page_.get(); }
    IGCDBNode* GetPrevPageCDB() override { return prev_page_.get(); }
    IGScDirector* GetDirector() override { return director_.get(); }
    HRESULT Run(IGScDirector* director) override;
    HRESULT Reset(const char* start_label) override;
    HRESULT RestoreState(IGStream* save) override;
    HRESULT SaveToFile(const char* file_name, const char* title) override;
    HRESULT WriteSaveData(IGStream* stream, const char* title) override;
    int AutoSave(const char* kind) override;
    HRESULT SetSaveTitle(const char* title) override;
    bool FindNextSaveFile(SaveFileInfo* out) override;
    HRESULT EndFindSaveFile() override;
    HRESULT ReadSaveInfo(IGStream* stream, SaveHeader* header, IGBg** thumbnail, IGCDBNode** info) override;
    HRESULT ReadSaveInfoFile(const char* file_name, SaveHeader* header, IGBg** thumbnail, IGCDBNode** info) override;
    HRESULT ReadSaveData(IGStream* stream, SaveHeader* header, IGCDBNode** state) override;
    HRESULT ReadSaveDataFile(const char* file_name, SaveHeader* header, IGCDBNode** state) override;
    bool HasLoadRequest() override { return load_request_.get() != nullptr; }
    void SetLoadRequest(IGStream* stream) override;
    HRESULT GetLoadRequest(IGStream** out) override;
    void ClearLoadRequest() override { load_request_.reset(); }
    bool IsStackEmpty() override { return frames_.empty(); }
    HRESULT Go(const char* label) override { return Go(label, false); }
    HRESULT Gosub(const char* label, const char* return_label) override { return Gosub(label, return_label, false); }
    HRESULT Return() override { return Return(false); }
    HRESULT Exit(const char* code) override { return Exit(code, false); }
    HRESULT GoEx(const char* label) override { return GoEx(label, false); }
    HRESULT RunSubroutine(IGScDirector* director, const char* label, const char* arg1, const char* arg2,
                          const char* arg3, const char* arg4, const char* arg5, const char* arg6, const char* arg7,
                          const char* arg8, const char* arg9) override;
    HRESULT RunMemory(IGScDirector* director, const char* label, bool mode) override;
    HRESULT SaveGlobalData() override;
    HRESULT LoadGlobalData() override;
    // Waits until the global data handed to its writer are on disk, and
    // tells any write that failed.
    void FinishGlobalDataWrites();
    HRESULT ResetLocalVariables() override;
    bool DefineVariable(const char* name, bool local, int value, bool overwrite) override;
    bool IsVariableDefined(const char* name) override;
    int GetVariable(const char* name) override;
    void SetVariable(const char* name, int value) override;
    HRESULT CaptureSaveThumbnail() override;
    HRESULT SetHistoryLimits(int capacity, int kept_with_save_point) override;
    HRESULT ClearHistory() override;
    HRESULT AddHistory(IGCDBNode* page, bool closes_entry) override;
    int GetHistoryCount() override;
    IGCDBNode* GetHistory(int index) override;
    HRESULT Reserved() override { return S_OK; }
    HRESULT AddContinualEffect(const char* id, IGCDBNode* command) override;
    HRESULT RemoveContinualEffect(const char* id) override;
    HRESULT KeepContinualEffect(const char* id) override;
    int GetSkipLevel() override { return skip_level_; }
    HRESULT TakeSavePoint() override;
    HRESULT BuildPage(IGCDBNode* source, IGCDBNode* page) override;
    HRESULT BeginConfig() override;
    HRESULT ResetConfig() override;
    HRESULT EndConfig(bool cancel) override;
    HRESULT PostRequest(const char* name, const char* parameter) override;
    HRESULT EnableRequests(bool enabled) override;
    HRESULT SetRequestDisabled(const char* name, bool disabled) override;
    bool IsRequestDisabled(const char* name) override;
    bool AreRequestsEnabled() override { return requests_enabled_; }
    const char* GetPendingRequest() override;
    HRESULT ClearPendingRequest() override;
    KEST_SC_SEQ_RESULT RunPendingRequest() override;
    bool IsRequestRunning() override;
    HRESULT RegisterRequest(const char* name, KestScRequestProc* callback) override;
    HRESULT DumpDebugInfoToFile(const char* file_name, int flags) override;
    HRESULT DumpDebugInfo(IGStream* stream, int flags) override;
    HRESULT RunDebugJob(IGScDirector* director) override;
    HRESULT CheckScripts(IGScDirector* director) override;
    HRESULT CompileTables(const char* archive_file_name) override;
    void ReportError(const char* text) override;

    // ---- the player's own operations ----
    // A defined variable's value, else the text read as a number (no report).
    virtual int GetValue(const char* text);
    // A number when the text starts like one, else GetVariable (reported
    // when undefined).
    int ValueOf(const char* text);
    // The number the text is written as, when it starts like one; none
    // when it names a variable.
    static std::optional<int32_t> NumberWritten(const char* text);
    // The script check's look-up of a variable a command reads or writes
    // by name: reported on the row, as reading it would be, when the story
    // does not define it. as_value: the name is a value that ValueOf reads,
    // looked up only when it is no number.
    void LookUpVariable(const std::string& name, bool as_value = false);

    // Error reports and input bindings.
    HRESULT BindInputActions();
    static void ShowScriptMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // What the reader can do nothing about: to the system log and standard
    // error, in no box.
    static void LogScriptMessage(const std::string& text);
    static void ReportScriptError(IGScPlayer* player, const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SetMessageOutput(IGStream* log, bool show_box);
    // The messages said while it lives are dropped; after it they go where
    // they went before: rows read on their own would report on no row, or
    // on another's.
    class MessagesDropped {
    public:
        explicit MessagesDropped(KestScenario& scenario)
            : scenario_(scenario), log_(scenario.error_log_), box_(scenario.show_error_box_) {
            scenario_.SetMessageOutput(nullptr, false);
        }
        ~MessagesDropped() { scenario_.SetMessageOutput(log_.get(), box_); }
        MessagesDropped(const MessagesDropped&) = delete;
        MessagesDropped& operator=(const MessagesDropped&) = delete;

    private:
        KestScenario& scenario_;
        const ref_ptr<IGStream> log_;
        const bool box_;
    };

    // Data tables. The notes are what the last loading said of tables it
    // still read (Shift-JIS, each naming its table and row).
    HRESULT LoadDataTables();
    const std::vector<std::string>& DataTableNotes() const { return data_table_notes_; }
    // How many of them read a lead byte with the comma, CR, LF or quote
    // after it (KestCsvRead::StrayLeads), which moves a cell.
    int DataTablesWithStrayLeads() const { return data_tables_with_stray_leads_; }

    // The debug window's hook: takes a complete WM_COPYDATA text into the
    // pending debug data and ends the running run with "quit".
    LRESULT OnDebugCopyData(HWND window, UINT message, WPARAM wparam, LPARAM lparam, KestWindowCallbackInfo& info);
    const std::string& PendingDebugData() const { return pending_debug_data_; }

    // Effect cells and define references of page rows. ParseEffectCell
    // reports a format error with the row's position and returns E_FAIL,
    // keeping the records of the tags that closed before it.
    HRESULT ParseEffectCell(const char* text, std::vector<TagInfo>& out);
    std::string SubstituteDefines(const char* text);

    // Scenario tables. LoadTableList replaces the loaded tables with those
    // the project lists, read as asked, and says what became of each;
    // before_each (when given) is told each table's place in the list as
    // its reading starts. LoadScenarioFiles reads them as played: E_FAIL
    // when one was refused.
    std::vector<ScenarioTableOutcome> LoadTableList(bool macro, TableListReading reading,
                                                    const std::function<void(size_t)>& before_each = {});
    HRESULT LoadScenarioFiles(bool macro);
    // False when the last LoadScenarioFiles left a listed table missing or
    // refused, or found none listed: the story cannot be played whole.
    bool StoryTablesLoaded() const { return story_tables_loaded_; }
    void ClearScenarioFiles();

    // Run loop.
    HRESULT RunLoop();
    int ClassifyRow();
    int EnterLabelRow();
    void EnterLabel(const ScenarioLabel& label);
    bool UpdateReadMark();
    KEST_SC_SEQ_RESULT AdvanceRow();
    // Whether a run in a frame at label `at` that steps onto the row ends
    // the frame there instead: a row without a line, a subroutine's label,
    // or a big label after a subroutine's rows. Of the frame only whether
    // it is a subroutine's counts (a table's block skips are kept by that).
    static bool EndsFrameOn(const ScenarioFile& file, int32_t row, const ScenarioLabel& at);
    // The current frame goes on from the row, which it steps onto: the frame
    // ends there when the row ends it, past the table's end too.
    void StepOnto(int32_t row);
    // Whether a run in a frame at label `at` that steps onto the row meets a
    // subroutine's label there from a block that is no subroutine's: the
    // frame, the bottom one of its run, ends, and the run with it.
    static bool FallsOntoSubroutine(const ScenarioFile& file, int32_t row, const ScenarioLabel& at);
    // Names such a fall on the label's row, in the run's words and the
    // check's alike.
    void NameSubroutineFall(const ScenarioFile& file, int32_t row);
    // The label a run in a frame at label `at` enters when it steps onto
    // the row, a big or small label's; null when the row's label is not
    // the one registered (a second definition of its name).
    const ScenarioLabel* LabelSteppedOnto(const ScenarioFile& file, int32_t row, const ScenarioLabel& at);
    void ClearPlayModes();

    // Jumps and the call stack; check_only runs every rule and report but
    // moves nothing.
    HRESULT Go(const char* label, bool check_only);
    HRESULT GoEx(const char* label, bool check_only);
    HRESULT Gosub(const char* label, const char* return_label, bool check_only);
    HRESULT Return(bool check_only);
    HRESULT Exit(const char* code, bool check_only);
    HRESULT EnterLabelAtLine(const char* key, int line);
    // Whether the label exists and a row from it on carries the line (the
    // row found goes to row_out when given); moves nothing.
    bool LocateLabelLine(const char* key, int line, int32_t* row_out);
    HRESULT JumpToLine(const char* file_name, int row);

    // Whether a jump from the current row to the label comes back to this
    // row with nothing on the way but labels, comments, value commands,
    // refused commands, more jumps and calls whose subroutines come back
    // the same way: a loop no page can break. Reports nothing. What is
    // settled on the way is kept in memo when given, and read from it.
    bool LoopsWithoutPage(const char* label, PagelessLoopMemo* memo = nullptr);
    // Whether a call from the current row to the subroutine, with its
    // return label, comes back to this row the same way before any page.
    KestScPagelessCall CallLoopsWithoutPage(const char* label, const char* return_label,
                                            PagelessLoopMemo* memo = nullptr);

    // Nested runs, continual effects and the command tokenizer.
    // The label a nested run enters, looked up as that run does (by its
    // full key, no scope); one that is not there is reported on the
    // current row, the one that asked for the run. Moves nothing.
    const ScenarioLabel* FindNestedRunLabel(const char* label);
    void DropEndedContinualEffects();
    HRESULT ParseCommandLine(const char* text, CommandLine& out);

    // Commands and pages.
    KEST_SC_SEQ_RESULT ExecSequenceCommand(bool check_only);
    KEST_SC_SEQ_RESULT ExecCompare(const std::string& name, const std::vector<std::string>& params,
                                   bool check_only);
    KEST_SC_SEQ_RESULT ExecConditionRow(bool when_true);
    // In check mode, names what the block's skip meets, as a run does when
    // the flag says skip, and moves nothing.
    KEST_SC_SEQ_RESULT ExecBlockBegin(bool true_block, bool check_only = false);
    KEST_SC_SEQ_RESULT ExecBlockEnd(bool true_end);
    // In check mode, what the run does with the item rows is kept in
    // checked_items when given.
    KEST_SC_SEQ_RESULT ExecMenu(const char* title, const char* mode, bool check_only,
                                KestScItemRows* checked_items = nullptr);
    KEST_SC_SEQ_RESULT ExecJumpList(bool check_only, KestScItemRows* checked_items = nullptr);
    // Shows the page's pictures once before a menu that comes before any
    // page of the run.
    HRESULT PresentHeldPage();
    int32_t ConditionFlag();
    void SetConditionFlag(int32_t value);
    // The flag's variable, which the value commands may write by name.
    IGCDBDataLong* ConditionFlagData();
    // The variable, or tree value, a value command ("$fset" to
    // "$fcdb_set_table") writes by name; null when there is none.
    IGCDBDataLong* ValueWritten(int index, const std::string& name);
    HRESULT PreparePage();
    void CarryOverPage();
    KEST_SC_SEQ_RESULT PresentPage();
    void AgeContinualEffects();
    // The current row's cell of a placeholder column after the define
    // substitution ("" without the column).
    std::string PageCell(int column);

    // Variables, configuration and page trees.
    HRESULT InitVariables();
    // Defines every Long directly under a table-tree node as a variable.
    void DefineTableVariables(const char* node_path, bool local);
    HRESULT InitConfigDefaults();
    void ResetPageTrees();

    // Saves: the header check against this application's name, and the
    // sections, each read or skipped (skip returns an empty holder).
    HRESULT ReadSaveHeader(IGStream* stream, SaveHeader* header);
    ref_ptr<IGCDBNode> ReadSaveInfoTree(IGStream* stream, const SaveHeader& header, bool skip);
    ref_ptr<IGBg> ReadSaveThumbnail(IGStream* stream, const SaveHeader& header, bool skip);
    ref_ptr<IGCDBNode> ReadSaveState(IGStream* stream, const SaveHeader& header);
    // Copies the display's frame into the save point's thumbnail when
    // thumbnails are on.
    HRESULT CaptureThumbnail();

    // The current frame's table and row, or null / -1 outside a run.
    SequenceFrame* CurrentFrame() { return frames_.empty() ? nullptr : &frames_.back(); }
    // "[file(row):line] " of the row reports are named on: while a command
    // runs, the command's own row, wherever it has moved the frame;
    // otherwise the current frame's. "" outside a run.
    std::string PositionPrefix();
    size_t StackDepth() const { return frames_.size(); }
    int32_t RunLevel() const { return run_level_; }
    const std::map<int32_t, std::shared_ptr<ScenarioFile>>& Files() const { return files_; }
    const std::map<std::string, ScenarioLabel>& Labels() const { return labels_; }
    bool IsInitialized() const { return initialized_; }
    ObserveJob* GetObserveJob() const { return observe_job_.get(); }
    // "" when saves have no folder of their own.
    const std::string& SaveFolder() const { return save_folder_; }
    const SavePoint& GetSavePoint() const { return save_point_; }

private:
    friend class KestScenarioProbe;  // tests look at the call stack
    friend class ScenarioCheckWalk;

    // "[file(row):line] " of the current frame, "" without one.
    std::string FramePrefix();
    // Names reports with the given position while it lives (none: the
    // current frame's again), then gives back the one named before.
    class ReportedRow {
    public:
        ReportedRow(KestScenario* player, std::optional<std::string> prefix)
            : player_(player), saved_(std::exchange(player->reported_row_, std::move(prefix))) {}
        ~ReportedRow() { player_->reported_row_ = std::move(saved_); }
        ReportedRow(const ReportedRow&) = delete;
        ReportedRow& operator=(const ReportedRow&) = delete;

    private:
        KestScenario* player_;
        std::optional<std::string> saved_;
    };
    class DebugJob;
    struct NestedRunScope;

    std::string ApplicationName();
    // A refused table's first reason goes to refusal when given.
    HRESULT AppendTable(IGStream* table, const char* name, bool read_on, std::string* refusal);
    HRESULT MakeSaveImage(const char* title, SaveImage* image);
    void ChooseThumbnail(SaveImage* image);
    static HRESULT WriteSaveImage(IGStream* stream, const SaveImage& image);
    ref_ptr<IGCDBNode> ReadCheckedState(IGStream* stream, SaveHeader* header_out);


    // The debug window's two commands, from the text after the command.
    void DebugExecThis(IGScDirector* director, const std::string& data, size_t at);
    void DebugExecFrom(IGScDirector* director, const std::string& data, size_t at);
    // The local tree's "namemod" becomes the system tree's.
    void CopyNameReplacements();
    // Writes a reported message to the log stream and the box as set.
    void EmitMessage(const std::string& message);
    // What a command in check mode asks: the director that knows the
    // names the player does not (null: the player's own), the memo of the
    // loops settled so far and what the run does with the item rows of the
    // menus checked so far (null: none kept).
    // The owners of the labels whose frames may hold a macro's arguments
    // (null: none known).
    struct CommandCheck {
        IGScDirector* director = nullptr;
        PagelessLoopMemo* loops = nullptr;
        KestScItemRows* item_rows = nullptr;
        const std::unordered_set<std::string>* argument_frames = nullptr;
    };
    // The page's command, run, or checked when check is given.
    KEST_SC_SEQ_RESULT ExecCommand(const CommandCheck* check);
    // In check mode: LookUpVariable of each variable the built-in command
    // reads or writes by name.
    void LookUpCommandVariables(int index, const std::vector<std::string>& params);
    KEST_SC_SEQ_RESULT RunBuiltin(int index, const std::string& name, const std::vector<std::string>& params,
                                  const CommandCheck* check);
    void CheckItemRows(const char* begin, const char* item, const char* end, KestScItemRows* checked_items);
    // The position of each item row of a menu or jump list by the item's id
    // (the last row of an id); Go to an item's label, named on its row.
    using ItemRows = std::map<int32_t, std::string>;
    void GoToItem(const ItemRows& rows, int32_t id, const char* label);
    KEST_SC_SEQ_RESULT ChooseFromMenu(IGCDBNode* menu, int32_t& id);
    std::string CurrentRowText(int column);
    // Parts of BuildPage: stand j of the row, the effect lines of a cell.
    void BuildStand(IGCDBNode* page, int j);
    void BuildEffectLines(IGCDBNode* page, const std::string& cell);
    // A note on a page cell, named on the row; "" names nothing.
    void NameCellNote(const std::string& cell, const std::string& note);
    // Field `field` (from 1) of a page's number cell, read as 0 when it
    // holds no number ("２", a word), as the page always read it: named on
    // the row. Blank, it is read as no field.
    void NameNoNumber(const std::string& column, const std::string& cell, int field, std::string_view text,
                      bool real = false);
    void NameNoNumbers(const std::string& column, const std::string& cell, int fields, int real_field = 0);
    bool OnContinuationRow();
    // One frame of the current application; nothing without one.
    static void RunFrame();
    // Counts a row taken without a page; after many, runs a frame so that a
    // loop without a page, or a long computation, still serves the window,
    // and looks at the stretch from there on (stretch_).
    void CountRowWithoutPage();
    // Logs the long stretch as rows without a page, unless it was said.
    void LogLongStretch();
    // A page or the run's end closes the stretch: logged when it grew long
    // and nothing said it.
    void EndStretch();
    // Where a jump or call row looks for a ring without a page: in the
    // check, always; in a run, once its stretch without a page has grown
    // long. Taken on the row, before the jump moves the frame.
    struct RingLook {
        bool looks = false;
        bool checking = false;
        PagelessLoopMemo* memo = nullptr;
        int64_t row = 0;
    };
    RingLook LookForRing(const CommandCheck* check);
    // Whether the row, its jump taken, is named as going round: every such
    // row in the check, each once in a run (which logs its stretch instead
    // when the jump it takes goes round no ring).
    bool NamesRing(const RingLook& look, bool round);
    // The variable in lookup order, or null when undefined.
    IGCDBDataLong* FindVariable(const char* name);
    // Go (scoped) and GoEx.
    HRESULT Jump(const char* label, bool check_only, bool scoped);
    // A name under the owner of label from first (when given), then as a
    // key of its own.
    const ScenarioLabel* FindLabelFrom(const ScenarioLabel* from, const char* name);
    const ScenarioLabel* FindLabelComposed(const char* name);
    // The jump row (file number << 32 | row) that the rows after the
    // label run into with no page on the way, or what stops them first
    // (PagelessLoopMemo::kStops, kEnds); every row walked is kept in the
    // memo with its answer.
    int64_t RunsIntoJump(PagelessLoopMemo& memo, const ScenarioLabel& entered);
    // Whether the subroutine, entered by a call, comes back to its caller
    // with no page on the way; calls nested deeper than depth allows are
    // taken as not coming back.
    bool ComesBack(PagelessLoopMemo& memo, const ScenarioLabel& subroutine, int depth);
    // The label the run enters after the jump row's jump: a call's
    // subroutine, or its return label when the subroutine comes back.
    std::optional<ScenarioLabel> AfterJump(PagelessLoopMemo& memo, int64_t jump_row);
    // Whether the current row lies on a ring of jumps and calls that
    // starts with entering target (null: none); memo as LoopsWithoutPage.
    bool OnRingWithoutPage(const ScenarioLabel* target, PagelessLoopMemo* memo);
    // The subroutine label a call enters, or null.
    const ScenarioLabel* CallTarget(const char* name);
    // Whether the pages of the subroutine a call enters refer to a macro
    // call's arguments.
    bool ReadsMacroArguments(const char* label);
    // Whether a macro's arguments may be there for the current row: in a
    // run, when the local tree holds any; in the check, when the row's
    // frame is one a macro may have entered (check->argument_frames).
    bool MacroArgumentsThere(const CommandCheck* check);
    // The owners of the labels a macro enters ("$macro", a page's effect
    // macro), and of those the rows after them move the run to in turn:
    // the arguments stay in the local tree all the while. director as
    // WaysFrom's. Reports nothing; the rows those frames play go into
    // played (as NotePlayed notes them), the falls onto a subroutine's
    // label into falls, as FollowRows keeps them.
    std::unordered_set<std::string> MacroArgumentFrames(IGScDirector* director,
                                                        std::unordered_set<int64_t>* played = nullptr,
                                                        std::unordered_set<int64_t>* falls = nullptr);
    // The page's command as the run loop placed it.
    CommandLine PageCommand();
    // What a row does to the run, read alone: every way a run in a frame
    // at label `at` may go from it (row of file) that what the run knows
    // there leaves open, and what it knows on each. director (null: none)
    // tells which of its commands go to a label and which of its requests
    // end the run.
    RowWays WaysFrom(const ScenarioLabel& at, const ScenarioFile& file, int32_t row,
                     IGScDirector* director = nullptr, const RunKnows& knows = {});
    // The skip of a "$true" (when_true) or "$false" row past the
    // continuation rows below, and of a "$true_begin" (true_block) or
    // "$false_begin" row past its block, as a run takes them when the flag
    // says skip.
    static RowSkip SkipCondition(const ScenarioFile& file, int32_t row, const ScenarioLabel& at, bool when_true);
    static RowSkip SkipBlock(const ScenarioFile& file, int32_t row, const ScenarioLabel& at, bool true_block);
    // The item rows after a "$menu_begin" or "$jump_begin" row up to the
    // row whose command is end, as a run reads them.
    ItemRowScan ScanItemRows(const ScenarioFile& file, int32_t row, const ScenarioLabel& at, const char* end);
    // Moves the current frame as the skip says.
    void TakeSkip(const RowSkip& skip);
    // The frame moved to the end row of the item rows, or, when the run
    // refuses them first (reported with begin's name), to the row that is
    // not theirs or out of the frame that ended first; whether they ended.
    bool EndItemRows(const char* begin, const ItemRowScan& scan);
    // Runs followed over the rows read alone: from each of starts (nulls
    // passed over), knowing start there, the rows below it as a run steps
    // onto them, up to the frame's end, a label stepped onto becoming the
    // frame's (at). step is told each row with the frame's label and what
    // the run knows there, and gives the ways the walk follows from it: on
    // below, on from later rows of the frame, into the labels and the call
    // with its return label, each with what the run knows on it. Each row
    // is followed once in each frame for each thing the run may know
    // there; the labels followed, in the order first entered. The rows
    // where a run falls onto a subroutine's label (FallsOntoSubroutine) go
    // into falls (ScenarioRowKey), when given.
    using RowStep = std::function<RowWays(const ScenarioLabel& at, const ScenarioFile& file, int32_t row,
                                          const RunKnows& knows)>;
    std::vector<ScenarioLabel> FollowRows(const std::vector<const ScenarioLabel*>& starts, const RunKnows& start,
                                          const RowStep& step, std::unordered_set<int64_t>* falls = nullptr);
    // What the top-level run knows where it starts at a big label: the
    // flag nothing, requests on when no row of the story turns them off,
    // and kept on where no row a call or a page's macro may play does.
    // director as WaysFrom's.
    RunKnows TopLevelStart(IGScDirector* director);
    // The labels a macro enters ("$macro", a page's effect macro), and
    // with calls those "$gosub" enters too.
    std::vector<const ScenarioLabel*> LabelsCalled(bool calls);
    // The rows (ScenarioRowKey) a run plays outside any macro call, as far
    // as the rows read alone tell: from each big label no macro may enter
    // (argument_frames), along every way a run may take from each row (the
    // rows below, skips, jumps, menu and jump-list items, the subroutines
    // "$gosub" enters and the return labels), into a macro body too.
    // director (null: none) tells which of its commands go to a label.
    // Reports nothing; the falls onto a subroutine's label go into falls,
    // as FollowRows keeps them.
    std::unordered_set<int64_t> RowsOutsideMacros(IGScDirector* director,
                                                  const std::unordered_set<std::string>& argument_frames,
                                                  std::unordered_set<int64_t>* falls = nullptr);
    // Notes in played (ScenarioRowKey) the row a run plays with the ways
    // it has, and the item rows its command reads as its own.
    static void NotePlayed(std::unordered_set<int64_t>& played, const ScenarioFile& file, int32_t row,
                           const RowWays& ways);
    // The label a jump from a frame in label from (null: no frame) reaches;
    // null when there is none or the scope rules refuse it, with the
    // refusal's message (a format taking the name) in refusal when given.
    const ScenarioLabel* JumpTarget(const ScenarioLabel* from, const char* name, bool scoped, const char** refusal);
    const ScenarioLabel* FindLabel(const char* key);
    std::shared_ptr<ScenarioFile> FileByNumber(int32_t number);

    bool clear_prev_page_ = true;
    std::string pending_debug_data_;
    bool initialized_ = false;
    ref_ptr<IGCDBNode> system_;
    ref_ptr<IGCDBNode> config_copy_;
    ref_ptr<IGCDBNode> default_config_;
    ref_ptr<IGCDBNode> table_;
    ref_ptr<IGCDBNode> global_;
    ref_ptr<IGCDBNode> local_defaults_;
    std::map<int32_t, std::shared_ptr<ScenarioFile>> files_;
    int32_t next_file_number_ = 0;
    bool story_tables_loaded_ = false;
    std::vector<std::string> data_table_notes_;
    int data_tables_with_stray_leads_ = 0;
    std::map<std::string, ScenarioLabel> labels_;
    ref_ptr<IGScDirector> director_;
    ref_ptr<IGCDBNode> local_;
    std::list<SequenceFrame> frames_;
    bool save_points_enabled_ = true;
    int32_t run_level_ = 0;
    ref_ptr<IGCDBNode> page_;
    ref_ptr<IGCDBNode> prev_page_;
    ref_ptr<IGCDBNode> page_setting_defaults_;
    std::deque<ref_ptr<IGCDBNode>> history_;
    bool join_next_ = false;
    int32_t history_capacity_ = 0;
    int32_t skip_level_ = 0;
    SavePoint save_point_;
    std::string save_folder_;
    std::string save_title_;
    // The open search of the save folder: its entries and the next one.
    bool save_search_open_ = false;
    std::vector<platform::FoundFile> save_search_entries_;
    size_t save_search_next_ = 0;
    std::list<int32_t> condition_scopes_;
    // Rows since the last page or frame; the stretch without a page since
    // the last page, once it has grown long.
    int32_t rows_without_frame_ = 0;
    std::unique_ptr<PagelessStretch> stretch_;
    std::map<std::string, RequestEntry> requests_;
    bool requests_enabled_ = true;
    std::string pending_request_;
    std::string pending_request_param_;
    std::string running_request_;
    std::string running_request_param_;
    ref_ptr<IGStream> load_request_;
    ref_ptr<ObserveJob> observe_job_;
    ref_ptr<IGStream> error_log_;
    bool show_error_box_ = true;
    // The position reports are named with while a command runs (see
    // PositionPrefix); none: the current frame's.
    std::optional<std::string> reported_row_;
    KestGlobalDataWriter global_writer_;
};

// A volume step's attenuation, v x v x -50 hundredths of a decibel, held
// inside [-10000, 0].
int32_t ScenarioStepVolume(int32_t step);
// The frame periods (ms, active and inactive) of a "cpu_share" setting;
// false, and nothing written, for a value the table does not hold.
bool ScenarioFramePeriods(const std::string& cpu_share, int& active, int& inactive);
// The entry a page's %cg%, %bg% or %music% cell shows: its first field
// read as a number (blanks around it, a word after it); none when that
// field is empty, and the page keeps the entry it had.
std::optional<int32_t> PageCellEntry(std::string_view cell);
// Splits at every ',' (Shift-JIS aware); no trimming, no quoting.
std::list<std::string> SplitAtCommas(const char* text);
// Appends "/" unless the path is empty or ends in "/" or "\\".
std::string NormalizeFolderPath(const char* path);
