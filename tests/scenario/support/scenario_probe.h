// Reaches into the player's call stack, run level and skip level for tests.
#pragma once
#include <memory>

#include "scenario/scenario.h"

class KestScenarioProbe {
public:
    // A null file_name leaves the frame without a file. Otherwise the frame gets a new
    // ScenarioFile with nothing but its name set, so no table has to be loaded.
    static void PushFrame(KestScenario* player, const char* file_name, int row, int line, const char* label_key = "") {
        SequenceFrame frame;
        if (file_name) {
            frame.file = std::make_shared<ScenarioFile>();
            frame.file->name = file_name;
        }
        frame.row = row;
        frame.line = line;
        frame.label.key = label_key;
        player->frames_.push_back(frame);
    }
    // This and the two setters below write the member directly, so no method of the player runs
    // along with the change.
    static void SetRunLevel(KestScenario* player, int level) { player->run_level_ = level; }
    static void SetSkipLevel(KestScenario* player, int level) { player->skip_level_ = level; }
    static void EnableSavePoints(KestScenario* player, bool on) { player->save_points_enabled_ = on; }
};
