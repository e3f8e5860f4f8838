// Writing a whole file so that a failure never leaves it damaged.
#pragma once
#include <functional>

#include "platform/durable_file.h"

class IGStream;

// The writer fills a stream in memory; when it reports success the bytes
// replace the file at the path (a system path) through
// platform::WriteFileDurably: the disk then holds the old file or the new
// one, never a part. Otherwise nothing on disk changes. The outcome says
// why a write was not made.
platform::WriteOutcome ReplaceFileWith(const char* path, const std::function<bool(IGStream*)>& write);
