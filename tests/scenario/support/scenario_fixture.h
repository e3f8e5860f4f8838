// A registry with the start-up factories, message boxes collected instead of
// shown, a scratch project folder, and a player initialised on a project.
#pragma once
#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/input.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "platform/window_system.h"
#include "scenario/scenario.h"
#include "store/cdb_node.h"
#include "support/temp_folder.h"

// Keeps what the player binds, button by button.
class BindingInput final : public kest_unknown<IGInput> {
public:
    HRESULT AttachWindow(IGWindow*) override { return S_OK; }
    HRESULT ClearBindings() override {
        keys.clear();
        return S_OK;
    }
    HRESULT RemoveButton(int code) override {
        keys.erase(code);
        return S_OK;
    }
    HRESULT SetDefaultBindings() override { return S_OK; }
    HRESULT SetRepeatEnabled(int code, bool enabled) override {
        repeat[code] = enabled;
        return S_OK;
    }
    HRESULT AddKey(int code, int key) override {
        keys[code].push_back(key);
        return S_OK;
    }
    HRESULT SetRepeatTiming(int, int) override { return S_OK; }
    int GetState(int) override { return 0; }
    bool IsTriggered(int) override { return false; }
    int GetHeldTime(int) override { return 0; }
    bool IsAnyKeyPressed() override { return false; }
    bool IsAnyKeyActive() override { return false; }
    HRESULT SetState(int, int) override { return S_OK; }
    const POINT* GetMousePosition() override { return &pos; }
    bool IsMouseMoved() override { return false; }
    void DisableThisFrame() override {}
    bool IsDisabled() override { return false; }
    void Update(bool) override {}

    std::map<int, std::vector<int>> keys;
    std::map<int, bool> repeat;
    POINT pos{0, 0};
};

class ScenarioTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            boxes_.push_back(r.text);
            return 1;
        });
        ASSERT_TRUE(folder_.Made());
        dir_ = folder_.path();
    }
    void TearDown() override { platform::SetMessageBoxHandler(nullptr); }

    // Writes a table into the scratch project: rows joined with CRLF.
    void WriteTable(const std::string& file, const std::vector<std::string>& rows) {
        std::string text;
        for (const std::string& r : rows) text += r + "\r\n";
        WriteBytes(file, text);
    }
    void WriteBytes(const std::string& file, const std::string& bytes) {
        FILE* f = std::fopen((dir_ / file).c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    // Settings that mount scenario/ on the given folder (the scratch one by
    // default).
    ref_ptr<IGCDBNode> Settings(const std::string& folder = "") {
        ref_ptr<IGCDBNode> s = NewCDBNode();
        s->GetString("folder/scenario")->SetValue(folder.empty() ? dir_.c_str() : folder.c_str());
        return s;
    }

    ref_ptr<KestScenario> NewPlayer() {
        ref_ptr<IUnknown> made;
        EXPECT_EQ(RegisterScenarioFactory(), S_OK);
        EXPECT_EQ(GetInterfaceManager()->CreateInstance(CLSID_KestScenario, made.out_ptr()), S_OK);
        return ref_ptr<KestScenario>(dynamic_cast<KestScenario*>(made.get()));
    }

    // A root job published under its key, as the application does.
    KestRootJob* PublishRoot() {
        root_ = ref_ptr<KestRootJob>(new KestRootJob());
        GetInterfaceManager()->SetInterface(KEY_RootJob, root_.get());
        return root_.get();
    }
    BindingInput* PublishInput() {
        input_ = ref_ptr<BindingInput>(new BindingInput());
        GetInterfaceManager()->SetInterface(KEY_Input, input_.get());
        return input_.get();
    }

    // Removed with the fixture, after everything the test made: a player
    // may still write its global data on its way out.
    testfs::TempFolder folder_{"brume_scenario"};
    KestInterfaceMng registry_;
    std::vector<std::string> boxes_;  // Shift-JIS texts
    std::filesystem::path dir_;
    ref_ptr<KestRootJob> root_;
    ref_ptr<BindingInput> input_;
};

// A player initialised on the (empty) scratch project, with one table
// appended by each test as it needs.
class PlayerTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        player_ = NewPlayer();
        ASSERT_EQ(player_->Initialize(Settings().get(), false), S_OK);
    }
    HRESULT Append(const std::vector<std::string>& rows, const char* name = "t");
    ref_ptr<KestScenario> player_;
};

// The folder of the committed sample project.
inline std::string SampleProject() { return std::string(BRUME_TEST_DATA) + "/project"; }

// A table as a memory stream: rows joined with CRLF.
inline ref_ptr<IGStream> TableStream(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& r : rows) text += r + "\r\n";
    ref_ptr<KestMemStream> s(new KestMemStream());
    s->Write(text.data(), static_cast<uint32_t>(text.size()));
    s->Seek(0);
    return ref_ptr<IGStream>(s.get());
}

inline HRESULT PlayerTest::Append(const std::vector<std::string>& rows, const char* name) {
    return player_->AppendFile(TableStream(rows).get(), name);
}

// Everything written to a stream, from its start.
inline std::string StreamText(IGStream* s) {
    std::string out(s->GetSize(), '\0');
    s->Seek(0);
    s->Read(out.data(), static_cast<uint32_t>(out.size()));
    return out;
}
