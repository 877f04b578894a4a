/*
 * Holds one current path and lets reading, writing and removing act on it. The two existence
 * checks choose that path, so one of them comes first, and an answer of false still leaves a
 * target for the first write. Before a check and after a removal the path is empty, and reads and
 * writes then fail at once.
 */
#include "screens/editing/PZNoteBackup.hpp"

#include <sys/stat.h>

#include "platform/AtomicFile.hpp"
#include "platform/Paths.hpp"

PZNoteBackup& PZNoteBackup::sharedObject() {
    static PZNoteBackup* shared = new PZNoteBackup();   // never destroyed
    return *shared;
}

bool PZNoteBackup::makeCurrent(const std::string& name) {
    filePath_ = platform::Paths::documents() + "/" + name;
    struct stat info {};
    // A folder of that name does not count as a backup.
    return ::stat(filePath_.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

bool PZNoteBackup::noteBackupExistsForTaskWithID(std::int32_t rowid) {
    return makeCurrent("Task" + std::to_string(rowid) + ".txt");
}

bool PZNoteBackup::noteBackupExistsForNotebookPageWithID(std::int32_t rowid) {
    return makeCurrent("Note" + std::to_string(rowid) + ".txt");
}

std::optional<std::string> PZNoteBackup::readAllFromBackupFile() const {
    if (filePath_.empty()) return std::nullopt;
    auto bytes = platform::AtomicFile::read(filePath_);
    if (!bytes || bytes->empty()) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool PZNoteBackup::writeToBackupFile(const std::string& text) {
    if (filePath_.empty()) return false;
    return platform::AtomicFile::write(filePath_, text, 0600);
}

void PZNoteBackup::destroyBackupFile() {
    if (!filePath_.empty()) platform::AtomicFile::remove(filePath_);
    filePath_.clear();
}
