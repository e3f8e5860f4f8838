// Writing RIFF/WAVE files: the capture's output, the tools' and the tests'.
#pragma once
#include <string>

#include "platform/sound_types.h"

namespace platform {

// One chunk: id, little-endian size, the body and a pad byte when odd.
std::string WaveChunk(const char (&id)[5], const std::string& body);
// The 18 bytes of a format record.
std::string FormatBytes(const WAVEFORMATEX& format);
// "RIFF" ... "WAVE", a "fmt " chunk of fmt, the other chunks as given
// (complete chunks), then a "data" chunk of data.
std::string MakeWaveFile(const std::string& fmt, const std::string& data, const std::string& chunks = std::string());

}  // namespace platform
