#pragma once
// The screen that adds a folder, context, goal or location (or renames one).
// For now a titled screen with a Cancel button: Cancel tells the opener
// that no group was made. The name field, the goal term, the location
// button and saving come with the group screens. Main thread only.

#include <cstdint>
#include <memory>

#include "ui/PZNavigationBarTitleCustomViewController.hpp"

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

class AddGroupController : public PZNavigationBarTitleCustomViewController {
public:
    // Group types are task field types: 1 folder, 2 context, 3 goal, 15 location.
    explicit AddGroupController(std::int32_t groupType);

    // A new screen adding a group of that type.
    static std::shared_ptr<AddGroupController> addGroupControllerForType(std::int32_t groupType);

    std::int32_t groupType() const { return groupType_; }
    const RecordClass* groupsClass() const { return groupsClass_; }
    std::int32_t goalType() const { return goalType_; }
    // Set by an opener that edits an existing group; null to add one.
    const std::shared_ptr<Group>& groupItem() const { return groupItem_; }
    void setGroupItem(std::shared_ptr<Group> group) { groupItem_ = std::move(group); }
    // The opener (retained).
    const std::shared_ptr<AddGroupDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<AddGroupDelegate> delegate) { delegate_ = std::move(delegate); }
    const platform::BarButtonItemRef& cancelButton() const { return cancelButton_; }

    // Title by type and by whether a group is edited; Cancel on the left.
    void viewDidLoad() override;
    // Tells the delegate that no group was made; nothing is saved.
    void cancelAction();

private:
    std::int32_t groupType_;
    const RecordClass* groupsClass_;
    std::int32_t goalType_ = 1;
    std::shared_ptr<Group> groupItem_;
    std::shared_ptr<AddGroupDelegate> delegate_;
    platform::BarButtonItemRef cancelButton_;
};
