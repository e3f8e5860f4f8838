// The reader's global save data, written before a replay the way the
// program writes it: a scenario player started with the program's name and
// its default settings, the given settings changed on its global tree, and
// the tree saved by the player's own writer as it ends.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/app_class.h"
#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "scenario/sc_player.h"
#include "store/cdb_node.h"

namespace e2e {

// A scenario player started on the global save file as the program starts
// one: with the program's name, from the file or (`from_defaults`) from the
// default settings. The interface manager lives as long as the player.
struct GlobalSavePlayer {
    KestInterfaceMng registry;
    ref_ptr<IGScPlayer> player;

    void Start(const std::filesystem::path& file, bool from_defaults) {
        ASSERT_EQ(RegisterScenarioFactory(), S_OK);
        GetInterfaceManager()->CreateInstance(CLSID_KestScenario, player.out_ptr());
        ASSERT_TRUE(player);
        ref_ptr<IGCDBNode> settings = NewCDBNode();
        settings->GetString("app/name")->SetValue(AppClass::kAppName);
        settings->GetString("global_savedata/filename")->SetValue(file.c_str());
        if (from_defaults) settings->GetLong("global_savedata/init")->SetValue(1);
        ASSERT_EQ(player->Initialize(settings.get(), false), S_OK);
    }
};

inline void WriteGlobalSave(const std::filesystem::path& file, const std::function<void(IGCDBNode*)>& change) {
    GlobalSavePlayer g;
    g.Start(file, true);
    if (!g.player) return;
    change(g.player->GetGlobalCDB());
    g.player->Terminate();
    ASSERT_TRUE(std::filesystem::exists(file));
}

}  // namespace e2e
