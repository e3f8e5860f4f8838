// Reports that repeat are counted, not written: a fault met on every pass
// of a loop would otherwise fill the log and the terminal without end. One
// report said a third time in a row, or a short round of reports in turn
// (a loop meeting two faults) coming a third time, is held; what is held
// is said when the repeats stop (another report comes) or at exit, a line
// held once as itself, more as one line with its count. A longer round
// goes by as it comes until each of its reports has been written a few
// times in the run; from then on each is held, whatever comes between,
// and said with its count at exit. Nothing is dropped; the memory is a
// tally per report written.
#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

struct KestReportLine {
    std::string text;  // Shift-JIS, as reported
    bool on_stderr = false;
    bool operator==(const KestReportLine&) const = default;
};

class KestRepeatFold {
public:
    // The longest round of reports folded as a round.
    static constexpr size_t kLongestRound = 4;
    // The lines a report is said by in a run before the rest of its
    // comings are only counted: a page read again or a screen switched
    // again is still written as it comes, a ring of any length is not.
    static constexpr int kMostWritten = 8;

    // What to write for `line`, in order: what a broken round leaves to
    // say, then the line itself unless it goes on repeating. A line not to
    // be folded (a question put to the reader, each one an answer's worth)
    // is always written, and the fold starts afresh after it.
    std::vector<KestReportLine> Take(const KestReportLine& line, bool fold = true);
    // What is held, to say now (at exit); the fold starts afresh.
    std::vector<KestReportLine> Flush();
    // What Flush would say now, the fold left as it is.
    std::vector<KestReportLine> Held() const;

    // The line that says a report came `more` times after it was written.
    static std::string CountText(const std::string& text, int more);

private:
    struct LineHash {
        size_t operator()(const KestReportLine& l) const { return std::hash<std::string>()(l.text) ^ l.on_stderr; }
    };
    struct Tally {
        int written = 0;  // lines said of it, as itself or with a count
        int held = 0;     // comings held since, whatever came between
    };

    void Remember(const KestReportLine& line);
    // `line`, a report `more` times over: itself once, or its count.
    static KestReportLine Line(const KestReportLine& line, int more);
    // Says the line above, when `more` is 1 or more.
    void Say(std::vector<KestReportLine>& out, const KestReportLine& line, int more);
    // How many times the round's line `i` came.
    int RoundMore(size_t i) const;
    // What the round leaves to say; the lines before it are kept.
    std::vector<KestReportLine> EndRound();

    std::deque<KestReportLine> recent_;  // the last lines taken, two rounds' worth
    std::vector<KestReportLine> round_;  // repeating now; empty when not
    size_t at_ = 0;                      // lines of the round taken since its last whole pass
    int passes_ = 0;                     // whole passes taken
    std::unordered_map<KestReportLine, Tally, LineHash> tally_;
    std::vector<KestReportLine> held_;  // reports written their most, in the order first held
};
