// The page wait: how a page ends (a click, a time, skipping, a request),
// the auto-play time of its text and the fade of the text window.
#include "staging/page_wait.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "display/bg.h"
#include "display/scene_fader.h"
#include "sprite/text_scanner.h"
#include "staging/director.h"
#include "staging/frame_helpers.h"
#include "scenario/page_values.h"
#include "store/cdb_node.h"

namespace {

constexpr int kDecideAction = 0x10000010;

bool SameWord(const std::string& a, const char* b) {
    const size_t n = std::char_traits<char>::length(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Up to eleven comma-separated fields, each cut at 127 bytes; reading
// stops at the first empty one.
std::vector<std::string> PageFlagFields(const char* text) {
    std::vector<std::string> fields;
    const char* p = text;
    while (p && static_cast<int>(fields.size()) < kPageFlagFields) {
        const char* comma = std::strchr(p, ',');
        const size_t len = comma ? size_t(comma - p) : std::strlen(p);
        if (len == 0) break;
        fields.emplace_back(p, std::min<size_t>(len, kPageFlagFieldBytes));
        p = comma ? comma + 1 : nullptr;
    }
    return fields;
}

// A time argument read as a decimal number, held inside the int range.
int TimeArgument(const std::string& arg) {
    return static_cast<int>(std::clamp<long long>(std::strtoll(arg.c_str(), nullptr, 10), INT_MIN, INT_MAX));
}

// The time of a "w"/"wait" field that gives one as a number of its own
// (not "auto"), or null.
const std::string* WaitTime(const std::vector<std::string>& f) {
    if (f.size() < 2 || !(SameWord(f[0], "w") || SameWord(f[0], "wait"))) return nullptr;
    return SameWord(f[1], "auto") ? nullptr : &f[1];
}

// A wait whose time is 0 or no number takes no click and no request and
// would never end. A negative time has passed already: the page ends at
// once, as it always did.
bool WaitNeverEnds(const std::vector<std::string>& f) {
    const std::string* time = WaitTime(f);
    return time && TimeArgument(*time) == 0;
}

// What the page check warns of: a wait time that is no positive number.
bool HasBadWaitTime(const std::vector<std::string>& f) {
    const std::string* time = WaitTime(f);
    return time && TimeArgument(*time) <= 0;
}

// "auto": auto-play time; a number: that time; none: no time limit.
void ApplyTiming(const std::string* arg, PageWaitSpec* spec) {
    if (!arg) {
        spec->autoAdvance = false;
        spec->waitMs = 0;
    } else if (SameWord(*arg, "auto")) {
        spec->autoAdvance = true;
        spec->waitMs = 0;
    } else {
        spec->waitMs = std::atoi(arg->c_str());
    }
}

}  // namespace

void ApplyPageFlag(const char* text, PageWaitSpec* spec) {
    const std::vector<std::string> f = PageFlagFields(text);
    // A wait that could never end is read as no field: the page takes a click.
    if (f.empty() || WaitNeverEnds(f)) return;
    const std::string& kind = f[0];
    const std::string* arg1 = f.size() > 1 ? &f[1] : nullptr;
    const std::string* arg2 = f.size() > 2 ? &f[2] : nullptr;
    auto cap = [spec](int limit) { spec->skipLimit = std::min(spec->skipLimit, limit); };
    if (SameWord(kind, "page")) {
        spec->skippable = true;
        ApplyTiming(arg1, spec);
        spec->endsPage = true;
        spec->acceptsInput = true;
    } else if (SameWord(kind, "s") || SameWord(kind, "stop")) {
        spec->skippable = true;
        cap(1);
        ApplyTiming(arg1, spec);
        spec->endsPage = true;
        spec->acceptsInput = true;
    } else if (SameWord(kind, "p") || SameWord(kind, "pause")) {
        const bool locked = arg1 && SameWord(*arg1, "false");
        spec->skippable = !locked;
        if (locked) cap(1);
        ApplyTiming(arg2, spec);
        spec->endsPage = false;
        spec->acceptsInput = true;
    } else if (SameWord(kind, "w") || SameWord(kind, "wait")) {
        spec->skippable = false;
        cap(0);
        if (arg1 && SameWord(*arg1, "auto")) {
            spec->autoAdvance = true;
            spec->waitMs = 0;
        } else {
            spec->autoAdvance = false;
            spec->waitMs = arg1 ? TimeArgument(*arg1) : 700;
        }
        spec->endsPage = true;
        spec->acceptsInput = false;
    } else if (SameWord(kind, "a") || SameWord(kind, "auto")) {
        const bool skippable = arg1 && SameWord(*arg1, "true");
        spec->skippable = skippable;
        if (!skippable) cap(0);
        spec->autoAdvance = true;
        spec->waitMs = 0;
        spec->endsPage = true;
        spec->acceptsInput = false;
    }
}

bool HasBadPageWaitTime(const char* text) { return HasBadWaitTime(PageFlagFields(text)); }

int AutoPlayWaitAt(const char* text, int32_t speed) {
    const int s = std::clamp(speed, -5, 5);
    int sum = 0;
    for (KestTextScanner scan(text ? text : ""); !scan.AtEnd(); scan.Next()) {
        const int c = scan.Peek();
        if (c < 0xFF) sum += s * 5 + 40;  // and the next rule as well
        if (c < 0x824F)
            sum += s * 5 + 50;  // punctuation and symbols
        else if (c < 0x829E)
            sum += s * 5 + 40;  // full-width digits and letters
        else if (c < 0x839E)
            sum += s * 10 + 70;  // kana
        else if (c < 0x8490)
            sum += s * 5 + 40;  // Greek and Cyrillic
        else if (c < 0x889E)
            sum += s * 5 + 50;  // box drawing and symbols
        else
            sum += s * 10 + 140;  // kanji
    }
    return sum + s * 300 + 1700;
}

void KestScDirector::ReadPageWaitMode(IGCDBNode* page) {
    wait_ = PageWaitSpec{};
    IGScPlayer* player = player_.get();
    IGCDBNode* global = player ? player->GetGlobalCDB() : nullptr;
    IGCDBDataString* skip = global ? global->FindDataString("config/avg/message_skip") : nullptr;
    // Text not read before cannot be skipped by a pending request.
    if (skip && std::strcmp(skip->GetValue(), "readonly") == 0 && PageLong(page, "page_setting/page_skip/readflag") == 0)
        wait_.skipLimit = 2;
    const bool autoplay = PageLong(player ? player->GetSystemCDB() : nullptr, "avg/auto_play/state") != 0;
    if (IGCDBDataString* flag = page ? page->FindDataString("page_setting/page_skip/pageflag") : nullptr)
        ApplyPageFlag(flag->GetValue(), &wait_);
    if (autoplay && wait_.acceptsInput && wait_.waitMs == 0) wait_.autoAdvance = true;
}

int KestScDirector::GetEffectiveSkipLevel() {
    const int level = player_ ? player_->GetSkipLevel() : 0;
    return std::min(wait_.skipLimit, level);
}

int KestScDirector::AutoPlayWait(const char* text) {
    return AutoPlayWaitAt(text, PageLong(player_ ? player_->GetGlobalCDB() : nullptr, "config/avg/autoplay_speed"));
}

void KestScDirector::FadeTextWindow(bool hide, int ms) {
    KestScTextWindow* window = text_window_.get();
    if (!window || window->IsVisible() != hide) return;
    if (ms > 0) {
        YieldCurrentApp();
        KestTimeCounter clock;
        // A quadratic ease-out both ways.
        for (int t = clock.GetTime(); t < ms; t = clock.GetTime()) {
            const float left = float(ms - std::max(t, 0)) / float(ms);
            const float level = hide ? left * left : 1.0f - left * left;
            window->SetVisible(true);
            window->SetAlpha(static_cast<uint8_t>(255.0f * level));
            YieldCurrentApp();
        }
        if (hide) window->SetAlpha(0);
        YieldCurrentApp();
    }
    window->SetVisible(!hide);
    if (!hide) window->SetAlpha(255);
}

KEST_SC_SEQ_RESULT KestScDirector::RunPageWait(const std::string& text, bool* raised) {
    IGScPlayer* player = player_.get();
    KestScTextWindow* window = text_window_.get();
    auto skip_reveal = [this, window] {
        if (window) window->SkipEffect(3);
        if (stand_mng_) stand_mng_->FinishMoves(1);
    };
    for (;;) {
        end_wait_ = false;
        YieldCurrentApp();
        IGSceneFader* fader = GetSceneFader();
        const bool idle = !IsAnyLayerChanging() && !(fader && fader->IsRunning());
        if (wait_.skippable && player && player->GetSkipLevel() >= 1) skip_reveal();
        if (text.empty()) {
            if (idle) return KEST_SC_SEQ_CONTINUE;
            continue;
        }
        if (window && window->IsEffectRunning()) {
            if (GetEffectiveSkipLevel() >= 1) skip_reveal();
            continue;
        }
        if (wait_.acceptsInput && player) {
            if (player->GetPendingRequest()) {
                if (window) window->ShowWaitCursor(false);
                if (*raised && window && base_sprite_) {
                    base_sprite_->AddChild(window, 100);
                    *raised = false;
                }
                wait_.waitMs = 0;
            }
            const KEST_SC_SEQ_RESULT r = player->RunPendingRequest();
            // Auto-play may have been switched on by the request.
            if (wait_.waitMs == 0 && PageLong(player->GetSystemCDB(), "avg/auto_play/state") == 1) {
                page_timer_.Reset(0, 0);
                wait_.waitMs = AutoPlayWait(text.c_str());
            }
            if (r == KEST_SC_SEQ_EXIT) return KEST_SC_SEQ_EXIT;
            if (window) window->ShowWaitCursor(true);
            if (end_wait_) return KEST_SC_SEQ_CONTINUE;
            KestRootJob* root = KestIfSingleton<KestRootJob>::GetSingleton(KEY_RootJob);
            IGInput* input = KestIfSingleton<IGInput>::GetSingleton(KEY_Input);
            // A click on a focused button is the button's.
            if (!(root && root->GetFocus()) && input && (input->GetState(kDecideAction) & KEST_BS_PRESSED))
                return KEST_SC_SEQ_CONTINUE;
        }
        const int level = GetEffectiveSkipLevel();
        if (wait_.endsPage ? level >= 3 : level >= 2) return KEST_SC_SEQ_CONTINUE;
        if (end_wait_) return KEST_SC_SEQ_CONTINUE;
        if (wait_.waitMs == 0) continue;
        if (voice_mng_ && voice_mng_->IsVoicePlaying()) continue;
        if (!idle) continue;
        if (page_timer_.GetTime() > wait_.waitMs) return KEST_SC_SEQ_CONTINUE;
    }
}
