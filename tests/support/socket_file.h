// A Unix socket's file at a path, for tests of what stands where a file of
// the program's is looked for or written.
#pragma once
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace testfs {

// Binds a socket at `path` and closes it, leaving its file there. A path
// too long for a socket's name is bound in a folder of its own under /tmp
// and moved. False when no socket can be made here.
inline bool MakeSocketFile(const std::filesystem::path& path) {
    sockaddr_un at{};
    std::string bound = path.string();
    std::string folder;
    if (bound.size() >= sizeof at.sun_path) {
        char made[] = "/tmp/brume_sockXXXXXX";
        if (!::mkdtemp(made)) return false;
        folder = made;
        bound = folder + "/s";
    }
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    at.sun_family = AF_UNIX;
    std::strncpy(at.sun_path, bound.c_str(), sizeof at.sun_path - 1);
    bool made = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    if (s >= 0) ::close(s);
    if (!folder.empty()) {
        made = made && std::rename(bound.c_str(), path.c_str()) == 0;
        ::unlink(bound.c_str());
        ::rmdir(folder.c_str());
    }
    return made;
}

}  // namespace testfs
