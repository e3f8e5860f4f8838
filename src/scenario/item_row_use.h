// What a run does with the item rows of a menu or jump list, as the script
// check finds it on the menu's first row and reads it on each item's row.
#pragma once
#include <cstdint>
#include <unordered_map>

// What a run does with an item row after a "$menu_begin" or "$jump_begin",
// as the check finds it on that row: offers it; reads it (a show variable)
// and then refuses the menu on a row that is not its own, going to no
// item's label; or, past that row, takes it as a row of its own, where it
// does nothing. By the row (file number << 32 | row).
enum class KestScItemRow { kOffered, kReadOnly, kPassed };
using KestScItemRows = std::unordered_map<int64_t, KestScItemRow>;
