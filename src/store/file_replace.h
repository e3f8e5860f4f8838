// Writing a whole file so that a failure never leaves it damaged.
#pragma once
#include <functional>

class IGStream;

// Writes through a temporary file beside the path ("<name>.tmp") that is
// renamed over the path only when the writer reported success and every
// byte reached the disk; otherwise the temporary file goes and whatever was
// at the path stays as it was. False on any failure.
bool ReplaceFileWith(const char* path, const std::function<bool(IGStream*)>& write);
