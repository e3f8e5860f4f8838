#include "core/job.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <typeinfo>

#include "core/diag.h"
#include "core/micro_thread.h"
#include "core/root_job.h"
#include "core/sjis.h"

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

KestJobHold& KestJobHold::operator=(KestJobHold&& other) noexcept {
    if (this != &other) {
        KestJob* old = job_;
        job_ = other.job_;
        other.job_ = nullptr;
        if (old) old->Release();
    }
    return *this;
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

namespace {
// Generations of removal marks, fresh for every scan of every job, so a
// mark never outlives the scan it was posted for, not even on a job that
// a later one at the same address would take for its own.
std::atomic<uint64_t> g_removal_gens{0};
}  // namespace

KestJob::Rare& KestJob::rare() {
    if (!rare_) {
        rare_ = std::make_unique<Rare>();
        rare_->removal_gen = ++g_removal_gens;
    }
    return *rare_;
}

KestJob::~KestJob() {
    // Children are not told: no hook, no SetParent.
    // A child that outlives us must not keep a link to us (a later Detach
    // would post to a dead parent); the link is cleared without a call.
    if (rare_)
        for (KestJobRequest& req : rare_->add_queue)
            if (KestJob* j = req.job.get(); j && j->parent_ == this) j->parent_ = nullptr;
    Children children;
    children.swap(children_);
    for (auto& [priority, child] : children) {
        if (child->parent_ == this) child->parent_ = nullptr;
        child->Release();
    }
    if (rare_) {
        rare_->micro_thread.reset();
        for (KestJobEnumHandle* h : rare_->handles) delete h;
    }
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
    if (!rare_ || !rare_->micro_thread) return;
    // Hold the thread: the slice may replace it.
    ref_ptr<KestMicroThread> thread = rare_->micro_thread;
    if (!thread->Run()) Detach();
}

void KestJob::OnDetach() {
    if (!rare_ || !rare_->micro_thread) return;
    ref_ptr<KestMicroThread> thread = rare_->micro_thread;
    thread->Quit();
}

void KestJob::SetMicroThread(const ref_ptr<KestMicroThread>& thread) {
    if (thread || rare_) rare().micro_thread = thread;
}
KestMicroThread* KestJob::GetMicroThread() const { return rare_ ? rare_->micro_thread.get() : nullptr; }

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
    if (!rare_) {
        children_.erase(it);
        return;
    }
    for (KestJobEnumHandle* h : rare_->handles)
        if (h->pos == it) h->pos = after;
    for (Cursor* c : rare_->cursors) {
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
    if (!HasAdds()) return false;
    Rare& r = *rare_;
    if (!r.queued_indexed) {
        r.queued.reserve(r.add_queue.size());
        for (size_t i = 0; i < r.add_queue.size(); ++i)
            if (KestJob* queued = r.add_queue[i].job.get()) r.queued.emplace(queued, i);
        r.queued_indexed = true;
    }
    auto [first, last] = r.queued.equal_range(job);
    if (first == last) return false;
    // A cancelled request stays in the queue, empty, and the flush passes
    // over it. The references go after the index entries: releasing one
    // may run a destructor that touches this queue.
    std::vector<KestJobHold> cancelled;
    for (auto it = first; it != last; ++it) cancelled.push_back(std::move(r.add_queue[it->second].job));
    r.queued.erase(first, last);
    return true;
}

void KestJob::QueueAdd(KestJobRequest&& req) {
    KestJob* job = req.job.get();
    Rare& r = rare();
    r.add_queue.push_back(std::move(req));
    if (r.queued_indexed) r.queued.emplace(job, r.add_queue.size() - 1);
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
    // Most jobs added are leaves.
    if (children_.empty()) return false;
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
    req.job = KestJobHold(job);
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
            } else if (job) {
                // Marked on the job: the scan meets it there, with no
                // table to look it up in. A second post replaces the kind.
                Rare& r = rare();
                if (!job->MarkedForRemoval(this)) ++r.removals_pending;
                job->removal_kind_ = uint8_t(kind);
                job->removal_from_ = this;
                job->removal_gen_ = r.removal_gen;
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
        // Nothing to scan or add (a leaf, every frame): nothing to set up.
        if (children_.empty() && !HasAdds() && !HasRemovals()) return S_OK;
        Rare& r = rare();
        // This scan takes the removals posted so far; those posted during
        // it get the new generation and wait for the next pass.
        const uint64_t taken = r.removal_gen;
        r.removal_gen = ++g_removal_gens;
        r.removals_pending = 0;

        Cursor cursor;
        cursor.next = children_.begin();
        r.cursors.push_back(&cursor);
        // A hook may throw (a quit passing through a nested frame loop): the
        // scan position must not stay registered, and removals not yet
        // reached are kept for the next flush. A scan that ends normally
        // has no children left to reach.
        struct ScanGuard {
            KestJob* self;
            Cursor* cursor;
            uint64_t taken;
            ~ScanGuard() {
                Rare& r = *self->rare_;
                r.cursors.erase(std::find(r.cursors.begin(), r.cursors.end(), cursor));
                for (auto it = cursor->next; it != self->children_.end(); ++it) {
                    KestJob* child = it->second;
                    if (!child->MarkedForRemoval(self, taken)) continue;
                    child->removal_gen_ = r.removal_gen;
                    ++r.removals_pending;
                }
            }
        } guard{this, &cursor, taken};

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
            if (child->MarkedForRemoval(this, taken)) {
                how = child->removal_kind_ == KEST_JOB_REMOVE_MOVE ? KEST_JOB_REMOVE_MOVE : KEST_JOB_REMOVE;
                child->removal_kind_ = 0;
                child->removal_from_ = nullptr;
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

        if (!r.add_queue.empty()) {
            AddQueue adds;
            adds.swap(r.add_queue);
            r.queued.clear();
            r.queued_indexed = false;
            for (size_t i = 0; i < adds.size(); ++i) {
                KestJobRequest req = std::move(adds[i]);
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
                        r.add_queue.insert(r.add_queue.begin(), std::make_move_iterator(adds.begin() + ptrdiff_t(i) + 1),
                                           std::make_move_iterator(adds.end()));
                        r.queued.clear();
                        r.queued_indexed = false;
                        throw;
                    }
                }
            }
            // The queue keeps its room for the next page of adds.
            adds.clear();
            if (r.add_queue.empty()) r.add_queue.swap(adds);
        }
        if (r.add_queue.empty() && r.removals_pending == 0) return S_OK;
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
    if ((job->GetFlags() & 3) == 3) job->Invalidate(true);
    ClearRootHolds(job);
    job->ClearRoot();
}

// Only ever run when the job leaves the live tree: a move within one tree
// runs no visitor.
void KestJob::VisitDetachMove(KestJob* job) {
    if ((job->GetFlags() & 3) == 3) job->Invalidate(false);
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
    // A walk that starts on no children finds none, even if some are
    // inserted meanwhile; a leaf takes no handle.
    if (job->children_.empty()) return S_OK;
    EnumGuard guard{job, job->BeginEnum(), false};
    while (KestJob* child = job->EnumNext(guard.handle)) VisitPreOrder(child, visitor);
    return S_OK;
}

HRESULT KestJob::VisitPostOrder(KestJob* job, KestJobVisitor* visitor) {
    if (!job || !visitor) return S_OK;
    if (!job->children_.empty()) {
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
    rare().handles.push_back(h);
    return h;
}

KestJobEnumHandle* KestJob::BeginEnumReverse() {
    auto* h = new KestJobEnumHandle;
    h->reverse = true;
    h->pos = children_.end();
    rare().handles.push_back(h);
    return h;
}

bool KestJob::OwnsHandle(KestJobEnumHandle* handle, bool reverse) {
    if (!handle || !rare_ || std::find(rare_->handles.begin(), rare_->handles.end(), handle) == rare_->handles.end() ||
        handle->reverse != reverse) {
        ShowErrorMessage(ErrorBox(), "%s", SJIS("KestJob::列挙ハンドルが異常です"));
        return false;
    }
    return true;
}

void KestJob::FreeHandle(KestJobEnumHandle* handle) {
    rare_->handles.erase(std::find(rare_->handles.begin(), rare_->handles.end(), handle));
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
