#include "core/app.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "core/class_ids.h"
#include "core/sjis.h"
#include "core/text_font_sets.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "display/display.h"
#include "platform/clock.h"
#include "platform/input_script.h"
#include "platform/path.h"
#include "platform/window_system.h"
#include "sprite/font_maker.h"
#include "support/socket_file.h"
#include "support/temp_folder.h"
#include "support/told_lines.h"

namespace {

namespace fs = std::filesystem;

// Exposes what the tests look at.
class TestApp final : public KestApp {
public:
    IGCounter* Clock() { return clock_.get(); }
    IGDisplay* Display() { return display_.get(); }
    IGWindow* Window() { return window_.get(); }
    IGInput* Input() { return input_.get(); }
    KestAppInfo& Info() { return app_info_; }
    bool FullScreen() const { return full_screen_; }
    int Depth() const { return color_depth_; }
    int X() const { return window_x_; }
    int Y() const { return window_y_; }
    // A message whose handler blocks the frame on the real clock, as a
    // screen-mode switch may.
    static constexpr UINT kSlowMessage = WM_USER + 71;
    LRESULT OnWindowMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                            KestWindowCallbackInfo& info) override {
        if (message == kSlowMessage) std::this_thread::sleep_for(std::chrono::milliseconds(wparam));
        if (message == WM_MOVE) std::this_thread::sleep_for(std::chrono::milliseconds(move_blocks_ms));
        return KestApp::OnWindowMessage(hwnd, message, wparam, lparam, info);
    }
    // How long the handler of a window move blocks on the real clock.
    int move_blocks_ms = 0;
};

class SettingsCase : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("brume_app_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        path_ = (dir_ / "config.cfg").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string Read() {
        std::ifstream in(path_, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    fs::path dir_;
    std::string path_;
};

TEST_F(SettingsCase, LoadConfigReadsModeFlagsAndPosition) {
    struct Case {
        const char* file;
        bool full;
        int depth;
        bool sse, d3d, keep_mode;
        int x, y;
        const char* module;
    } cases[] = {
        {"[setting]\r\nscreen=FULL16\r\npos=100\r\n", true, 16, true, false, false, 100, 0, nullptr},
        {"[setting]\r\nscreen=full32\r\npos=-5,7\r\n[config]\r\nuse_sse=FaLsE\r\nuse_d3d=TRUE\r\n", true, 32, false,
         true, false, -5, 7, nullptr},
        {"[setting]\r\nscreen=fullscreen\r\n[config]\r\nuse_sse=flase\r\nno_resolution_change_fullscreen=true\r\n",
         false, 32, true, false, true, 0, 0, nullptr},
        {"[system]\r\nmodule=mods\r\n[setting]\r\nscreen=window\r\n", false, 32, true, false, false, 0, 0, "mods"},
    };
    // A file without "system/module" (as the one the program writes back
    // after a start without settings) takes the record's "./module/" beside
    // the program, so the next start still finds its module.
    const std::string beside = platform::FromLinuxPath(platform::ProgramFolder() + "/module/");
    for (const auto& c : cases) {
        Write(c.file);
        ref_ptr<TestApp> app(new TestApp());
        app->LoadConfig(path_.c_str());
        EXPECT_EQ(app->FullScreen(), c.full) << c.file;
        EXPECT_EQ(app->Depth(), c.depth) << c.file;
        EXPECT_EQ(app->Info().use_sse, c.sse) << c.file;
        EXPECT_EQ(app->Info().use_d3d, c.d3d) << c.file;
        EXPECT_EQ(app->Info().no_resolution_change_fullscreen, c.keep_mode) << c.file;
        EXPECT_EQ(app->X(), c.x) << c.file;
        EXPECT_EQ(app->Y(), c.y) << c.file;
        EXPECT_EQ(app->Info().module_folder, c.module ? c.module : beside) << c.file;
    }
}

// The bytes a start without a settings file leaves behind: the window's
// place and mode, none of the story's settings.
const std::string kWindowOnly = "[setting]\r\npos=0,0\r\nscreen=window\r\n";

// 3,000 bytes of noise, some of whose lines look like key=value.
std::string Noise() {
    std::mt19937 random(7);
    std::string bytes(3000, '\0');
    for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
    return bytes;
}

// A settings file that holds none of the story's settings (missing, empty,
// zeros left by a crash, unreadable, noise, or only what the program writes
// back itself): one line says so and what it costs, on standard error and
// in the log, and a box says it before anything else; the program runs on
// the defaults, its module folder beside the program. At the end the
// settings are written back only where that keeps the file a settings file:
// a file that holds none of the program's keys is left as it is.
TEST_F(SettingsCase, AFileWithoutTheStorysSettingsIsNamedWithItsCost) {
    const std::string beside = platform::FromLinuxPath(platform::ProgramFolder() + "/module/");
    const std::string cost = "the story's settings are missing, so with no archive list the story's archives are not "
                             "mounted; running on the defaults";
    const std::string box_cost = SJIS("アーカイブの一覧がないため、物語のアーカイブはマウントされません");
    const std::string noise = Noise();
    ASSERT_NE(noise.find('='), std::string::npos);
    const std::string kMissing = "\x01missing", kFolder = "\x01folder", kPipe = "\x01pipe", kSocket = "\x01socket",
                      kLoop = "\x01loop";
    // What stays in the file's place after SaveConfig, for those that are
    // no plain file.
    const std::map<std::string, fs::file_type> stays = {{kFolder, fs::file_type::directory},
                                                         {kPipe, fs::file_type::fifo},
                                                         {kSocket, fs::file_type::socket},
                                                         {kLoop, fs::file_type::symlink}};
    const struct {
        const char* name;
        std::string bytes;  // kMissing: no file; kFolder, kPipe, kSocket, kLoop: that under its name
        bool unreadable;    // the file's permissions taken away
        std::string line;
        std::string box;
        std::string after;  // the file after SaveConfig (kFolder ... kLoop: still one)
    } cases[] = {
        {"missing", kMissing, false,
         "the settings file \"" + path_ + "\" is in neither the program's folder nor the current one: ",
         SJIS("設定ファイルが見つかりません"), kWindowOnly},
        {"empty", "", false, "the settings file \"" + path_ + "\" is not a settings file (none of its lines is a key "
         "the program reads; it is left as it is): ", SJIS("設定ファイルではありません"), ""},
        {"zeros", std::string(4096, '\0'), false, "\" is not a settings file", SJIS("設定ファイルではありません"),
         std::string(4096, '\0')},
        {"noise", noise, false, "\" is not a settings file", SJIS("設定ファイルではありません"), noise},
        {"window only", kWindowOnly, false, "the settings file \"" + path_ + "\" holds only the window's place and "
         "screen mode, which the program writes itself: ", SJIS("設定ファイルに物語の設定がありません"),
         kWindowOnly},
        {"folder", kFolder, false, "the settings file \"" + path_ + "\" could not be read (Is a directory): ",
         SJIS("設定ファイルが読み込めません"), kFolder},
        // Passed over, never waited on for a writer.
        {"pipe", kPipe, false, "the settings file \"" + path_ + "\" could not be read (it is a pipe): ",
         SJIS("設定ファイルが読み込めません"), kPipe},
        {"socket", kSocket, false, "the settings file \"" + path_ + "\" could not be read (it is a socket): ",
         SJIS("設定ファイルが読み込めません"), kSocket},
        // There, though it leads nowhere: named with its cause at the start,
        // not as missing.
        {"link loop", kLoop, false,
         "the settings file \"" + path_ + "\" could not be read (" + std::strerror(ELOOP) + "): ",
         SJIS("設定ファイルが読み込めません"), kLoop},
        {"no permission", "[archive]\r\npic=pic\r\n", true, "could not be read (Permission denied): ",
         SJIS("設定ファイルが読み込めません"), "[archive]\r\npic=pic\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(path_);
        if (c.bytes == kFolder) fs::create_directory(path_);
        else if (c.bytes == kPipe) ::mkfifo(path_.c_str(), 0600);
        else if (c.bytes == kSocket) ASSERT_TRUE(testfs::MakeSocketFile(path_));
        else if (c.bytes == kLoop) fs::create_symlink("config.cfg", path_);
        else if (c.bytes != kMissing) Write(c.bytes);
        if (c.unreadable) {
            fs::permissions(path_, fs::perms::none);
            // Root reads it all the same.
            if (std::ifstream(path_).is_open()) {
                fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
                continue;
            }
        }
        std::vector<platform::MessageBoxRequest> boxes;
        platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& r) {
            boxes.push_back(r);
            return platform::DefaultMessageBoxAnswer(r.type);
        });
        ToldLines told(dir_ / "log_system.txt");
        ref_ptr<TestApp> app(new TestApp());
        app->LoadConfig(path_.c_str());
        EXPECT_EQ(app->Info().module_folder, beside);
        EXPECT_FALSE(app->FullScreen());
        EXPECT_TRUE(app->Info().use_sse);
        const std::string& err = told.Stderr();
        EXPECT_EQ(ToldLines::Count(err, "brume: "), 1) << err;
        EXPECT_EQ(ToldLines::Count(err, c.line), 1) << err;
        EXPECT_EQ(ToldLines::Count(err, cost), 1) << err;
        EXPECT_EQ(ToldLines::Count(told.Log(), c.line), 1) << told.Log();
        EXPECT_EQ(ToldLines::Count(told.Log(), cost), 1) << told.Log();
        // The box, after the line, says it in the reader's words.
        ASSERT_EQ(boxes.size(), 1u) << err;
        EXPECT_EQ(boxes[0].caption, ErrorBox().caption);
        EXPECT_NE(boxes[0].text.find(c.box), std::string::npos) << platform::SjisToUtf8(boxes[0].text);
        EXPECT_NE(boxes[0].text.find(box_cost), std::string::npos) << platform::SjisToUtf8(boxes[0].text);
        EXPECT_LT(err.find("brume: "), err.find(platform::SjisToUtf8(c.box))) << err;

        app->SaveConfig(path_.c_str());
        platform::SetMessageBoxHandler(nullptr);
        if (stays.count(c.after)) {
            EXPECT_EQ(fs::symlink_status(path_).type(), stays.at(c.after));
            continue;
        }
        if (c.unreadable) fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(Read(), c.after);
    }
}

// A file that holds the story's settings is read without a word.
TEST_F(SettingsCase, AFileWithTheStorysSettingsIsReadQuietly) {
    for (const char* file : {"[system]\r\nmodule=mods\r\n", "[ARCHIVE]\r\nPic = pic\r\n",
                             "[config]\r\nuse_d3d=true\r\n[setting]\r\npos=1,2\r\n"}) {
        SCOPED_TRACE(file);
        Write(file);
        int boxes = 0;
        platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& r) {
            ++boxes;
            return platform::DefaultMessageBoxAnswer(r.type);
        });
        ToldLines told(dir_ / "log_system.txt");
        ref_ptr<TestApp> app(new TestApp());
        app->LoadConfig(path_.c_str());
        platform::SetMessageBoxHandler(nullptr);
        EXPECT_EQ(told.Stderr(), "");
        EXPECT_EQ(boxes, 0);
    }
}

TEST_F(SettingsCase, SaveConfigWritesOnlyPositionAndMode) {
    Write("[archive]\r\npic=pics\r\n");
    ref_ptr<TestApp> app(new TestApp());
    const int32_t state[6] = {12, 34, 800, 600, 1, 16};
    app->SetAppInfo(nullptr, state);
    app->SaveConfig(path_.c_str());
    EXPECT_EQ(Read(), "[archive]\r\npic=pics\r\n[setting]\r\npos=12,34\r\nscreen=full16\r\n");
    const int32_t windowed[6] = {-3, 4, 800, 600, 0, 32};
    app->SetAppInfo(nullptr, windowed);
    app->SaveConfig(path_.c_str());
    EXPECT_EQ(Read(), "[archive]\r\npic=pics\r\n[setting]\r\npos=-3,4\r\nscreen=window\r\n");
}

// A whole engine in the test process, on a clock advanced by hand.
class EngineCase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateInterfaceManager(), S_OK);
        clock_ = std::make_unique<platform::ManualClock>(1000);
        app_ = ref_ptr<TestApp>(new TestApp());
        KestAppInfo info;
        info.module_folder = std::string(BRUME_BINARY_DIR) + "/module";
        app_->SetAppInfo(&info, nullptr);
    }
    void TearDown() override {
        if (inited_) app_->Term();
        app_.reset();
        ReleaseInterfaceManager();
        clock_.reset();
        platform::ShutdownWindowSystem();
    }
    void Init() {
        RegisterCurrentApp(app_.get());
        app_->Init();
        inited_ = true;
    }
    bool Published(const GUID& key) {
        ref_ptr<IUnknown> p;
        return SUCCEEDED(GetInterfaceManager()->GetInterface(key, p.out_ptr()));
    }
    std::unique_ptr<platform::ManualClock> clock_;
    ref_ptr<TestApp> app_;
    bool inited_ = false;
};

TEST_F(EngineCase, InitPublishesServicesAndTermWithdrawsAllButTheClock) {
    Init();
    for (GUID key : {KEY_Counter, KEY_Window, KEY_Display, KEY_RootJob, KEY_Input, KEY_Mouse, KEY_PcmDevice,
                     KEY_MusicMng, KEY_SeMng, KEY_FontMaker, KEY_FontMakerText})
        EXPECT_TRUE(Published(key));
    EXPECT_EQ(KestIfSingleton<IGCounter>::GetSingleton(KEY_InputCounter), app_->Clock());
    app_->Term();
    inited_ = false;
    EXPECT_TRUE(Published(KEY_Counter));
    for (GUID key : {KEY_Window, KEY_Display, KEY_RootJob, KEY_Input, KEY_Mouse, KEY_PcmDevice, KEY_MusicMng, KEY_SeMng,
                     KEY_FontMaker, KEY_FontMakerText})
        EXPECT_FALSE(Published(key));
}

TEST_F(EngineCase, InitRegistersTheDefaultFontSets) {
    Init();
    ref_ptr<IUnknown> p;
    ASSERT_EQ(GetInterfaceManager()->GetInterface(KEY_FontMaker, p.out_ptr()), S_OK);
    auto* maker = dynamic_cast<IGFontMaker*>(p.get());
    ASSERT_NE(maker, nullptr);
    const struct {
        GUID id;
        int32_t size;
    } sets[] = {{kDefaultTextFontSet, 16}, {kDefaultRubyFontSet, 10}};
    std::vector<int32_t> cells;
    for (const auto& set : sets) {
        ref_ptr<IGFont> font;
        KestFontStyle s;
        ASSERT_EQ(maker->GetFontInfo(set.id, font.out_ptr(), &s), S_OK);
        EXPECT_EQ(s.flags, 0x3003u);
        const KestColorRGBA white{0xFF, 0xFF, 0xFF, 0xFF}, edge{0, 0, 0, 0x7F};
        for (KestColorRGBA c : {s.fill_color1, s.fill_color2})
            EXPECT_EQ(std::memcmp(&c, &white, 4), 0);
        for (KestColorRGBA c : {s.edge_color1, s.edge_color2})
            EXPECT_EQ(std::memcmp(&c, &edge, 4), 0);
        EXPECT_EQ(s.edge_width, 1);
        EXPECT_EQ(s.shadow_dx | s.shadow_dy | s.blur_x | s.blur_y, 0);
        ASSERT_TRUE(font);
        EXPECT_STREQ(font->GetFaceName(), SJIS("ＭＳ Ｐゴシック"));
        cells.push_back(font->GetCellSize()->cy);
    }
    // The ruby set is the smaller face.
    EXPECT_GT(cells[0], cells[1]);
}

TEST_F(EngineCase, WindowIsPlacedOnTheScreen) {
    platform::SetScreenSizeOverride(1024, 768);
    struct Case {
        int x, y, want_x, want_y;
    } cases[] = {{-50, 10, 0, 10}, {5000, 5000, 224, 168}, {100, 100, 100, 100}};
    for (const auto& c : cases) {
        ref_ptr<TestApp> app(new TestApp());
        KestAppInfo info;
        info.module_folder = std::string(BRUME_BINARY_DIR) + "/module/";
        const int32_t state[6] = {c.x, c.y, 800, 600, 0, 32};
        app->SetAppInfo(&info, state);
        app->Init();
        EXPECT_EQ(app->X(), c.want_x);
        EXPECT_EQ(app->Y(), c.want_y);
        int wx = -1, wy = -1;
        app->Window()->GetPosition(&wx, &wy);
        EXPECT_EQ(wx, c.want_x);
        EXPECT_EQ(wy, c.want_y);
        app->Term();
    }
    platform::SetScreenSizeOverride(0, 0);
}

TEST_F(EngineCase, FramesPaceByTheClockAndQuitAtTheEndOfTheFrame) {
    Init();
    // The first frame does not wait: its event starts signalled.
    uint32_t t0 = clock_->Now();
    app_->Yield();
    EXPECT_LT(clock_->Now() - t0, 5u);
    // Later frames wait for the active period's slot.
    uint32_t t1 = clock_->Now();
    app_->Yield();
    app_->Yield();
    EXPECT_GE(clock_->Now() - t1, 5u);
    // With both periods 0 the frames follow each other without waiting.
    app_->active_period = app_->inactive_period = 0;
    app_->Yield();
    uint32_t t2 = clock_->Now();
    for (int i = 0; i < 5; ++i) app_->Yield();
    EXPECT_LE(clock_->Now() - t2, 5u * 4u);
    // A WM_QUIT in the queue ends the frame with the quit exception.
    platform::PostQuitMessage(0);
    EXPECT_THROW(app_->Yield(), KestAppQuitException);
    EXPECT_THROW(app_->Yield(), KestAppQuitException);
}

TEST_F(EngineCase, APauseBetweenFramesGivesOneDeltaOfZero) {
    Init();
    app_->Yield();
    app_->Yield();
    app_->Clock()->SetPause(true);
    clock_->Advance(500);
    app_->Yield();
    EXPECT_EQ(app_->Clock()->GetDelta(), 0);
    clock_->Advance(30);
    app_->Yield();
    EXPECT_GE(app_->Clock()->GetDelta(), 30);
}

TEST_F(EngineCase, AltKeepsTheProgramInactiveFor200msAfterRelease) {
    Init();
    app_->Yield();
    EXPECT_TRUE(app_->IsActive());
    platform::SetKeyStateDown(VK_MENU, true);
    app_->Yield();
    EXPECT_FALSE(app_->IsActive());
    platform::SetKeyStateDown(VK_MENU, false);
    app_->Yield();
    EXPECT_FALSE(app_->IsActive());
    for (int i = 0; i < 100 && !app_->IsActive(); ++i) {
        clock_->Advance(20);
        app_->Yield();
    }
    EXPECT_TRUE(app_->IsActive());
}

// Alt+Enter typed as one chord reaches the program in one frame, Alt's
// press with Return's: the frame after it must not see Return as a key of
// its own (a page would read on), whatever else of the chord came with it.
TEST_F(EngineCase, AnAltEnterChordInOneFrameTogglesTheScreenAndPressesNoReturn) {
    struct Step {
        int scancode;
        bool down;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        bool toggles;
    } cases[] = {
        {"Alt and Return down", {{SDL_SCANCODE_LALT, true}, {SDL_SCANCODE_RETURN, true}}, true},
        {"the whole chord",
         {{SDL_SCANCODE_LALT, true}, {SDL_SCANCODE_RETURN, true}, {SDL_SCANCODE_RETURN, false}, {SDL_SCANCODE_LALT, false}},
         true},
        {"Return before Alt", {{SDL_SCANCODE_RETURN, true}, {SDL_SCANCODE_LALT, true}}, false},
    };
    Init();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ClearKeyStates();
        for (int i = 0; i < 60; ++i) {  // active again after any earlier case's Alt
            clock_->Advance(20);
            app_->Yield();
        }
        ASSERT_TRUE(app_->IsActive());
        HWND hwnd = app_->Window()->GetHWND();
        bool was_full = false;
        app_->Display()->GetMode(nullptr, nullptr, nullptr, &was_full);
        for (const Step& s : c.steps) platform::InjectKey(hwnd, s.scancode, s.down);
        for (int frame = 0; frame < 3; ++frame) {
            app_->Yield();
            EXPECT_EQ(app_->Input()->GetState(VK_RETURN) & 0x1, 0) << "frame " << frame;
            EXPECT_EQ(app_->Input()->GetState(4101) & 0x1, 0) << "frame " << frame;
        }
        bool full = false;
        app_->Display()->GetMode(nullptr, nullptr, nullptr, &full);
        EXPECT_EQ(full != was_full, c.toggles);
        for (const Step& s : c.steps)
            if (s.down) platform::InjectKey(hwnd, s.scancode, false);
    }
}

TEST_F(EngineCase, AltEnterRequestsFullScreenAndBackAndCloseAsks) {
    Init();
    app_->Yield();
    HWND hwnd = app_->Window()->GetHWND();
    platform::PostMessageA(hwnd, WM_COMMAND, 10004, 0);
    app_->Yield();
    bool fs = false;
    int depth = 0;
    app_->Display()->GetMode(nullptr, nullptr, &depth, &fs);
    EXPECT_TRUE(fs);
    EXPECT_EQ(depth, 32);
    platform::PostMessageA(hwnd, WM_COMMAND, 10000, 0);
    app_->Yield();
    app_->Display()->GetMode(nullptr, nullptr, &depth, &fs);
    EXPECT_TRUE(fs);
    EXPECT_EQ(depth, 16);
    platform::PostMessageA(hwnd, WM_COMMAND, 10004, 0);
    app_->Yield();
    app_->Display()->GetMode(nullptr, nullptr, &depth, &fs);
    EXPECT_FALSE(fs);

    // With the confirmation asked for, Cancel keeps the program running.
    app_->Info().ask_before_closing = true;
    int asked = 0;
    platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest&) {
        ++asked;
        return asked == 1 ? IDCANCEL : IDOK;
    });
    app_->Term();
    inited_ = false;
    ref_ptr<TestApp> asking(new TestApp());
    KestAppInfo info = app_->Info();
    asking->SetAppInfo(&info, nullptr);
    app_ = asking;
    Init();
    app_->Yield();
    hwnd = app_->Window()->GetHWND();
    platform::PostMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_NO_THROW(app_->Yield());
    EXPECT_EQ(asked, 1);
    platform::PostMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_THROW(app_->Yield(), KestAppQuitException);
    EXPECT_EQ(asked, 2);
    platform::SetMessageBoxHandler(nullptr);
}

// The frame-time log's lines: a frame's number, its time since the present
// before, and the part of it that was its own and the run-queue wait and
// frame wait taken off it.
struct LoggedFrame {
    unsigned frame = 0;
    double ms = 0, own = 0, queued = 0, waited = 0;
};
std::vector<LoggedFrame> ReadFrameLog(const fs::path& file) {
    std::vector<LoggedFrame> frames;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        LoggedFrame f;
        double began = 0, cpu = 0;
        long faults = 0, waits = 0;
        fields >> f.frame >> f.ms >> began >> cpu >> faults >> waits >> f.own >> f.queued >> f.waited;
        frames.push_back(f);
    }
    return frames;
}

// A frame counts from the present before it to its own: what a window
// message's handler blocks after a present (a screen-mode switch, the
// window's activation) is the next frame's, and only the wait for the
// frame's slot is not. On the real clock, where that wait blocks.
TEST_F(EngineCase, AHandlerThatBlocksAfterThePresentCountsInTheNextFrame) {
    clock_.reset();
    testfs::TempFolder dir("brume_app_frames");
    ASSERT_TRUE(dir.Made());
    const fs::path log = dir / "times.txt";
    ASSERT_TRUE(platform::GetInputScript().Parse("0 frametimes " + log.string() + "\n"));
    Init();
    app_->active_period = 100;
    HWND hwnd = app_->Window()->GetHWND();
    for (int frame = 0; frame < 6; ++frame) {
        // Handled after frame 3 is presented: frame 4's.
        if (frame == 3) platform::PostMessageA(hwnd, TestApp::kSlowMessage, 60, 0);
        app_->Yield();
    }
    platform::GetInputScript() = platform::InputScript();
    const std::vector<LoggedFrame> frames = ReadFrameLog(log);
    ASSERT_GE(frames.size(), 5u);
    bool waited = false;
    for (const LoggedFrame& f : frames) {
        SCOPED_TRACE(f.frame);
        EXPECT_LE(f.own + f.queued + f.waited, f.ms + 0.01) << "the parts of a frame lie within it";
        // A frame's slot comes 100 ms after the one before.
        waited = waited || f.waited >= 50;
        if (f.frame == 4) {
            EXPECT_GE(f.own, 60.0) << "the handler run after the present before";
        }
    }
    EXPECT_TRUE(waited) << "the wait for a frame's slot is no frame's own";
}

// A clock moved by hand whose next wait, once armed, moves the window
// instead of the clock: the wait's own look at the window system's events
// then runs the move's handler before the frame's slot comes. Installs
// itself for its lifetime.
class MoveInTheNextWait {
public:
    MoveInTheNextWait(uint32_t start, HWND hwnd) : hwnd_(hwnd), now_(start) {
        platform::SetClockOverride({&MoveInTheNextWait::Now, &MoveInTheNextWait::Advance, this});
    }
    ~MoveInTheNextWait() { platform::ClearClockOverride(); }
    void Arm() { armed_ = true; }
    bool armed() const { return armed_; }

private:
    static uint32_t Now(void* self) { return static_cast<MoveInTheNextWait*>(self)->now_; }
    static void Advance(void* context, uint32_t ms) {
        auto* self = static_cast<MoveInTheNextWait*>(context);
        if (ms > 0 && self->armed_.exchange(false)) {
            platform::InjectWindowMoved(self->hwnd_, 123, 45);
            return;
        }
        self->now_ += ms;
    }
    HWND hwnd_;
    std::atomic<uint32_t> now_;
    std::atomic<bool> armed_{false};
};

// Only the blocking of the frame wait is taken off a frame: a handler that
// wait's own look at the window system's events runs (a focus change, a
// move, a resize, a close) is the next frame's, as it is when run from the
// queue.
TEST_F(EngineCase, AHandlerTheFrameWaitRunsCountsInTheNextFrame) {
    testfs::TempFolder dir("brume_app_frames");
    ASSERT_TRUE(dir.Made());
    const fs::path log = dir / "times.txt";
    platform::InputScript& script = platform::GetInputScript();
    ASSERT_TRUE(script.Parse("0 frametimes " + log.string() + "\n"));
    Init();
    const uint32_t now = clock_->Now();
    clock_.reset();
    MoveInTheNextWait clock(now, app_->Window()->GetHWND());
    app_->move_blocks_ms = 60;
    // The first frame's slot has come already; an inactive frame pauses
    // before its wait.
    for (int i = 0; i < 200 && (i < 3 || !app_->IsActive()); ++i) app_->Yield();
    ASSERT_TRUE(app_->IsActive());
    clock.Arm();
    app_->Yield();
    EXPECT_FALSE(clock.armed()) << "the window was moved in the wait";
    // The frame after the one just presented.
    const unsigned moved_in = script.frame();
    app_->Yield();
    app_->Yield();
    script = platform::InputScript();
    bool found = false;
    for (const LoggedFrame& f : ReadFrameLog(log)) {
        SCOPED_TRACE(f.frame);
        EXPECT_LE(f.own + f.queued + f.waited, f.ms + 0.01) << "the parts of a frame lie within it";
        if (f.frame != moved_in) continue;
        found = true;
        EXPECT_GE(f.own, 60.0) << "the move's handler, run in the wait after the present before";
    }
    EXPECT_TRUE(found) << "frame " << moved_in << " logged";
}

// A driver that opens no window would leave the program running unseen,
// deaf to its quit signals: it stops at once and says which driver failed.
TEST_F(EngineCase, AWindowThatCannotBeMadeEndsTheProgramNamingTheDriver) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("SDL_VIDEODRIVER", "x11", 1);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            Init();
        },
        ::testing::ExitedWithCode(1), "\"x11\"");
}

}  // namespace
