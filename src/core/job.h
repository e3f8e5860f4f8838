// The job tree: every on-screen or timed object is a job. Changes to a tree
// attached to the root are posted and applied when the parent flushes, so a
// job may add or remove jobs from inside any job's step without disturbing
// the frame walk in progress.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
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

// A reference held on a job across a call that may free it (a hook running
// a frame of its own), or while a request for it is pending. A ref_ptr
// would allocate a block each time; this only counts.
class KestJobHold {
public:
    KestJobHold() = default;
    explicit KestJobHold(KestJob* job);
    ~KestJobHold();
    KestJobHold(KestJobHold&& other) noexcept : job_(other.job_) { other.job_ = nullptr; }
    KestJobHold& operator=(KestJobHold&& other) noexcept;
    KestJobHold(const KestJobHold&) = delete;
    KestJobHold& operator=(const KestJobHold&) = delete;

    KestJob* get() const { return job_; }

private:
    KestJob* job_ = nullptr;
};

// One posted request; holds the job while it is pending.
struct KestJobRequest {
    int kind = 0;
    int priority = 0;
    KestJobHold job;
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
    // A job drawn and taking input leaves the live tree: its drawn area turns
    // dirty and, with reset, its draw states start again. Only sprites draw;
    // the tree asks through this and so needs no sprite.
    virtual void Invalidate(bool reset) { (void)reset; }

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
    using AddQueue = std::vector<KestJobRequest>;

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

    // What only some jobs need: parents that add, remove, enumerate or
    // flush, jobs that run a micro-thread. Allocated at first use, so a
    // leaf (a glyph of a long page) stays small.
    struct Rare {
        AddQueue add_queue;
        // Where each queued job stands in add_queue: a cancelled add is
        // found at once, however long the queue. Built at the first cancel
        // and kept from then on, so a queue that is only filled and
        // flushed (a page of glyphs) costs no index.
        std::unordered_multimap<KestJob*, size_t> queued;
        bool queued_indexed = false;
        // Removals are marked on the jobs themselves (removal_from_): a
        // mark counts while it names this job and this generation, which
        // each scan renews, so a mark the scan did not meet lapses with it.
        uint64_t removal_gen = 0;
        size_t removals_pending = 0;
        ref_ptr<KestMicroThread> micro_thread;
        // Live positions into children_: enumeration handles and flush
        // scans.
        std::vector<KestJobEnumHandle*> handles;
        std::vector<Cursor*> cursors;
    };
    Rare& rare();
    bool HasAdds() const { return rare_ && !rare_->add_queue.empty(); }
    bool HasRemovals() const { return rare_ && rare_->removals_pending != 0; }
    // Whether this job carries a removal posted to parent in generation gen;
    // without gen, for the parent's next scan.
    bool MarkedForRemoval(const KestJob* parent, uint64_t gen) const {
        return removal_kind_ && removal_from_ == parent && removal_gen_ == gen;
    }
    bool MarkedForRemoval(const KestJob* parent) const {
        return MarkedForRemoval(parent, parent->rare_->removal_gen);
    }

    // The counts first: they fill the base's tail.
    int priority_ = 0;
    int flags_ = 0;
    int batch_depth_ = 0;
    bool flush_owed_ = false;
    bool keep_ = false;
    // A posted removal: its kind, the parent it was posted to and that
    // parent's generation then.
    uint8_t removal_kind_ = 0;
    Children children_;
    std::unique_ptr<Rare> rare_;
    KestJob* parent_ = nullptr;
    KestRootJob* root_ = nullptr;
    uint64_t walk_ = 0;
    KestJob* removal_from_ = nullptr;
    uint64_t removal_gen_ = 0;
};
