#pragma once
// The table row of a folder, context, goal or location in the group lists:
// the name, an optional subtitle, a count badge, and inline editing of the
// group's name (cut at the group's length limit with one vibration per
// edit; a refused name restores the old one in the field and the record).

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Label.hpp"
#include "platform/TableViewCell.hpp"
#include "platform/TextField.hpp"
#include "ui/PZCountBadge.hpp"

class RecordClass;
class GroupTableCell;

// The screen that edits a group list; told when a row's name editing begins.
class EditGroupController {
public:
    virtual ~EditGroupController() = default;
    virtual void cellDidBeginEditing(GroupTableCell& cell) = 0;
};

class GroupTableCell : public platform::TableViewCell, private platform::TextFieldDelegate {
public:
    GroupTableCell(platform::TableViewCellStyle style, std::string reuseIdentifier, EditGroupController* parent,
                   std::int32_t type);
    GroupTableCell(platform::TableViewCellStyle style, std::string reuseIdentifier)
        : GroupTableCell(style, std::move(reuseIdentifier), nullptr, 0) {}
    std::string kindName() const override { return "GroupTableCell"; }

    // 44 with multiline off; otherwise the title's wrapped height + 26 when over 22.
    static double heightForRowWithTitle(const std::string& title, const std::string& subtitle,
                                        const std::optional<PZBadgeCounts>& counts, double width);

    EditGroupController* parent() const { return parent_; }
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    const std::string& subtitle() const { return subtitle_; }
    void setSubtitle(const std::string& subtitle);
    void setTaskCounts();
    bool isEditable() const { return isEditable_; }
    bool isEditing() const { return isEditing_; }
    std::int32_t myType() const { return myType_; }
    std::int32_t myPk() const { return myPk_; }
    const RecordClass* groupsClass() const { return groupsClass_; }
    bool exceededFieldLength() const { return exceededFieldLength_; }
    std::int32_t groupType() const { return 0; }
    void setGroupType(std::int32_t type);
    // Editable rows show the group's name in a text field.
    void setEditable(bool editable, std::int32_t type, std::int32_t pk);

    const std::shared_ptr<platform::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<platform::Label>& subtitleLabel() const { return subtitleLabel_; }
    const std::shared_ptr<PZCountBadge>& countBadge() const { return countBadge_; }
    void setCountBadge(std::shared_ptr<PZCountBadge> badge);
    const std::shared_ptr<platform::TextField>& textField() const { return textField_; }

    void layoutSubviews() override;

    // The name editor's questions (the field's delegate).
    bool textFieldShouldChangeCharactersInRange(platform::TextField& field, platform::Range range,
                                                const std::string& replacement) override;
    void textFieldDidBeginEditing(platform::TextField& field) override;
    bool textFieldShouldReturn(platform::TextField& field) override;
    void textFieldDidEndEditing(platform::TextField& field) override;

private:
    void renewAccessibilityLabel();
    std::size_t limit() const;

    EditGroupController* parent_ = nullptr;
    std::string title_, subtitle_;
    bool isEditable_ = false, isEditing_ = false;
    std::int32_t myType_ = 0, myPk_ = 0;
    std::shared_ptr<platform::Label> nameLabel_, subtitleLabel_;
    std::shared_ptr<PZCountBadge> countBadge_;
    std::shared_ptr<platform::View> badgeView_;
    std::shared_ptr<platform::TextField> textField_;
    const RecordClass* groupsClass_ = nullptr;
    bool exceededFieldLength_ = false;
};
