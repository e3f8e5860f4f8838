/*
 * Opens files without waiting on pipes or devices and puts failures into words. Both opens use
 * O_NONBLOCK and clear it once they hold a descriptor, so later reads and writes block as usual.
 * The read side also refuses what is not a regular file, while the write side takes whatever
 * opens.
 */
#include "platform/file_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::string NotPlainFileReason(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISFIFO(mode)) return "it is a pipe";
    if (S_ISCHR(mode)) return "it is a character device";
    if (S_ISBLK(mode)) return "it is a block device";
    if (S_ISSOCK(mode)) return "it is a socket";
    if (S_ISLNK(mode)) return "it is a link";
    return "it is no plain file";
}

std::string OpenFailureReason(const std::string& linux_path, int error) {
    struct stat st {};
    // ENXIO alone does not tell a socket from a pipe without a reader, so the path is looked at
    // again; in other cases the system's text is used.
    if (error == ENXIO && ::stat(linux_path.c_str(), &st) == 0) {
        if (S_ISSOCK(st.st_mode)) return NotPlainFileReason(st.st_mode);
        if (S_ISFIFO(st.st_mode)) return "nothing reads from it";
    }
    return WriteFailureReason(error);
}

std::string WriteFailureReason(int error) {
    if (error == EPIPE) return "nothing reads from it";
    return std::strerror(error);
}

int OpenPlainFileToRead(const std::string& linux_path, std::string* reason) {
    // Without O_NONBLOCK the open of a pipe waits for a writer, and that of
    // some devices for the device.
    const int fd = ::open(linux_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        *reason = OpenFailureReason(linux_path, error);
        // The stat in OpenFailureReason may have overwritten errno.
        errno = error;
        return -1;
    }
    struct stat st {};
    // Checks the descriptor, not the path, which could name another file by now.
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        // A folder is named as its read would name it.
        *reason = !known ? std::strerror(errno)
                         : S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : NotPlainFileReason(st.st_mode);
        ::close(fd);
        // Set after close, which may change errno itself.
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int OpenFileToWrite(const std::string& linux_path, bool append, bool read_too) {
    const int access = (read_too ? O_RDWR : O_WRONLY) | (append ? O_APPEND : O_TRUNC);
    const int fd = ::open(linux_path.c_str(), access | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace platform
