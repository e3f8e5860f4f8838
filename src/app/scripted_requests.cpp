/*
 * Lets an input script drive the director's save and load through the player's requests. Attach
 * binds the two names and hangs the job under the base sprite, OnUpdate passes on what the script
 * hands over, and Unregister undoes both.
 */
#include "app/scripted_requests.h"

#include "platform/input_script.h"
#include "scenario/sc_player.h"
#include "staging/director.h"

ref_ptr<ScriptedRequests> ScriptedRequests::Attach(KestScDirector* director, IGScPlayer* player,
                                                   platform::InputScript* script) {
    if (!director || !player || !script || !script->active() || !script->has_requests()) return {};
    player->RegisterRequest(kSaveRequest, director->MakeDirectorRequestProc(&KestScDirector::OnSaveTest).get());
    player->RegisterRequest(kLoadRequest, director->MakeDirectorRequestProc(&KestScDirector::OnLoadTest).get());
    ref_ptr<ScriptedRequests> job(new ScriptedRequests(player, script));
    if (KestSprite* base = director->GetBaseSprite()) base->AddChild(job.get(), 0);
    return job;
}

void ScriptedRequests::Unregister() {
    if (player_) {
        player_->RegisterRequest(kSaveRequest, nullptr);
        player_->RegisterRequest(kLoadRequest, nullptr);
    }
    // With player_ null, a later OnUpdate posts nothing and a second Unregister leaves the player
    // alone.
    player_ = nullptr;
    Detach();
}

void ScriptedRequests::OnUpdate() {
    std::string name;
    // Loops until the script has no more to give, so several requests can go out in one update.
    while (script_ && script_->TakeRequest(&name))
        if (player_) player_->PostRequest(name.c_str(), nullptr);
}
