// The requests of a scripted run: the director's quick save and load under
// "save_test" and "load_test", posted at the frames the input script's
// request lines name, so a replay can save a game, read on and load it.
// Only a script with request lines registers them; the program as the
// reader runs it registers neither.
#pragma once
#include <string>

#include "core/job.h"
#include "core/ref_ptr.h"

class IGScPlayer;
class KestScDirector;
namespace platform {
class InputScript;
}

class ScriptedRequests : public KestJob {
public:
    static constexpr char kSaveRequest[] = "save_test";
    static constexpr char kLoadRequest[] = "load_test";

    // Registers the two requests on player, bound to director, and joins
    // the director's base sprite to post what the script hands over; null
    // (nothing registered) when the script has no request lines.
    static ref_ptr<ScriptedRequests> Attach(KestScDirector* director, IGScPlayer* player,
                                            platform::InputScript* script);
    // Takes the two requests off the player and leaves the tree; the
    // director they are bound to goes after its run.
    void Unregister();

    void OnUpdate() override;

private:
    ScriptedRequests(IGScPlayer* player, platform::InputScript* script) : player_(player), script_(script) {}

    IGScPlayer* player_;              // outlives the run
    platform::InputScript* script_;   // the process's script
};
