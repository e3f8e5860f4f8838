// The stand manager: the character stands on screen, one record and one
// layer per character, which stands come, stay and leave from page to
// page, and their motion along point paths.
#pragma once
#include <algorithm>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/counter.h"
#include "core/job.h"
#include "core/ref_ptr.h"
#include "staging/plane_info.h"

class IGCDBNode;
class IGScLayer;
class KestSprite;

// The stand slots of a page: "plane/stand/0" to "plane/stand/9".
constexpr int kStandSlots = 10;

struct StandRecord {
    int32_t plane = -1;
    std::string name;
    std::string cloth;
    int32_t face = 0;
    ref_ptr<IGScLayer> layer;
    bool touched = false;
    PlaneInfo info;
};

// Whether the list holds the name.
inline bool HasName(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// One stand's path: "move/num" points "move/%d" with "pos" [x, y] and
// "time" (ms per segment). The clock's state is the segment, -1 before the
// move starts.
struct StandMove {
    int32_t level = 3;
    int32_t fadeKind = 0;  // 0 none, 1 in, 2 out
    KestTimeCounter clock;
    ref_ptr<IGCDBNode> path;
};

class KestStandMng : public KestJob {
public:
    enum Mode : int32_t { kModeStMove = 0, kModeScene = 1, kModeHistory = 2 };
    enum Fade : int32_t { kFadeNone = 0, kFadeIn = 1, kFadeOut = 2 };

    KestStandMng() = default;
    ~KestStandMng() override = default;

    void OnUpdate() override;
    virtual void OnMoveStarted(const char* name) { (void)name; }
    virtual void OnMoveFinished(const char* name, int cut) {
        (void)name;
        (void)cut;
    }

    void Reset();
    void ClearMoves();
    void ClearMode() { mode_ = kModeStMove; }
    // "scene", "stmove" or "history": 0; other text: non-zero, mode kept.
    int SetMode(const char* text);
    int32_t GetMode() const { return mode_; }
    void CheckStandPresence(IGCDBNode* page, IGCDBNode* previousPage);
    void ClearChanged();
    void NoteStand(IGCDBNode* standNode);
    bool IsChanged();
    void ClearTouched();
    void HideStands(bool hide);
    // Creates or updates the stand that standNode names, showing picture.
    void SetStand(KestSprite* picture, int32_t planeIndex, int32_t changeMs, IGCDBNode* standNode);
    void MarkTouched(const char* name);
    void CollectRemovedStands();
    int32_t GetPlaneIndex(const char* name);
    IGScLayer* FindLayerByPlane(int32_t planeIndex);
    void BuildAutoMoves();
    void AddMove(const char* name, const char* points, const char* time, int32_t level, int32_t fadeKind);
    void FinishMoves(int32_t level);
    bool IsMoving() const { return !moves_.empty(); }
    // Only moves whose stand has a record: a move for a character not on
    // screen is passed over by every step and would never end.
    bool IsAnyStandMoving();
    HRESULT ReadPlaneInfo(IGCDBNode* node, PlaneInfo* out);

    const std::list<StandRecord>& GetStands() const { return stands_; }
    StandMove* FindMove(const char* name);
    const std::vector<std::string>& GetRemovedNames() const { return removed_names_; }

protected:
    // Moves wait while a scene transition is shown.
    virtual bool IsSceneTransitionRunning();

private:
    StandRecord* FindStand(const std::string& name);
    void SortStands();

    std::list<StandRecord> stands_;
    std::vector<std::string> new_names_;
    std::vector<std::string> removed_names_;
    std::map<std::string, std::unique_ptr<StandMove>> moves_;
    bool changed_ = false;
    int32_t mode_ = kModeStMove;
};
