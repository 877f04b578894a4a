#pragma once
// An undo manager: a stack of inverse calls registered by whoever changes a
// document (the text controls each have one). Undoing runs the newest
// inverse call; what it registers meanwhile goes on the redo stack, and what
// a redo registers back on the undo stack. Registration can be switched off
// (nested: each disable needs its enable). The controls' own typing
// registers nothing. Main thread only.

#include <functional>
#include <string>
#include <vector>

namespace platform {

class UndoManager {
public:
    // Registers one undoable step: `inverse` undoes the change just made.
    // Ignored while registration is disabled. A new step made outside an
    // undo or redo empties the redo stack.
    void registerUndo(std::function<void()> inverse);
    // Names the step registered last (the one an undo or redo runs next).
    void setActionName(const std::string& name);
    std::string undoActionName() const;
    std::string redoActionName() const;

    void disableUndoRegistration() { ++disabled_; }
    void enableUndoRegistration() {
        if (disabled_ > 0) --disabled_;
    }
    bool isUndoRegistrationEnabled() const { return disabled_ == 0; }

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }
    // Each answers false when there is nothing to run.
    bool undo();
    bool redo();
    void removeAllActions();

private:
    struct Step {
        std::function<void()> inverse;
        std::string name;
    };
    std::vector<Step>& target() { return undoing_ ? redo_ : undo_; }
    // Takes the newest step off `steps` and runs it with `running` set.
    bool runNewest(std::vector<Step>& steps, bool& running);
    std::vector<Step> undo_, redo_;
    int disabled_ = 0;
    bool undoing_ = false;
    bool redoing_ = false;
};

}  // namespace platform
