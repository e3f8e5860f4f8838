#include "core/job.h"

#include <algorithm>
#include <exception>
#include <typeinfo>

#include "core/diag.h"
#include "core/micro_thread.h"
#include "core/root_job.h"
#include "core/sjis.h"
#include "sprite/sprite.h"

// The scan position of a Flush: the child being decided and the one after.
struct KestJob::Cursor {
    Children::iterator cur;
    Children::iterator next;
    bool cur_erased = false;
};

KestJobHold::KestJobHold(KestJob* job) : job_(job) {
    if (job_) job_->AddRef();
}

KestJobHold::~KestJobHold() {
    if (job_) job_->Release();
}

// The job is not held: a batch may run inside its constructor, before
// anyone holds it.
KestJobBatch::KestJobBatch(KestJob* job) : job_(job) {
    if (job_) ++job_->batch_depth_;
}

KestJobBatch::~KestJobBatch() {
    if (!job_ || --job_->batch_depth_ > 0 || !job_->flush_owed_) return;
    job_->flush_owed_ = false;
    // Attached meanwhile: the frame walk flushes it.
    if (!job_->IsAttached()) job_->Flush();
}

KestJob::KestJob() = default;

KestJob::~KestJob() {
    // Children are not told: no hook, no SetParent.
    // A child that outlives us must not keep a link to us (a later Detach
    // would post to a dead parent); the link is cleared without a call.
    for (KestJobRequest& req : add_queue_)
        if (KestJob* j = req.job.get(); j && j->parent_ == this) j->parent_ = nullptr;
    Children children;
    children.swap(children_);
    for (auto& [priority, child] : children) {
        if (child->parent_ == this) child->parent_ = nullptr;
        child->Release();
    }
    micro_thread_.reset();
    for (KestJobEnumHandle* h : handles_) delete h;
}

KestRootJob* KestJob::GetRoot() { return root_; }
KestJob* KestJob::GetParent() { return parent_; }
int KestJob::GetPriority() { return priority_; }
bool KestJob::HasParent() { return parent_ != nullptr; }
int KestJob::GetFlags() { return flags_; }
HRESULT KestJob::SetFlags(int flags) {
    flags_ = flags;
    return S_OK;
}
void KestJob::SetKeep() { keep_ = true; }
bool KestJob::IsKeep() { return keep_; }
void KestJob::OnAttach() {}
void KestJob::Reserved() {}

void KestJob::OnUpdate() {
    if (!micro_thread_) return;
    // Hold the thread: the slice may replace it.
    ref_ptr<KestMicroThread> thread = micro_thread_;
    if (!thread->Run()) Detach();
}

void KestJob::OnDetach() {
    if (!micro_thread_) return;
    ref_ptr<KestMicroThread> thread = micro_thread_;
    thread->Quit();
}

void KestJob::SetMicroThread(const ref_ptr<KestMicroThread>& thread) { micro_thread_ = thread; }
KestMicroThread* KestJob::GetMicroThread() const { return micro_thread_.get(); }

HRESULT KestJob::SetParent(KestJob* parent, int priority) {
    parent_ = parent;
    priority_ = priority;
    return S_OK;
}

void KestJob::SetRoot(KestRootJob* root) { root_ = root; }
void KestJob::ClearRoot() { root_ = nullptr; }

KestJob::Children::iterator KestJob::InsertChild(int priority, KestJob* job) {
    // upper_bound keeps equal priorities in insertion order.
    return children_.insert(children_.upper_bound(priority), {priority, job});
}

void KestJob::EraseChild(Children::iterator it) {
    Children::iterator after = std::next(it);
    for (KestJobEnumHandle* h : handles_)
        if (h->pos == it) h->pos = after;
    for (Cursor* c : cursors_) {
        if (c->next == it) c->next = after;
        if (c->cur == it) {
            c->cur = children_.end();
            c->cur_erased = true;
        }
    }
    children_.erase(it);
}

bool KestJob::HoldsChild(KestJob* job) {
    return std::any_of(children_.begin(), children_.end(), [job](const auto& e) { return e.second == job; });
}

bool KestJob::CancelQueuedAdds(KestJob* job) {
    if (add_queue_.empty()) return false;
    if (!queued_indexed_) {
        queued_.reserve(add_queue_.size());
        for (auto it = add_queue_.begin(); it != add_queue_.end(); ++it) queued_.emplace(it->job.get(), it);
        queued_indexed_ = true;
    }
    auto [first, last] = queued_.equal_range(job);
    if (first == last) return false;
    // The requests go after the index entries: releasing one may run a
    // destructor that touches this queue.
    AddQueue cancelled;
    for (auto it = first; it != last; ++it) cancelled.splice(cancelled.end(), add_queue_, it->second);
    queued_.erase(first, last);
    return true;
}

void KestJob::QueueAdd(KestJobRequest&& req) {
    KestJob* job = req.job.get();
    add_queue_.push_back(std::move(req));
    if (queued_indexed_) queued_.emplace(job, std::prev(add_queue_.end()));
}

void KestJob::FlushUnattached() {
    if (batch_depth_ > 0) {
        flush_owed_ = true;
        return;
    }
    Flush();
}

HRESULT KestJob::AddChild(KestJob* child, int priority) {
    if (!child) return S_OK;
    // A job cannot become its own descendant, by the parent links or by
    // the children lists.
    for (KestJob* p = this; p; p = p->GetParent())
        if (p == child) return E_FAIL;
    if (child->HasDescendant(this)) return E_FAIL;

    KestJob* old = child->GetParent();
    // A parent link whose add is still queued (or was cancelled) is not a
    // place in that parent: take the job out of the queue and add it anew,
    // so no parent ever lists a child it holds no reference on.
    if (old && !old->HoldsChild(child)) {
        ref_ptr<KestJob> keep(child);
        old->CancelQueuedAdds(child);
        child->SetParent(nullptr, 0);
        old = nullptr;
    }

    if (!old) {
        Post(KEST_JOB_ADD, child, priority);
        child->SetParent(this, priority);
        if (!IsAttached()) FlushUnattached();
    } else if (child->GetPriority() == priority) {
        // Already there under this priority.
    } else if (IsAttached() && old->GetRoot() == GetRoot()) {
        // Within one live tree: moved at once, no visitor, the root stays.
        old->Post(KEST_JOB_ERASE_NOW, child, 0);
        Post(KEST_JOB_INSERT_NOW, child, priority);
        child->SetParent(this, priority);
    } else {
        // Into another tree, or between parents outside any: the job leaves
        // its old parent at once, so it is never listed under two, and
        // joins this one as a new child, attached here exactly once at this
        // job's flush.
        ref_ptr<KestJob> keep(child);
        old->TakeOutForMove(child);
        // A hook of the move may have placed the job already.
        if (child->GetParent()) return S_OK;
        Post(KEST_JOB_ADD, child, priority);
        child->SetParent(this, priority);
        if (!IsAttached()) FlushUnattached();
    }
    return S_OK;
}

void KestJob::TakeOutForMove(KestJob* child) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->second != child) continue;
        EraseChild(it);
        break;
    }
    if (child->GetParent() == this) child->SetParent(nullptr, 0);
    // The caller holds the job: the parent's reference can go first, so a
    // hook that throws below leaves nothing behind.
    child->Release();
    if (IsAttached()) {
        ref_ptr<KestJobVisitor> v = MakeVisitor(&KestJob::VisitDetachMove);
        VisitPostOrder(child, v.get());
    }
}

bool KestJob::HasDescendant(KestJob* job) {
    std::vector<KestJob*> pending{this};
    while (!pending.empty()) {
        KestJob* j = pending.back();
        pending.pop_back();
        for (const auto& [priority, c] : j->children_) {
            if (c == job) return true;
            pending.push_back(c);
        }
    }
    return false;
}

HRESULT KestJob::Detach() {
    KestJob* parent = parent_;
    if (!parent) return S_OK;
    parent->Post(KEST_JOB_REMOVE, this, 0);
    if (!IsAttached()) parent->FlushUnattached();
    return S_OK;
}

HRESULT KestJob::Post(int kind, KestJob* job, int priority) {
    KestJobRequest req;
    req.kind = kind;
    req.priority = priority;
    req.job = ref_ptr<KestJob>(job);
    switch (kind) {
        case KEST_JOB_ADD:
        case KEST_JOB_ADD_MOVE:
            QueueAdd(std::move(req));
            break;
        case KEST_JOB_REMOVE:
        case KEST_JOB_REMOVE_MOVE:
            if (CancelQueuedAdds(job)) {
                // The add never happened: the job is not this job's child.
                if (job && job->GetParent() == this) job->SetParent(nullptr, 0);
            } else {
                removals_[job] = std::move(req);
            }
            break;
        case KEST_JOB_INSERT_NOW:
            InsertChild(priority, job);
            break;
        case KEST_JOB_ERASE_NOW:
            for (auto it = children_.begin(); it != children_.end(); ++it) {
                if (it->second == job) {
                    EraseChild(it);
                    break;
                }
            }
            break;
        default:
            ShowErrorMessage(ErrorBox(), "%s", SJIS("不正なタスクです"));
            break;
    }
    return S_OK;
}

ref_ptr<KestJobVisitor> KestJob::MakeVisitor(void (KestJob::*method)(KestJob*)) {
    return ref_ptr<KestJobVisitor>(new KestClassCallBackProc_mv1<KestJob, KestJob*>(this, method));
}

HRESULT KestJob::Flush() {
    if (IsAttached()) OnUpdate();
    for (;;) {
        std::unordered_map<KestJob*, KestJobRequest> taken;
        taken.swap(removals_);

        Cursor cursor;
        cursor.next = children_.begin();
        cursors_.push_back(&cursor);
        // A hook may throw (a quit passing through a nested frame loop): the
        // scan position must not stay registered, and removals not yet
        // reached are kept for the next flush.
        struct ScanGuard {
            KestJob* self;
            Cursor* cursor;
            std::unordered_map<KestJob*, KestJobRequest>* taken;
            ~ScanGuard() {
                self->cursors_.erase(std::find(self->cursors_.begin(), self->cursors_.end(), cursor));
                for (auto& [job, req] : *taken) self->removals_.emplace(job, std::move(req));
            }
        } guard{this, &cursor, &taken};

        while (cursor.next != children_.end()) {
            cursor.cur = cursor.next;
            cursor.cur_erased = false;
            ++cursor.next;
            KestJob* child = cursor.cur->second;

            int how = 0;  // 0 stays, KEST_JOB_REMOVE or KEST_JOB_REMOVE_MOVE
            if (!child->IsKeep()) {
                child->AddRef();
                if (child->Release() == 1) how = KEST_JOB_REMOVE;
            }
            auto found = taken.find(child);
            if (found != taken.end()) {
                how = found->second.kind == KEST_JOB_REMOVE_MOVE ? KEST_JOB_REMOVE_MOVE : KEST_JOB_REMOVE;
                taken.erase(found);
            }
            if (!how) continue;

            std::exception_ptr failure;
            if (IsAttached()) {
                ref_ptr<KestJobVisitor> v =
                    MakeVisitor(how == KEST_JOB_REMOVE ? &KestJob::VisitDetach : &KestJob::VisitDetachMove);
                try {
                    VisitPostOrder(child, v.get());
                } catch (...) {
                    // Finish taking the child out before passing it on, so
                    // the tree stays whole.
                    failure = std::current_exception();
                }
            }
            // A hook may have moved the child elsewhere already; then the
            // reference went with it.
            if (!cursor.cur_erased) {
                // After a move the link may already name the new parent.
                if (child->GetParent() == this) child->SetParent(nullptr, 0);
                EraseChild(cursor.cur);
                child->Release();
            }
            if (failure) std::rethrow_exception(failure);
        }
        taken.clear();

        if (!add_queue_.empty()) {
            AddQueue adds;
            adds.swap(add_queue_);
            queued_.clear();
            queued_indexed_ = false;
            while (!adds.empty()) {
                KestJobRequest req = std::move(adds.front());
                adds.pop_front();
                KestJob* job = req.job.get();
                if (!job) continue;
                job->AddRef();
                job->SetParent(this, req.priority);
                InsertChild(req.priority, job);
                if (IsAttached()) {
                    ref_ptr<KestJobVisitor> v =
                        MakeVisitor(req.kind == KEST_JOB_ADD ? &KestJob::VisitAttach : &KestJob::VisitAttachMove);
                    try {
                        VisitPreOrder(job, v.get());
                    } catch (...) {
                        // The additions not reached wait for the next flush.
                        // The index, if any, is rebuilt at the next cancel.
                        add_queue_.splice(add_queue_.begin(), adds);
                        queued_.clear();
                        queued_indexed_ = false;
                        throw;
                    }
                }
            }
        }
        if (add_queue_.empty() && removals_.empty()) return S_OK;
    }
}

void KestJob::VisitAttach(KestJob* job) {
    job->SetRoot(GetRoot());
    job->OnAttach();
}

void KestJob::VisitAttachMove(KestJob* job) { job->SetRoot(GetRoot()); }

namespace {
// A job leaving its root's tree takes none of the root's pointers with it:
// capture, then focus (with its focus-out call), then modal root.
void ClearRootHolds(KestJob* job) {
    KestRootJob* root = job->GetRoot();
    if (!root) return;
    if (root->GetCapture() == job) root->SetCapture(nullptr);
    if (root->GetFocus() == job) root->SetFocus(nullptr);
    if (root->GetModalRoot() == job) root->SetModalRoot(nullptr);
}
}  // namespace

void KestJob::VisitDetach(KestJob* job) {
    job->OnDetach();
    if ((job->GetFlags() & 3) == 3)
        if (auto* sprite = dynamic_cast<KestSprite*>(job)) sprite->Invalidate(true);
    ClearRootHolds(job);
    job->ClearRoot();
}

// Only ever run when the job leaves the live tree: a move within one tree
// runs no visitor.
void KestJob::VisitDetachMove(KestJob* job) {
    if ((job->GetFlags() & 3) == 3)
        if (auto* sprite = dynamic_cast<KestSprite*>(job)) sprite->Invalidate(false);
    ClearRootHolds(job);
    job->ClearRoot();
}

namespace {
// Frees an enumeration handle however the walk ends.
struct EnumGuard {
    KestJob* job;
    KestJobEnumHandle* handle;
    bool reverse;
    ~EnumGuard() {
        if (reverse) {
            job->EndEnumReverse(handle);
        } else {
            job->EndEnum(handle);
        }
    }
};
}  // namespace

HRESULT KestJob::VisitPreOrder(KestJob* job, KestJobVisitor* visitor) {
    if (!job || !visitor) return S_OK;
    // The visitor may run a frame that frees the job (its step waiting in
    // a loop of frames): held while its subtree is walked. The receiver is
    // its caller's to hold; a root job walking itself may be dying.
    KestJobHold hold(job != this ? job : nullptr);
    visitor->Invoke(job);
    EnumGuard guard{job, job->BeginEnum(), false};
    while (KestJob* child = job->EnumNext(guard.handle)) VisitPreOrder(child, visitor);
    return S_OK;
}

HRESULT KestJob::VisitPostOrder(KestJob* job, KestJobVisitor* visitor) {
    if (!job || !visitor) return S_OK;
    {
        EnumGuard guard{job, job->BeginEnumReverse(), true};
        while (KestJob* child = job->EnumNextReverse(guard.handle)) VisitPostOrder(child, visitor);
    }
    visitor->Invoke(job);
    return S_OK;
}

KestJobEnumHandle* KestJob::BeginEnum() {
    auto* h = new KestJobEnumHandle;
    h->reverse = false;
    h->pos = children_.begin();
    handles_.push_back(h);
    return h;
}

KestJobEnumHandle* KestJob::BeginEnumReverse() {
    auto* h = new KestJobEnumHandle;
    h->reverse = true;
    h->pos = children_.end();
    handles_.push_back(h);
    return h;
}

bool KestJob::OwnsHandle(KestJobEnumHandle* handle, bool reverse) {
    if (!handle || std::find(handles_.begin(), handles_.end(), handle) == handles_.end() ||
        handle->reverse != reverse) {
        ShowErrorMessage(ErrorBox(), "%s", SJIS("KestJob::列挙ハンドルが異常です"));
        return false;
    }
    return true;
}

void KestJob::FreeHandle(KestJobEnumHandle* handle) {
    handles_.erase(std::find(handles_.begin(), handles_.end(), handle));
    delete handle;
}

KestJob* KestJob::EnumNext(KestJobEnumHandle* handle) {
    if (!OwnsHandle(handle, false)) return nullptr;
    if (handle->pos == children_.end()) return nullptr;
    KestJob* job = handle->pos->second;
    ++handle->pos;
    return job;
}

KestJob* KestJob::EnumNextReverse(KestJobEnumHandle* handle) {
    if (!OwnsHandle(handle, true)) return nullptr;
    if (handle->pos == children_.begin()) return nullptr;
    --handle->pos;
    return handle->pos->second;
}

HRESULT KestJob::EndEnum(KestJobEnumHandle* handle) {
    if (OwnsHandle(handle, false)) FreeHandle(handle);
    return S_OK;
}

HRESULT KestJob::EndEnumReverse(KestJobEnumHandle* handle) {
    if (OwnsHandle(handle, true)) FreeHandle(handle);
    return S_OK;
}
