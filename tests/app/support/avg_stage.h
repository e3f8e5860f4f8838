// The adventure director on the director's stage: the stage's player,
// input, clock and frame, plus the pictures of the message window and the
// committed page fonts, so the real window is made when the director opens.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/avg_director.h"
#include "core/diag.h"
#include "frame_pictures.h"
#include "page_fonts.h"
#include "recording_se_mng.h"
#include "sprite/font_maker.h"
#include "staging/frame_helpers.h"
#include "staging/support/director_stage.h"
#include "staging/support/recording_bg_mng.h"

namespace app_test {

// The title's director with the committed fonts instead of the system's.
class TestAvgDirector final : public AvgDirector {
public:
    explicit TestAvgDirector(IGFontMaker* maker) : maker_(maker) {}
    HRESULT SetupFonts() override {
        ++fonts_set_up;
        RegisterPageFonts(maker_);
        return S_OK;
    }
    int fonts_set_up = 0;

private:
    IGFontMaker* maker_;
};

class AvgStage : public director_stage::DirectorStage {
protected:
    void SetUp() override {
        DirectorStage::SetUp();
        IGInterfaceMng* reg = GetInterfaceManager();
        pictures = ref_ptr<RecordingBgMng>(new RecordingBgMng);
        AddTextFramePictures(pictures.get());
        reg->SetInterface(KEY_BgMng, pictures.get());
        maker = ref_ptr<KestFontMaker>(new KestFontMaker);
        reg->SetInterface(KEY_FontMaker, maker.get());
        reg->SetInterface(KEY_FontMakerText, maker.get());
        se = ref_ptr<RecordingSeMng>(new RecordingSeMng);
        reg->SetInterface(KEY_SeMng, se.get());
        director = ref_ptr<TestAvgDirector>(new TestAvgDirector(maker.get()));
        app->before_frame = [this](int frame) { FeedKey(frame); };
    }
    void TearDown() override {
        if (!log_path.empty()) SystemLog().SetFileName("log_system.txt");
        app->before_frame = nullptr;
        if (director) {
            director->ClearPlayer();
            director->Close();
        }
        director.reset();
        IGInterfaceMng* reg = GetInterfaceManager();
        for (const GUID& key : {KEY_BgMng, KEY_FontMaker, KEY_FontMakerText, KEY_SeMng})
            reg->SetInterface(key, nullptr);
        DirectorStage::TearDown();
    }

    // The director opened and bound to the stage's player.
    void OpenDirector() {
        ASSERT_EQ(director->Open(), S_OK);
        ASSERT_EQ(director->SetPlayer(player.get()), S_OK);
    }

    // One input event per frame once the director waits for typing. A key
    // code is a press of that key; kEnterUp is Enter let go.
    static constexpr int kEnterUp = -13;
    void FeedKey(int frame) {
        if (frame > kFrameLimit) throw std::runtime_error("the input never ended");
        AVG_TextWindow* window = director ? director->GetAvgTextWindow() : nullptr;
        if (!window || !window->IsWaitCursorShown()) return;
        requests_seen_enabled = requests_seen_enabled || player->AreRequestsEnabled();
        input->states.clear();
        if (keys.empty()) return;
        const int key = keys.front();
        keys.pop_front();
        if (key == kEnterUp)
            input->states[13] = KEST_BS_RELEASED;
        else
            input->Press(key);
    }
    // Types the keys after the prompt and returns the words taken.
    std::vector<std::string> Type(std::deque<int> script, const std::string& prompt = "?") {
        keys = std::move(script);
        EXPECT_TRUE(director->InputCommand(prompt));
        return director->GetTypedWords();
    }
    // The plain text of the message window's page sprite.
    std::string PageText() {
        std::string out;
        for (const KestTextGlyph& g : director->GetAvgTextWindow()->GetPageSprite()->GetGlyphs()) {
            if (g.flags & (kGlyphLineBreak | kGlyphRuby)) continue;
            if (g.code > 0xFF) out += char(g.code >> 8);
            out += char(g.code & 0xFF);
        }
        return out;
    }
    // The program's log goes to a file in the test's folder from here on.
    void CaptureSystemLog() {
        log_path = dir_ / "log_system.txt";
        SystemLog().SetFileName(log_path.c_str());
    }
    std::string Logged() {
        std::ifstream in(log_path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void SetRomaji(bool on) { System()->GetLong("input_method/roman")->SetValue(on ? 1 : 0); }

    static constexpr int kFrameLimit = 20000;
    ref_ptr<RecordingBgMng> pictures;
    ref_ptr<KestFontMaker> maker;
    ref_ptr<RecordingSeMng> se;
    ref_ptr<TestAvgDirector> director;
    std::deque<int> keys;
    std::filesystem::path log_path;
    bool requests_seen_enabled = false;
};

}  // namespace app_test
