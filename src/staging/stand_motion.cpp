// The stands' motion: automatic moves from page to page, explicit paths,
// and the per-frame step along one B-spline over all points of a path.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/class_ids.h"
#include "core/geometry.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "display/bg.h"
#include "display/display.h"
#include "display/scene_fader.h"
#include "sprite/string_helpers.h"
#include "sprite/text_scanner.h"
#include "staging/effect_params.h"
#include "staging/mv_bspline.h"
#include "staging/sc_layer.h"
#include "staging/stand_mng.h"
#include "store/cdb_node.h"

namespace {

// Marks an end of a path that BuildAutoMoves has not settled yet; just x is tested for it.
constexpr int32_t kUndefined = -999;

struct PointI {
    int32_t x;
    int32_t y;
};

PointI PathPoint(IGCDBNode* path, int32_t index) {
    IGCDBDataLongArray* pos = path->GetLongArray(FormatString("move/%d/pos", index).c_str());
    return {pos->GetValue(0), pos->GetValue(1)};
}

// The offset along one axis at time o of total: the curve over the
// normalised values, scaled back to the axis's range.
float AxisOffset(const std::vector<float>& normalised, float range, int64_t o, int64_t total) {
    // An axis on which the points do not differ was not normalised by the caller, so the curve
    // must not be run over it.
    if (range == 0) return 0;
    // This return and the next also guard the division: what passes both has 0 <= o < total, so
    // total is above zero.
    if (o >= total) return range;
    if (o < 0) return 0;
    mv_bspline curve(normalised.data(), normalised.size());
    return range * curve.evaluate(static_cast<float>(double(o) / double(total)));
}

}  // namespace

// The move belongs to moves_; the pointer is valid until the move ends or AddMove replaces it.
StandMove* KestStandMng::FindMove(const char* name) {
    auto it = moves_.find(name ? name : "");
    return it == moves_.end() ? nullptr : it->second.get();
}

bool KestStandMng::IsAnyStandMoving() {
    for (const auto& [name, move] : moves_)
        if (FindStand(name)) return true;
    return false;
}

bool KestStandMng::IsSceneTransitionRunning() {
    IGDisplay* display = KestIfSingleton<IGDisplay>::GetSingleton(KEY_Display);
    IGSceneFader* fader = display ? display->GetSceneFader() : nullptr;
    // Without a display or a fader nothing counts as running, so moves are not held back.
    return fader && fader->IsRunning();
}

// Points are written as "x,y|x,y", and the one time is stored for each point. "-200,0|0,0" with
// "700" becomes two points, each with a time of 700. A move already stored under the name is
// dropped first, even if the new path cannot be made.
void KestStandMng::AddMove(const char* name, const char* points, const char* time, int32_t level, int32_t fadeKind) {
    const std::string key = name ? name : "";
    moves_.erase(key);
    auto move = std::make_unique<StandMove>();
    move->path = NewCDBNode();
    if (!move->path) return;
    const int32_t ms = ParamInt(time);
    // Cut at '|' by whole characters; every token counts, an empty one too.
    int32_t count = 0;
    std::string token;
    auto flush = [&]() {
        const size_t comma = token.find(',');
        // A token without a comma stores no point but still uses up its number: "10,0||20,0" fills
        // move/0 and move/2 and counts 3.
        if (comma != std::string::npos) {
            const std::string node = FormatString("move/%d", count);
            IGCDBDataLongArray* pos = move->path->GetLongArray((node + "/pos").c_str());
            pos->SetValue(ParamInt(token.substr(0, comma).c_str()), 0);
            pos->SetValue(ParamInt(token.substr(comma + 1).c_str()), 1);
            move->path->GetLong((node + "/time").c_str())->SetValue(ms);
        }
        ++count;
        token.clear();
    };
    KestTextScanner scan(points ? points : "");
    while (!scan.AtEnd()) {
        const char* at = scan.GetPos();
        scan.Next();
        if (scan.GetPos() - at == 1 && *at == '|') {
            flush();
        } else {
            token.append(at, scan.GetPos());
        }
    }
    // The last point has no '|' after it. This call also means that empty or null points give a
    // count of 1, never 0.
    flush();
    move->path->GetLong("move/num")->SetValue(count);
    move->clock.Reset(0, -1);
    move->level = level;
    move->fadeKind = fadeKind;
    moves_[key] = std::move(move);
}

// Relies on SetStand and CollectRemovedStands having filled the lists of new and removed names.
// The new names are used up here; the removed ones are kept until OnUpdate takes those stands
// away.
void KestStandMng::BuildAutoMoves() {
    const auto total = static_cast<int32_t>(stands_.size());
    const auto added = static_cast<int32_t>(new_names_.size());
    const auto removed = static_cast<int32_t>(removed_names_.size());
    // Leaving stands are still in the list, so total counts them. With 3 records, 1 new and 1
    // leaving, 2 remain and 2 were there before.
    const int32_t remaining = total - removed, before = total - added;
    int32_t s = 0;
    for (StandRecord& r : stands_) {
        const bool is_explicit = moves_.count(r.name) != 0;
        int32_t kind = kFadeNone;
        PointI start{kUndefined, kUndefined}, end{kUndefined, kUndefined};
        if (HasName(new_names_, r.name)) {
            // A new stand that will be alone fades in on the centre instead of sliding in. If it
            // replaces a single stand, that one fades out towards the same spot by the matching
            // test below.
            if (added == 1 && remaining == 1) {
                start = {0, 0};
                kind = kFadeIn;
            }
        } else {
            // Starting from where the layer is now lets a stand caught in mid-move go on from
            // there without a jump.
            const float* p = r.layer->GetPositionVec();
            start = {TruncToInt32(p[0]), TruncToInt32(p[1])};
        }
        if (HasName(removed_names_, r.name)) {
            if (before == 1 && removed == 1) {
                end = {0, 0};
                kind = kFadeOut;
            }
        } else {
            end.y = 0;
            // Spreads the remaining stands from -200 to 200: two stand at -200 and 200, three at
            // -200, 0 and 200. Four get steps of 400 / 3 = 133 and stand at -200, -67, 66 and 199.
            // A single stand is handled apart, as the divisor would be zero.
            end.x = remaining == 1 ? 0 : (400 / (remaining - 1)) * s - 200;
            ++s;
        }
        if (start.x == kUndefined) {
            // Comes in from the side its place is on: for -200 it starts at -500, for 0 or 200 at
            // 500. A leaving stand goes out by the same rule, judged by its start.
            start = {end.x < 0 ? -500 : 500, 0};
            kind = kFadeIn;
        }
        if (end.x == kUndefined) {
            end = {start.x < 0 ? -500 : 500, 0};
            kind = kFadeOut;
        }
        // A path given through AddMove wins over the automatic one, though the stand has still
        // taken its place in the row above.
        if (!is_explicit) {
            std::string points = FormatString("%d,%d|%d,%d", start.x, start.y, end.x, end.y);
            if (mode_ == kModeScene || mode_ == kModeHistory) {
                // The stand is put at its goal at once. The path shrinks to one point, which
                // OnUpdate ends in a single step.
                points = FormatString("%d,%d", end.x, end.y);
                r.layer->SetPosition(end.x, end.y, 0);
                r.layer->SetAlpha(kind == kFadeOut ? 0 : 255);
            }
            const std::string time = FormatString("%d", mode_ == kModeHistory ? 300 : 700);
            AddMove(r.name.c_str(), points.c_str(), time.c_str(), 1, kind);
        }
        // Judged by the automatic start and end even when an explicit path is used. A stand that
        // keeps its place gets a move but no notice.
        if (end.x != start.x || end.y != start.y) OnMoveStarted(r.name.c_str());
    }
    new_names_.clear();
}

void KestStandMng::FinishMoves(int32_t level) {
    for (auto& [name, move] : moves_) {
        // Moves of a higher level run on: level 1 ends the automatic moves, which BuildAutoMoves
        // adds with level 1, and leaves a move of level 3 alone.
        if (move->level > level) continue;
        const int32_t n = move->path->GetLong("move/num")->GetValue();
        const PointI last = PathPoint(move->path.get(), n - 1);
        if (StandRecord* r = FindStand(name)) {
            r->layer->SetPosition(last.x, last.y, 0);
            r->layer->SetVisible(true);
            r->layer->SetAlpha(255);
        }
        // Past the last segment: the next step ends the move.
        move->clock.SetState(n);
    }
}

void KestStandMng::OnUpdate() {
    // Finished moves are gathered and erased after the loop, since erasing the current map entry
    // inside it would break the iteration.
    std::vector<std::string> finished;
    for (auto& [name, move] : moves_) {
        StandRecord* r = FindStand(name);
        if (!r) continue;
        IGCDBNode* path = move->path.get();
        const int32_t num = path->GetLong("move/num")->GetValue();
        const int32_t w = num - 1;
        int32_t state = move->clock.GetState();
        const int32_t e = move->clock.GetTime();
        // History mode jumps to the last point, which also skips the waiting state and its check
        // for a scene transition.
        if (mode_ == kModeHistory) state = w;
        if (state == -1) {
            // Just starts the clock at segment 0; the layer is first moved on the next update.
            if (num != 0 && !IsSceneTransitionRunning()) move->clock.Reset(0, 0);
            continue;
        }
        float x = 0, y = 0;
        int32_t opacity = 255;
        // FinishMoves sets the state to the number of points, which lands here and reports the
        // move as cut.
        if (state > w) {
            const PointI p = PathPoint(path, w);
            x = float(p.x), y = float(p.y);
            OnMoveFinished(name.c_str(), 1);
            // Moves that end in this branch do not call OnMoveFinished.
            finished.push_back(name);
        } else if (num == 1 || (num > 1 && mode_ == kModeHistory)) {
            // A path of several points in the fast mode ends at its last
            // point at once, as FinishMoves would put it.
            const PointI p = PathPoint(path, w);
            x = float(p.x), y = float(p.y);
            opacity = move->fadeKind == kFadeOut ? 0 : 255;
            finished.push_back(name);
        } else if (num > 1) {
            const int64_t seg = path->GetLong(FormatString("move/%d/time", state).c_str())->GetValue();
            const PointI next = PathPoint(path, state + 1);
            // In 64 bits: a long path of long segments passes 2^31 ms.
            const int64_t total = seg * w;
            std::vector<float> xs(static_cast<size_t>(num)), ys(static_cast<size_t>(num));
            for (int32_t i = 0; i < num; ++i) {
                const PointI p = PathPoint(path, i);
                xs[size_t(i)] = float(p.x);
                ys[size_t(i)] = float(p.y);
            }
            const auto [min_x, max_x] = std::minmax_element(xs.begin(), xs.end());
            const auto [min_y, max_y] = std::minmax_element(ys.begin(), ys.end());
            // The bounds are copied out because the iterators point into the vectors that the next
            // loops overwrite. Values -500 and -200 become 0 and 1 with a range of 300.
            const float lo_x = *min_x, range_x = *max_x - *min_x;
            const float lo_y = *min_y, range_y = *max_y - *min_y;
            for (float& v : xs) v = range_x != 0 ? (v - lo_x) / range_x : v;
            for (float& v : ys) v = range_y != 0 ? (v - lo_y) / range_y : v;
            const int64_t o = seg * state + e;
            x = lo_x + AxisOffset(xs, range_x, o, total);
            y = lo_y + AxisOffset(ys, range_y, o, total);
            const double part = total > 0 ? double(o) / double(total) : 0;
            if (move->fadeKind == kFadeIn) {
                opacity = o >= total ? 255 : o < 0 ? 0 : static_cast<int32_t>(255 * part);
            } else if (move->fadeKind == kFadeOut) {
                opacity = o >= total ? 0 : o < 0 ? 255 : static_cast<int32_t>(255 * (1 - part));
            }
            if (e >= seg) {
                if (state + 1 < w) {
                    // The time beyond the segment is dropped.
                    move->clock.Reset(0, state + 1);
                } else {
                    // The exact last point replaces the curve's value, since AxisOffset returns
                    // the full range at the end. Moving from 500 to 0, that would give 0 + 500,
                    // the starting side.
                    x = float(next.x), y = float(next.y);
                    OnMoveFinished(name.c_str(), 0);
                    finished.push_back(name);
                }
            }
        }
        r->layer->SetPosition(TruncToInt32(x), TruncToInt32(y), 0);
        r->layer->SetVisible(true);
        r->layer->SetAlpha(static_cast<uint8_t>(opacity));
    }
    for (const std::string& name : finished) {
        moves_.erase(name);
        auto gone = std::find(removed_names_.begin(), removed_names_.end(), name);
        // A staying stand loses just its move; only a leaving one goes on to lose its picture and
        // record.
        if (gone == removed_names_.end()) continue;
        for (auto it = stands_.begin(); it != stands_.end(); ++it) {
            if (it->name != name) continue;
            // The empty layer stays in the tree.
            it->layer->SetSprite(nullptr, 0);
            removed_names_.erase(gone);
            stands_.erase(it);
            break;
        }
    }
}
