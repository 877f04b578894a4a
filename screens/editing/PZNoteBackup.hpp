#pragma once
// The one owner of the note backup file: the text of a note being edited,
// kept in the documents folder ("Task%d.txt" for a task, "Note%d.txt" for a
// notebook page, UTF-8, no header) from the first change until the note is
// saved or dropped, so that a crash or a kill leaves it for the next opening.
// Each write replaces the whole file at once (a kill during a write leaves
// the previous backup whole, never a cut one). A file of size 0 counts as
// absent. File failures are swallowed: editing goes on without a backup.
// Main thread only.

#include <cstdint>
#include <optional>
#include <string>

class PZNoteBackup {
public:
    static PZNoteBackup& sharedObject();
    PZNoteBackup(const PZNoteBackup&) = delete;
    PZNoteBackup& operator=(const PZNoteBackup&) = delete;

    // Makes the record's file the current one, whether it exists or not;
    // true when it exists and is not empty.
    bool noteBackupExistsForTaskWithID(std::int32_t rowid);
    bool noteBackupExistsForNotebookPageWithID(std::int32_t rowid);
    // The current file's text; nothing without a current file, or for a
    // missing or empty one.
    std::optional<std::string> readAllFromBackupFile() const;
    // Replaces the current file's text; nothing without a current file.
    // False when it could not be written (the previous backup stays).
    bool writeToBackupFile(const std::string& text);
    // Removes the current file and forgets it.
    void destroyBackupFile();

    // The full path of the current file ("" when none).
    const std::string& filePath() const { return filePath_; }

private:
    PZNoteBackup() = default;
    bool makeCurrent(const std::string& name);
    std::string filePath_;
};
