// Whether the files pages name load through the engine's own readers: the
// page check's look at pictures, transition rules, character files with
// their stands, and voices. Each file (and each stand of a character file)
// is looked at once for the life of the probe, which the director keeps
// while it checks.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "core/ref_ptr.h"

class KestStxFile;

class KestScFileProbe {
public:
    enum class Look { kMissing, kLoads, kDamaged };

    KestScFileProbe();
    ~KestScFileProbe();
    KestScFileProbe(const KestScFileProbe&) = delete;
    KestScFileProbe& operator=(const KestScFileProbe&) = delete;

    // A picture by stream name, read by the loader its extension names
    // (without a picture manager, a file that opens loads).
    Look Picture(const std::string& path);
    // A transition rule by stream name: an alpha map that reads, else a
    // picture.
    Look Rule(const std::string& path);
    // A character file by stream name: its archive and "info" tree.
    Look StandFile(const std::string& path);
    // A stand of a character file that loads: kMissing when the file has
    // no such cloth and face, kDamaged when a picture of it does not load
    // (its member name in member).
    Look Stand(const std::string& path, const std::string& cloth, int32_t face, std::string* member);
    // A voice by stream name, through the sound decoder: a file it refuses
    // or whose data is cut short does not load.
    Look Voice(const std::string& path);
    // A sound effect or music file, read by the same decoder as a voice.
    Look Sound(const std::string& path);

private:
    struct StandLook {
        Look look;
        std::string member;
    };
    std::map<std::string, Look> pictures_;
    std::map<std::string, Look> rules_;
    std::map<std::string, Look> voices_;
    std::map<std::string, ref_ptr<KestStxFile>> files_;  // null: not opened
    std::map<std::string, Look> file_looks_;
    std::map<std::string, StandLook> stands_;
};
