#pragma once
// The list-count manager. The record store marks the task and notebook counts
// stale after a change; the manager recounts them later.

#include <atomic>

class PZBadgeCountManager {
public:
    static PZBadgeCountManager& sharedObject();

    void setTasksDirty(bool dirty) { tasksDirty_.store(dirty); }
    bool tasksDirty() const { return tasksDirty_.load(); }
    void setNotebookDirty(bool dirty) { notebookDirty_.store(dirty); }
    bool notebookDirty() const { return notebookDirty_.load(); }

private:
    PZBadgeCountManager() = default;
    std::atomic<bool> tasksDirty_{false};
    std::atomic<bool> notebookDirty_{false};
};
