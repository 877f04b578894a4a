#pragma once
// Whether a file or folder holds only what the user (the process's
// effective user) or root put there: files that decide what the process
// does (its resources) are taken only from such places.
//
// The path is walked from / one name at a time, each symbolic link
// followed by hand, and each thing met is judged:
// - it belongs to the user or to root (a link too: its owner could point
//   it elsewhere);
// - no one else can write to it: not others, and not its group unless the
//   group is the user's own private group (its only member is the user,
//   as with the per-user groups that let a umask of 002 share nothing);
//   nor, through its access control list (read with the system's ACL
//   library, the mask applied as the kernel applies it), another account
//   than the user or root, or a group other than that private one. A
//   folder's default list is not judged: it only gives the files made in
//   the folder later their list, and each file read is judged by its own.
//   Where the file system keeps no lists, the mode says all;
// - a folder passed through on the way may be writable by others only
//   with the sticky bit (as /tmp is): others can then add their own
//   entries, which the owner rule refuses, but not rename or remove the
//   user's or root's. The file or folder named itself never.
// A link leading anywhere is judged by where it leads, the same way.

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

namespace platform {

class TrustedPath {
public:
    enum class Kind { File, Folder };
    enum class Status {
        Trusted,
        Missing,   // nothing there, not of the kind asked for, or cannot be looked at
        Refused,   // there, but another account can have put it there or change it
    };
    struct Result {
        Status status = Status::Missing;
        // Trusted: the path with every link followed, and what is there.
        std::string resolved;
        struct stat info {};
        // Refused: why, naming the file, folder or link at fault.
        std::string problem;
    };

    // Judges `path` (relative to the current folder unless absolute) for `user`.
    static Result check(const std::string& path, Kind kind, uid_t user = ::geteuid());
    // Judges `relative` inside a folder `check` trusted (`folder`, its
    // answer), walking on from where that walk ended; `folder` itself when
    // it is not trusted.
    static Result checkIn(const Result& folder, const std::string& relative, Kind kind, uid_t user = ::geteuid());

    // A descriptor open for reading on the file at `path` that `check`
    // trusts, else -1 (`result` says why). The file opened is the one
    // judged: opened without following a link at its resolved path, and
    // judged again on the descriptor itself.
    static int openFile(const std::string& path, Result* result = nullptr, uid_t user = ::geteuid());
    // As openFile, for `relative` inside `folder` (as checkIn judges it).
    static int openFileIn(const Result& folder, const std::string& relative, Result* result = nullptr,
                          uid_t user = ::geteuid());

    // Whether `group` is `user`'s private group: the user's only, no other
    // account a member of it nor having it as its own group.
    static bool isPrivateGroup(gid_t group, uid_t user);

private:
    static int openChecked(Result walked, Result* result, uid_t user);
};

}  // namespace platform
