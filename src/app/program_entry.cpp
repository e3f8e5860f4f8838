#include "app/program_entry.h"

#include <cstdint>
#include <memory>
#include <string>

#include "app/app_class.h"
#include "core/data_notice.h"
#include "core/diag.h"
#include "core/interface_mng.h"
#include "core/sjis.h"
#include "platform/broken_pipes.h"
#include "platform/clock.h"
#include "platform/device_notice.h"
#include "platform/display_probe.h"
#include "platform/input_script.h"
#include "platform/instance_lock.h"
#include "platform/large_block.h"
#include "platform/outside_wait.h"
#include "platform/quit_signals.h"
#include "platform/text_codec.h"
#include "platform/window_system.h"
#include "scenario/sc_player.h"

namespace {

int RunProgram(int argc, char** argv) {
    // First, before any thread: a reader who closes a pipe the program
    // writes into (standard error, a log, the sound capture) ends only
    // that sink, never the program.
    platform::IgnoreBrokenPipes();
    platform::KeepFreedHeapMemory();
    // SIGTERM, SIGINT and SIGHUP quit as closing the window does, before
    // SDL would take the first two over.
    platform::CatchQuitSignals();
    // Without a display SDL would play into an off-screen driver unseen:
    // refuse before anything is written, unless a driver was asked for.
    std::string no_display;
    if (!platform::ProbeDisplay(&no_display)) {
        platform::PrintNotice(no_display);
        return 1;
    }

    platform::InstanceLock lock;
    if (!lock.Acquire("BRUME_APP")) {
        // Another instance runs: return at once, saying which and where, as
        // the lock is per user across every story folder, and how a second
        // story may run beside it.
        std::string line = "brume: another brume is running (";
        if (lock.Holder() > 0) line += "pid " + std::to_string(lock.Holder()) + ", ";
        platform::PrintNotice(line + "lock file " + lock.Path() +
                              "); this start ends (to run a second story beside it, start that with "
                              "BRUME_RUNTIME_DIR set to a folder of its own)");
        return 0;
    }
    EnableDataProblemNotes(true);
    if (!lock.Held())
        NoteDataProblem(platform::Utf8ToSjis("brume: running without the one-at-a-time lock (" + lock.Problem() +
                                             ", lock file " + lock.Path() + "); a second start is not stopped"));
    const KestDebugOutputToDeviceLog debug_output;
    // What the way out and the start wait for goes to the log too. The
    // log is made first, so that it outlives the exit handlers registered
    // after it (the sound capture's, which may have something to say).
    SystemLog();
    LogOutsideWaits();
    platform::SetStandardErrorLossLog([](const std::string& line) { SystemLog().WriteLine(line); });

    // A script that asks for the hand clock gets a clock that only the
    // program's own waits move, one frame every period: its frames and
    // times are the same on every run.
    const platform::InputScript& script = platform::GetInputScript();
    std::unique_ptr<platform::ManualClock> hand_clock;
    if (script.active() && script.hand_clock()) hand_clock = std::make_unique<platform::ManualClock>(0);

    KestInterfaceMng registry;
    KestAppInfo info;
    info.class_name = "BRUME_APP_CLASS";
    info.title = SJIS("brume ビジュアルノベルエンジン 0.1");
    info.ask_before_closing = true;

    ref_ptr<AppClass> app(new AppClass());
    if (hand_clock) app->active_period = app->inactive_period = script.frame_period();
    app->SetAppInfo(&info, nullptr);
    app->LoadConfig("config.cfg");
    RegisterScenarioFactory();
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    app->SetCommandLine(command_line.c_str());
    app->Run();
    {
        platform::OutsideWait saving("the settings to be written");
        app->SaveConfig("config.cfg");
    }
    {
        platform::OutsideWait saving("the story to end and its global data to be written");
        app->EndPlay();
    }
    // A story that could not be loaded is no normal end.
    const int status = app->StartedUp() ? 0 : 1;
    // Nothing of the reader's is lost from here on: a wait on the sound
    // device or SDL that does not end is given up, and a second quit
    // signal ends the process at once.
    platform::NoteExitDataWritten(status);
    {
        platform::OutsideWait ending("the program's services to end");
        app.reset();
    }
    lock.Release();
    return status;
}

}  // namespace

int BrumeMain(int argc, char** argv) {
    const int status = RunProgram(argc, argv);
    platform::NoteExitDataWritten(status);
    // Once everything made above is gone: SDL's threads (the sound
    // device's, the display drivers') are not left running as the
    // process ends.
    platform::EndWindowSystemForExit();
    return status;
}
