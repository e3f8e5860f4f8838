#include "core/repeat_fold.h"

#include <algorithm>

#include "core/diag.h"

std::string KestRepeatFold::CountText(const std::string& text, int more) {
    return KestFormat("%s (came %d more times; the repeats are not written)", text.c_str(), more);
}

void KestRepeatFold::Remember(const KestReportLine& line) {
    recent_.push_back(line);
    if (recent_.size() > 2 * kLongestRound) recent_.pop_front();
}

KestReportLine KestRepeatFold::Line(const KestReportLine& line, int more) {
    return more == 1 ? line : KestReportLine{CountText(line.text, more), line.on_stderr};
}

void KestRepeatFold::Say(std::vector<KestReportLine>& out, const KestReportLine& line, int more) {
    if (more < 1) return;
    out.push_back(Line(line, more));
    ++tally_[line].written;
}

// The lines of a pass broken off came once more than the others.
int KestRepeatFold::RoundMore(size_t i) const { return passes_ + (i < at_ ? 1 : 0); }

std::vector<KestReportLine> KestRepeatFold::Take(const KestReportLine& line, bool fold) {
    if (!fold) {
        std::vector<KestReportLine> out = Flush();
        out.push_back(line);
        return out;
    }
    std::vector<KestReportLine> out;
    if (!round_.empty() && line == round_[at_]) {
        if (++at_ == round_.size()) {
            at_ = 0;
            ++passes_;
        }
        Remember(line);
        return out;
    }
    // Written its most: held whatever comes between, and a round going on
    // is left to go on.
    if (auto t = tally_.find(line); t != tally_.end() && t->second.written >= kMostWritten) {
        if (t->second.held++ == 0) held_.push_back(line);
        return out;
    }
    if (!round_.empty()) out = EndRound();
    // The shortest round that has come twice in a row and that the line
    // starts a third time: a report met twice, or a pair met twice in
    // turn, is still written as it comes.
    const size_t n = recent_.size();
    for (size_t period = 1; 2 * period <= n; ++period) {
        if (recent_[n - period] != line) continue;
        if (!std::equal(recent_.end() - static_cast<std::ptrdiff_t>(period), recent_.end(),
                        recent_.end() - static_cast<std::ptrdiff_t>(2 * period)))
            continue;
        round_.assign(recent_.end() - static_cast<std::ptrdiff_t>(period), recent_.end());
        at_ = 1;
        if (at_ == round_.size()) {
            at_ = 0;
            passes_ = 1;
        }
        Remember(line);
        return out;
    }
    Say(out, line, 1);
    Remember(line);
    return out;
}

std::vector<KestReportLine> KestRepeatFold::Held() const {
    std::vector<KestReportLine> out;
    for (size_t i = 0; i < round_.size(); ++i)
        if (const int more = RoundMore(i); more > 0) out.push_back(Line(round_[i], more));
    for (const KestReportLine& line : held_) out.push_back(Line(line, tally_.at(line).held));
    return out;
}

std::vector<KestReportLine> KestRepeatFold::Flush() {
    std::vector<KestReportLine> out = Held();
    EndRound();
    recent_.clear();
    tally_.clear();
    held_.clear();
    return out;
}

std::vector<KestReportLine> KestRepeatFold::EndRound() {
    std::vector<KestReportLine> out;
    for (size_t i = 0; i < round_.size(); ++i) Say(out, round_[i], RoundMore(i));
    round_.clear();
    at_ = 0;
    passes_ = 0;
    return out;
}
