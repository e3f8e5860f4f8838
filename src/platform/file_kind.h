// What stands at a path when it is no plain file, in a reader's words, and
// reading the program's own files so that a pipe or a device in their
// place is passed over rather than waited on.
#pragma once
#include <sys/types.h>

#include <string>

namespace platform {

// "it is a folder", "it is a pipe", "it is a character device", "it is a
// block device", "it is a socket", "it is a link"; "it is no plain file" for
// anything else.
std::string NotPlainFileReason(mode_t mode);

// Why an open of the Linux path failed with `error`, in the words every
// file of the program's own is named with: the system says "No such
// device or address" both for a socket in the file's place and for a pipe
// nobody reads, which are "it is a socket" and "nothing reads from it".
std::string OpenFailureReason(const std::string& linux_path, int error);

// Why a write failed with `error`, in the same words: a pipe or socket
// whose reader has gone (EPIPE) is "nothing reads from it".
std::string WriteFailureReason(int error);

// Opens the Linux path to read when it is a plain file, and never waits
// on what stands there: -1 otherwise, with errno set (ENOENT for a missing
// file, EINVAL for what is no plain file) and the reason (a folder's is
// the system's "Is a directory", a socket's "it is a socket").
int OpenPlainFileToRead(const std::string& linux_path, std::string* reason);

// Opens the Linux path to write as fopen's "w" (emptied) or "a" (appended
// to), `read_too` for "w+" and "a+", made when missing; a pipe nobody
// reads fails at once (ENXIO) rather than waiting for a reader. -1 with
// errno set on failure.
int OpenFileToWrite(const std::string& linux_path, bool append, bool read_too);

}  // namespace platform
