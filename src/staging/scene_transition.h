// The choice of a page's scene transition: the page's "s_fade" settings and
// the reader's screen-effect setting become one fader plug-in, its duration
// and whether the director waits for it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/ref_ptr.h"
#include "display/bg.h"
#include "staging/zoom_fade.h"

class IGCDBNode;
class IGFaderPlugin;

enum class SceneFadeKind { Instant, Rule, Stepped, ShadeOff, Rotate, Zoom, Panel };

struct SceneFadePlan {
    SceneFadeKind kind = SceneFadeKind::Stepped;
    int32_t time = 0;
    bool wait = true;
    // Frames run after a transition that is not waited for.
    int extraFrames = 0;
    int curve = 0;
    // The rule fade: "pic/" + the file, its range as a byte, inverted for a
    // negative range.
    std::string ruleName;
    uint8_t range = 32;
    bool invert = false;
    int shadeMode = 0;
    int32_t rotateFlags = 0x11;
    float turns = 0.5f;
    int panelPattern = 0;
};

// What the zoom transition reads beyond the page's settings.
struct SceneFadeSources {
    IGCDBNode* current = nullptr;   // the page being shown
    IGCDBNode* previous = nullptr;  // the page before it (null before the first)
    // Position and zoom (in 1/4096) of a plane's "plane_info" node.
    std::function<void(IGCDBNode* info, int32_t* x, int32_t* y, int32_t* zoomX, int32_t* zoomY)> readPlane;
    std::function<ref_ptr<IGBg>(int32_t no)> loadCg;
    std::function<ref_ptr<IGBg>(int32_t no)> loadBg;
};

// Reads like atoi: white space, a sign, digits; none give 0.
int32_t ReadWholeNumber(const char* text);
// Reads like strtod in the C locale; none give 0.
double ReadDecimal(const char* text);

// The plan for a page: its "page_setting/scene_fade/..." values, the
// change flags of the page and "config/screen/screen_effect" of the
// reader's settings (either node may be null).
SceneFadePlan DecideSceneFade(IGCDBNode* page, int32_t changeFlags, IGCDBNode* global);
// The zoom transition's old and new framing.
void ReadZoomRecords(const SceneFadeSources& sources, ZoomRecord* oldRecord, ZoomRecord* newRecord);
// The plug-in for a plan (the rule file loaded as an alpha map, else as a
// picture), with a count of 0.
IGFaderPlugin* MakeScenePlugin(const SceneFadePlan& plan, const ZoomRecord* oldRecord, const ZoomRecord* newRecord);
// Decides, makes and runs the page's transition through the display's
// scene fader; returns 0.
int32_t StartSceneFade(IGCDBNode* page, int32_t changeFlags, IGCDBNode* global, const SceneFadeSources& sources);
