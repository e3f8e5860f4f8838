/*
 * Flushes a job tree through a visitor, and turns child lists and log entries into plain strings
 * that tests can compare.
 */
#include "core/support/job_recorder.h"

namespace {
class FlushVisitor final : public kest_unknown<KestJobVisitor> {
public:
    void Invoke(KestJob* job) override { job->Flush(); }
};
}  // namespace

void WalkFrame(KestRootJob* root) {
    ref_ptr<KestJobVisitor> v(new FlushVisitor);
    root->VisitPreOrder(root, v.get());
}

std::vector<std::string> ChildNames(KestJob* job) {
    std::vector<std::string> names;
    KestJobEnumHandle* h = job->BeginEnum();
    while (KestJob* c = job->EnumNext(h)) {
        // A child that is not a RecJob still takes its place, as "?", so count and order hold.
        auto* r = dynamic_cast<RecJob*>(c);
        names.push_back(r ? r->Name() : "?");
    }
    job->EndEnum(h);
    return names;
}

// With prefix "update:", the log {"update:a", "die:b"} gives {"a"}; log order and duplicates are
// kept.
std::vector<std::string> Only(const JobLog& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& s : log)
        if (s.compare(0, prefix.size(), prefix) == 0) out.push_back(s.substr(prefix.size()));
    return out;
}
