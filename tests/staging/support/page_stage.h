// The director opened and bound on the director stage, drawing into an
// 800 x 600 frame, with pictures served by name, solid stand pictures and a
// scene transition a test chooses.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/creation.h"
#include "display/scene_fader.h"
#include "sprite/sprite_bg.h"
#include "staging/cross_fade.h"
#include "staging/frame_helpers.h"
#include "staging/support/director_stage.h"
#include "staging/support/recording_bg_mng.h"
#include "store/cdb_node.h"

namespace director_stage {

class PageDirector final : public StageDirector {
public:
    // A plain cross-fade of fade_ms unless a test sets its own or asks for
    // the real choice of transition.
    int32_t StartSceneFade(IGCDBNode* page, int32_t flags) override {
        fades.push_back(flags);
        if (real_transitions) return StageDirector::StartSceneFade(page, flags);
        if (on_scene_fade) return on_scene_fade(page, flags);
        if (IGSceneFader* fader = GetSceneFader()) fader->Start(new SfCrossFade(0), fade_ms);
        return 0;
    }
    HRESULT RunPageEffects(IGCDBNode* page) override {
        if (on_effects) on_effects(page);
        return real_transitions ? StageDirector::RunPageEffects(page) : S_OK;
    }
    // A 100 x 300 picture of the character's colour: "a..." light, others
    // dark, so that both stand apart from the pictures behind them also
    // under a tone.
    // With real_stands, the stands come from their character-picture files.
    ref_ptr<KestSprite>& CreateStandSprite(ref_ptr<KestSprite>& out, const char* id, const char* cloth, int32_t face,
                                           int32_t zoom) override {
        if (real_stands) return StageDirector::CreateStandSprite(out, id, cloth, face, zoom);
        ref_ptr<KestSpriteBg> s = NewSpriteBg();
        ref_ptr<IGBg> picture = NewBg(100, 300, false, false);
        picture->Fill(id && id[0] == 'a' ? 0xFFF0C080u : 0xFF302020u, nullptr);
        s->SetBg(picture.get());
        return out = s;
    }

    std::vector<int32_t> fades;
    int fade_ms = 100;
    bool real_stands = false;
    // The page's effect commands run and its transition is chosen as the
    // director does it.
    bool real_transitions = false;
    std::function<int32_t(IGCDBNode*, int32_t)> on_scene_fade;
    std::function<void(IGCDBNode*)> on_effects;
};

class PageStage : public DirectorStage {
protected:
    void SetUp() override {
        DirectorStage::SetUp();
        UseScreen();
        pictures = ref_ptr<RecordingBgMng>(new RecordingBgMng());
        KestIfSingleton<IGBgMng>::SetSingleton(KEY_BgMng, pictures.get());
        director = ref_ptr<PageDirector>(new PageDirector());
        director->Open();
        director->SetPlayer(player.get());
        director->SetTextWindow(window.get());
    }
    void TearDown() override {
        director->SetTextWindow(nullptr);
        director->ClearPlayer();
        director->Close();
        director.reset();
        KestIfSingleton<IGBgMng>::SetSingleton(KEY_BgMng, nullptr);
        pictures.reset();
        DirectorStage::TearDown();
    }
    // A solid picture served under "pic/<file>" and named by the table.
    void AddPicture(const char* kind, int no, uint32_t argb, int w = 800, int h = 600) {
        const std::string file = std::string(kind) + "/" + std::to_string(no) + ".png";
        ref_ptr<IGBg> picture = NewBg(w, h, false, false);
        picture->Fill(argb, nullptr);
        pictures->files["pic/" + file] = picture;
        player->GetTableCDB()->GetString((std::string(kind) + "/" + std::to_string(no) + "/filename").c_str())
            ->SetValue(file.c_str());
    }
    // The sprite a plane layer shows now, and its picture.
    KestSprite* ShownSprite(const char* layer) {
        auto* l = dynamic_cast<KestScLayer*>(director->FindLayer(layer));
        return l ? l->GetCurrentSprite() : nullptr;
    }
    IGBg* Shown(const char* layer) {
        auto* s = dynamic_cast<KestSpriteBg*>(ShownSprite(layer));
        if (!s) return nullptr;
        ref_ptr<IGBg> picture;
        s->GetBg(&picture, nullptr);
        return picture.get();
    }
    // The player's page, emptied, and its previous page.
    IGCDBNode* Page() { return player->GetPageCDB(); }
    IGCDBNode* Prev() { return player->GetPrevPageCDB(); }
    void NewPage() {
        Prev()->CopyFrom(Page());
        ClearTree(Page());
    }
    static void ClearTree(IGCDBNode* node) {
        std::vector<std::string> children, data;
        KestCDBIter* it = node->BeginChildren();
        while (IGCDBNode* c = node->NextChild(it)) children.push_back(c->GetName());
        node->EndChildren(it);
        it = node->BeginData();
        while (IGCDBData* d = node->NextData(it)) data.push_back(d->GetName());
        node->EndData(it);
        for (const std::string& c : children) node->RemoveChild(c.c_str());
        for (const std::string& d : data) node->RemoveData(d.c_str());
    }

    ref_ptr<RecordingBgMng> pictures;
    ref_ptr<PageDirector> director;
};

}  // namespace director_stage
