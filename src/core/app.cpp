#include "core/app.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "core/config_info.h"
#include "core/class_ids.h"
#include "core/data_notice.h"
#include "core/diag.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/mouse.h"
#include "core/root_job.h"
#include "core/sjis.h"
#include "display/display.h"
#include "sound/music_mng.h"
#include "sound/pcm_interfaces.h"
#include "sound/se_mng.h"
#include "sprite/font_maker.h"
#include "platform/clock.h"
#include "platform/device_notice.h"
#include "platform/display_probe.h"
#include "platform/input_script.h"
#include "platform/module.h"
#include "platform/outside_wait.h"
#include "platform/path.h"
#include "platform/text_codec.h"
#include "platform/window_system.h"

namespace {
constexpr DWORD kWindowStyle = 0x12CB0000u;

// A relative folder of the application record ("./module/") taken from
// the program's own folder rather than the current one.
std::string BesideProgram(const std::string& folder) {
    const std::string linux_folder = platform::ToLinuxPath(folder);
    const std::string program = platform::ProgramFolder();
    if (folder.empty() || linux_folder.front() == '/' || program.empty()) return folder;
    const std::string relative = linux_folder.rfind("./", 0) == 0 ? linux_folder.substr(2) : linux_folder;
    return platform::FromLinuxPath(program + "/" + relative);
}

template <class T>
void Publish(const GUID& key, const ref_ptr<T>& object) {
    if (object.get()) GetInterfaceManager()->SetInterface(key, object.get());
}
}  // namespace

WINHAccel::~WINHAccel() { Destroy(); }

void WINHAccel::Destroy() {
    if (table_) platform::DestroyAcceleratorTable(table_);
    table_ = nullptr;
}

bool WINHAccel::Add(const ACCEL& entry) {
    std::vector<ACCEL> entries;
    if (table_) {
        int n = platform::CopyAcceleratorTableA(table_, nullptr, 0);
        entries.resize(static_cast<size_t>(n > 0 ? n : 0));
        if (n > 0) platform::CopyAcceleratorTableA(table_, entries.data(), n);
        Destroy();
    }
    entries.push_back(entry);
    table_ = platform::CreateAcceleratorTableA(entries.data(), static_cast<int>(entries.size()));
    return true;
}

KestApp::KestApp() = default;

KestApp::~KestApp() {
    if (frame_event_) platform::CloseHandle(frame_event_);
    frame_event_ = nullptr;
    if (window_ && window_callback_) window_->RemoveCallback(window_callback_.get());
    window_callback_.reset();
    activity_.reset();
    accel_.Destroy();
    font_maker_.reset();
    se_mng_.reset();
    music_mng_.reset();
    pcm_device_.reset();
    mouse_.reset();
    input_.reset();
    bg_mng_.reset();
    window_.reset();
    clock_.reset();
    root_job_.reset();
    display_.reset();
}

int KestApp::SetAppInfo(const KestAppInfo* info, const int32_t* state) {
    if (info) app_info_ = *info;
    if (state) {
        window_x_ = state[0];
        window_y_ = state[1];
        client_width_ = state[2];
        client_height_ = state[3];
        full_screen_ = state[4] != 0;
        color_depth_ = state[5];
    }
    return 0;
}

void KestApp::GetWindowState(int32_t out[6]) const {
    out[0] = window_x_;
    out[1] = window_y_;
    out[2] = client_width_;
    out[3] = client_height_;
    out[4] = full_screen_ ? 1 : 0;
    out[5] = color_depth_;
}

int KestApp::LoadConfig(const char* path) {
    // Without the story's settings (the file missing, unreadable, empty, cut
    // short by a crash, some other file, or holding only what the program
    // writes back) every setting takes its default and the program still
    // runs; but no archive is mounted, so the reader is told first, before
    // the pictures and sounds that may be missing say anything.
    ConfigInfo cfg(path);
    std::string why;
    const SettingsFileState state = path ? CheckSettingsFile(cfg, &why) : SettingsFileState::kSettings;
    if (state != SettingsFileState::kSettings) {
        const std::string& named = cfg.Path();
        const std::string reason = platform::Utf8ToSjis(why);
        NoteDataProblem(KestFormat("brume: the settings file \"%s\" %s: the story's settings are missing, so with no "
                                   "archive list the story's archives are not mounted; running on the defaults",
                                   named.c_str(), SettingsFileFault(state, reason).c_str()));
        std::string headline;
        switch (state) {
            case SettingsFileState::kMissing:
                headline = KestFormat(SJIS("設定ファイルが見つかりません (%s)"), named.c_str());
                break;
            case SettingsFileState::kUnreadable:
                headline = KestFormat(SJIS("設定ファイルが読み込めません (%s: %s)"), named.c_str(), reason.c_str());
                break;
            case SettingsFileState::kNotSettings:
                headline = KestFormat(SJIS("設定ファイルではありません (%s)\nこのファイルは書き換えません"), named.c_str());
                break;
            default:
                headline = KestFormat(SJIS("設定ファイルに物語の設定がありません (%s)"), named.c_str());
                break;
        }
        ShowErrorMessage(ErrorBox(), "%s\n%s", headline.c_str(),
                         SJIS("アーカイブの一覧がないため、物語のアーカイブはマウントされません。\n"
                              "既定の設定で起動します"));
    }
    // Without "system/module" too: the program writes no such key itself, so
    // a file it made from nothing must not stop the next start.
    const std::string module = cfg.Read("system/module");
    app_info_.module_folder = module.empty() ? BesideProgram(app_info_.module_folder) : module;
    std::string screen = cfg.Read("setting/screen");
    if (::strcasecmp(screen.c_str(), "window") == 0) {
        full_screen_ = false;
        color_depth_ = 32;
    } else if (::strcasecmp(screen.c_str(), "full16") == 0) {
        full_screen_ = true;
        color_depth_ = 16;
    } else if (::strcasecmp(screen.c_str(), "full32") == 0) {
        full_screen_ = true;
        color_depth_ = 32;
    }
    app_info_.use_sse = ::strcasecmp(cfg.Read("config/use_sse").c_str(), "false") != 0;
    app_info_.use_d3d = ::strcasecmp(cfg.Read("config/use_d3d").c_str(), "true") == 0;
    app_info_.no_resolution_change_fullscreen =
        ::strcasecmp(cfg.Read("config/no_resolution_change_fullscreen").c_str(), "true") == 0;
    int x = 0, y = 0;
    std::sscanf(cfg.Read("setting/pos").c_str(), "%d,%d", &x, &y);
    window_x_ = x;
    window_y_ = y;
    return 0;
}

int KestApp::SaveConfig(const char* path) {
    ConfigInfo cfg(path);
    // A file that holds none of the program's keys may be anything under
    // this name: it is left as it is, never added to.
    if (CheckSettingsFile(cfg) == SettingsFileState::kNotSettings) return 0;
    char pos[32];
    std::snprintf(pos, sizeof pos, "%d,%d", window_x_, window_y_);
    cfg.Write("setting/pos", pos);
    cfg.Write("setting/screen", !full_screen_ ? "window" : color_depth_ == 16 ? "full16" : "full32");
    return 0;
}

int KestApp::Init() {
    IGInterfaceMng* reg = GetInterfaceManager();
    // 1. Module folder.
    AppendPathSeparator(app_info_.module_folder);
    // 2. Timer resolution.
    timer_resolution_ = 1;
    for (unsigned p = 1; p <= 9; ++p) {
        if (platform::TimeBeginPeriod(p) == TIMERR_NOERROR) {
            timer_resolution_ = p;
            break;
        }
    }
    // 3. Frame event: auto-reset, signalled, so the first frame does not wait.
    frame_event_ = platform::CreateEventA(nullptr, false, true, nullptr);
    // 4. The picture-loader module.
    const std::string loader = app_info_.module_folder + "loader.dll";
    if (FAILED(LoadModules(loader.c_str())))
        FatalError(g_kest_fatal, "%s (%s)", SJIS("必要モジュールの呼び出しに失敗しました(3)"),
                   platform::ModuleFileName(loader).c_str());
    // 5. Clock.
    CreateInstanceById(CLSID_KestCounter, clock_);
    if (clock_) {
        clock_->Reset(0);
        KestIfSingleton<IGCounter>::SetSingleton(KEY_Counter, clock_.get());
        reg->SetInterface(KEY_Counter, clock_.get());
    }
    // 6. Window, placed on the screen.
    CreateInstanceById(CLSID_KestWindow, window_);
    const int width = app_info_.width, height = app_info_.height;
    const int sw = platform::GetSystemMetrics(SM_CXSCREEN), sh = platform::GetSystemMetrics(SM_CYSCREEN);
    window_x_ = std::min(std::max(window_x_, 0), sw - width);
    window_y_ = std::min(std::max(window_y_, 0), sh - height);
    client_width_ = std::min(width, std::max(width / 100, client_width_));
    client_height_ = std::min(height, std::max(height / 100, client_height_));
    if (window_) {
        window_->Create(app_info_.title.c_str(), kWindowStyle, window_x_, window_y_, width, height, nullptr, nullptr,
                        nullptr, app_info_.class_name.c_str());
        // Without a window nothing is shown and no quit can ever arrive:
        // stop as the missing display does, naming the driver.
        if (!window_->GetHWND()) {
            platform::PrintNotice("brume: no window could be made with the video driver \"" +
                                  platform::VideoDriverName() +
                                  "\"; to run without a window, set SDL_VIDEODRIVER=dummy");
            platform::NoteExitDataWritten(1);
            platform::EndWindowSystemForExit();
            std::exit(1);
        }
        SetUpWindowHandler();
        window_callback_ = MakeWindowCallback<KestApp>(this, &KestApp::OnWindowMessage);
        window_->AddCallback(window_callback_.get());
        Publish(KEY_Window, window_);
    }
    // 7. Accelerator: Alt+Enter gives command 10004.
    accel_.Destroy();
    accel_.Add(ACCEL{FVIRTKEY | FALT, VK_RETURN, static_cast<WORD>(kCmdToggleScreen)});
    // 8. Picture manager (absent until its subsystem registers it).
    CreateInstanceById(CLSID_KestBgMng, bg_mng_);
    Publish(KEY_BgMng, bg_mng_);
    // 9. Display.
    CreateInstanceById(CLSID_KestDisplayDx9, display_);
    if (!display_) FatalError(g_kest_fatal, "%s", SJIS("必要インターフェイスの取得に失敗しました(2)"));
    if (app_info_.use_d3d) {
        int kind = app_info_.no_resolution_change_fullscreen ? 2 : 1;
        if (FAILED(display_->Init(window_.get(), width, height, color_depth_, full_screen_, width, height, 32, kind))) {
            app_info_.use_d3d = false;
            app_info_.no_resolution_change_fullscreen = false;
        }
    }
    if (!app_info_.use_d3d) display_->Init(window_.get(), width, height, color_depth_, full_screen_, width, height, 32, 0);
    // 10. Root job.
    if (KestRootJob* root = display_->GetRootJob()) root_job_ = ref_ptr<KestRootJob>(root);
    Publish(KEY_Display, display_);
    Publish(KEY_RootJob, root_job_);
    // 11. Keyboard and mouse.
    CreateInstanceById(CLSID_KestInput, input_);
    CreateInstanceById(CLSID_KestMouse, mouse_);
    Publish(KEY_Input, input_);
    Publish(KEY_Mouse, mouse_);
    if (input_ && window_) input_->AttachWindow(window_.get());
    if (mouse_ && window_) mouse_->AttachWindow(window_.get());
    if (root_job_) root_job_->SetInputDevices(mouse_.get(), input_.get());
    // 12. Sound: both managers are made whatever happens, so the frame can
    // step them; only with a device are they given it and published. The
    // device opens the output for the window and, without one, hands out
    // silent objects, so its Init's result is not examined.
    CreateInstanceById(CLSID_KestPcmDevice, pcm_device_);
    CreateInstanceById(CLSID_KestMusicMng, music_mng_);
    CreateInstanceById(CLSID_KestSeMng, se_mng_);
    if (pcm_device_) {
        pcm_device_->Init(window_.get());
        if (music_mng_) music_mng_->Init(pcm_device_.get());
        if (se_mng_) se_mng_->Init(pcm_device_.get());
        Publish(KEY_PcmDevice, pcm_device_);
        Publish(KEY_MusicMng, music_mng_);
        Publish(KEY_SeMng, se_mng_);
    }
    // 13. Font maker.
    CreateInstanceById(CLSID_KestFontMaker, font_maker_);
    if (font_maker_) {
        reg->SetInterface(KEY_FontMakerText, font_maker_.get());
        reg->SetInterface(KEY_FontMaker, font_maker_.get());
        // 14. The default body and ruby font sets.
        RegisterDefaultFontSets(dynamic_cast<IGFontMaker*>(font_maker_.get()));
    }
    // 15. Activity stopwatch, started so the first frame counts as active.
    activity_ = make_plain<KestTimeCounter>();
    activity_->Reset(1000, 0);
    return 0;
}

int KestApp::Term() {
    IGInterfaceMng* reg = GetInterfaceManager();
    KestRootJob* root = root_job_.get();
    if (display_) {
        int w = 0, h = 0, bits = 32;
        bool fs = false;
        display_->GetMode(&w, &h, &bits, &fs);
        color_depth_ = bits;
        full_screen_ = fs;
        // The display's drivers may take their time on a busy machine.
        platform::OutsideWait ending("the display to end");
        display_->Term();
        root = display_->GetRootJob();
    }
    if (root) root->DetachAll();
    if (reg) {
        for (const GUID& key : {KEY_Display, KEY_RootJob, KEY_Window, KEY_BgMng, KEY_Mouse, KEY_Input, KEY_PcmDevice,
                                KEY_MusicMng, KEY_SeMng, KEY_FontMaker, KEY_FontMakerText})
            reg->SetInterface(key, nullptr);
    }
    return 0;
}

bool KestApp::IsActive() {
    if (!window_ || platform::GetForegroundWindow() != window_->GetHWND()) return false;
    return activity_ && activity_->GetTime() > 200;
}

void KestApp::DrainMessages() {
    MSG msg;
    while (platform::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!platform::GetMessageA(&msg, nullptr, 0, 0)) {
            RequestQuit(0);
            continue;
        }
        ProcessMessage(&msg);
    }
}

void KestApp::Yield() {
    if (clock_) clock_->Update();
    // Alt is looked at before the keys are: the events of a whole Alt+Enter
    // chord can all arrive in one frame's wait, and a Return sampled before
    // Alt was seen would read on as well as toggle the screen. An Alt press
    // released again in that wait counts as held.
    HWND hwnd = window_ ? window_->GetHWND() : nullptr;
    if (activity_ && (platform::GetForegroundWindow() != hwnd || (platform::GetAsyncKeyState(VK_MENU) & 0x8001)))
        activity_->Reset(0, 0);
    if (window_) {
        if (mouse_) mouse_->Update(IsActive());
        if (input_) input_->Update(IsActive());
        if (se_mng_) se_mng_->Update();
        if (music_mng_) music_mng_->PurgeFinished();
    }
    if (display_) {
        display_->Present(true);
    } else if (root_job_) {
        root_job_->RunFrame();
    }
    // From the present on, all is the next frame's but the pause in the
    // background and the blocking in the wait for its slot: a handler that
    // blocks is its, even one that wait runs.
    const bool active = IsActive();
    platform::InputScript& script = platform::GetInputScript();
    if (active) {
        platform::Sleep(0);
    } else {
        script.FrameWaitBegins();
        platform::Sleep(4);
        script.FrameWaitEnds();
    }
    if (window_ && frame_event_) {
        const int period = active ? active_period : inactive_period;
        script.InjectDue();
        // Always take what is queued, even when the slot has come already:
        // a period of 0 or a long frame must not starve input or closing.
        DrainMessages();
        for (;;) {
            if (platform::MsgWaitForFrameSlot(frame_event_, 20000) == WAIT_OBJECT_0) break;
            DrainMessages();
        }
        platform::ResetEvent(frame_event_);
        if (platform::TimeSetEvent(static_cast<UINT>(period < 0 ? 0 : period), timer_resolution_, frame_event_, 0,
                                   TIME_ONESHOT | TIME_CALLBACK_EVENT_SET) == 0)
            platform::SetEvent(frame_event_);
        platform::Sleep(0);
        if (clock_) clock_->SetPause(false);
    }
    KestAppBase::Yield();
}

int KestApp::ProcessMessage(MSG* msg) {
    int result = 0;
    if (accel_.Handle() && platform::TranslateAcceleratorA(msg->hwnd, accel_.Handle(), msg) != 0) {
        result = 1;
    } else {
        platform::TranslateMessage(msg);
        result = static_cast<int>(platform::DispatchMessageA(msg));
    }
    if (msg->message == WM_QUIT) RequestQuit(0);
    return result;
}

LRESULT KestApp::OnWindowMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                 KestWindowCallbackInfo& info) {
    // The handler keeps the window-state group while it runs.
    window_handler_.window_x = window_x_;
    window_handler_.window_y = window_y_;
    window_handler_.client_width = client_width_;
    window_handler_.client_height = client_height_;
    LRESULT r = window_handler_.OnWindowMessage(hwnd, message, wparam, lparam, info);
    window_x_ = window_handler_.window_x;
    window_y_ = window_handler_.window_y;
    client_width_ = window_handler_.client_width;
    client_height_ = window_handler_.client_height;
    return r;
}

void KestApp::SetUpWindowHandler() {
    KestAppWindowHandler& h = window_handler_;
    h.title = app_info_.title;
    h.ask_before_closing = app_info_.ask_before_closing;
    h.width = app_info_.width;
    h.height = app_info_.height;
    h.hooks.request_quit = [this] { RequestQuit(0); };
    h.hooks.disable_input_this_frame = [] {
        if (IGInput* in = KestIfSingleton<IGInput>::GetSingleton(KEY_Input)) in->DisableThisFrame();
    };
    // Asked at the time of each message: without a display the window
    // counts as windowed and the mode commands do nothing.
    h.hooks.is_full_screen = [this] {
        bool fs = false;
        if (display_) display_->GetMode(nullptr, nullptr, nullptr, &fs);
        return fs;
    };
    h.hooks.set_mode = [this](int w, int hh, int depth, bool fs) {
        if (display_) display_->SetMode(w, hh, depth, fs);
    };
}
