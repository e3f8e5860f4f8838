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

std::vector<KestReportLine> KestRepeatFold::Take(const KestReportLine& line, bool fold) {
    if (!fold) {
        std::vector<KestReportLine> out = Flush();
        out.push_back(line);
        return out;
    }
    std::vector<KestReportLine> out;
    if (!round_.empty()) {
        if (line == round_[at_]) {
            if (++at_ == round_.size()) {
                at_ = 0;
                ++passes_;
            }
            Remember(line);
            return out;
        }
        out = EndRound();
    }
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
    out.push_back(line);
    Remember(line);
    return out;
}

std::vector<KestReportLine> KestRepeatFold::Flush() {
    recent_.clear();
    return EndRound();
}

std::vector<KestReportLine> KestRepeatFold::EndRound() {
    std::vector<KestReportLine> out;
    for (size_t i = 0; i < round_.size(); ++i) {
        // The lines of a pass broken off came once more than the others.
        const int more = passes_ + (i < at_ ? 1 : 0);
        if (more == 1) out.push_back(round_[i]);
        else if (more > 1) out.push_back({CountText(round_[i].text, more), round_[i].on_stderr});
    }
    round_.clear();
    at_ = 0;
    passes_ = 0;
    return out;
}
