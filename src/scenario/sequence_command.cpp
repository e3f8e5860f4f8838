// Executing a "$" command row: the command is in the page's "sequence"
// node. The player's own commands are not built yet, so every command goes
// to the director.
#include "scenario/scenario.h"

KEST_SC_SEQ_RESULT KestScenario::ExecSequenceCommand(bool check_only) {
    if (check_only) return KEST_SC_SEQ_CONTINUE;
    IGScDirector* director = director_.get();
    return director ? director->ExecCommand(page_.get()) : KEST_SC_SEQ_CONTINUE;
}
