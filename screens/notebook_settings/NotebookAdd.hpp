#pragma once
// A small modal screen with one title field that adds a notebook page with
// the typed title ("Untitled" when empty), in the preset folder when there is
// one, and tells its parent the new page's row id. Return or Save saves and
// closes; Cancel closes. While a passcode is set, the typed title is kept
// (PZPrefs quickAddNotebookTitle) so that it survives the lock and comes back
// the next time the screen shows. A save that stores nothing shows an alert
// with the record layer's reason and keeps the screen, telling no one.
// Snippet expansion sits between the field and this screen. Made only by its
// factory. Main thread only.

#include <cstdint>
#include <memory>

#include "platform/PopoverController.hpp"
#include "platform/TextField.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

class NotebookAddParent;
class SNPDelegateController;

class NotebookAdd : public PZNavigationBarTitleCustomViewController,
                    public platform::TextFieldDelegate,
                    public platform::PopoverControllerDelegate {
public:
    static constexpr const char* kInterfaceFile = "NotebookAdd";
    // The user-info key of the screen's own add notification.
    static constexpr const char* kNoteIDKey = "noteID";

    // A new screen for the folder (a negative preset becomes 0) and parent (kept).
    static std::shared_ptr<NotebookAdd> notebookAddControllerWithPreset(std::int32_t folderID,
                                                                        std::shared_ptr<NotebookAddParent> parent);
    NotebookAdd(std::shared_ptr<NotebookAddParent> parent, std::int32_t preset);
    ~NotebookAdd() override;

    const std::shared_ptr<platform::TextField>& textField() const { return textField_; }
    void setTextField(std::shared_ptr<platform::TextField> field) { textField_ = std::move(field); }
    const std::shared_ptr<platform::PopoverController>& popover() const { return popover_; }
    void setPopover(std::shared_ptr<platform::PopoverController> popover) { popover_ = std::move(popover); }
    const std::shared_ptr<NotebookAddParent>& parent() const { return parent_; }
    std::int32_t presetFolder() const { return presetFolder_; }
    const std::shared_ptr<SNPDelegateController>& snippetExpander() const { return snippetExpander_; }
    bool closingDown() const { return closingDown_; }

    void cancelAction();
    void saveAction();
    // Adds the page; its row id, 0 when nothing was stored (the alert then shows).
    std::uint32_t save();
    void dismissOurView();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;

    // ---- the field's delegate ----
    bool textFieldShouldChangeCharactersInRange(platform::TextField& field, platform::Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(platform::TextField& field) override;

private:
    void placeSnippetExpander();

    std::shared_ptr<platform::TextField> textField_;
    std::shared_ptr<platform::PopoverController> popover_;
    std::shared_ptr<NotebookAddParent> parent_;
    std::int32_t presetFolder_ = 0;
    std::shared_ptr<SNPDelegateController> snippetExpander_;
    bool closingDown_ = false;
};
