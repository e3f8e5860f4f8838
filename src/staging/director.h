// KestScDirector: the engine's director, which stages each page the
// scenario player hands it. This holds the director object with its base
// sprite, its named picture planes (the layer registry) and the factories
// of the sprites that go into the planes.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "scenario/sc_director.h"
#include "staging/sc_layer.h"
#include "staging/stand_mng.h"

class IGBg;

// Levels (child priorities under the base sprite) of the base planes.
inline constexpr int kPlaneLevelBg = 0;
inline constexpr int kPlaneLevelCg = 12;
inline constexpr int kPlaneLevelOv = 15;

class KestScDirector : public kest_unknown<IGScDirector> {
public:
    KestScDirector();
    ~KestScDirector() override;

    HRESULT Open() override;
    HRESULT Close() override;
    bool IsOpen() override { return open_; }
    KestSprite* GetBaseSprite() override { return base_sprite_.get(); }
    HRESULT SetPlayer(IGScPlayer* player) override;
    HRESULT ClearPlayer() override;
    HRESULT WriteSaveInfo(IGCDBNode*) override { return S_OK; }
    KEST_SC_SEQ_RESULT RunPage() override { return KEST_SC_SEQ_CONTINUE; }
    HRESULT EnterLabel(const char*) override { return S_OK; }
    KEST_SC_SEQ_RESULT RunMenu(IGCDBNode*) override { return KEST_SC_SEQ_CONTINUE; }
    HRESULT CheckPage(IGScPlayer*, IGCDBNode*, IGStream*) override { return S_OK; }
    KEST_SC_SEQ_RESULT ExecCommand(IGCDBNode*) override { return KEST_SC_SEQ_CONTINUE; }
    HRESULT RefreshPlanes(IGCDBNode*) override { return S_OK; }
    KestScTextWindow* GetTextWindow() override { return nullptr; }
    KestScMenuWindow* GetMenuWindow() override { return nullptr; }
    IGScLayer* CreateLayer(const char* name, int level) override;
    HRESULT RemoveLayer(const char* name) override;
    // A name beginning with "st" is a stand slot of the stand manager.
    IGScLayer* FindLayer(const char* name) override;
    int GetLayerCount() override { return static_cast<int>(layers_.size()); }
    // In name order; null outside 0..count-1.
    const char* GetLayerName(int index) override;
    IGScLayer* GetLayer(int index) override;
    HRESULT OnConfigChanged() override { return S_OK; }
    HRESULT EndPageWait() override {
        end_wait_ = true;
        return S_OK;
    }

    // The application's fonts.
    virtual HRESULT SetupFonts() = 0;

    // Picture sprites for the planes. Each leaves out holding the new
    // sprite (empty when there is nothing to show) and returns it.
    virtual ref_ptr<KestSprite>& CreateBlurredBg(ref_ptr<KestSprite>& out, int32_t number, int32_t zoom);
    virtual ref_ptr<KestSprite>& CreatePictureSprite(ref_ptr<KestSprite>& out, int32_t number, bool markSeen,
                                                     const char* suffix);
    virtual ref_ptr<KestSprite>& CreateStandSprite(ref_ptr<KestSprite>& out, const char* id, const char* cloth,
                                                   int32_t face, int32_t zoom);
    // "bg", "cg" and "ov".
    virtual HRESULT CreateBasePlanes();
    virtual HRESULT RemoveBasePlanes();

    // Registers layer under name at level (attaching it to the base sprite
    // when it has no parent); null takes the name's layer out.
    HRESULT SetLayer(const char* name, IGScLayer* layer, int level);
    // Over the registered layers only, not the stand layers.
    bool IsAnyLayerChanging();
    void FinishLayerChanges();

    // An event picture by number, "pic/" + its file (with suffix put before
    // the extension), loaded with tag 5; markSeen sets "/cg/%d" of the
    // global data even when the file is missing.
    ref_ptr<IGBg> LoadCgPicture(int32_t number, bool markSeen, const char* suffix);
    ref_ptr<IGBg> LoadBgPicture(int32_t number);
    // The background as the zoom mode shows it: unchanged for zoom 0, else
    // blurred, from the picture cache when it was made before.
    ref_ptr<IGBg> LoadBlurredBgPicture(int32_t number, int32_t zoom);

    // The base sprite becomes a new plain sprite.
    void CreateBaseSprite();

    // The stand manager joins the base sprite at priority 0.
    void AttachStandMng();

    IGScPlayer* GetPlayer() { return player_.get(); }
    KestStandMng* GetStandMng() { return stand_mng_.get(); }
    bool IsEndWaitSet() const { return end_wait_; }

protected:
    bool end_wait_ = false;
    ref_ptr<KestStandMng> stand_mng_;
    bool open_ = false;
    ref_ptr<KestSprite> base_sprite_;
    ref_ptr<IGScPlayer> player_;
    std::map<std::string, ref_ptr<IGScLayer>> layers_;
};

// The sprite's matrix builder is replaced by a freshly constructed one.
void ResetSpriteMatrix(KestSprite* sprite);
