// A run onto a subroutine's label from a block that is no subroutine's: the
// label ends the block, and the frame, always the bottom one of its run
// (calls push subroutine frames alone), goes with the run; at the top
// level the story ends and the title comes back. Nothing else would say
// why, so the run names it where it happens and the check on every way it
// follows there.
#include "core/diag.h"
#include "scenario/scenario.h"
#include "scenario/sjis_text.h"

bool KestScenario::FallsOntoSubroutine(const ScenarioFile& file, int32_t row, const ScenarioLabel& at) {
    return row < file.RowCount() && !at.IsSubroutine() && file.Text(KEST_SC_COL_SEQ, row).rfind('&', 0) == 0;
}

void KestScenario::NameSubroutineFall(const ScenarioFile& file, int32_t row) {
    // On the label's row with the label's line, whatever row the run came
    // from or the command that moved it was reporting on.
    const ReportedRow label_row(
        this, KestFormat("[%s(%d):%d] ", file.name.c_str(), row, ReadLeadingInt(file.Text(KEST_SC_COL_LINE, row))));
    ReportScriptError(this, SJIS("サブラベルに達したため、実行を終了します(%s)"),
                      file.Text(KEST_SC_COL_SEQ, row).substr(1).c_str());
}
