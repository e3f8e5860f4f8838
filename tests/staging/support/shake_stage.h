// The director's stage with a display that records the view rectangle it
// is given, and an opened director bound to the stage's player: where the
// shake tests run.
#pragma once
#include <map>
#include <string>

#include "core/instance_mng.h"
#include "staging/support/director_stage.h"
#include "store/cdb_node.h"
#include "support/view_display.h"

namespace director_stage {

class ShakeStage : public DirectorStage {
protected:
    using Params = std::map<std::string, std::string>;

    void SetUp() override {
        DirectorStage::SetUp();
        view = ref_ptr<ViewDisplay>(new ViewDisplay(root_.get()));
        GetInterfaceManager()->SetInterface(KEY_Display, view.get());
        director = ref_ptr<StageDirector>(new StageDirector());
        director->Open();
        director->SetPlayer(player.get());
    }
    void TearDown() override {
        if (director) {
            director->ClearPlayer();
            director->Close();
            director.reset();
        }
        GetInterfaceManager()->SetInterface(KEY_Display, display.get());
        DirectorStage::TearDown();
    }
    // A shake command node as the scenario wrote it; a lifetime of -1
    // writes none.
    static ref_ptr<IGCDBNode> ShakeNode(const Params& params, int lifetime = -1) {
        ref_ptr<IGCDBNode> node = NewCDBNode();
        node->GetString("command")->SetValue("shake");
        for (const auto& [k, v] : params) node->GetString(("param/" + k).c_str())->SetValue(v.c_str());
        if (lifetime >= 0) node->GetLong("sys/lifetime")->SetValue(lifetime);
        return node;
    }

    ref_ptr<ViewDisplay> view;
    ref_ptr<StageDirector> director;
};

}  // namespace director_stage
