#pragma once
// The quick-add sheet: one title line, a strip showing the defaults the new
// record will receive, and Add, "Edit Details..." and Cancel. The same sheet
// adds tasks (editType 1) and notebook pages (editType 2); the screen that
// presents it is its delegate and decides what follows the save. Each
// appearance builds a new record from the presets of the list then shown
// (QuickAddPresetDelegate), so nothing of an earlier entry survives but the
// title text the coordinator carries. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "lists/PZItemDescriptor.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/WeakDelegate.hpp"
#include "platform/WebView.hpp"
#include "store/DBModelObject.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"
#include "ui/PZTextController.hpp"

class TitledModelObject;

// The presenter of the quick-add sheet: told of the new record (or nothing
// on cancel) and a list type: 999 added with the Add button, 200 a subtask
// added with "Edit Details..." or the return key, 0 otherwise.
class QuickAddDelegate {
public:
    virtual ~QuickAddDelegate() = default;
    virtual void modelObjectAdded(const std::shared_ptr<DBModelObject>& object, std::int32_t listType) = 0;
};

// A screen whose list gives new records their presets (group, subtask parent ...).
class QuickAddPresetDelegate {
public:
    virtual ~QuickAddPresetDelegate() = default;
    virtual PZItemDescriptor objectPresets() const = 0;
};

class QuickAddController : public PZNavigationBarTitleCustomViewController, public PZTextControllerDelegate {
public:
    static constexpr std::int32_t kEditTypeTask = 1;
    static constexpr std::int32_t kEditTypeNotebookPage = 2;
    // List types reported to the delegate.
    static constexpr std::int32_t kAddedAndStayed = 999;
    static constexpr std::int32_t kAddedSubtaskForDetails = 200;

    QuickAddController(std::string nibName, QuickAddDelegate* delegate, std::int32_t editType);
    QuickAddController(const QuickAddController&) = delete;
    QuickAddController& operator=(const QuickAddController&) = delete;
    ~QuickAddController() override;

    // The presenter while it is there; a screen gone while the sheet stayed
    // up (a link replaced it) is not told, and the sheet dismisses itself.
    QuickAddDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(QuickAddDelegate* delegate) { delegate_ = delegate; }
    std::int32_t editType() const { return editType_; }
    const std::optional<PZItemDescriptor>& listItem() const { return listItem_; }
    void setListItem(std::optional<PZItemDescriptor> item) { listItem_ = std::move(item); }
    bool closingDown() const { return closingDown_; }
    const std::shared_ptr<TitledModelObject>& modelObjectToAdd() const { return modelObjectToAdd_; }

    const std::shared_ptr<PZTextController>& titleTextController() const { return titleTextController_; }
    const platform::BarButtonItemRef& saveButton() const { return saveButton_; }
    const platform::BarButtonItemRef& editButton() const { return editButton_; }
    const platform::BarButtonItemRef& cancelButton() const { return cancelButton_; }
    const platform::BarButtonItemRef& titleItem() const { return titleItem_; }
    const std::shared_ptr<platform::WebView>& defaultsWebView() const { return defaultsWebView_; }
    const std::shared_ptr<platform::View>& defaultsContainer() const { return defaultsContainer_; }
    // The interface file's builder hands over its views.
    void setViews(std::shared_ptr<platform::View> view, std::shared_ptr<platform::TextView> title,
                  std::shared_ptr<platform::View> defaultsContainer, std::shared_ptr<platform::WebView> defaults);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void saveButtonAction() { saveAndDismiss(false); }
    void editButtonAction() { saveAndDismiss(true); }
    void cancelButtonAction();
    // Saves the record titled from the line ("Untitled" when empty) and tells
    // the delegate; `edit` asks for the details screen next.
    void saveAndDismiss(bool edit);
    void updateQuickAddDefaults();
    void updateButtons();
    void keyboardWillShow(const platform::Notification& notification);

    // The return key: the same as "Edit Details...".
    bool pzTextControllerShouldReturn(PZTextController& controller) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;

private:
    bool subtaskList() const;
    // Tells the presenter, or closes the sheet when the presenter has gone.
    void tellDelegate(const std::shared_ptr<DBModelObject>& object, std::int32_t listType);

    platform::WeakDelegate<QuickAddDelegate> delegate_;
    std::int32_t editType_;
    std::optional<PZItemDescriptor> listItem_;
    bool closingDown_ = false;
    std::shared_ptr<TitledModelObject> modelObjectToAdd_;
    std::shared_ptr<PZTextController> titleTextController_;
    std::shared_ptr<platform::TextView> titleView_;
    std::shared_ptr<platform::View> defaultsContainer_;
    std::shared_ptr<platform::WebView> defaultsWebView_;
    platform::BarButtonItemRef saveButton_, editButton_, cancelButton_, titleItem_;
};
