/*
 * Builds RIFF/WAVE data in memory: each chunk is framed with its id and size, and the joined
 * chunks are then wrapped in the RIFF header.
 */
#include "platform/wave_file.h"

#include <cstring>

namespace platform {
namespace {

void PutU32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::string WaveChunk(const char (&id)[5], const std::string& body) {
    std::string s(id, 4);
    PutU32(s, static_cast<uint32_t>(body.size()));
    s += body;
    // The size field leaves the pad out: a 5-byte body records 5 but takes 14 bytes with its
    // header.
    if (body.size() & 1) s.push_back('\0');
    return s;
}

std::string FormatBytes(const WAVEFORMATEX& format) {
    std::string s(sizeof(format), '\0');
    std::memcpy(s.data(), &format, sizeof(format));
    return s;
}

std::string MakeWaveFile(const std::string& fmt, const std::string& data, const std::string& chunks) {
    std::string body = "WAVE";
    body += WaveChunk("fmt ", fmt);
    body += chunks;
    body += WaveChunk("data", data);
    std::string file = "RIFF";
    PutU32(file, static_cast<uint32_t>(body.size()));
    return file + body;
}

}  // namespace platform
