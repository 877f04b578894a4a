#pragma once
// The screen that adds a folder, context, goal or location, or renames and
// edits one. It shows a name field (limited to the class's name length),
// for goals the goal term switch (segment index = the goal's level) and for
// locations a button naming the position that opens the map screen. Done
// validates and saves the record (a name already in use, or a failed write,
// shows the record layer's texts in an alert and keeps the screen); Cancel
// saves nothing and puts back what the screen changed in an existing
// record. The opener is told the saved record, or null on cancel.
//
// A location's record is observed while the screen shows, at most once, so
// that an address arriving later retitles the button; the observation ends
// when the screen goes off screen, when the record is replaced and when the
// screen goes away. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/Control.hpp"
#include "platform/PopoverController.hpp"
#include "platform/TextField.hpp"
#include "screens/editing/EditLocationController.hpp"
#include "store/DBModelObject.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"
#include "ui/PZTextController.hpp"

class AddGroupController;
class Group;
class RecordClass;

// The opener of the add-group screen; told the saved group, or null when the
// screen was cancelled.
class AddGroupDelegate {
public:
    virtual ~AddGroupDelegate() = default;
    virtual bool respondsToAddGroupViewControllerDidFinish() const { return true; }
    virtual void addGroupViewControllerDidFinishWithNewGroupItem(AddGroupController& screen,
                                                                 std::shared_ptr<Group> group) {}
};

class AddGroupController : public PZNavigationBarTitleCustomViewController,
                           public PZTextControllerDelegate,
                           public EditLocationDelegate,
                           public platform::PopoverControllerDelegate,
                           private DBModelObjectObserver {
public:
    // Group types are task field types: 1 folder, 2 context, 3 goal, 15 location.
    explicit AddGroupController(std::int32_t groupType);
    AddGroupController(const AddGroupController&) = delete;
    AddGroupController& operator=(const AddGroupController&) = delete;
    ~AddGroupController() override;

    // A new screen of that type, from the interface file "AddGroup"
    // ("AddGroup_iPad" on a tablet) with the theme's style suffix.
    static std::shared_ptr<AddGroupController> addGroupControllerForType(std::int32_t groupType);

    std::int32_t groupType() const { return groupType_; }
    const RecordClass* groupsClass() const { return groupsClass_; }
    // The goal term chosen (the goal's level); 1 for a new screen.
    std::int32_t goalType() const { return goalType_; }
    // Set by an opener that edits an existing group; null to add one (the
    // screen then makes an unsaved record with an empty name when it loads).
    const std::shared_ptr<Group>& groupItem() const { return groupItem_; }
    void setGroupItem(std::shared_ptr<Group> group);
    // The row id after the last save attempt.
    std::uint32_t recordID() const { return recordID_; }
    // The opener (retained).
    const std::shared_ptr<AddGroupDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<AddGroupDelegate> delegate) { delegate_ = std::move(delegate); }

    // Kept for openers; the screen itself does nothing with them.
    std::int32_t identifier() const { return identifier_; }
    void setIdentifier(std::int32_t identifier) { identifier_ = identifier; }
    const std::shared_ptr<Group>& savedGroupItem() const { return savedGroupItem_; }
    void setSavedGroupItem(std::shared_ptr<Group> group) { savedGroupItem_ = std::move(group); }
    bool exceededFieldLength() const { return exceededFieldLength_; }
    void setExceededFieldLength(bool exceeded) { exceededFieldLength_ = exceeded; }

    // The controls (those of the interface file; null before the view loads).
    const std::shared_ptr<PZTextController>& textFieldController() const { return textFieldController_; }
    const std::shared_ptr<platform::TextField>& textField() const { return textField_; }
    const std::shared_ptr<platform::SegmentedControl>& goalTermSegment() const { return goalTermSegment_; }
    const std::shared_ptr<platform::Button>& editLocationButton() const { return editLocationButton_; }
    const platform::BarButtonItemRef& cancelButton() const { return cancelButton_; }
    const platform::BarButtonItemRef& doneButton() const { return doneButton_; }
    // The map screen last opened by the location button (retained).
    const std::shared_ptr<EditLocationController>& mapController() const { return mapController_; }
    const std::shared_ptr<platform::PopoverController>& popover() const { return popover_; }
    void setPopover(std::shared_ptr<platform::PopoverController> popover);
    // Whether the location's record is observed now.
    bool observingRecord() const { return geocodeObservation_.active(); }
    // The interface file's builder hands over its views.
    void setViews(std::shared_ptr<platform::View> view, std::shared_ptr<platform::TextField> field,
                  std::shared_ptr<platform::SegmentedControl> goalTerm, std::shared_ptr<platform::Button> location);

    // Texts by type and by whether a group is edited, the controls shown
    // for the type, the location button's title, and the record to add.
    void viewDidLoad() override;
    // The record's name into the field; a location's button and observation;
    // a goal's term; the length limit; the keyboard.
    void viewWillAppear(bool animated) override;
    // The keyboard away, the observation ended, the kept editing text cleared.
    void viewWillDisappear(bool animated) override;
    // A tablet rotates freely; a phone too unless rotation is locked, then portrait only.
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;
    platform::Size contentSizeForViewInPopover() const override { return platform::Size{320, 0}; }

    // Done: the typed name is saved; only a successful save tells the delegate the record.
    void saveAction();
    // Tells the delegate that no group was made; nothing is saved, and an
    // existing record gets back the name, goal term, position and address
    // this screen changed (and the dirty mark of a save that failed), so no
    // later save writes them.
    void cancelAction();
    // The location button: the typed name into the record, then the map
    // (style 5 for a record with a position, else 4), presented over this screen.
    void editLocationAction();
    // The goal term switch.
    void segmentChanged();
    // Validates and saves the record; false (after the alert) when the save failed.
    bool saveGroup();
    // The location button's title: the record's address or position, else "Set Location".
    void updateLocationText();

    // The return key saves.
    bool pzTextControllerShouldReturn(PZTextController& controller) override;
    // The map's Save (the position is written into the record; nothing is
    // saved until Done) and Cancel: the map is dismissed.
    void editLocationViewControllerDidAddLocation(EditLocationController& screen,
                                                  const std::shared_ptr<Location>& location) override;
    void editLocationViewControllerDidCancel(EditLocationController& screen) override;
    bool popoverControllerShouldDismissPopover(platform::PopoverController&) override { return true; }
    bool respondsToShouldDismissPopover() const override { return true; }

private:
    // What an existing record held when the screen got it, for Cancel.
    struct StoredValues {
        std::optional<std::string> name;
        std::int32_t level = 0;
        double lat = 0, lon = 0;
        std::optional<std::string> geocode;
        bool dirty = false;   // a refused or failed save marks the record dirty in memory
        std::set<std::string> marks;   // its columns changed and not saved yet
    };

    void dbObjectDidChange(DBModelObject& object) override;
    // The field's text into the record's name.
    void takeTypedName();
    // Puts back in the record what the screen changed since it got it.
    void restoreStoredValues();
    // The alert of a failed save: the record layer's texts, else a general one.
    void showSaveFailure(const platform::Error& error);
    // Dismisses the map when it is what this screen presents.
    void dismissMap(EditLocationController& screen);

    std::int32_t groupType_;
    const RecordClass* groupsClass_;
    std::int32_t goalType_ = 1;
    std::uint32_t recordID_ = 0;
    std::shared_ptr<Group> groupItem_;
    std::optional<StoredValues> stored_;
    // Set once the map's Save wrote a position into the record.
    bool positionChanged_ = false;
    std::shared_ptr<AddGroupDelegate> delegate_;
    std::int32_t identifier_ = 0;
    std::shared_ptr<Group> savedGroupItem_;
    bool exceededFieldLength_ = false;

    std::shared_ptr<PZTextController> textFieldController_;
    std::shared_ptr<platform::TextField> textField_;
    std::shared_ptr<platform::SegmentedControl> goalTermSegment_;
    std::shared_ptr<platform::Button> editLocationButton_;
    platform::BarButtonItemRef cancelButton_, doneButton_;
    std::shared_ptr<EditLocationController> mapController_;
    std::shared_ptr<platform::PopoverController> popover_;
    RecordObservation geocodeObservation_;
};
