#include "app/program_entry.h"

#include <string>

#include "core/app.h"
#include "core/interface_mng.h"
#include "core/sjis.h"
#include "platform/instance_lock.h"

namespace {

// Until the title's own application class exists, the program runs frames
// until the window is closed.
class FrameLoopApp final : public KestApp {
public:
    int Main() override {
        for (;;) Yield();
    }
};

}  // namespace

int BrumeMain(int argc, char** argv) {
    platform::InstanceLock lock;
    if (!lock.Acquire("BRUME_APP")) return 0;  // another instance runs

    KestInterfaceMng registry;
    KestAppInfo info;
    info.class_name = "BRUME_APP_CLASS";
    info.title = SJIS("brume ビジュアルノベルエンジン 0.1");
    info.ask_before_closing = true;

    ref_ptr<FrameLoopApp> app(new FrameLoopApp());
    app->SetAppInfo(&info, nullptr);
    app->LoadConfig("config.cfg");
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    app->SetCommandLine(command_line.c_str());
    app->Run();
    app->SaveConfig("config.cfg");
    app.reset();
    lock.Release();
    return 0;
}
