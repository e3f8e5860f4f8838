// The page's effect commands, "effect/line/0", "1", ... as the row has them.
#pragma once
#include <vector>

#include "core/ref_ptr.h"
#include "store/cdb_node.h"

// The children of the page's "effect/line" node in the order of the row
// (the node's own walk follows its hash table); other names keep their
// walk order after the numbered ones. Each is held: running one may
// replace the page's tree (a macro copies another page over it).
std::vector<ref_ptr<IGCDBNode>> EffectLinesInRowOrder(IGCDBNode* page);
