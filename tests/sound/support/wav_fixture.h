// Building WAVE files in memory for the sound tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/ref_ptr.h"
#include "platform/wave_file.h"
#include "store/stream.h"

namespace soundtest {

inline std::string U32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

inline std::string PcmFmt(uint16_t channels, uint32_t rate, uint16_t bits) {
    uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return platform::FormatBytes(WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0});
}

// IMA ADPCM "fmt " with its samples-per-block field.
inline std::string ImaFmt(uint16_t channels, uint32_t rate, uint16_t align, uint16_t spb) {
    std::string f = platform::FormatBytes(WAVEFORMATEX{WAVE_FORMAT_IMA_ADPCM, channels, rate,
                                                       uint32_t(uint64_t(rate) * align / spb), align, 4, 2});
    f.push_back(static_cast<char>(spb & 0xFF));
    f.push_back(static_cast<char>(spb >> 8));
    return f;
}

inline std::string Samples16(const std::vector<int16_t>& s) {
    return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

// "cue " points (id, position) and "labl" names (id, text).
inline std::string CueChunk(const std::vector<std::pair<uint32_t, uint32_t>>& points) {
    std::string body = U32(static_cast<uint32_t>(points.size()));
    for (auto [id, pos] : points) body += U32(id) + U32(pos) + "data" + U32(0) + U32(0) + U32(pos);
    return platform::WaveChunk("cue ", body);
}
inline std::string LabelList(const std::vector<std::pair<uint32_t, std::string>>& labels) {
    std::string body = "adtl";
    for (const auto& [id, text] : labels) body += platform::WaveChunk("labl", U32(id) + text + std::string(1, '\0'));
    return platform::WaveChunk("LIST", body);
}

inline ref_ptr<IGStream> MemStream(const std::string& bytes) {
    ref_ptr<KestMemStream> s(new KestMemStream());
    s->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    s->Seek(0);
    return s;
}

// A fresh folder made the current directory for the test's lifetime, so
// sound files are found by the relative names the program uses.
class WorkFolder {
public:
    WorkFolder() {
        old_ = std::filesystem::current_path();
        // A new name each time: nothing cached about an earlier folder applies.
        static int serial = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("brume_sound_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
    }
    ~WorkFolder() {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    // Writes bytes under a relative name ("music/a.wav"), making its folders.
    void Write(const std::string& name, const std::string& bytes) const {
        std::filesystem::path p = dir_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }

    void Remove(const std::string& name) const { std::filesystem::remove(dir_ / name); }

private:
    std::filesystem::path old_, dir_;
};

}  // namespace soundtest
