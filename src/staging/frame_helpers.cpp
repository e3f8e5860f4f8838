#include "staging/frame_helpers.h"

#include "core/app_base.h"
#include "core/class_ids.h"
#include "core/counter.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "display/bg.h"
#include "display/display.h"
#include "display/scene_fader.h"

namespace {
IGScPlayer* g_player = nullptr;
}  // namespace

bool RunFrame() {
    IGApp* app = GetCurrentApp();
    if (!app) return false;
    app->Yield();
    return true;
}

void YieldCurrentApp() { RunFrame(); }

IGSceneFader* GetSceneFader() {
    // Looked up each time: the display is published and withdrawn with the
    // application's start-up and shut-down.
    IGInterfaceMng* mng = GetInterfaceManager();
    if (!mng) return nullptr;
    ref_ptr<IUnknown> found;
    if (FAILED(mng->GetInterface(KEY_Display, found.out_ptr())) || !found) return nullptr;
    IGDisplay* display = dynamic_cast<IGDisplay*>(found.get());  // the registry keeps it alive
    return display ? display->GetSceneFader() : nullptr;
}

void FreezeScene() {
    YieldCurrentApp();
    if (IGSceneFader* fader = GetSceneFader()) fader->Begin();
    YieldCurrentApp();
}

void RunSceneFader(IGFaderPlugin* plugin, int ms) {
    // Owned from here on, also when there is no fader to take it.
    ref_ptr<IGFaderPlugin> owned(plugin);
    YieldCurrentApp();
    IGSceneFader* fader = GetSceneFader();
    if (!fader) return;
    fader->Start(plugin, ms);
    owned.reset();
    do {
        if (!RunFrame()) return;
        fader = GetSceneFader();
    } while (fader && fader->IsRunning());
}

void WaitWithFrames(int ms) {
    KestTimeCounter timer;
    while (timer.GetTime() < ms)
        if (!RunFrame()) return;
}

IGScPlayer* GetScenarioPlayer() { return g_player; }

void SetScenarioPlayer(IGScPlayer* player) { g_player = player; }
