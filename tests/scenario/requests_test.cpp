// Requests: registering, posting, running, one pending and one running.
#include <gtest/gtest.h>

#include "core/callback_proc.h"
#include "scenario/scenario.h"
#include "support/recording_director.h"
#include "support/scenario_fixture.h"
#include "support/scenario_probe.h"

namespace {

// A request handler that records its calls and answers with a set result.
class Handler {
public:
    KEST_SC_SEQ_RESULT Handle(const char* name, const char* parameter, IGScPlayer*) {
        calls.push_back(std::string(name) + ":" + parameter);
        return on_call ? on_call() : result;
    }
    ref_ptr<KestScRequestProc> Proc() {
        return ref_ptr<KestScRequestProc>(
            new KestClassCallBackProc_mr3<Handler, KEST_SC_SEQ_RESULT, const char*, const char*, IGScPlayer*>(
                this, &Handler::Handle));
    }
    std::vector<std::string> calls;
    KEST_SC_SEQ_RESULT result = KEST_SC_SEQ_CONTINUE;
    std::function<KEST_SC_SEQ_RESULT()> on_call;
};

class Requests : public PlayerTest {
protected:
    // Requests run only at the top-level run's level.
    KEST_SC_SEQ_RESULT RunAt(int level) {
        KestScenarioProbe::SetRunLevel(player_.get(), level);
        KEST_SC_SEQ_RESULT r = player_->RunPendingRequest();
        KestScenarioProbe::SetRunLevel(player_.get(), 0);
        return r;
    }
};

TEST_F(Requests, OnePendingRequestRunsOnceAtTheTopLevel) {
    Handler h;
    player_->RegisterRequest("quit", h.Proc().get());
    player_->PostRequest("autoplay", nullptr);
    player_->PostRequest("quit", "now");  // replaces the first
    EXPECT_STREQ(player_->GetPendingRequest(), "quit");
    EXPECT_EQ(RunAt(2), KEST_SC_SEQ_CONTINUE);  // a nested run leaves it pending
    EXPECT_EQ(RunAt(0), KEST_SC_SEQ_CONTINUE);
    EXPECT_STREQ(player_->GetPendingRequest(), "quit");
    h.result = KEST_SC_SEQ_EXIT;
    EXPECT_EQ(RunAt(1), KEST_SC_SEQ_EXIT);
    EXPECT_EQ(h.calls, std::vector<std::string>{"quit:now"});
    EXPECT_EQ(player_->GetPendingRequest(), nullptr);
    EXPECT_EQ(RunAt(1), KEST_SC_SEQ_CONTINUE);
    EXPECT_EQ(h.calls.size(), 1u);
}

TEST_F(Requests, UnknownRequestIsConsumedWithAnError) {
    player_->PostRequest("nobody", "p");
    EXPECT_EQ(RunAt(1), KEST_SC_SEQ_ERROR);
    EXPECT_EQ(player_->GetPendingRequest(), nullptr);
}

TEST_F(Requests, DisablingAndEnabling) {
    Handler h;
    EXPECT_EQ(player_->SetRequestDisabled("mute", true), E_FAIL);
    EXPECT_FALSE(player_->IsRequestDisabled("mute"));
    player_->RegisterRequest("mute", h.Proc().get());
    ASSERT_EQ(player_->SetRequestDisabled("mute", true), S_OK);
    EXPECT_TRUE(player_->IsRequestDisabled("mute"));
    player_->PostRequest("mute", nullptr);
    EXPECT_EQ(player_->GetPendingRequest(), nullptr);

    // Disabling after the post does not cancel it.
    player_->SetRequestDisabled("mute", false);
    player_->PostRequest("mute", nullptr);
    player_->SetRequestDisabled("mute", true);
    RunAt(1);
    EXPECT_EQ(h.calls, std::vector<std::string>{"mute:"});

    // Registering again enables; with requests off nothing is posted and the
    // older pending one stays.
    player_->RegisterRequest("mute", h.Proc().get());
    EXPECT_FALSE(player_->IsRequestDisabled("mute"));
    player_->PostRequest("history", nullptr);
    player_->EnableRequests(false);
    EXPECT_FALSE(player_->AreRequestsEnabled());
    player_->PostRequest("mute", nullptr);
    EXPECT_STREQ(player_->GetPendingRequest(), "history");
    player_->EnableRequests(true);
    player_->ClearPendingRequest();
    EXPECT_EQ(player_->GetPendingRequest(), nullptr);
    player_->RegisterRequest("mute", nullptr);
    EXPECT_EQ(player_->SetRequestDisabled("mute", false), E_FAIL);
}

// The skip level counts a request as pending from its post, not only from
// the observer's next pass: the skip key posts after that pass, and the
// page wait that runs the request in the same turn ends the page only on
// level 3. A post that is dropped, or that waits for a running request,
// changes nothing.
TEST_F(Requests, APostIsPendingForTheSkipLevelAtOnce) {
    Handler h;
    player_->RegisterRequest("skip_to_menu", h.Proc().get());
    ASSERT_EQ(player_->GetSkipLevel(), 0);
    player_->EnableRequests(false);
    player_->PostRequest("skip_to_menu", nullptr);
    EXPECT_EQ(player_->GetSkipLevel(), 0) << "posted while requests are off";
    player_->EnableRequests(true);
    player_->SetRequestDisabled("skip_to_menu", true);
    player_->PostRequest("skip_to_menu", nullptr);
    EXPECT_EQ(player_->GetSkipLevel(), 0) << "posted while the request is disabled";
    player_->SetRequestDisabled("skip_to_menu", false);

    int level_inside = -1;
    h.on_call = [&]() {
        player_->PostRequest("history", nullptr);
        level_inside = player_->GetSkipLevel();
        return KEST_SC_SEQ_CONTINUE;
    };
    player_->PostRequest("skip_to_menu", nullptr);
    EXPECT_EQ(player_->GetSkipLevel(), 3);
    KestScenarioProbe::SetSkipLevel(player_.get(), 0);  // as the observer read it before the post
    RunAt(1);
    EXPECT_EQ(level_inside, 0) << "a post waiting for the running request";
}

TEST_F(Requests, CallbackMayReplaceItselfAndPostTheNextRequest) {
    Handler h, other;
    h.on_call = [&]() {
        EXPECT_TRUE(player_->IsRequestRunning());
        // The entry's reference goes; the running callback must survive.
        player_->RegisterRequest("win_hide", other.Proc().get());
        player_->PostRequest("history", nullptr);
        EXPECT_EQ(player_->GetPendingRequest(), nullptr);  // waits for the running one
        return KEST_SC_SEQ_CONTINUE;
    };
    player_->RegisterRequest("win_hide", h.Proc().get());
    player_->PostRequest("win_hide", "x");
    EXPECT_EQ(RunAt(1), KEST_SC_SEQ_CONTINUE);
    EXPECT_FALSE(player_->IsRequestRunning());
    EXPECT_EQ(h.calls, std::vector<std::string>{"win_hide:x"});
    EXPECT_STREQ(player_->GetPendingRequest(), "history");
}

TEST_F(Requests, PageWaitRunsThePendingRequestAndItsResultEndsTheRun) {
    ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,,one", "3,,two"}), S_OK);
    Handler h;
    h.result = KEST_SC_SEQ_EXIT;
    player_->RegisterRequest("quit", h.Proc().get());
    ref_ptr<RecordingDirector> director(new RecordingDirector());
    director->on_page = [&](IGCDBNode*) {
        player_->PostRequest("quit", nullptr);
        return player_->RunPendingRequest();
    };
    player_->Reset("A");
    ASSERT_EQ(player_->Run(director.get()), S_OK);
    EXPECT_EQ(director->log, (std::vector<std::string>{"set_player", "label:A", "page:one@2", "clear_player"}));
    EXPECT_EQ(h.calls, std::vector<std::string>{"quit:"});
}

}  // namespace
