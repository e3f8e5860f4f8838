// Player operations whose behaviour is not built yet. Each does nothing
// observable and reports success (or nothing found), so the object is
// complete and callers can rely on the interface today.
#include "scenario/scenario.h"
#include "store/cdb_node.h"
