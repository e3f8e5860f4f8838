// The services the title's windows and text reach, published in the
// registry of a scene drawn through the real root job: a hand-moved clock,
// a picture manager serving pictures by name, the font maker (under both
// its keys) and a sound-effect manager that records.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/class_ids.h"
#include "core/creation.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "display/bg.h"
#include "display/bg_mng.h"
#include "sprite/font_maker.h"
#include "recording_se_mng.h"
#include "staging/support/recording_bg_mng.h"
#include "store/cdb_node.h"
#include "support/root_scene.h"
#include "support/stage_doubles.h"

namespace app_test {

// A picture of w x h filled with argb.
inline ref_ptr<IGBg> Solid(int w, int h, uint32_t argb) {
    ref_ptr<IGBg> bg = NewBg(w, h, true, false);
    bg->Fill(argb, nullptr);
    return bg;
}
// Sets "LayerInfo/<name>/<index>/rect" on the picture's info tree.
inline void SetLayer(IGBg* bg, const char* name, int index, RECT r) {
    if (!bg->GetInfoNode()) bg->SetInfo("info", nullptr);
    IGCDBNode* n = bg->GetInfoNode()->CreateNode(("LayerInfo/" + std::string(name) + "/" + std::to_string(index)).c_str());
    IGCDBDataLongArray* a = n->GetLongArray("rect");
    a->SetValue(r.left, 0);
    a->SetValue(r.top, 1);
    a->SetValue(r.right, 2);
    a->SetValue(r.bottom, 3);
}
inline void SetStrip(IGBg* bg, int frame_w, int frame_h, int frames) {
    if (!bg->GetInfoNode()) bg->SetInfo("info", nullptr);
    IGCDBNode* info = bg->GetInfoNode();
    info->GetLong("PgxInfo/width")->SetValue(frame_w);
    info->GetLong("PgxInfo/height")->SetValue(frame_h);
    info->GetLong("PgxInfo/num")->SetValue(frames);
}

class AppStage : public ::testing::Test {
protected:
    // The scene's frame size; a fixture overrides it for its pictures.
    virtual SIZE SceneSize() const { return {160, 120}; }

    void SetUp() override {
        const SIZE size = SceneSize();
        scene = std::make_unique<golden::RootScene>(size.cx, size.cy);
        clock = ref_ptr<stage::HandCounter>(new stage::HandCounter);
        GetInterfaceManager()->SetInterface(KEY_Counter, clock.get());
        pictures = ref_ptr<RecordingBgMng>(new RecordingBgMng);
        GetInterfaceManager()->SetInterface(KEY_BgMng, pictures.get());
        maker = ref_ptr<KestFontMaker>(new KestFontMaker);
        GetInterfaceManager()->SetInterface(KEY_FontMaker, maker.get());
        GetInterfaceManager()->SetInterface(KEY_FontMakerText, maker.get());
        se = ref_ptr<RecordingSeMng>(new RecordingSeMng);
        GetInterfaceManager()->SetInterface(KEY_SeMng, se.get());
    }
    void TearDown() override {
        for (const GUID& key : {KEY_Counter, KEY_BgMng, KEY_FontMaker, KEY_FontMakerText, KEY_SeMng})
            GetInterfaceManager()->SetInterface(key, nullptr);
        scene.reset();
    }

    // Moves the clock and runs one frame of the scene.
    void FrameAt(int ms) {
        clock->total_ = ms;
        scene->Frames(1);
    }

    // Holds the registry the services are published in.
    std::unique_ptr<golden::RootScene> scene;
    ref_ptr<stage::HandCounter> clock;
    ref_ptr<RecordingBgMng> pictures;
    ref_ptr<KestFontMaker> maker;
    ref_ptr<RecordingSeMng> se;
};

}  // namespace app_test
