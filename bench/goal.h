// What each row of a bench is held to, in its label: its goal with the
// figure and the verdict, "goal: WHAT <= LIMIT UNIT: FIGURE (met)" or
// "(MISSED)", or that it is a reference with no goal of its own.
// scripts/bench-all fails on a row that says neither and names the rows
// that missed.
#pragma once
#include <cmath>
#include <cstdio>
#include <string>

namespace bench {

// Three significant digits, whole numbers from 100 up.
inline std::string Figure(double v) {
    char text[32];
    std::snprintf(text, sizeof text, std::fabs(v) >= 100 ? "%.0f" : "%.3g", v);
    return text;
}

inline std::string Verdict(const std::string& what, const char* relation, double value, double limit,
                           const std::string& unit, bool met) {
    return "goal: " + what + " " + relation + " " + Figure(limit) + (unit.empty() ? "" : " " + unit) + ": " +
           Figure(value) + (met ? " (met)" : " (MISSED)");
}

inline std::string AtMost(const std::string& what, double value, double limit, const std::string& unit = "") {
    return Verdict(what, "<=", value, limit, unit, value <= limit);
}

inline std::string AtLeast(const std::string& what, double value, double limit, const std::string& unit = "") {
    return Verdict(what, ">=", value, limit, unit, value >= limit);
}

inline std::string Reference(const std::string& what) { return "reference: " + what; }

}  // namespace bench
