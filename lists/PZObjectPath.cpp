/*
 * Builds row addresses and compares them. A path from a row id carries no table position, and one
 * from an index path carries no name, so equality picks which of the two to compare.
 */
#include "lists/PZObjectPath.hpp"

PZObjectPath PZObjectPath::pzObjectPathForRowID(std::int32_t rowid, std::optional<std::string> sectionName) {
    PZObjectPath path;
    path.rowid_ = rowid;
    path.sectionName_ = std::move(sectionName);
    return path;
}

PZObjectPath PZObjectPath::pzObjectPathForIndexPath(platform::IndexPath indexPath) {
    PZObjectPath path;
    path.tableIndexPath_ = indexPath;
    return path;
}

bool PZObjectPath::isEqualToObjectPath(const PZObjectPath& other) const {
    // An empty section name counts as no name, so such a path is compared by position.
    const bool named = sectionName_ && !sectionName_->empty();
    const bool otherNamed = other.sectionName_ && !other.sectionName_->empty();
    if (named && otherNamed) return *sectionName_ == *other.sectionName_ && rowid_ == other.rowid_;
    // Without a position on both sides the paths are unequal.
    return tableIndexPath_ && other.tableIndexPath_ && *tableIndexPath_ == *other.tableIndexPath_;
}

void PZObjectPath::setRowToZero() {
    tableIndexPath_ = platform::IndexPath::indexPathForRow(0, tableIndexPath_ ? tableIndexPath_->section : 0);
}

void PZObjectPath::incrementRow() {
    if (tableIndexPath_) ++tableIndexPath_->row;
}
