// A sound-effect manager that records registrations and plays.
#pragma once
#include <string>
#include <vector>

#include "support/quiet_se_mng.h"

// Appends each registration and each played id to public lists, in call order, and returns 0 from
// both calls; a null file name is stored as an empty string.
class RecordingSeMng final : public QuietSeMng {
public:
    struct Registration {
        int id;
        std::string file;
        int voices;
    };
    int Register(int id, const char* file, int voices) override {
        registered.push_back({id, file ? file : "", voices});
        return 0;
    }
    int PlayRegistered(int id, bool, int*) override {
        played.push_back(id);
        return 0;
    }

    std::vector<Registration> registered;
    std::vector<int> played;
};
