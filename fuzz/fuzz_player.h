// A scenario player without a project, holding the fuzzed bytes as its one
// table "fuzz" (appended whether or not they read as a table), its reports
// kept off every output; and the bounds under which such a table is played.
#pragma once
#include <cstddef>
#include <cstdint>

#include "../tests/scenario/support/null_director.h"
#include "core/app_base.h"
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

// Ends the run after a number of pages, menus and commands: a story may go
// round for ever through its pages.
class FuzzBoundedDirector final : public NullDirector {
public:
    explicit FuzzBoundedDirector(int steps) : steps_left(steps) {}
    KEST_SC_SEQ_RESULT RunPage() override { return Step(); }
    KEST_SC_SEQ_RESULT RunMenu(IGCDBNode*) override { return Step(); }
    KEST_SC_SEQ_RESULT ExecCommand(IGCDBNode*) override { return Step(); }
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
