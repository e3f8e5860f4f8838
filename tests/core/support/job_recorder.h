// Test doubles for the job tree: jobs that record their hooks and the
// sprite calls made on them, and one frame walk of a root job.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/root_job.h"
#include "sprite/sprite.h"
#include "sprite/ui_sprite.h"

using JobLog = std::vector<std::string>;

// A sprite runs no micro-thread; the recorder keeps the job's own hooks so
// the tree's micro-thread handling can be tested through it.
class RecJob : public KestUISprite {
public:
    RecJob(JobLog* log, std::string name) : log_(log), name_(std::move(name)) {}
    ~RecJob() override {
        if (log_) log_->push_back("die:" + name_);
    }
    void OnAttach() override { Note("attach"); if (on_attach) on_attach(); }
    void OnUpdate() override {
        Note("update");
        KestJob::OnUpdate();
        if (on_update) on_update();
    }
    void OnDetach() override {
        Note("detach");
        KestJob::OnDetach();
        if (on_detach) on_detach();
    }
    void Invalidate(bool reset) override { Note(reset ? "invalidate:reset" : "invalidate:keep"); }
    void OnFocusIn() override { Note("focusin"); }
    void OnFocusOut() override { Note("focusout"); }

    const std::string& Name() const { return name_; }
    std::function<void()> on_attach, on_update, on_detach;

private:
    void Note(const char* what) {
        if (log_) log_->push_back(std::string(what) + ":" + name_);
    }
    JobLog* log_;
    std::string name_;
};

// The frame walk: every job in pre-order, each flushed before its children
// are enumerated.
void WalkFrame(KestRootJob* root);

// Names of a job's children in enumeration order.
std::vector<std::string> ChildNames(KestJob* job);

// The entries of log that begin with prefix, prefix removed.
std::vector<std::string> Only(const JobLog& log, const std::string& prefix);
