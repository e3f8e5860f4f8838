// Where a table of the story is read from: "scenario/NAME.csv", else the
// compiled "scenario/NAME.bcs".
#pragma once
#include <string>

#include "core/ref_ptr.h"
#include "store/stream.h"

// The table's stream, or empty when neither opens; path (when given) gets
// the file opened, or the ".csv" looked for.
ref_ptr<IGStream> OpenScenarioTable(const std::string& name, std::string* path);
