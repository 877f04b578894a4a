#pragma once
// One button of the tablet's group navigation column: an icon button with
// its title below, for one column item (a list descriptor). The large button
// serves the top lists (All Tasks or All Notes, Hotlist, Starred) and adds a
// count badge; the small one serves the groupings (Folder, Context, ...,
// Recent, Searches). Setting the item tags the button with the item's list
// type (its low 12 bits, so the notebook's types name the same buttons) and
// refreshes the display; a disabled item hides the button. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "lists/PZItemDescriptor.hpp"
#include "platform/Control.hpp"
#include "platform/Label.hpp"
#include "platform/ViewController.hpp"
#include "ui/PZCountBadge.hpp"

// The button's view: draws a one-point separator along its bottom edge unless
// told not to. The terminal shows it as its title, with the badge's count on
// the line below when a badge shows one.
class GroupNavigationButtonView : public platform::View {
public:
    using platform::View::View;
    std::string kindName() const override { return "GroupNavigationButtonView"; }

    bool separatorHidden() const { return separatorHidden_; }
    void setSeparatorHidden(bool hidden);
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    void drawRect(const platform::Rect& rect) override;

    // What the terminal shows: the title label's text, and the count of a shown badge.
    void setShownParts(std::weak_ptr<platform::Label> title, std::weak_ptr<PZCountBadge> badge);
    std::string textPicture() const override;

private:
    bool separatorHidden_ = false;
    bool selected_ = false;
    std::weak_ptr<platform::Label> title_;
    std::weak_ptr<PZCountBadge> badge_;
};

class GroupNavigationButtonController : public platform::ViewController {
public:
    // Every button is as wide as the column's items; each kind has its own height.
    static constexpr double kWidth = 67;

    GroupNavigationButtonController();
    ~GroupNavigationButtonController() override;

    const std::shared_ptr<platform::Button>& button() const { return button_; }
    const std::shared_ptr<platform::Label>& buttonTitle() const { return buttonTitle_; }
    GroupNavigationButtonView* buttonView();

    const std::optional<PZItemDescriptor>& listItem() const { return listItem_; }
    // Keeps the item, tags the button with its list type and refreshes the display.
    void setListItem(const PZItemDescriptor& item);
    // Serves no item (the column shows it no more).
    void clearListItem() { listItem_.reset(); }
    // The item kept, for the column to cache its popover list in.
    std::optional<PZItemDescriptor>& mutableListItem() { return listItem_; }

    // Sends touch-up-inside to `action`, unless the button already has
    // actions for that target.
    void setTarget(const void* target, platform::ControlAction action);
    void buttonTouchDown();
    void buttonTouchUp();

    virtual void updateDisplay() {}

    void loadView() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;

protected:
    virtual double buttonHeight() const = 0;
    // Lays the parts out in the view (the large button adds its badge).
    virtual void addParts(platform::View& view);
    // Hides the view for a disabled item; false when there is nothing to show.
    bool showItem();
    void setIcons(std::int32_t listType);

private:
    std::shared_ptr<platform::Button> button_;
    std::shared_ptr<platform::Label> buttonTitle_;
    std::optional<PZItemDescriptor> listItem_;
};

// A top list's button, with the list's count badge.
class GroupNavigationButtonLarge : public GroupNavigationButtonController {
public:
    static constexpr double kHeight = 62;
    GroupNavigationButtonLarge();
    ~GroupNavigationButtonLarge() override;

    const std::shared_ptr<PZCountBadge>& countBadge() const { return countBadge_; }
    void updateDisplay() override;
    void viewWillAppear(bool animated) override;

protected:
    double buttonHeight() const override { return kHeight; }
    void addParts(platform::View& view) override;

private:
    std::shared_ptr<PZCountBadge> countBadge_;
};

// A grouping's button: its title is the grouping's name.
class GroupNavigationButtonSmall : public GroupNavigationButtonController {
public:
    static constexpr double kHeight = 48;
    // The localized name a grouping's button shows (by the low 12 bits of
    // the list type); empty for a type that names no grouping.
    static std::string nameForListType(std::int32_t listType);
    void updateDisplay() override;

protected:
    double buttonHeight() const override { return kHeight; }
};
