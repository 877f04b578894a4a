#pragma once
// The controller of a sectioned task or notebook-page list: it owns the list
// tree the list screen shows, the folder id of a notebook-page list, and the
// queue of list edits waiting until the table can animate them.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "lists/ListSelectionProperties.hpp"
#include "lists/ObjectListTree.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "lists/PZObjectPath.hpp"

class ObjectListTreeController {
public:
    explicit ObjectListTreeController(std::shared_ptr<ObjectListTree> tree) : tree_(std::move(tree)) {}

    // A controller over a tree built at once from a sorted array of list objects.
    static std::shared_ptr<ObjectListTreeController> objectListTreeWithTaskArray(const ListObjectArray& listObjects,
                                                                                std::int32_t type);
    // A controller over the pages of a notebook list (the store's tree), with
    // the list's group id as its folder id.
    static std::shared_ptr<ObjectListTreeController> objectListTreeForNotebookItem(const PZItemDescriptor& item);

    const std::shared_ptr<ObjectListTree>& tree() const { return tree_; }

    // The folder of a notebook-page list, set by its host.
    std::int32_t folderID() const { return folderID_; }
    void setFolderID(std::int32_t folderID) { folderID_ = folderID; }

    // The tree's selection snapshot; setting it is ignored while there is no tree.
    std::optional<ListSelectionProperties> properties() const;
    void setProperties(const ListSelectionProperties& properties);

    // Queues an edit (newest first). A move of the same record as the newest
    // queued move replaces it.
    void addPendingAction(std::int32_t action, ListObject object, std::optional<PZObjectPath> fromObjectPath,
                          std::optional<PZObjectPath> toObjectPath);
    void addPendingAction(std::shared_ptr<PendingAction> action);
    // The queued edits, newest first.
    std::vector<std::shared_ptr<PendingAction>> pendingActions() const;

private:
    std::shared_ptr<ObjectListTree> tree_;
    std::int32_t folderID_ = 0;
    mutable std::mutex pendingActionsLock_;
    std::vector<std::shared_ptr<PendingAction>> pendingActions_;
};
