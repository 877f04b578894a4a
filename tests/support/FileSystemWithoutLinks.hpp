#pragma once
// A file system that can neither rename a file without replacing one nor
// give a file a second name (some network and FUSE file systems), played
// for a test: while an object of it lives, renameat2 with RENAME_NOREPLACE
// fails with EINVAL and link with EPERM, as such a file system answers, in
// this process and in the processes it forks meanwhile. Every other call
// goes through, and so does every call outside its life. One at a time.

class FileSystemWithoutLinks {
public:
    FileSystemWithoutLinks();
    ~FileSystemWithoutLinks();
    FileSystemWithoutLinks(const FileSystemWithoutLinks&) = delete;
    FileSystemWithoutLinks& operator=(const FileSystemWithoutLinks&) = delete;

    // The calls refused in this process so far.
    int refused() const;
};
