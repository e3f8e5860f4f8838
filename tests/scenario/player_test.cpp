// The player object: factory, set-up and tear-down, load requests, error
// reports and the input action bindings.
#include <gtest/gtest.h>

#include "core/sjis.h"
#include "scenario/scenario.h"
#include "store/stream.h"
#include "support/scenario_fixture.h"
#include "support/told_lines.h"
#include "support/scenario_probe.h"

namespace {

using Player = ScenarioTest;

// Registering twice is allowed: the second call also returns S_OK, but the manager keeps the first
// factory, so the pointer taken before it must still match. A player made this way has no tables,
// stack frames or director until Initialize and a run supply them.
TEST_F(Player, FactoryKeepsItsFirstRegistrationAndMakesPlayers) {
    ASSERT_EQ(RegisterScenarioFactory(), S_OK);
    IGFactory* first = GetInterfaceManager()->GetFactory(CLSID_KestScenario);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(RegisterScenarioFactory(), S_OK);
    EXPECT_EQ(GetInterfaceManager()->GetFactory(CLSID_KestScenario), first);
    ref_ptr<KestScenario> player = NewPlayer();
    ASSERT_TRUE(player);
    EXPECT_FALSE(player->IsInitialized());
    EXPECT_TRUE(player->IsStackEmpty());
    EXPECT_EQ(player->GetDirector(), nullptr);
    EXPECT_EQ(player->Reserved(), S_OK);
}

TEST_F(Player, InitializeMountsFoldersSetsEnablesAndTerminatesOnce) {
    ref_ptr<KestScenario> player = NewPlayer();
    // Null settings are refused with E_FAIL, and the same player must still accept a real settings
    // tree afterwards.
    EXPECT_EQ(player->Initialize(nullptr, true), E_FAIL);

    ref_ptr<IGCDBNode> settings = Settings(SampleProject());
    settings->GetLong("folder/not_a_path")->SetValue(7);  // skipped: only Strings mount
    settings->GetString("savestream/path")->SetValue(dir_.c_str());
    ASSERT_EQ(player->Initialize(settings.get(), true), S_OK);
    EXPECT_TRUE(player->IsInitialized());
    EXPECT_EQ(player->GetSystemCDB(), settings.get());
    EXPECT_EQ(settings->GetLong("avg/skip_to_menu/enable")->GetValue(), 1);
    EXPECT_EQ(settings->GetLong("avg/auto_play/enable")->GetValue(), 1);
    // A backslash is added to the configured path, so file names can be appended to the folder
    // directly.
    EXPECT_EQ(player->SaveFolder(), dir_.string() + "\\");
    // The table tree was read through the "scenario" mount.
    EXPECT_NE(player->GetTableCDB()->FindNode("cg/1"), nullptr);
    ASSERT_NE(player->GetPageCDB(), nullptr);
    ASSERT_NE(player->GetPrevPageCDB(), nullptr);

    EXPECT_EQ(player->Terminate(), S_OK);
    EXPECT_FALSE(player->IsInitialized());
    EXPECT_EQ(player->GetSystemCDB(), nullptr);
    EXPECT_EQ(player->GetTableCDB(), nullptr);
    // A second Terminate on a player already torn down is harmless and still returns S_OK.
    EXPECT_EQ(player->Terminate(), S_OK);
}

// A missing save folder is made (archive tools drop empty folders); one
// that cannot be made is named, and there is then no save folder.
TEST_F(Player, SaveFolderIsAnExistingOrNewlyMadeDirectory) {
    // A plain file blocks the name: the first case uses it as the save folder itself, the third as
    // the parent of one, so neither folder can be made.
    WriteBytes("plain.txt", "x");
    const struct {
        std::string path;
        std::string folder;
        bool told;
    } cases[] = {
        {(dir_ / "plain.txt").string(), "", true},
        {(dir_ / "missing").string(), (dir_ / "missing").string() + "\\", false},
        {(dir_ / "plain.txt" / "below").string(), "", true},
        {"", "", false},
        {dir_.string() + "/", dir_.string() + "/", false},
    };
    for (const auto& c : cases) {
        ToldLines told(dir_ / "log_system.txt");
        ref_ptr<KestScenario> player = NewPlayer();
        ref_ptr<IGCDBNode> settings = Settings();
        settings->GetString("savestream/path")->SetValue(c.path.c_str());
        ASSERT_EQ(player->Initialize(settings.get(), false), S_OK);
        // An unusable folder does not fail Initialize; it only leaves SaveFolder empty. A path
        // that already ends in "/" is kept as it is, while "missing" comes back with a backslash
        // added.
        EXPECT_EQ(player->SaveFolder(), c.folder) << c.path;
        const std::string line = "brume: the save folder \"" + c.path +
                                 "\" is missing and could not be made (a file stands in its place); no automatic "
                                 "saves are kept\n";
        // Counting the short prefix catches a report in any wording, so the silent cases, the
        // empty path among them, must give 0. The full line is compared only where one report is
        // expected.
        EXPECT_EQ(ToldLines::Count(told.Stderr(), "brume: the save folder"), c.told ? 1 : 0) << told.Stderr();
        if (c.told) {
            EXPECT_EQ(ToldLines::Count(told.Stderr(), line), 1) << told.Stderr();
        }
    }
    // The second case must have created the directory on disk, not just returned its name.
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "missing"));
}

TEST_F(Player, ObserverJoinsTheRootAndLeavesItEvenAfterAFailedInitialize) {
    KestRootJob* root = PublishRoot();
    // With this table in place Initialize returns E_FAIL, yet the observer job must already be
    // attached by then.
    WriteTable("_bg.csv", {"%no%,%info%", "1,x"});
    // Declared outside the block so that this reference keeps the job alive after the player is
    // destroyed; the checks below read the job itself.
    ref_ptr<KestJob> job;
    {
        ref_ptr<KestScenario> player = NewPlayer();
        EXPECT_EQ(player->Initialize(Settings().get(), false), E_FAIL);
        EXPECT_FALSE(player->IsInitialized());
        job = ref_ptr<KestJob>(player->GetObserveJob());
        root->Flush();
        EXPECT_EQ(job->GetParent(), root);
    }
    // The player is gone: its job must neither stay in the tree nor point at it.
    root->Flush();
    EXPECT_FALSE(job->HasParent());
    EXPECT_EQ(root->GetChildCount(), 0u);
    EXPECT_EQ(static_cast<KestScenario::ObserveJob*>(job.get())->Player(), nullptr);
}

// Here the player is still alive when its job leaves the root, so Terminate alone must detach it,
// without help from the destructor.
TEST_F(Player, TerminateDetachesTheObserver) {
    KestRootJob* root = PublishRoot();
    ref_ptr<KestScenario> player = NewPlayer();
    ASSERT_EQ(player->Initialize(Settings().get(), false), S_OK);
    root->Flush();
    EXPECT_EQ(root->GetChildCount(), 1u);
    player->Terminate();
    root->Flush();
    EXPECT_EQ(root->GetChildCount(), 0u);
}

TEST_F(Player, ResetWithoutLabelLeavesAnEmptyStackAndFreshTrees) {
    ref_ptr<KestScenario> player = NewPlayer();
    ASSERT_EQ(player->Initialize(Settings().get(), false), S_OK);
    // The old trees are kept as bare pointers for comparison only; Reset replaces them, so they
    // must not be dereferenced afterwards.
    IGCDBNode* old_page = player->GetPageCDB();
    IGCDBNode* old_local = player->GetLocalCDB();
    // Without this frame the stack would be empty from the start and the check after Reset would
    // prove nothing.
    KestScenarioProbe::PushFrame(player.get(), "t", 1, 1);
    EXPECT_EQ(player->Reset(nullptr), S_OK);
    EXPECT_TRUE(player->IsStackEmpty());
    EXPECT_NE(player->GetPageCDB(), old_page);
    EXPECT_NE(player->GetLocalCDB(), old_local);
    EXPECT_NE(player->GetLocalCDB(), nullptr);
}

TEST_F(Player, LoadRequestIsHeldAndHandedOutWithAReference) {
    ref_ptr<KestScenario> player = NewPlayer();
    // A non-null marker that is never dereferenced. It shows that a failed GetLoadRequest leaves
    // the output untouched, which a null start value could not tell from being set to null.
    IGStream* out = reinterpret_cast<IGStream*>(0x1);
    EXPECT_FALSE(player->HasLoadRequest());
    EXPECT_EQ(player->GetLoadRequest(&out), E_FAIL);
    EXPECT_EQ(out, reinterpret_cast<IGStream*>(0x1));

    ref_ptr<KestMemStream> save(new KestMemStream());
    player->SetLoadRequest(save.get());
    EXPECT_TRUE(player->HasLoadRequest());
    ASSERT_EQ(player->GetLoadRequest(&out), S_OK);
    EXPECT_EQ(out, save.get());
    // Takes a reference of its own before the handed-over one is released.
    ref_ptr<IGStream> taken(out);
    out->Release();  // the reference GetLoadRequest handed over
    player->ClearLoadRequest();
    EXPECT_FALSE(player->HasLoadRequest());
    player->SetLoadRequest(save.get());
    // Setting a null request has the same effect as ClearLoadRequest.
    player->SetLoadRequest(nullptr);
    EXPECT_FALSE(player->HasLoadRequest());
}

// The prefix is built from the top frame as [table(first number):second number]. With no frame
// there is no prefix, and a frame without a table name is shown as "memory", so (nullptr, 4, 9)
// gives "[memory(4):9] ".
TEST_F(Player, ReportErrorPrefixesThePositionOfTheRunningRow) {
    ref_ptr<KestScenario> player = NewPlayer();
    ref_ptr<KestMemStream> log(new KestMemStream());
    player->SetMessageOutput(log.get(), false);

    player->ReportError("bare");
    KestScenarioProbe::PushFrame(player.get(), nullptr, 4, 9);
    player->ReportError("mem");
    KestScenarioProbe::PushFrame(player.get(), "t", 3, 12);
    KestScenario::ReportScriptError(player.get(), "%s %d", "text", 5);
    EXPECT_EQ(StreamText(log.get()), "bare\r\n[memory(4):9] mem\r\n[t(3):12] text 5\r\n");
    EXPECT_TRUE(boxes_.empty());

    // Box on, no stream: the box shows the same message without "\r\n".
    const uint32_t logged = log->GetSize();
    player->SetMessageOutput(nullptr, true);
    player->ReportError(SJIS("未定義"));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], std::string("[t(3):12] ") + SJIS("未定義"));
    // Passing a null stream detaches the old one, so its size must not grow.
    EXPECT_EQ(log->GetSize(), logged);
}

TEST_F(Player, ScriptMessagesGoToTheBoxWithoutPosition) {
    ref_ptr<KestScenario> player = NewPlayer();
    // The frame is there to show that ShowScriptMessage ignores it; ReportError would have put
    // "[t(3):12] " in front.
    KestScenarioProbe::PushFrame(player.get(), "t", 3, 12);
    KestScenario::ShowScriptMessage("%s:%d", "seq", 7);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "seq:7");
}

// ---- input action bindings ----

using Keys = std::vector<int>;

// The right button setting adds key 2 to the action it names, and the middle one adds key 4, after
// that action's fixed keys: "message_skip" turns {17, 96} into {17, 96, 2}. An empty or unknown
// name adds nothing, and the match is case-sensitive, so "Autoplay" binds no key. A null entry
// here leaves the setting unwritten, which gives the same result as "window_hide" and "autoplay".
TEST_F(Player, BindingsFollowTheMouseButtonSettings) {
    const struct {
        const char* right;
        const char* middle;
        std::map<int, Keys> expect;  // every button but 0x1000001b
    } cases[] = {
        {"", "",
         {{0x10000010, {13, 1}}, {0x10000020, {27, 2}}, {0x10000012, {17, 96}}, {0x10000017, {32, 107}},
          {0x10000018, {9}}}},
        // The defaults.
        {nullptr, nullptr,
         {{0x10000010, {13, 1}}, {0x10000020, {27, 2}}, {0x10000012, {17, 96}}, {0x10000017, {32, 107, 2}},
          {0x10000018, {9}}, {0x10000019, {4}}}},
        {"window_hide", "autoplay",
         {{0x10000010, {13, 1}}, {0x10000020, {27, 2}}, {0x10000012, {17, 96}}, {0x10000017, {32, 107, 2}},
          {0x10000018, {9}}, {0x10000019, {4}}}},
        {"system_menu", "mute_switch",
         {{0x10000010, {13, 1}}, {0x10000020, {27, 2}}, {0x10000012, {17, 96}}, {0x10000017, {32, 107}},
          {0x10000018, {9}}, {0x10000013, {2}}, {0x1000001a, {4}}}},
        {"message_skip", "skip_to_menu",
         {{0x10000010, {13, 1}}, {0x10000020, {27, 2}}, {0x10000012, {17, 96, 2}}, {0x10000017, {32, 107}},
          {0x10000018, {9, 4}}}},
        {"none", "Autoplay",
         {{0x10000010, {13, 1}}, {0x10000020, {27, 2}}, {0x10000012, {17, 96}}, {0x10000017, {32, 107}},
          {0x10000018, {9}}}},
    };
    // The input's getter keeps the first object it finds: one input for all.
    BindingInput* input = PublishInput();
    for (const auto& c : cases) {
        // The input is shared by all cases, so bindings from the previous player must be cleared
        // first.
        input->keys.clear();
        input->repeat.clear();
        ref_ptr<KestScenario> player = NewPlayer();
        ASSERT_EQ(player->Initialize(Settings().get(), false), S_OK);
        IGCDBNode* global = player->GetGlobalCDB();
        // Written after Initialize has already bound the defaults, so rebinding must also take
        // away what no longer applies: with "system_menu", key 2 has to leave 0x10000017 and move
        // to 0x10000013.
        if (c.right) global->GetString("config/key_config/right_button")->SetValue(c.right);
        if (c.middle) global->GetString("config/key_config/middle_button")->SetValue(c.middle);
        player->BindInputActions();  // the second call: 0x1000001b now holds its keys twice
        std::map<int, Keys> got = input->keys;
        EXPECT_EQ(got[0x1000001b], (Keys{27, 109, 107, 27, 109, 107}));
        // Removed so that the rest can be compared as a whole map, where a missing or extra button
        // also fails.
        got.erase(0x1000001b);
        EXPECT_EQ(got, c.expect) << (c.right ? c.right : "(none)");
        EXPECT_TRUE(input->repeat[0x10000010]);
        EXPECT_TRUE(input->repeat[0x10000015]);
        EXPECT_FALSE(input->repeat[0x10000012]);
        EXPECT_FALSE(input->repeat[0x10000017]);
        // Uses count because operator[] would insert false for an absent entry; this button's
        // repeat flag must never have been set at all, not merely be off.
        EXPECT_EQ(input->repeat.count(0x1000001b), 0u);
    }
}

}  // namespace
