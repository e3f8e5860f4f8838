// The job tree: every on-screen or timed object is a job. Changes to a tree
// attached to the root are posted and applied when the parent flushes, so a
// job may add or remove jobs from inside any job's step without disturbing
// the frame walk in progress.
#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <unordered_map>
#include <vector>

#include "core/callback_proc.h"
#include "core/ref_counter.h"
#include "core/ref_ptr.h"

class KestJob;
class KestRootJob;
class KestMicroThread;

enum KestJobRequestKind : int {
    KEST_JOB_ADD = 1,
    KEST_JOB_REMOVE = 2,
    KEST_JOB_ADD_MOVE = 3,
    KEST_JOB_REMOVE_MOVE = 4,
    KEST_JOB_INSERT_NOW = 5,
    KEST_JOB_ERASE_NOW = 6,
};

// One posted request; holds the job while it is pending.
struct KestJobRequest {
    int kind = 0;
    int priority = 0;
    ref_ptr<KestJob> job;
};

using KestJobVisitor = IGCallbackProc_v1<KestJob*>;

// A position among a job's children. It stays valid when the entry under it
// is erased: it then moves on to the entry that followed.
struct KestJobEnumHandle {
    bool reverse = false;
    // Forward: the next entry to return. Reverse: the entry after the next
    // one to return (end when the last child comes next).
    std::multimap<int, KestJob*>::iterator pos;
};

class KestJob;

// A reference held on a job across a call that may free it (a hook running
// a frame of its own). A ref_ptr would allocate; this only counts.
class KestJobHold {
public:
    explicit KestJobHold(KestJob* job);
    ~KestJobHold();
    KestJobHold(const KestJobHold&) = delete;
    KestJobHold& operator=(const KestJobHold&) = delete;

private:
    KestJob* job_;
};

// Holds back the flush an unattached job owes each change to its children
// (AddChild and Detach flush at once where no frame walk would) until the
// batch ends, which flushes once if the job is still unattached: many
// changes to one job cost one pass over its children, not one each.
// Batches nest; the job must outlive the batch.
class KestJobBatch {
public:
    explicit KestJobBatch(KestJob* job);
    ~KestJobBatch();
    KestJobBatch(const KestJobBatch&) = delete;
    KestJobBatch& operator=(const KestJobBatch&) = delete;

private:
    KestJob* job_;
};

class KestJob : public kest_unknown<IUnknown> {
public:
    using Children = std::multimap<int, KestJob*>;

    KestJob();
    ~KestJob() override;

    virtual KestRootJob* GetRoot();
    virtual KestJob* GetParent();
    virtual int GetPriority();
    virtual HRESULT AddChild(KestJob* child, int priority);
    virtual HRESULT Detach();
    virtual bool HasParent();
    virtual int GetFlags();
    virtual HRESULT SetFlags(int flags);
    virtual void SetKeep();
    virtual bool IsKeep();
    virtual KestJobEnumHandle* BeginEnum();
    virtual KestJob* EnumNext(KestJobEnumHandle* handle);
    virtual HRESULT EndEnum(KestJobEnumHandle* handle);
    virtual KestJobEnumHandle* BeginEnumReverse();
    virtual KestJob* EnumNextReverse(KestJobEnumHandle* handle);
    virtual HRESULT EndEnumReverse(KestJobEnumHandle* handle);
    // Hooks: becoming attached, the per-frame step, being removed from an
    // attached tree.
    virtual void OnAttach();
    virtual void OnUpdate();
    virtual void OnDetach();
    virtual void Reserved();
    virtual HRESULT Post(int kind, KestJob* job, int priority);
    virtual HRESULT Flush();
    virtual HRESULT SetParent(KestJob* parent, int priority);
    virtual void SetRoot(KestRootJob* root);
    virtual void ClearRoot();
    // Both visit the subtree of job; the receiver only carries the recursion.
    virtual HRESULT VisitPreOrder(KestJob* job, KestJobVisitor* visitor);
    virtual HRESULT VisitPostOrder(KestJob* job, KestJobVisitor* visitor);

    // The visitors the tree builds, bound to the parent that flushes.
    void VisitAttach(KestJob* job);
    void VisitAttachMove(KestJob* job);
    void VisitDetach(KestJob* job);
    void VisitDetachMove(KestJob* job);

    // The micro-thread run one slice per frame by OnUpdate.
    void SetMicroThread(const ref_ptr<KestMicroThread>& thread);
    KestMicroThread* GetMicroThread() const;

    // True while the job is attached to a root.
    bool IsAttached() { return GetRoot() != nullptr; }
    size_t GetChildCount() const { return children_.size(); }
    // Sizes the table of pending removals for n more, so that detaching
    // many children at once does not regrow it step by step.
    void ReserveRemovals(size_t n) { removals_.reserve(removals_.size() + n); }
    // The frame walk marks each job it visits; false when this walk (a
    // number that no other frame shares) has visited the job already.
    bool MarkWalked(uint64_t walk) {
        if (walk_ == walk) return false;
        walk_ = walk;
        return true;
    }

private:
    friend class KestJobBatch;
    struct Cursor;
    using AddQueue = std::list<KestJobRequest>;

    ref_ptr<KestJobVisitor> MakeVisitor(void (KestJob::*method)(KestJob*));
    Children::iterator InsertChild(int priority, KestJob* job);
    void EraseChild(Children::iterator it);
    bool HoldsChild(KestJob* job);
    bool CancelQueuedAdds(KestJob* job);
    void QueueAdd(KestJobRequest&& req);
    // The flush an unattached job owes a change, unless a batch holds it.
    void FlushUnattached();
    // Takes a listed child out at once for a move to another parent,
    // running the move's detach visitor when this job is attached.
    void TakeOutForMove(KestJob* child);
    // Whether job is below this one by the children lists.
    bool HasDescendant(KestJob* job);
    bool OwnsHandle(KestJobEnumHandle* handle, bool reverse);
    void FreeHandle(KestJobEnumHandle* handle);

    Children children_;
    AddQueue add_queue_;
    // Where each queued job stands in add_queue_: a cancelled add is found
    // at once, however long the queue. Built at the first cancel and kept
    // from then on, so a queue that is only filled and flushed (a page of
    // glyphs) costs no index.
    std::unordered_multimap<KestJob*, AddQueue::iterator> queued_;
    bool queued_indexed_ = false;
    int batch_depth_ = 0;
    bool flush_owed_ = false;
    std::unordered_map<KestJob*, KestJobRequest> removals_;
    KestJob* parent_ = nullptr;
    KestRootJob* root_ = nullptr;
    int priority_ = 0;
    bool keep_ = false;
    uint64_t walk_ = 0;
    int flags_ = 0;
    ref_ptr<KestMicroThread> micro_thread_;
    // Live positions into children_: enumeration handles and flush scans.
    std::vector<KestJobEnumHandle*> handles_;
    std::vector<Cursor*> cursors_;
};
