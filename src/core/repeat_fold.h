// Reports that repeat those just before them are counted, not written: a
// fault met on every pass of a loop would otherwise fill the log and the
// terminal without end. One report said a third time in a row, or a short
// round of reports in turn (a loop meeting two faults) coming a third time,
// is held; what is held is said when the repeats stop (another report
// comes) or at exit, a line held once as itself, more as one line with its
// count. Nothing is dropped, and the memory is a few lines.
#pragma once
#include <deque>
#include <string>
#include <vector>

struct KestReportLine {
    std::string text;  // Shift-JIS, as reported
    bool on_stderr = false;
    bool operator==(const KestReportLine&) const = default;
};

class KestRepeatFold {
public:
    // The longest round of reports folded.
    static constexpr size_t kLongestRound = 4;

    // What to write for `line`, in order: what a broken round leaves to
    // say, then the line itself unless it goes on repeating. A line not to
    // be folded (a question put to the reader, each one an answer's worth)
    // is always written, and the fold starts afresh after it.
    std::vector<KestReportLine> Take(const KestReportLine& line, bool fold = true);
    // What is held, to say now (at exit); the fold starts afresh.
    std::vector<KestReportLine> Flush();

    // The line that says a report came `more` times after it was written.
    static std::string CountText(const std::string& text, int more);

private:
    void Remember(const KestReportLine& line);
    // What the round leaves to say; the lines before it are kept.
    std::vector<KestReportLine> EndRound();

    std::deque<KestReportLine> recent_;  // the last lines taken, two rounds' worth
    std::vector<KestReportLine> round_;  // repeating now; empty when not
    size_t at_ = 0;                      // lines of the round taken since its last whole pass
    int passes_ = 0;                     // whole passes taken
};
