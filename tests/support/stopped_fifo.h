// A FIFO that takes nothing: its reader holds it open and reads nothing,
// and its pipe, a page, is filled; whatever is written into it next
// blocks (or, written at once, is left).
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace testfs {

// Opens the FIFO to be read and never reads it, its pipe made a page: the
// reader's descriptor, -1 when it cannot be opened.
inline int StoppedReader(const std::filesystem::path& fifo) {
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::fcntl(fd, F_SETPIPE_SZ, 4096);
    return fd;
}

// Fills the pipe of a FIFO whose reader holds it open; false when it
// cannot be opened to write.
inline bool FillFifo(const std::filesystem::path& fifo) {
    const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (filler < 0) return false;
    const std::string page(4096, '.');
    while (::write(filler, page.data(), page.size()) > 0) {
    }
    ::close(filler);
    return true;
}

}  // namespace testfs
