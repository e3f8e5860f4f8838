// Reading back the device log, shared by the display tests.
#pragma once
#include <fstream>
#include <sstream>
#include <string>

#include "core/diag.h"
#include "platform/text_codec.h"

// Closes the device log (the next line starts the file afresh) and returns
// what it held in the engine's Shift-JIS, so that tests compare with the
// engine's own texts; the file itself is UTF-8.
inline std::string ReadDeviceLog(const std::string& path) {
    DeviceLog().SetFileName(path.c_str());
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return platform::Utf8ToSjis(ss.str());
}
