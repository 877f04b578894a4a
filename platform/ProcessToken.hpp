#pragma once
// A token that names the calling process for as long as it runs, kept as
// text by the caller (on disk, for other processes to read), and the answer
// to whether the process that holds a token still runs, for any process
// that shares the token's folder: in another container or pid namespace, in
// a sandbox without /proc, whatever its process ids are.
//
// A token is random (16 bytes, 32 hex digits), never a process id. Its
// holder keeps a file named after it, the token and ".sender", in the folder
// the caller names, with a POSIX record lock (fcntl) on it, from the token's
// first use to the process's end, on one descriptor never closed: the kernel
// drops the lock when the process ends however it ends (kill -9, a crash),
// keeps it while the process is stopped, and sees it from every process on
// the same file system. A forked child gets no lock (record locks are not
// inherited) and makes a token of its own.
//
// The folder is the holder's own: made where missing, never followed
// through a symbolic link, and refused (no token, the path and what to do in
// the error) where a file or link stands in its place or it belongs to
// another user or cannot be written. Nothing is opened, made or removed
// outside it. Files left by holders that have ended are removed when a
// process makes its token in the folder, and only those this class can tell
// are its own: a regular file of this user, named as above, with this
// class's mark written inside; each only under its lock, and the maker
// checks, once it holds its own lock, that the name is still its file, so
// that no removal takes a live holder's file away. An earlier release named
// the file with the token alone: such a file is still asked about (a row on
// disk may name its token), never removed.
#include <string>

#include "platform/Error.hpp"

namespace platform {

class ProcessToken {
public:
    // This process's token in `folder` (made as the folder is, on first use:
    // again in a forked child, again when its file or folder is no longer
    // the one at that path, and for another folder, which lets the token in
    // the earlier one go); empty, with the reason in `error` (the path and
    // what to do), when no token can be held there (a file or a symbolic
    // link where the folder goes, a folder of another user or one that
    // cannot be written, a file system without record locks).
    static std::string ofThisProcess(const std::string& folder, Error* error = nullptr);
    // Whether a process other than this one holds `token` in `folder`:
    // false for this process's own token (whose file it never opens, as
    // closing any descriptor of it would let its lock go), for a token
    // without its file (or without the folder: a file stands there), for a
    // text this class does not make; true, as still held, while the file
    // cannot be looked at for another reason (the folder is a symbolic
    // link, which is not followed).
    static bool isHeldElsewhere(const std::string& folder, const std::string& token);
};

}  // namespace platform
