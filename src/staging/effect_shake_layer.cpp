/*
 * Runs a shake from its command to its end. SetCommand reads the timing, and for a fresh command
 * also the wave settings and the layers' rest positions, then sets the clock back to state 0.
 * OnUpdate starts the clock on its first call and afterwards places the screen or the layers at
 * rest plus Displacement. Once the total time has passed it detaches, and OnDetach puts the
 * targets back.
 */
#include "staging/effect_shake_layer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/class_ids.h"
#include "core/geometry.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "display/display.h"
#include "scenario/sjis_text.h"
#include "sound/volume.h"
#include "staging/director.h"
#include "store/cdb_node.h"

namespace {

const char* ParamText(IGCDBNode* param, const char* name) {
    IGCDBDataString* value = param ? param->FindDataString(name) : nullptr;
    return value && value->GetValue() ? value->GetValue() : "";
}

// One "%d" as sscanf reads it (white space, a sign, digits), held within
// 32 bits; false when no digit follows.
bool ScanInt(const char*& p, int32_t* out) {
    // Works on a copy, so p stays where it was when no number is found.
    const char* s = p;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    int64_t v = 0;
    // The cap lies beyond the int32 range on either side, so the clamp below still sees that the
    // number was too large.
    for (; std::isdigit(static_cast<unsigned char>(*s)); ++s) v = std::min<int64_t>(v * 10 + (*s - '0'), int64_t(1) << 32);
    if (negative) v = -v;
    *out = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    p = s;
    return true;
}

// "%d,%d,%d": the items read stop at the first that does not; the others
// keep their values.
void ScanTriple(const char* text, int32_t* a, int32_t* b, int32_t* c) {
    int32_t* items[3] = {a, b, c};
    const char* p = text;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            // The comma must follow the digits directly. "500,300" sets the first two items, and
            // "500,,2" only the first.
            if (*p != ',') return;
            ++p;
        }
        if (!ScanInt(p, items[i])) return;
    }
}

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

int32_t LifetimeOf(IGCDBNode* node) {
    IGCDBDataLong* value = node->FindDataLong("sys/lifetime");
    return value ? value->GetValue() : 0;
}

}  // namespace

// Gives the offset of one axis. In sine mode amplitude 10, period 400 and phase 0 reach about 10
// at t = 100, scaled by the envelope e.
float Effect_ShakeLayer::Displacement(int32_t amplitude, int32_t period, int32_t phase, int32_t edge, int32_t t,
                                      float e) {
    if (period == 0) return 0.0f;
    const int64_t u = int64_t(t) + phase;
    const float ae = static_cast<float>(amplitude) * e;
    if (edge == 0) return ae * std::sin(static_cast<float>(u) * 6.28318f / static_cast<float>(period));
    // A quarter of fewer than one millisecond has no length to divide by.
    if (period < 4) return 0.0f;
    // The edged wave is built from a short stretch of the sine, from 0 to w. A larger edge
    // shortens the stretch and brings the flanks closer to straight lines; dividing by s makes
    // each peak reach the full amplitude.
    const float w = static_cast<float>(1.570795 / (edge * 5.0));
    const float s = std::sin(w);
    const int64_t q = period / 4;
    // Division truncates towards zero, so a u between -q and 0 falls in quarter 0 with a negative
    // f and continues the wave below zero. At -q and earlier the axis rests, which lets a negative
    // phase delay the start.
    if (u <= -q) return 0.0f;
    const int64_t quarter = (u / q) % 4;
    const float f = static_cast<float>(u % q) / static_cast<float>(q);
    // The quarters rise, fall back, dip and return. With period 400, q is 100 and u = 150 lies
    // halfway down quarter 1. As q is rounded down, period 403 also repeats every 400 ms.
    switch (quarter) {
    case 0: return ae * std::sin(f * w) / s;
    case 1: return ae * std::sin((1.0f - f) * w) / s;
    case 2: return -ae * std::sin(f * w) / s;
    case 3: return -ae * std::sin((1.0f - f) * w) / s;
    default: return 0.0f;
    }
}

std::vector<std::string> Effect_ShakeLayer::TargetNames() const {
    std::vector<std::string> names;
    // "st" stands for st0 to st9. The screen target and an empty one give no names; OnUpdate
    // handles the screen separately.
    if (target_ == "st") {
        for (char c = '0'; c <= '9'; ++c) names.push_back(std::string("st") + c);
    } else if (!target_.empty() && target_ != "sc") {
        names.push_back(target_);
    }
    return names;
}

void Effect_ShakeLayer::SetCommand(IGCDBNode* command, IGCDBNode* page) {
    if (!command) {
        Detach();
        return;
    }
    IGCDBNode* param = command->FindNode("param");
    // Cleared first, because ScanTriple leaves the items it does not reach untouched.
    total_ = decay_ = curve_ = 0;
    ScanTriple(ParamText(param, "time"), &total_, &decay_, &curve_);
    // The shake does not outlast its decay: total 1000 with decay 300 ends after 300. A total of 0
    // stays 0 here, which OnUpdate takes as no time limit.
    if (decay_ != 0) total_ = std::min(total_, decay_);

    // Taken for a command with no lifetime yet, or for one without a total whose clock has not
    // been started by OnUpdate. Otherwise only the timing read above changes and the running wave
    // goes on.
    if (LifetimeOf(command) == 0 || (total_ == 0 && clock_.GetState() == 0)) {
        IGCDBDataString* name = command->FindDataString("command");
        if (name && name->GetValue() && std::strcmp(name->GetValue(), "shake") == 0) {
            target_ = ParamText(param, "target");
            for (int32_t* member : {amplitude_, period_, phase_}) std::fill(member, member + 3, 0);
            ScanTriple(ParamText(param, "x"), &amplitude_[0], &period_[0], &phase_[0]);
            ScanTriple(ParamText(param, "y"), &amplitude_[1], &period_[1], &phase_[1]);
            edge_ = ReadLeadingInt(ParamText(param, "edge"));
            // Without an id and a total the shake would have no end, so it gets 1000 ms.
            if (ParamText(param, "id")[0] == '\0' && total_ == 0) total_ = 1000;
            KestScDirector* director = GetDirector();
            if (target_ != "sc" && director) {
                for (const std::string& n : TargetNames()) {
                    IGScLayer* layer = director->FindLayer(n.c_str());
                    // A position already saved is kept, since reading it again during a shake
                    // would take the displaced place for the rest position.
                    if (!layer || saved_.count(n)) continue;
                    const float* pos = layer->GetPositionVec();
                    saved_[n] = {pos[0], 0.0f, pos[2]};
                }
            }
        }
        clock_.Reset(0, 0);
    }

    // A layer shake refreshed on a later page changes that page's pictures
    // by timed cross-fades, so the shaking layers are not frozen.
    if (page && target_ != "sc" && HasParent()) page->GetLong("page_setting/scene_fade/dynamic")->SetValue(1);
}

void Effect_ShakeLayer::SetViewOffset(int32_t left, int32_t top) {
    ref_ptr<IGDisplay> display = FindPublished<IGDisplay>(KEY_Display);
    if (!display) return;
    int w = 0, h = 0;
    display->GetMode(&w, &h, nullptr, nullptr);
    // The view keeps the size of the display mode and only its origin moves; offset (5, -3) in 800
    // by 600 gives the rectangle 5, -3, 805, 597.
    const RECT view{left, top, Clamp32(int64_t(left) + w), Clamp32(int64_t(top) + h)};
    display->SetViewRect(&view);
}

void Effect_ShakeLayer::OnUpdate() {
    // The first update only starts the clock, so the time between the command and the first frame
    // does not count as shaking.
    if (clock_.GetState() == 0) {
        clock_.Reset(0, 1);
        return;
    }
    KestScDirector* director = GetDirector();
    IGScPlayer* player = director ? director->GetPlayer() : nullptr;
    const bool screen = target_ == "sc";
    std::vector<std::string> names = TargetNames();
    // One empty name makes the loop below run once for the screen, without looking up a layer.
    if (screen) names.assign(1, std::string());
    for (const std::string& name : names) {
        IGScLayer* layer = nullptr;
        if (!screen) {
            layer = director ? director->FindLayer(name.c_str()) : nullptr;
            if (!layer) continue;
        }
        const int32_t t = clock_.GetTime();
        // The envelope goes from 1 to 0 along the curve over the decay time; without a decay the
        // strength stays full.
        const float e = decay_ == 0 ? 1.0f : InterpolateByCurveF(curve_, decay_, t, 1.0f, 0.0f);
        float dx = Displacement(amplitude_[0], period_[0], phase_[0], edge_, t, e);
        float dy = Displacement(amplitude_[1], period_[1], phase_[1], edge_, t, e);
        // While a request runs the targets are held at rest, but the clock is not stopped, so the
        // wave resumes further on.
        if (player && player->IsRequestRunning()) dx = dy = 0.0f;
        if (screen) {
            SetViewOffset(TruncToInt32(dx), TruncToInt32(dy));
            continue;
        }
        auto it = saved_.find(name);
        const float x = it == saved_.end() ? 0.0f : it->second[0];
        const float y = it == saved_.end() ? 0.0f : it->second[1];
        // Set from the rest position and not from the current one, so the offsets of successive
        // frames do not add up.
        layer->SetPosition(TruncToInt32(x + dx), TruncToInt32(y + dy), 0);
        ResetSpriteMatrix(layer);
        layer->builder.Build(layer);
    }
    // Checked after the drawing, and only a time beyond the total ends the shake.
    if (total_ != 0 && clock_.GetTime() > total_) Detach();
}

void Effect_ShakeLayer::OnDetach() {
    if (target_ == "sc") {
        SetViewOffset(0, 0);
        return;
    }
    KestScDirector* director = GetDirector();
    for (const std::string& name : TargetNames()) {
        IGScLayer* layer = director ? director->FindLayer(name.c_str()) : nullptr;
        if (!layer) continue;
        auto it = saved_.find(name);
        const float x = it == saved_.end() ? 0.0f : it->second[0];
        const float y = it == saved_.end() ? 0.0f : it->second[1];
        layer->SetPosition(TruncToInt32(x), TruncToInt32(y), 0);
        // Dropping the entry lets a later fresh command save the layer's position anew.
        if (it != saved_.end()) saved_.erase(it);
    }
}
