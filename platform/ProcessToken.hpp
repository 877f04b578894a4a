#pragma once
// A token that names the calling process for as long as it runs, kept as
// text by the caller (on disk, for other processes to read), and the answer
// to whether the process that holds a token still runs, for any process
// that shares the token's folder: in another container or pid namespace, in
// a sandbox without /proc, whatever its process ids are.
//
// A token is random (16 bytes, 32 hex digits), never a process id. Its
// holder keeps a file of that name in the folder the caller names, with a
// POSIX record lock (fcntl) on it, from the token's first use to the
// process's end, on one descriptor never closed: the kernel drops the lock
// when the process ends however it ends (kill -9, a crash), keeps it while
// the process is stopped, and sees it from every process on the same file
// system. A forked child gets no lock (record locks are not inherited) and
// makes a token of its own. Files left by holders that have ended are
// removed when a process makes its token in the folder: only under their
// lock, and the maker checks, once it holds its own lock, that the name
// is still its file, so that no removal takes a live holder's file away.

#include <string>

#include "platform/Error.hpp"

namespace platform {

class ProcessToken {
public:
    // This process's token in `folder` (made as the folder is, on first use:
    // again in a forked child, and for another folder, which lets the token
    // in the earlier one go); empty, with the reason in `error`, when no
    // token can be held there (the folder cannot be written, or its file
    // system has no record locks).
    static std::string ofThisProcess(const std::string& folder, Error* error = nullptr);
    // Whether a process other than this one holds `token` in `folder`:
    // false for this process's own token (whose file it never opens, as
    // closing any descriptor of it would let its lock go), for a token
    // without its file, for a text this class does not make; true, as
    // still held, while the file cannot be looked at for another reason.
    static bool isHeldElsewhere(const std::string& folder, const std::string& token);
};

}  // namespace platform
