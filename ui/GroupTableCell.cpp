/*
 * Shows a group's name with an optional subtitle and badge, and edits the name in place.
 * setEditable looks the name up by type and id, remembers both and swaps the label for the text
 * field. The field's delegate calls then limit the typing and, when editing ends, find the record
 * by the remembered id and save it. The length limit and the record lookup need the class chosen
 * by setGroupType, so without that call typing is unlimited and nothing is saved. Layout divides
 * the width between name, subtitle and badge.
 */
#include "ui/GroupTableCell.hpp"

#include "lists/FieldNames.hpp"
#include "platform/AlertView.hpp"
#include "platform/Device.hpp"
#include "platform/Font.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Context.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/Group.hpp"
#include "store/Location.hpp"
#include "store/ModelUtilities.hpp"
#include "ui/PZTextLimit.hpp"
#include "values/PZValueText.hpp"

namespace {

using platform::Rect;

// A missing key gives an empty string, so the alert's message can be built without further checks.
std::string userInfoText(const platform::Error& error, const char* key) {
    auto it = error.userInfo().find(key);
    return it == error.userInfo().end() ? std::string() : it->second.stringValue();
}

}  // namespace

GroupTableCell::GroupTableCell(platform::TableViewCellStyle style, std::string reuseIdentifier,
                               EditGroupController* parent, std::int32_t type)
    : TableViewCell(style, std::move(reuseIdentifier)),
      parent_(parent),
      nameLabel_(std::make_shared<platform::Label>(Rect(10, 11, 230, 22))),
      subtitleLabel_(std::make_shared<platform::Label>(Rect(200, 13, 40, 18))),
      textField_(std::make_shared<platform::TextField>(Rect(10, 11, 230, 22))) {
    setFrame(Rect(0, 0, 320, 44));
    nameLabel_->setFont(platform::Font::boldSystemFont(18));
    subtitleLabel_->setFont(platform::Font::systemFont(14));
    subtitleLabel_->setHidden(true);
    textField_->setHidden(true);
    textField_->setDelegate(this);
    contentView().addSubview(nameLabel_);
    contentView().addSubview(subtitleLabel_);
    contentView().addSubview(textField_);
    // Type 0 leaves groupsClass_ null until setGroupType is called.
    if (type != 0) setGroupType(type);
}

double GroupTableCell::heightForRowWithTitle(const std::string& title, const std::string& subtitle,
                                             const std::optional<PZBadgeCounts>& counts, double width) {
    if (!PZPrefs::multiline()) return 44;
    const double s = subtitle.empty() ? 0
                                      : platform::TextMeasure::sizeWithFont(subtitle, platform::Font::systemFont(14),
                                                                           {1000, 1000})
                                            .width;
    const double b = counts ? PZCountBadge::widthForBadgeCount(*counts) : 0;
    const double e = platform::Device::isPad() ? 64 : 20;
    // The title wraps in what the margins, badge and subtitle leave over: on a phone, width 320
    // with neither of the two gives 320 - 20 - 10 - 30 = 260 points.
    const double h = platform::TextMeasure::sizeWithFont(title, platform::Font::boldSystemFont(18),
                                                         {width - e - 10 - 30 - b - s, 1000})
                         .height;
    // A title 44 high gives a row of 70; one that fits within 22 keeps the standard 44.
    return h > 22 ? h + 26 : 44;
}

void GroupTableCell::setTitle(const std::string& title) {
    // An unchanged title returns before the line mode is set, so the multiline preference is read
    // only when the title changes.
    if (title == title_) return;
    title_ = title;
    nameLabel_->setText(title_);
    if (textField_) textField_->setText(title_);
    if (PZPrefs::multiline()) {
        nameLabel_->setNumberOfLines(0);
        nameLabel_->setLineBreakMode(platform::LineBreakMode::WordWrap);
    } else {
        nameLabel_->setNumberOfLines(1);
        nameLabel_->setLineBreakMode(platform::LineBreakMode::TruncateTail);
    }
    renewAccessibilityLabel();
}

void GroupTableCell::setSubtitle(const std::string& subtitle) {
    if (subtitle == subtitle_) return;
    subtitle_ = subtitle;
    subtitleLabel_->setText(subtitle_);
}

void GroupTableCell::setTaskCounts() {
    // The counts live in the badge; this refits the labels to its present width and then renews
    // the spoken label.
    layoutSubviews();
    renewAccessibilityLabel();
}

void GroupTableCell::renewAccessibilityLabel() {
    const std::string value = countBadge_ ? countBadge_->badgeAccessibilityLabel() : std::string();
    setAccessibilityLabel(pzvalues::format("%@ %@", {title_, value}));
}

void GroupTableCell::setCountBadge(std::shared_ptr<PZCountBadge> badge) {
    // The old badge's view has to come out first, or it would stay on the row together with the
    // new one.
    if (badgeView_) badgeView_->removeFromSuperview();
    countBadge_ = std::move(badge);
    badgeView_ = countBadge_ ? countBadge_->view() : nullptr;
    if (badgeView_) {
        // In a 320 wide content view the badge spans x 280 to 309.
        badgeView_->setFrame(Rect(contentView().frame().width() - 40, 12, 29, 20));
        contentView().addSubview(badgeView_);
    }
}

void GroupTableCell::setGroupType(std::int32_t type) {
    groupsClass_ = ModelUtilities::classForFieldType(type);
    exceededFieldLength_ = false;
}

void GroupTableCell::setEditable(bool editable, std::int32_t type, std::int32_t pk) {
    // The signed key becomes an unsigned row id, so -1 would be looked up as 4294967295.
    const auto rowid = static_cast<std::uint32_t>(pk);
    switch (type) {
        case 1: setTitle(Folder::findNameOfFolderWithID(rowid)); break;
        case 2: setTitle(Context::findNameOfContextWithID(rowid)); break;
        case 3: setTitle(Goal::findNameOfGoalWithID(rowid)); break;
        case 15: setTitle(Location::findNameOfLocationWithID(rowid)); break;
        // Other types keep the title the row already has.
        default: break;
    }
    myType_ = type;
    myPk_ = pk;
    textField_->setText(title_);
    // The swap from label to field happens on the first editable call; later calls refresh the
    // title and the remembered ids, and passing false does not bring the label back.
    if (editable && !isEditable_) {
        isEditable_ = true;
        nameLabel_->setHidden(true);
        textField_->setHidden(false);
        textField_->setPlaceholder(FieldNames::sharedFieldNames().singularNameForFieldType(type));
    }
}

void GroupTableCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const double c = contentView().frame().width();
    double reserve = 10;
    const bool badgeShown = badgeView_ && !badgeView_->isHidden();
    if (!subtitle_.empty()) {
        subtitleLabel_->setHidden(false);
        const double w = platform::TextMeasure::sizeWithFont(subtitle_, subtitleLabel_->font()).width + 2;
        Rect r = subtitleLabel_->frame();
        r.size.width = w;
        // With a width w of 30 in a 320 wide content view, the subtitle starts at 320 - 1 - 30 =
        // 289, or at 280 - 30 - 2 = 248 beside a badge at x 280.
        r.origin.x = badgeShown ? badgeView_->frame().x() - w - 2 : c - 1 - w;
        subtitleLabel_->setFrame(r);
        reserve = w + 2 + 10;
    } else {
        subtitleLabel_->setHidden(true);
    }
    // A badge that is not showing takes no width from the name.
    if (countBadge_ && countBadge_->showing()) reserve += countBadge_->width();
    for (platform::View* v : {static_cast<platform::View*>(nameLabel_.get()), static_cast<platform::View*>(textField_.get())}) {
        Rect r = v->frame();
        // Label and field get the same treatment, so the name keeps its place when one replaces
        // the other. From x 10 in a 320 wide content view, a reserve of 10 leaves 300.
        r.size.width = c - r.x() - reserve;
        v->setFrame(r);
    }
}

std::size_t GroupTableCell::limit() const {
    // Asks a newly created record for its limit and falls back to 32 when the class is not a
    // group. The class pointer is used unchecked, so a caller must test it for null first.
    auto record = std::dynamic_pointer_cast<Group>(groupsClass_->create());
    return record ? record->titleLengthLimit() : 32;
}

bool GroupTableCell::textFieldShouldChangeCharactersInRange(platform::TextField& field, platform::Range range,
                                                            const std::string& replacement) {
    if (!groupsClass_) return true;
    auto text = PZTextLimit::textAfterChange(field.text(), range, replacement);
    if (!text) return true;   // the new text cannot be built: the change goes ahead
    const auto max = static_cast<std::uint32_t>(limit());
    if (PZTextLimit::length(*text) <= max) return true;
    // The field takes the cut text directly, and returning false stops the original change from
    // being applied on top of it. With a limit of 32, pasting 5 characters after 30 keeps the
    // first 32 of the 35.
    field.setText(PZTextLimit::cut(*text, max));
    PZTextLimit::vibrateOnce(exceededFieldLength_);
    return false;
}

void GroupTableCell::textFieldDidBeginEditing(platform::TextField&) {
    isEditing_ = true;
    exceededFieldLength_ = false;   // one vibration per edit
    if (parent_) parent_->cellDidBeginEditing(*this);
}

bool GroupTableCell::textFieldShouldReturn(platform::TextField& field) {
    // Giving up the focus ends the edit, which leads to textFieldDidEndEditing and the save.
    field.resignFirstResponder();
    return true;
}

void GroupTableCell::textFieldDidEndEditing(platform::TextField& field) {
    // The flag is set when editing begins and cleared here, so a second end call for the same edit
    // does nothing.
    if (!isEditing_ || !groupsClass_) return;
    isEditing_ = false;
    const std::string text = field.text();
    // An emptied field does not rename the group, and an unchanged name causes no write.
    if (text.empty() || title_.empty() || text == title_) return;
    title_ = text;
    nameLabel_->setText(title_);
    // The id comes from setEditable and the class from setGroupType, so both calls must have been
    // made for the same kind of group.
    auto group = std::dynamic_pointer_cast<Group>(
        DBModelObject::findObjectWithID(*groupsClass_, static_cast<std::uint32_t>(myPk_)));
    if (!group) return;
    // Read before setName overwrites it, since a refused save needs it back.
    const std::optional<std::string> oldName = group->name();
    group->setName(text);
    platform::Error error;
    group->save(&error);
    if (!error) return;
    // Refused: the old name goes back into the field and into the cached
    // record, so that no later save writes the refused one.
    group->setName(oldName);
    field.setText(oldName.value_or(""));
    // The reason and the suggestion take one line each; the error's description becomes the
    // alert's title.
    const std::string message =
        pzvalues::format("%@\n%@", {userInfoText(error, kErrorLocalizedFailureReasonKey),
                                    userInfoText(error, kErrorLocalizedRecoverySuggestionKey)});
    platform::AlertView::create(error.localizedDescription(), message, nullptr,
                                PZLocalization::localizedString("OK"))
        ->show();
}
