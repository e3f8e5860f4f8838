// A scenario player without a project, holding the fuzzed bytes as its one
// table "fuzz" (appended whether or not they read as a table), its reports
// kept off every output; and the bounds under which such a table is played.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../tests/scenario/support/null_director.h"
#include "core/app_base.h"
#include "core/kest_exception.h"
#include "scenario/scenario.h"
#include "store/stream.h"

inline ref_ptr<KestScenario> FuzzPlayerWithTable(const uint8_t* data, size_t size) {
    ref_ptr<KestScenario> player(new KestScenario());
    player->SetMessageOutput(nullptr, false);
    ref_ptr<KestMemStream> stream(new KestMemStream());
    stream->Write(data, static_cast<uint32_t>(size));
    stream->Seek(0);
    player->AppendFile(stream.get(), "fuzz");
    return player;
}

// Ends the run after a number of pages, menus, commands and labels entered:
// a story may go round for ever through its pages, and a loop without a page
// enters a label on every turn. One director serves every run of a table, so
// that a table whose every label falls into one loop pays the bound once,
// not once a label.
class FuzzBoundedDirector final : public NullDirector {
public:
    explicit FuzzBoundedDirector(int steps) : steps_left(steps) {}
    KEST_SC_SEQ_RESULT RunPage() override { return Step(); }
    KEST_SC_SEQ_RESULT RunMenu(IGCDBNode*) override { return Step(); }
    KEST_SC_SEQ_RESULT ExecCommand(IGCDBNode*) override { return Step(); }
    // A label's entry cannot end the run by its answer: past the bound the
    // director closes the application, as a reader would.
    HRESULT EnterLabel(const char*) override {
        if (Step() == KEST_SC_SEQ_EXIT) {
            if (IGApp* app = GetCurrentApp()) {
                app->RequestQuit(0);
                app->Yield();
            }
        }
        return S_OK;
    }
    int steps_left;

private:
    KEST_SC_SEQ_RESULT Step() { return --steps_left < 0 ? KEST_SC_SEQ_EXIT : KEST_SC_SEQ_CONTINUE; }
};

// Asks to quit once it has run a number of frames: a story that goes round
// without a page still runs a frame now and then, and the quit ends it.
class FuzzQuitApp final : public KestAppBase {
public:
    explicit FuzzQuitApp(int frames) : frames_left(frames) {}
    void Yield() override {
        if (--frames_left < 0) RequestQuit(0);
        KestAppBase::Yield();
    }
    int frames_left;
};

// The bounds: steps of the director for the whole table, frames for each run
// (two belong to the start of a run).
constexpr int kFuzzTableSteps = 256;
constexpr int kFuzzRunFrames = 4;

// Plays the table from each of its labels in turn, each run to its end or
// to a quit; traps when a run ends with frames left on the stack.
inline void FuzzPlayEveryLabel(KestScenario* player) {
    std::vector<std::string> keys;
    for (const auto& entry : player->Labels()) keys.push_back(entry.first);
    ref_ptr<FuzzBoundedDirector> director(new FuzzBoundedDirector(kFuzzTableSteps));
    for (const std::string& key : keys) {
        player->Reset(nullptr);
        if (FAILED(player->GoEx(key.c_str()))) continue;
        ref_ptr<FuzzQuitApp> app(new FuzzQuitApp(kFuzzRunFrames));
        RegisterCurrentApp(app.get());
        bool quit = false;
        try {
            player->Run(director.get());
        } catch (const KestAppQuitException&) {
            quit = true;
        }
        RegisterCurrentApp(nullptr);
        if (!quit && !player->IsStackEmpty()) __builtin_trap();
    }
}
