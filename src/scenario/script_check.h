// The script check: every row of every loaded table walked as a run would,
// with what the player and the director report for each row; every
// picture, character file and music file of the data tables looked for;
// the data entries no page uses listed; all of it written to the report
// file. The check holds its own state and drives the player through a
// ScenarioCheckWalk; the player is left as it was found.
#pragma once
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/diag.h"
#include "core/ref_ptr.h"
#include "scenario/scenario.h"

// How a script check runs: the interactive one waits for the report file
// to be closed by whoever holds it and for a key at the end; a headless one
// fails at once and ends on its own.
struct ScriptCheckOptions {
    const char* report_path = "debug.txt";
    bool retry_open = true;
    bool wait_for_key = true;
    // Told each error the report holds, one line (Shift-JIS) at a time.
    std::function<void(const std::string&)> finding;
    // The caller's own part of the report (Shift-JIS), asked for once the
    // check's is made and written at its end, with it in one write.
    std::function<std::string()> closing;
};

class ScriptCheckReport;
class ScriptCheckView;

class KestScriptCheck {
public:
    // From its making to its end, every fault any part of the program
    // reports through the engine's channels is the check's: one said while
    // a row is checked belongs to that row; any other (the set-up a caller
    // makes for the check, its director's pictures and sounds among it) is
    // reported by the next run in a section of its own.
    explicit KestScriptCheck(KestScenario* player);
    ~KestScriptCheck();
    KestScriptCheck(const KestScriptCheck&) = delete;
    KestScriptCheck& operator=(const KestScriptCheck&) = delete;

    // Checks the player's loaded tables; E_FAIL when the report could not
    // be written whole. Each run starts its counts afresh.
    HRESULT Run(IGScDirector* director, const ScriptCheckOptions& options);
    // The progress text the last run showed.
    const std::string& Progress() const { return progress_; }
    // The last run's errors: rows that reported and files not found
    // (entries no page uses are no error).
    int Errors() const { return errors_; }
    // Why the last run's report could not be opened or written, in the
    // system's words; empty when it was.
    const std::string& ReportFault() const { return report_fault_; }
    // A fault reported before the check was made (as the project's data
    // folders and archives were mounted), reported by the next run as the
    // check's own.
    void AddFault(const KestFault& fault) { Hear(fault); }

private:
    void AddProgress(const std::string& text);
    void CheckDataFiles(ScriptCheckReport* report);
    void Hear(const KestFault& fault);
    void ReportFaults(ScriptCheckReport* report);

    ref_ptr<KestScenario> player_;
    std::string progress_;
    int errors_ = 0;
    std::string report_fault_;
    ScriptCheckView* view_ = nullptr;  // while a run shows its progress
    std::vector<KestFault> faults_;    // heard outside rows, each text once
    // While a row is checked: its messages, the lines heard for it and
    // those of them already on standard error.
    IGStream* row_messages_ = nullptr;
    std::set<std::string> row_heard_;
    std::set<std::string> row_said_;
    std::unique_ptr<KestFaultWatch> watch_;  // last: it ends first
};
