#include "screens/tasklists/ObjectListTreeController.hpp"

#include "store/DBModelObject.hpp"
#include "store/Notebook.hpp"

std::shared_ptr<ObjectListTreeController> ObjectListTreeController::objectListTreeWithTaskArray(
    const ListObjectArray& listObjects, std::int32_t type) {
    return std::make_shared<ObjectListTreeController>(ObjectListTree::objectListTreeWithTaskArray(listObjects, type));
}

std::shared_ptr<ObjectListTreeController> ObjectListTreeController::objectListTreeForNotebookItem(
    const PZItemDescriptor& item) {
    auto controller = std::make_shared<ObjectListTreeController>(Notebook::objectListTreeForItemDescriptor(item));
    controller->setFolderID(item.groupID());
    return controller;
}

std::optional<ListSelectionProperties> ObjectListTreeController::properties() const {
    if (!tree_) return std::nullopt;
    return tree_->properties();
}

void ObjectListTreeController::setProperties(const ListSelectionProperties& properties) {
    if (tree_) tree_->setProperties(properties);
}

void ObjectListTreeController::addPendingAction(std::int32_t action, ListObject object,
                                                std::optional<PZObjectPath> fromObjectPath,
                                                std::optional<PZObjectPath> toObjectPath) {
    addPendingAction(
        PendingAction::pendingAction(action, std::move(object), std::move(fromObjectPath), std::move(toObjectPath)));
}

void ObjectListTreeController::addPendingAction(std::shared_ptr<PendingAction> action) {
    if (!action) return;
    std::lock_guard<std::mutex> guard(pendingActionsLock_);
    if (!pendingActions_.empty()) {
        const auto& newest = pendingActions_.front();
        const bool sameRecord = newest->object() && action->object() &&
                                newest->object()->rowid() == action->object()->rowid();
        if (sameRecord && newest->action() == PendingActionMove && action->action() == PendingActionMove) {
            pendingActions_.erase(pendingActions_.begin());
        }
    }
    pendingActions_.insert(pendingActions_.begin(), std::move(action));
}

std::vector<std::shared_ptr<PendingAction>> ObjectListTreeController::pendingActions() const {
    std::lock_guard<std::mutex> guard(pendingActionsLock_);
    return pendingActions_;
}
