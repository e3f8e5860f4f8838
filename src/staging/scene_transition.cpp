/*
 * Chooses and runs the transition from one page to the next. DecideSceneFade turns the page's
 * settings, the change flags and the reader's screen effect setting into a plan, and
 * MakeScenePlugin builds the fader plugin for that plan. StartSceneFade joins the two: it reads
 * the picture records a zoom needs, then either runs the fader to its end or starts it and returns
 * after a few frames. Missing parameters take defaults, and a rule that cannot be read becomes a
 * plain cross-fade.
 */
#include "staging/scene_transition.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/class_ids.h"
#include "core/creation.h"
#include "core/data_notice.h"
#include "core/diag.h"
#include "core/instance_mng.h"
#include "display/alpha_map.h"
#include "display/bg_mng.h"
#include "display/scene_fader.h"
#include "staging/cross_fade.h"
#include "staging/frame_helpers.h"
#include "staging/panel_fade.h"
#include "staging/rotate_fade.h"
#include "staging/shading_off_fade.h"
#include "store/cdb_node.h"
#include "store/stream.h"
#include "store/stream_mng.h"

namespace {

constexpr const char* kFade = "page_setting/scene_fade/";

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 under ThreadSanitizer warns that moving the string joined below
// copies past its short-string buffer; a text this long is never in that
// buffer, so the copy it warns of is never made. The compiler is wrong:
// silenced for this function alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
// A parameter's text, or the default when it is missing or not a string.
std::string Param(IGCDBNode* page, const char* name, const char* fallback) {
    const std::string path = std::string(kFade) + "param/" + name;
    IGCDBDataString* s = page ? page->FindDataString(path.c_str()) : nullptr;
    const char* v = s ? s->GetValue() : nullptr;
    // Only a missing value gives the default; text that is present but empty comes back empty,
    // which DecideRule and DecideRotate handle themselves.
    return v ? v : fallback;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// As GetString and GetLong do, these make the value when it is missing.
std::string GetStringAt(IGCDBNode* node, const char* path) {
    if (!node) return {};
    IGCDBDataString* s = node->GetString(path);
    const char* v = s ? s->GetValue() : nullptr;
    return v ? v : "";
}

int32_t GetLongAt(IGCDBNode* node, const char* path) {
    IGCDBDataLong* l = node ? node->GetLong(path) : nullptr;
    return l ? l->GetValue() : 0;
}

// The cast to uint8_t is needed because tolower is undefined for negative values, which a char
// above 0x7F may have. Empty text gives '\0', which matches no case label.
char First(const std::string& s) { return s.empty() ? '\0' : static_cast<char>(std::tolower(uint8_t(s[0]))); }

const char* SkipSpace(const char* p) {
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    return p;
}

void DecideRule(IGCDBNode* page, bool nonwait, SceneFadePlan& plan) {
    const std::string file = Param(page, "file", "");
    // Without a rule file the fade is stepped and waited for even if the page sets nonwait. The
    // 700 that DecideSceneFade gives an unknown type does not apply here, so the time can stay 0.
    if (file.empty()) {
        plan.kind = SceneFadeKind::Stepped;
        plan.curve = kCurveLinear;
        plan.wait = true;
        return;
    }
    plan.kind = SceneFadeKind::Rule;
    plan.ruleName = "pic/" + file;
    plan.curve = ReadWholeNumber(Param(page, "trans", "1").c_str());
    int32_t range = ReadWholeNumber(Param(page, "range", "32").c_str());
    // The sign carries the direction: "-32" gives invert with a range of 32. Negating as unsigned
    // avoids overflow for the lowest int32_t, and the cast to uint8_t keeps the low 8 bits, so 300
    // becomes 44.
    plan.invert = range < 0;
    if (plan.invert) range = static_cast<int32_t>(0u - static_cast<uint32_t>(range));
    plan.range = static_cast<uint8_t>(range);
    plan.wait = !nonwait;
}

void DecideRotate(IGCDBNode* page, SceneFadePlan& plan) {
    int32_t flags = 0;
    // Here 'p' means the old scene, 'n' the new one and 'b' both; the bits are those of the
    // kRotate flags in rotate_fade.h. With neither parameter given the flags are 0x11: the new
    // scene turns and zooms. Any other letter, or empty text, sets no bit.
    switch (First(Param(page, "zoom", "n"))) {
    case 'p': flags |= 0x20; break;
    case 'n': flags |= 0x10; break;
    case 'b': flags |= 0x30; break;
    default: break;
    }
    switch (First(Param(page, "rotate", "n"))) {
    case 'p': flags |= 0x2; break;
    case 'n': flags |= 0x1; break;
    case 'b': flags |= 0x3; break;
    default: break;
    }
    if (First(Param(page, "reverce", "f")) == 't') flags |= 0x4;
    plan.rotateFlags = flags;
    const std::string round = Param(page, "round", "180");
    // The page gives degrees and the plugin wants revolutions: 90 gives 0.25. Empty text counts as
    // half a turn, but text that is no number reads as 0 and gives no turn at all.
    plan.turns = round.empty() ? 0.5f : static_cast<float>(ReadDecimal(round.c_str()) / 360.0);
}

ZoomRecord ReadRecord(const SceneFadeSources& sources, IGCDBNode* page, const char* plane) {
    ZoomRecord r;
    // Zoom is in 4096ths, so 2048 gives 0.5; these values stand, as a zoom of 1, when there is no
    // page or no reader function.
    int32_t zx = 4096, zy = 4096;
    if (page && sources.readPlane) {
        const std::string path = std::string("plane/") + plane + "/plane_info";
        sources.readPlane(page->CreateNode(path.c_str()), &r.x, &r.y, &zx, &zy);
    }
    r.zoomX = static_cast<float>(zx) / 4096.0f;
    r.zoomY = static_cast<float>(zy) / 4096.0f;
    return r;
}

ref_ptr<IGBg> Load(const std::function<ref_ptr<IGBg>(int32_t)>& loader, int32_t no) {
    return loader ? loader(no) : ref_ptr<IGBg>();
}

ref_ptr<IGAlphaMap> LoadAlphaMap(IGStream* stream) {
    if (!stream) return {};
    ref_ptr<IGAlphaMap> map = NewById<IGAlphaMap>(CLSID_KestAlphaMap);
    if (!map || map->Load(stream) < 0) return {};
    return map;
}

// The rule as a picture. A name no picture is read by is not asked of the
// picture manager, which would blame the name: the line says whether the
// file is missing or no alpha map.
ref_ptr<IGBg> LoadRulePicture(const std::string& name, bool there) {
    if (BgLoaderIdForName(name.c_str())) return LoadBgByName(name.c_str(), 5);
    NoteDataProblem(KestFormat("brume: the transition rule \"%s\" is %s; the scene cross-fades without it",
                               name.c_str(), there ? "damaged (no alpha map that can be read)" : "missing"));
    return {};
}

void Frames(int n) {
    for (int i = 0; i < n; ++i) YieldCurrentApp();
}

}  // namespace

int32_t ReadWholeNumber(const char* text) {
    if (!text) return 0;
    // Reading stops at the first character that is no digit: "12ab" gives 12 and "abc" gives 0.
    // Past the range of long long strtoll gives the limit, so a huge positive number ends as -1.
    const long long v = std::strtoll(text, nullptr, 10);
    // atoi's result past the range of int is undefined; keep the low bits.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
}

double ReadDecimal(const char* text) {
    if (!text) return 0.0;
    // from_chars accepts neither leading space nor a plus sign, so both are taken off by hand. It
    // does accept a minus, so without the check for a second sign "--5" would read as 5.
    const char* p = SkipSpace(text);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p == '+' || *p == '-') return 0.0;  // one sign only
    double v = 0.0;
    // from_chars does not follow the locale: '.' is the decimal point.
    const auto r = std::from_chars(p, p + std::strlen(p), v, std::chars_format::general);
    // Only text with no number at its start ends here; trailing text is ignored, so "90deg" gives
    // 90.
    if (r.ec == std::errc::invalid_argument) return 0.0;
    return negative ? -v : v;
}

SceneFadePlan DecideSceneFade(IGCDBNode* page, int32_t changeFlags, IGCDBNode* global) {
    SceneFadePlan plan;
    const std::string type = GetStringAt(page, "page_setting/scene_fade/type");
    const bool nonwait = GetLongAt(page, "page_setting/scene_fade/nonwait") != 0;
    plan.time = GetLongAt(page, "page_setting/scene_fade/time");
    // The fader counts time unsigned: a negative one would never end.
    if (plan.time < 0) plan.time = 0;
    // A page that gives no time gets 800 only when one of the two low change flags is set.
    if (plan.time == 0 && (changeFlags & 3)) plan.time = 800;

    const std::string effect = GetStringAt(global, "config/screen/screen_effect");
    // The reader's setting outranks the page: with "none" the type is not looked at and the time
    // is 0.
    if (effect == "none") {
        plan.kind = SceneFadeKind::Instant;
        plan.curve = kCurveSineInOut;
        plan.time = 0;
        plan.wait = !nonwait;
        return plan;
    }
    // Halved before the fallback of 700 below: the default of 800 becomes 400, while a time of 1
    // becomes 0 and, for an unknown type, then 700.
    if (effect == "high") plan.time /= 2;

    plan.wait = !nonwait;
    if (type == "cross") {
        DecideRule(page, nonwait, plan);
    } else if (type == "shadeoff") {
        plan.kind = SceneFadeKind::ShadeOff;
        // A missing parameter reads as "normal" and gives mode 0; empty text or any other letter
        // gives mode 2.
        switch (First(Param(page, "type", "normal"))) {
        case 'n': plan.shadeMode = 0; break;
        case 'r': plan.shadeMode = 1; break;
        default: plan.shadeMode = 2; break;
        }
        // Its buffers are built in its third frame: over before going on.
        if (!plan.wait) plan.extraFrames = 3;
    } else if (type == "rotate") {
        plan.kind = SceneFadeKind::Rotate;
        DecideRotate(page, plan);
    } else if (type == "zoom") {
        plan.kind = SceneFadeKind::Zoom;
    } else if (type == "panel") {
        plan.kind = SceneFadeKind::Panel;
        plan.panelPattern = ReadWholeNumber(Param(page, "type", "0").c_str());
    } else {
        // An empty or unknown type ends here, and the fade is waited for whatever nonwait says.
        plan.kind = SceneFadeKind::Stepped;
        plan.curve = kCurveLinear;
        if (plan.time == 0) plan.time = 700;
        plan.wait = true;
    }
    return plan;
}

void ReadZoomRecords(const SceneFadeSources& sources, ZoomRecord* oldRecord, ZoomRecord* newRecord) {
    // Before the first page there is no previous page: read as an empty one.
    IGCDBNode* prev = sources.previous;
    IGCDBNode* cur = sources.current;
    // A number of 0 means the page has no such picture. On either page the cg goes before the bg,
    // so the bg's record is used only when the cg number is 0.
    const int32_t prevCg = GetLongAt(prev, "plane/cg/no"), prevBg = GetLongAt(prev, "plane/bg/no");
    const int32_t cg = GetLongAt(cur, "plane/cg/no"), bg = GetLongAt(cur, "plane/bg/no");
    if (oldRecord) {
        if (prevCg != 0) {
            *oldRecord = ReadRecord(sources, prev, "cg");
            // The old picture is loaded only when the cg changes; with the same number on both
            // pages it stays null and only the position and zoom are filled in.
            if (prevCg != cg) oldRecord->picture = Load(sources.loadCg, prevCg);
        } else {
            *oldRecord = ReadRecord(sources, prev, "bg");
            // The same bg number is not enough to skip loading: going from bg 3 to bg 3 with cg 5
            // on top, the new page shows the cg, so the old bg is loaded.
            if (!(prevBg == bg && cg == 0)) oldRecord->picture = Load(sources.loadBg, prevBg);
        }
    }
    if (newRecord) {
        if (cg != 0) {
            *newRecord = ReadRecord(sources, cur, "cg");
            newRecord->picture = Load(sources.loadCg, cg);
        } else {
            *newRecord = ReadRecord(sources, cur, "bg");
            newRecord->picture = Load(sources.loadBg, bg);
        }
    }
}

IGFaderPlugin* MakeScenePlugin(const SceneFadePlan& plan, const ZoomRecord* oldRecord, const ZoomRecord* newRecord) {
    switch (plan.kind) {
    case SceneFadeKind::Stepped: return new SfCrossFade_8(plan.curve);
    case SceneFadeKind::Rule: {
        // Tried in turn: the file as an alpha map, the name as a picture, then a cross-fade
        // without a rule. The stream is kept until the second try because whether it opened
        // decides the wording of the notice.
        ref_ptr<IGStream> stream = OpenStream(plan.ruleName.c_str());
        if (ref_ptr<IGAlphaMap> map = LoadAlphaMap(stream.get()))
            return new SfCrossFade(map.get(), plan.range, plan.invert, nullptr, plan.curve);
        if (ref_ptr<IGBg> picture = LoadRulePicture(plan.ruleName, stream != nullptr))
            return new SfCrossFade(picture.get(), plan.range, plan.invert, nullptr, plan.curve);
        return new SfCrossFade(kCurveSineInOut);
    }
    case SceneFadeKind::ShadeOff: return new SfShadingOffFade(plan.shadeMode);
    case SceneFadeKind::Rotate: return new SfRotateFade(plan.rotateFlags, plan.turns);
    case SceneFadeKind::Zoom: return new SfZoomFade(oldRecord, newRecord);
    case SceneFadeKind::Panel: return new SfPanelFade(plan.panelPattern);
    // Shares the plain cross-fade below; DecideSceneFade has set its time to 0.
    case SceneFadeKind::Instant: break;
    }
    return new SfCrossFade(kCurveSineInOut);
}

int32_t StartSceneFade(IGCDBNode* page, int32_t changeFlags, IGCDBNode* global, const SceneFadeSources& sources) {
    const SceneFadePlan plan = DecideSceneFade(page, changeFlags, global);
    ZoomRecord oldRecord, newRecord;
    // Reading the records loads pictures, so it is done for a zoom only; for other kinds
    // MakeScenePlugin does not look at them.
    if (plan.kind == SceneFadeKind::Zoom) ReadZoomRecords(sources, &oldRecord, &newRecord);
    IGFaderPlugin* plugin = MakeScenePlugin(plan, &oldRecord, &newRecord);
    if (plan.wait) {
        RunSceneFader(plugin, plan.time);
        return 0;
    }
    // This reference keeps the plugin alive across the yield, before the fader has it. If there is
    // no fader, the reset below lets the plugin go.
    ref_ptr<IGFaderPlugin> owned(plugin);  // the fader takes it over
    YieldCurrentApp();
    if (IGSceneFader* fader = GetSceneFader()) fader->Start(plugin, plan.time);
    owned.reset();
    YieldCurrentApp();
    // A shade-off that is not waited for sets 3 here, so the caller goes on only after those
    // further yields.
    Frames(plan.extraFrames);
    return 0;
}
