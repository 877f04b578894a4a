#pragma once
// The list-row cell of the task list screens: a group icon, a title label and
// the cell's own disclosure and check-mark icons (the platform's accessory
// stays none), on the grouped background of its position.

#include <memory>
#include <optional>
#include <string>

#include "lists/PZItemDescriptor.hpp"
#include "platform/ImageView.hpp"
#include "platform/Label.hpp"
#include "ui/CellBaseS1.hpp"

class CellS1 : public CellBaseS1 {
public:
    explicit CellS1(std::string reuseIdentifier = "");

    const std::shared_ptr<platform::ImageView>& groupIcon() const { return groupIcon_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    // The cell's title label (the platform's own text label stays unused).
    platform::Label& textLabel() { return *titleLabel_; }
    const std::shared_ptr<platform::View>& accessoryViewView() const { return accessoryViewView_; }
    void setAccessoryViewView(std::shared_ptr<platform::View> v) { accessoryViewView_ = std::move(v); }
    const std::shared_ptr<platform::ImageView>& disclosureIcon() const { return disclosureIcon_; }
    const std::shared_ptr<platform::ImageView>& checkmarkIcon() const { return checkmarkIcon_; }
    const std::shared_ptr<platform::View>& accView() const { return accView_; }
    // A custom accessory view: the previous one leaves the accessory area, the new one enters it.
    void setAccView(std::shared_ptr<platform::View> v);

    // The text in upper case (the interface language's rules).
    static std::string upperCased(const std::string& text);

    // The title; shown by the title label and read as the accessibility label.
    const std::string& title() const { return title_; }
    virtual void setTitle(std::string title);
    const std::optional<PZItemDescriptor>& itemDescriptor() const { return itemDescriptor_; }
    // Keeps a copy of the row (without its cell and screen, so that nothing
    // owns itself through its row) and shows its title; the icon and the
    // highlighted icon are the theme's list icons of its raw list type, none
    // for a group-list row (kind 10). No row: only the copy is dropped.
    virtual void setItemDescriptor(std::optional<PZItemDescriptor> d);

    // The platform's accessory becomes none; 0 hides both icons, 1 shows the
    // disclosure icon only, 3 the check-mark icon only; any other type leaves
    // the icons as they are.
    void setAccessoryType(int type);
    using platform::TableViewCell::setAccessoryType;

private:
    std::shared_ptr<platform::ImageView> groupIcon_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::View> accessoryViewView_;
    std::string title_;
    std::optional<PZItemDescriptor> itemDescriptor_;
    std::shared_ptr<platform::ImageView> disclosureIcon_;
    std::shared_ptr<platform::ImageView> checkmarkIcon_;
    std::shared_ptr<platform::View> accView_;
};
