// The player's own "$" commands: their names, as the dispatch compares them
// in lower case, and how many parameters each takes. The comparisons are
// not among them: they are known only as written in lower case.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

namespace scenario_builtin {

enum Builtin {
    kGo, kGosub, kReturn, kEventReturn, kExit, kTrue, kFalse, kTrueBegin, kTrueEnd, kFalseBegin, kFalseEnd,
    kFset, kFrand, kFadd, kFsub, kFmul, kFdiv, kFmod, kGetLocal, kGetGlobal, kGetTable, kSetLocal, kSetGlobal,
    kSetTable, kRequestEnable, kRequestDisable, kRequest, kRequestProc, kStand, kStandReset, kMenuBegin,
    kMenuItem, kMenuEnd, kJumpBegin, kJumpItem, kJumpEnd, kMacro,
};

struct Spec {
    const char* name;
    int min, max;
};

// In dispatch order, indexed by Builtin.
inline constexpr Spec kSpecs[] = {
    {"$go", 1, 1},
    {"$gosub", 2, 2},
    {"$return", 0, 0},
    {"$event_return", 0, 0},
    {"$exit", 0, 1},
    {"$true", 0, 0},
    {"$false", 0, 0},
    {"$true_begin", 0, 0},
    {"$true_end", 0, 0},
    {"$false_begin", 0, 0},
    {"$false_end", 0, 0},
    {"$fset", 2, 2},
    {"$frand", 2, 2},
    {"$fadd", 2, 2},
    {"$fsub", 2, 2},
    {"$fmul", 2, 2},
    {"$fdiv", 2, 2},
    {"$fmod", 2, 2},
    {"$fcdb_get_local", 2, 2},
    {"$fcdb_get_global", 2, 2},
    {"$fcdb_get_table", 2, 2},
    {"$fcdb_set_local", 2, 2},
    {"$fcdb_set_global", 2, 2},
    {"$fcdb_set_table", 2, 2},
    {"$request_enable", 0, 0},
    {"$request_disable", 0, 0},
    {"$request", 1, 2},
    {"$request_proc", 0, 0},
    {"$stand", 1, 2},
    {"$stand_reset", 0, 0},
    {"$menu_begin", 0, 2},
    {"$menu_item", 3, 4},
    {"$menu_end", 0, 0},
    {"$jump_begin", 0, 0},
    {"$jump_item", 3, 3},
    {"$jump_end", 0, 0},
    {"$macro", 2, 11},
};

// The command's name in lower case (ASCII letters only).
inline std::string Lower(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return name;
}

// The built-in command written as name, in any case; -1 for none.
inline int Find(const std::string& name) {
    const std::string lower = Lower(name);
    for (int index = 0; index < static_cast<int>(std::size(kSpecs)); ++index)
        if (lower == kSpecs[index].name) return index;
    return -1;
}

// Whether the command takes that many parameters; one refused for its
// number does nothing but say so.
inline bool Takes(int index, size_t count) {
    return count >= size_t(kSpecs[index].min) && count <= size_t(kSpecs[index].max);
}

// "$cmp", "$and_cmp", "$or_cmp", known only in lower case.
inline bool IsComparison(const std::string& name) {
    return name == "$cmp" || name == "$and_cmp" || name == "$or_cmp";
}

// A comparison's three parameters read: a op b; none when op is no
// operator, which refuses the row.
inline std::optional<bool> Compare(const std::string& op, int32_t a, int32_t b) {
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    if (op == ">=") return a >= b;
    if (op == "||") return a != 0 || b != 0;
    if (op == "&&") return a != 0 && b != 0;
    return std::nullopt;
}

}  // namespace scenario_builtin
