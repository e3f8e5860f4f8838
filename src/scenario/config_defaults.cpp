// The player's settings under the global tree's "config": their defaults,
// the global tree set up at initialisation, the start of a settings edit,
// and the page trees a game starts from.
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "core/sjis.h"
#include "display/display.h"
#include "scenario/scenario.h"
#include "store/cdb_node.h"

namespace {

// Builds the settings tree from a table of paths and values, then lays it into a fresh global tree
// before any saved global data is loaded. InitConfigDefaults has to run first: BeginConfig writes
// the current screen mode into that global tree and takes a working copy of its settings, and does
// neither while the tree is absent. ResetPageTrees stands apart from the settings and replaces its
// three trees whole, so no value of an earlier run stays in them.
struct ConfigDefault {
    const char* key;
    const char* text;  // null for a Long
    // Used only when text is null; beside a text the 0 is filler.
    int32_t number;
};

}  // namespace

HRESULT KestScenario::InitConfigDefaults() {
    // In the order they are made; numbers kept as texts stay Strings.
    const ConfigDefault defaults[] = {
        {"screen/display", "window", 0},
        {"screen/text_speed", "normal", 0},
        {"screen/screen_effect", "normal", 0},
        {"screen/mouse_move", "disable", 0},
        {"screen/mouse_hide", "disable", 0},
        {"screen/textwindow_alpha", "0", 0},
        {"screen/toolbar_position", "bottom", 0},
        {"screen/toolbar_fix", "free", 0},
        {"screen/textfont", SJIS("ＭＳ ゴシック"), 0},
        {"screen/textsize_adj", "0", 0},
        {"avg/message_skip", "readonly", 0},
        {"avg/menu_auto_save", "disable", 0},
        {"avg/music_over_voice", "disable", 0},
        {"avg/skip_after_menu", "stop", 0},
        {"avg/auto_after_menu", "stop", 0},
        {"avg/autoplay_speed", nullptr, 0},
        {"history/screen_replay", "enable", 0},
        {"history/voice_auto_replay", "enable", 0},
        {"system/cpu_share", "0", 0},
        {"system/max_save/history", "100", 0},
        {"system/max_save/autosave", "20", 0},
        {"key_config/right_button", "window_hide", 0},
        {"key_config/middle_button", "autoplay", 0},
        {"volume/master", nullptr, 0},
        {"volume/bgm", nullptr, -1},
        {"volume/se", nullptr, -6},
        {"volume/voice", nullptr, 0},
        {"screen/textcolor", "color", 0},
        {"screen/textwindow", "window1", 0},
    };
    default_config_ = NewCDBNode();
    for (const ConfigDefault& d : defaults) {
        if (d.text)
            default_config_->GetString(d.key)->SetValue(d.text);
        else
            default_config_->GetLong(d.key)->SetValue(d.number);
    }

    global_ = NewCDBNode();
    DefineVariable("%memory%", false, 0, true);
    // The global data carries the application's name, which LoadGlobalData
    // compares before taking a saved tree.
    IGCDBNode* app = global_->CreateNode("app");
    if (IGCDBNode* system_app = system_ ? system_->FindNode("app") : nullptr) app->CopyFrom(system_app);
    // Copied in before the load below, so the settings of the table have values even when no saved
    // data is read.
    global_->CreateNode("config")->CopyFrom(default_config_.get());

    IGCDBDataLong* init = system_ ? system_->FindDataLong("global_savedata/init") : nullptr;
    // A missing system tree or entry counts as 0 and loads the saved data; a value of 1, say,
    // skips the load and the defaults stand.
    if (!init || init->GetValue() == 0) LoadGlobalData();

    // Saved values win over the table's.
    DefineTableVariables("/variable/global", false);
    return S_OK;
}

HRESULT KestScenario::BeginConfig() {
    int bits = 32;
    bool full_screen = false;
    if (IGDisplay* display = KestIfSingleton<IGDisplay>::GetSingleton(KEY_Display))
        display->GetMode(nullptr, nullptr, &bits, &full_screen);
    // The depth counts only in full screen: 16 bits give "full16", other depths "full32". Without
    // a display the starting values above give "window".
    const char* screen = !full_screen ? "window" : bits == 16 ? "full16" : "full32";
    if (!global_) return S_OK;
    // Written before the copy is taken, so the edit starts from the mode in use and not from a
    // stored one.
    global_->GetString("config/screen/screen")->SetValue(screen);
    config_copy_ = NewCDBNode();
    config_copy_->CopyFrom(global_->CreateNode("config"));
    return S_OK;
}

void KestScenario::ResetPageTrees() {
    page_ = NewCDBNode();
    page_->GetLong("plane/bg/no")->SetValue(0);
    IGCDBDataLongArray* pos = page_->GetLongArray("plane/bg/plane_info/pos");
    // The value comes first and the index second: this pair sets elements 0 and 1 to 0, the zoom
    // pair below sets both to 4096.
    pos->SetValue(0, 0);
    pos->SetValue(0, 1);
    IGCDBDataLongArray* zoom = page_->GetLongArray("plane/bg/plane_info/zoom");
    zoom->SetValue(4096, 0);
    zoom->SetValue(4096, 1);
    // The picture starts at alpha 0; DebugExecFrom raises it to 255 when it finds a picture for
    // its row.
    page_->GetLong("plane/bg/plane_info/alpha")->SetValue(0);
    page_->GetLong("music/no")->SetValue(0);
    page_->GetLong("music/volume")->SetValue(0);

    prev_page_ = NewCDBNode();

    page_setting_defaults_ = NewCDBNode();
    page_setting_defaults_->GetLong("music_fade/fadeout_time")->SetValue(700);
    page_setting_defaults_->GetLong("music_fade/fadein_time")->SetValue(0);
}
