#pragma once
// The deletable cell: an edit button at the left reveals an in-cell delete
// button (a touch up opens it, the next touch down closes it); the delete
// button, or a tap inside it on the table screen's cover, asks the table's
// data source to commit the delete of the row. The movable cell adds the
// placing of the reorder control and a divider line.

#include <memory>

#include "platform/Control.hpp"
#include "ui/PZButton.hpp"
#include "ui/PZCustomDeleteCoverView.hpp"
#include "ui/PZTableViewCell.hpp"

class PZTableViewDeletableCell;

// What a table screen does when a cell's delete button opens: it lays a
// delete cover over itself. The cell finds it on its table's delegate.
class PZCellEditingDelegate {
public:
    virtual ~PZCellEditingDelegate() = default;
    // `deleteButtonRect` is in the cell's coordinates.
    virtual void cellWillBeginEditing(PZTableViewDeletableCell& cell, platform::Rect deleteButtonRect) = 0;
};

class PZTableViewDeletableCell : public PZTableViewCell, public PZCustomDeleteCoverViewCellDelegate {
public:
    // The delete button's width when open, and its distance from the right edge.
    static constexpr double kDeleteButtonWidth = 63;
    static constexpr double kDeleteButtonMargin = 20;

    explicit PZTableViewDeletableCell(std::string reuseIdentifier = "PZTableViewDeletableCell")
        : PZTableViewCell(std::move(reuseIdentifier)) {}

    const std::shared_ptr<platform::View>& deleteButtonView() const { return deleteButtonView_; }
    void setDeleteButtonView(std::shared_ptr<platform::View> v) { deleteButtonView_ = std::move(v); }
    const std::shared_ptr<PZButton>& deleteButton() const { return deleteButton_; }
    void setDeleteButton(std::shared_ptr<PZButton> b) { deleteButton_ = std::move(b); }
    const std::shared_ptr<platform::View>& editbuttonContainer() const { return editbuttonContainer_; }
    void setEditbuttonContainer(std::shared_ptr<platform::View> v) { editbuttonContainer_ = std::move(v); }
    const std::shared_ptr<platform::View>& editButtonLine() const { return editButtonLine_; }
    void setEditButtonLine(std::shared_ptr<platform::View> v) { editButtonLine_ = std::move(v); }
    // The edit button inside the container (its touch down and up are wired
    // to the two actions below).
    const std::shared_ptr<platform::Button>& editButton() const { return editButton_; }
    void setEditButton(std::shared_ptr<platform::Button> b) { editButton_ = std::move(b); }
    bool isEditingDelete() const { return editing_; }
    bool lastEditing() const { return lastEditing_; }

    // Touch down on the edit button: remembers whether the button was open, and closes it.
    void editButtonDownAction();
    // Touch up on the edit button: opens the delete button unless the touch
    // down of the same tap closed it; tells the table's editing delegate.
    void editButtonUpAction();
    // Opens or closes the delete button (animated, 0.2 s).
    void setEditButtonVisible(bool visible) override;
    // Asks the table's data source to commit the delete of the row.
    void deleteButtonAction(platform::Object* sender) override;
    // The end of the closing animation (nothing here; the movable cell shows its reorder control).
    virtual void animationDidStop(const std::string& name, bool finished) {}

    // A swipe on a deletable row opens the delete button, as a tap on the edit button does.
    bool openOwnDeleteButton() override;
    platform::View* openOwnDeleteButtonView() override;

    void layoutSubviews() override;
    // A recycled cell starts closed, with its disclosure arrow, whatever the
    // row it last showed was doing.
    void prepareForReuse() override;

private:
    // The closed button's frames, the line unturned and the arrow shown.
    void placeClosed(double width);

    std::shared_ptr<platform::View> deleteButtonView_;
    std::shared_ptr<PZButton> deleteButton_;
    std::shared_ptr<platform::View> editbuttonContainer_;
    std::shared_ptr<platform::View> editButtonLine_;
    std::shared_ptr<platform::Button> editButton_;
    bool editing_ = false;
    bool lastEditing_ = false;
};

class PZTableViewMovableCell : public PZTableViewDeletableCell {
public:
    explicit PZTableViewMovableCell(std::string reuseIdentifier = "PZTableViewMovableCell")
        : PZTableViewDeletableCell(std::move(reuseIdentifier)) {}

    const std::shared_ptr<platform::View>& dividerLine() const { return dividerLine_; }
    void setDividerLine(std::shared_ptr<platform::View> v) { dividerLine_ = std::move(v); }

    // Shows the reorder control again.
    void animationDidStop(const std::string& name, bool finished) override;
    // For a live-movable row: the reorder control 53 points from the right
    // edge, centred above the shadow; at positions 4 and 6 the divider line
    // stops 5 points above the bottom.
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::View> dividerLine_;
};
