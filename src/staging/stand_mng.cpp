// The stand records: which stands a page names, which are new and which
// leave.
#include "staging/stand_mng.h"

#include <algorithm>
#include <cstring>

#include "sprite/string_helpers.h"
#include "staging/sc_layer.h"
#include "store/cdb_node.h"

namespace {


// What a page says about one stand. NoteStand compares these values with the record and SetStand
// copies them into it, so both read the node in the same way.
struct StandKeys {
    std::string name;
    std::string cloth;
    int32_t face = 0;
    PlaneInfo info;
};

// A stand node's keys; missing values are made empty, as the page reads.
StandKeys ReadStandKeys(IGCDBNode* node) {
    StandKeys k;
    k.name = node->GetString("name")->GetValue();
    k.cloth = node->GetString("cloth")->GetValue();
    k.face = node->GetLong("face")->GetValue();
    ReadPlaneInfo(node->CreateNode("plane_info"), &k.info);
    return k;
}

}  // namespace

// Names are the key of the records. The pointer goes into a std::list, so it stays valid when
// other records are added or the list is sorted, until its own record is erased.
StandRecord* KestStandMng::FindStand(const std::string& name) {
    for (StandRecord& r : stands_)
        if (r.name == name) return &r;
    return nullptr;
}

// List order matters beyond drawing: BuildAutoMoves hands out places from left to right in this
// order, so a lower plane stands further left. Stands on equal planes keep their relative order.
void KestStandMng::SortStands() {
    // std::list::sort is stable.
    stands_.sort([](const StandRecord& a, const StandRecord& b) { return a.plane < b.plane; });
}

// The stand records, the changed flag and the lists of new and removed names are left as they are.
void KestStandMng::Reset() {
    ClearMoves();
    mode_ = kModeStMove;
}

void KestStandMng::ClearMoves() { moves_.clear(); }

int KestStandMng::SetMode(const char* text) {
    if (!text) return 1;
    if (std::strcmp(text, "scene") == 0) {
        mode_ = kModeScene;
    } else if (std::strcmp(text, "stmove") == 0) {
        mode_ = kModeStMove;
    } else if (std::strcmp(text, "history") == 0) {
        mode_ = kModeHistory;
    } else {
        return 1;
    }
    return 0;
}

// Compares just whether either page names a stand at all. Going from "A" to "B" keeps the mode,
// going from "A" to none sets the scene mode; a null page counts as naming none.
void KestStandMng::CheckStandPresence(IGCDBNode* page, IGCDBNode* previousPage) {
    auto names_any = [](IGCDBNode* p) {
        if (!p) return false;
        for (int n = 0; n < kStandSlots; ++n) {
            IGCDBNode* slot = p->FindNode(FormatString("plane/stand/%d", n).c_str());
            IGCDBDataString* name = slot ? slot->FindDataString("name") : nullptr;
            if (name && *name->GetValue()) return true;
        }
        return false;
    };
    // Stands coming onto an empty stage, or all leaving it: the scene
    // transition shows the change.
    if (names_any(page) != names_any(previousPage)) mode_ = kModeScene;
}

// Starts a comparison: after this, NoteStand is called for the page's stands and IsChanged gives
// the verdict. Marks left from an earlier round would hide stands that the new page no longer
// names.
void KestStandMng::ClearChanged() {
    changed_ = false;
    for (StandRecord& r : stands_) r.touched = false;
}

void KestStandMng::NoteStand(IGCDBNode* standNode) {
    if (!standNode) return;
    const StandKeys k = ReadStandKeys(standNode);
    StandRecord* r = FindStand(k.name);
    if (!r) {
        // A stand without a record raises the flag just in history mode; in scene mode IsChanged
        // raises it anyway.
        if (mode_ == kModeHistory && !k.name.empty()) changed_ = true;
        return;
    }
    r->touched = true;
    if (r->cloth != k.cloth || r->face != k.face || !(r->info == k.info)) changed_ = true;
}

// Also writes the flag, which then stays set until ClearChanged. In history mode a stand that was
// not touched counts as a change; in stmove mode only a difference found by NoteStand does.
bool KestStandMng::IsChanged() {
    if (mode_ == kModeHistory)
        for (const StandRecord& r : stands_)
            if (!r.touched) changed_ = true;
    if (mode_ == kModeScene) changed_ = true;
    return changed_;
}

// Unlike ClearChanged, this keeps what NoteStand has found out about changes.
void KestStandMng::ClearTouched() {
    for (StandRecord& r : stands_) r.touched = false;
}

// The records know nothing of this, and OnUpdate makes a stand visible again while its move is
// running.
void KestStandMng::HideStands(bool hide) {
    for (StandRecord& r : stands_)
        if (r.layer) r.layer->SetVisible(!hide);
}

void KestStandMng::SetStand(KestSprite* picture, int32_t planeIndex, int32_t changeMs, IGCDBNode* standNode) {
    if (!standNode) return;
    const StandKeys k = ReadStandKeys(standNode);
    StandRecord* r = FindStand(k.name);
    if (!r) {
        // A stand without a name is never recorded, so looking up an empty name finds nothing.
        if (k.name.empty()) return;
        StandRecord rec;
        rec.plane = planeIndex;
        rec.name = k.name;
        rec.cloth = k.cloth;
        rec.face = k.face;
        rec.layer = ref_ptr<IGScLayer>(new KestScLayer());
        rec.layer->SetSprite(picture, changeMs);
        // The layer becomes a sibling of this manager, not its child. Without a parent the record
        // is still made, but its layer hangs nowhere.
        if (KestJob* parent = GetParent()) parent->AddChild(rec.layer.get(), 0);
        rec.info = k.info;
        rec.layer->SetPlaneInfo(&rec.info);
        // Hidden until its move shows it, unless the scene transition does.
        rec.layer->SetVisible(false);
        if (mode_ == kModeScene) rec.layer->SetVisible(true);
        stands_.push_back(std::move(rec));
        SortStands();
        // Takes the name from k, as rec has been moved from. BuildAutoMoves uses this list to tell
        // arriving stands from staying ones and then empties it.
        new_names_.push_back(k.name);
        return;
    }
    if (r->plane != planeIndex) {
        r->plane = planeIndex;
        r->layer->SetSprite(picture, changeMs);
        SortStands();
        r = FindStand(k.name);
    }
    if (r->cloth != k.cloth || r->face != k.face) {
        r->cloth = k.cloth;
        r->face = k.face;
    }
    r->layer->SetSprite(picture, changeMs);
    r->info = k.info;
    r->layer->SetPlaneInfo(&r->info);
}

void KestStandMng::MarkTouched(const char* name) {
    if (StandRecord* r = FindStand(name ? name : "")) r->touched = true;
}

// Stands not touched since the marks were last cleared are leaving. Their records stay until
// OnUpdate has finished their moves.
void KestStandMng::CollectRemovedStands() {
    for (StandRecord& r : stands_) {
        if (r.touched) continue;
        // BuildAutoMoves takes the length of this list as the number of leaving stands, so a
        // second call must not add a name twice.
        if (!HasName(removed_names_, r.name)) removed_names_.push_back(r.name);
        if (mode_ == kModeScene && r.layer) r.layer->SetVisible(false);
    }
}

int32_t KestStandMng::GetPlaneIndex(const char* name) {
    StandRecord* r = FindStand(name ? name : "");
    return r ? r->plane : -1;
}

IGScLayer* KestStandMng::FindLayerByPlane(int32_t planeIndex) {
    for (StandRecord& r : stands_)
        if (r.plane == planeIndex) return r.layer.get();
    return nullptr;
}

HRESULT KestStandMng::ReadPlaneInfo(IGCDBNode* node, PlaneInfo* out) {
    // The leading :: picks the free function; without it the name would find this method.
    if (out) ::ReadPlaneInfo(node, out);
    return S_OK;
}
