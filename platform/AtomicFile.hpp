#pragma once
// Whole-file reading and writing. A write goes to a temporary file in the
// same folder, is flushed to disk and then renamed over the target, so that
// readers see the old or the new contents, never a mix.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.hpp"

namespace platform {

// Errors from the operating system: the code is errno.
inline constexpr const char* kPOSIXErrorDomain = "POSIXErrorDomain";

class AtomicFile {
public:
    // Writes `bytes` to `path` with the permission bits `mode`; true on success.
    static bool write(const std::string& path, const std::vector<std::uint8_t>& bytes, mode_t mode = 0644,
                      Error* error = nullptr);
    static bool write(const std::string& path, const std::string& bytes, mode_t mode = 0644, Error* error = nullptr);
    // Makes a file that is not there yet: the bytes go to a temporary file,
    // flushed to disk, which takes the name only while no file has it
    // (never replacing one): by a rename that replaces nothing, or a second
    // link, or, on a file system that allows neither, by replacing an empty
    // file it first made under the name only where none was (for that
    // moment the name holds an empty file). False with the error code
    // EEXIST, nothing changed, when a file has the name by then; any other
    // failure names the step that failed and its cause.
    static bool create(const std::string& path, const std::vector<std::uint8_t>& bytes, mode_t mode = 0644,
                       Error* error = nullptr);
    // As write, refusing (ELOOP, nothing written) a folder or file at `path`
    // that is a symbolic link: for files that must stay where they are put.
    static bool writeNoFollow(const std::string& path, const std::string& bytes, mode_t mode,
                              Error* error = nullptr);
    // The whole file; nullopt and an error when it cannot be read. With
    // noFollow a symbolic link is refused, as the file or as its folder.
    static std::optional<std::vector<std::uint8_t>> read(const std::string& path, Error* error = nullptr,
                                                         bool noFollow = false);
    // What is left to read on the open descriptor `fd` (named `path` in an
    // error), to its end; the descriptor stays open.
    static std::optional<std::vector<std::uint8_t>> readOpened(int fd, const std::string& path,
                                                               Error* error = nullptr);
    // Removes, in `folder`, the temporary files (NAME.tmp-PID-N) that writes
    // of processes no longer running left behind when they were stopped
    // midway; a live process's are kept, and so is anything that is not a
    // plain file. The folder itself is not followed when it is a link.
    // Answers how many were removed.
    static std::size_t removeStaleTemporaries(const std::string& folder);
    // Removes the file; a file that is not there counts as removed.
    static bool remove(const std::string& path, Error* error = nullptr);
    // As remove, refusing (ELOOP, nothing removed) a folder at `path` that
    // is a symbolic link; a file that is one is removed itself, never its target.
    static bool removeNoFollow(const std::string& path, Error* error = nullptr);

    // A path beside `path` that names no file yet: path + suffix, else
    // path + suffix + "-2", "-3", ... so that a file kept aside earlier is
    // never replaced.
    static std::string freePathBeside(const std::string& path, const std::string& suffix);
    // Moves the file, unchanged, to freePathBeside(path, suffix); the new
    // path, or nullopt and an error.
    static std::optional<std::string> moveAside(const std::string& path, const std::string& suffix,
                                                Error* error = nullptr);
};

}  // namespace platform
