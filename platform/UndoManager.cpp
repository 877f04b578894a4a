/*
 * Undo and redo share one routine that raises a flag while an inverse call runs, and the undoing
 * flag picks the stack where steps registered meanwhile land.
 */
#include "platform/UndoManager.hpp"

#include <utility>

namespace platform {

void UndoManager::registerUndo(std::function<void()> inverse) {
    if (!isUndoRegistrationEnabled() || !inverse) return;
    // Skipped during a redo, so the steps still waiting behind it survive.
    if (!undoing_ && !redoing_) redo_.clear();
    target().push_back({std::move(inverse), ""});
}

void UndoManager::setActionName(const std::string& name) {
    auto& steps = target();
    if (!steps.empty() && isUndoRegistrationEnabled()) steps.back().name = name;
}

std::string UndoManager::undoActionName() const { return undo_.empty() ? "" : undo_.back().name; }

std::string UndoManager::redoActionName() const { return redo_.empty() ? "" : redo_.back().name; }

bool UndoManager::runNewest(std::vector<Step>& steps, bool& running) {
    if (steps.empty() || undoing_ || redoing_) return false;
    // Taken off the stack before it runs, so an inverse that calls removeAllActions does not
    // destroy the function being executed.
    Step step = std::move(steps.back());
    steps.pop_back();
    running = true;
    step.inverse();
    running = false;
    return true;
}

bool UndoManager::undo() { return runNewest(undo_, undoing_); }

bool UndoManager::redo() { return runNewest(redo_, redoing_); }

void UndoManager::removeAllActions() {
    undo_.clear();
    redo_.clear();
}

}  // namespace platform
