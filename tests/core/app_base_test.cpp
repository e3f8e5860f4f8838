/*
 * Runs small application subclasses through Run and checks the order of their steps, what a quit
 * or another exception does, and which app is current during and after a run. The current app is
 * found through the interface registry, so the fixture creates the registry before each test and
 * releases it after.
 */
#include "core/app_base.h"

#include <gtest/gtest.h>

#include "core/interface_mng.h"

namespace {

class RegistryFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CreateInterfaceManager(), S_OK); }
    void TearDown() override { ReleaseInterfaceManager(); }
};

// Records its life and runs a given number of frames in Main.
class ScriptedApp final : public KestAppBase {
public:
    std::vector<std::string>* log = nullptr;
    // The default of -1 never equals the count, which starts at 0, so no quit is requested.
    int frames_before_quit = -1;
    int frames = 0;
    int Init() override {
        log->push_back("init");
        return 0;
    }
    int Main() override {
        log->push_back("main");
        for (;;) {
            if (frames == frames_before_quit) RequestQuit(0);
            // Once a quit is requested this call leaves Main by an exception, skipping the
            // increment: with a limit of 3, three calls return, the fourth throws, and frames
            // stays 3.
            Yield();
            ++frames;
            // Bounds the loop, so a quit that fails to leave Yield shows up as a wrong count
            // instead of a hang.
            if (frames > 100) return 0;
        }
    }
    int Term() override {
        log->push_back("term");
        return 0;
    }
};

TEST_F(RegistryFixture, RunCatchesQuitAndLeavesNoCurrentApp) {
    std::vector<std::string> log;
    ref_ptr<ScriptedApp> app(new ScriptedApp());
    app->log = &log;
    app->frames_before_quit = 3;
    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"init", "main", "term"}));
    EXPECT_EQ(app->frames, 3);
    EXPECT_FALSE(app->IsRunning());
    EXPECT_TRUE(app->QuitRequested());
    EXPECT_EQ(GetCurrentApp(), nullptr);
}

class NestingApp final : public KestAppBase {
public:
    IGApp* seen_current = nullptr;
    bool inner_asked_outer_to_quit = false;
    IGApp* outer = nullptr;
    int Main() override {
        seen_current = GetCurrentApp();
        if (outer) {
            inner_asked_outer_to_quit = static_cast<KestAppBase*>(outer)->QuitRequested();
        }
        return 0;
    }
};

class OuterApp final : public KestAppBase {
public:
    // Held as a member so the test can read what the inner app recorded after both runs end.
    ref_ptr<NestingApp> inner;
    int Main() override {
        inner = ref_ptr<NestingApp>(new NestingApp());
        inner->outer = this;
        inner->Run();
        return 0;
    }
};

TEST_F(RegistryFixture, SecondRunAsksTheFirstToQuit) {
    ref_ptr<OuterApp> outer(new OuterApp());
    outer->Run();
    EXPECT_EQ(outer->inner->seen_current, outer->inner.get());
    EXPECT_TRUE(outer->inner->inner_asked_outer_to_quit);
    EXPECT_EQ(GetCurrentApp(), nullptr);
}

TEST(AppManager, NoRegistryMeansNoCurrentApp) { EXPECT_EQ(GetCurrentApp(), nullptr); }

TEST_F(RegistryFixture, OtherExceptionsPassThroughRun) {
    struct Throwing final : KestAppBase {
        int Main() override { throw std::runtime_error("boom"); }
    };
    ref_ptr<Throwing> app(new Throwing());
    EXPECT_THROW(app->Run(), std::runtime_error);
}

}  // namespace
