/*
 * Wraps a text field and turns its callbacks into search bar events that pass the bar itself, so a
 * delegate deals with the bar and not with the field. The yes/no questions answer true when there
 * is no delegate. Text changes arrive by another path, a control event target set up in the
 * constructor. Switching the cancel button only marks the layout as stale; layoutSubviews then
 * works out the field's width.
 */
#include "platform/SearchBar.hpp"

namespace platform {

SearchBar::SearchBar() : SearchBar(Rect(0, 0, 320, 44)) {}

SearchBar::SearchBar(const Rect& frame) : View(frame), field_(std::make_shared<TextField>()) {
    auto background = std::make_shared<SearchBarBackground>();
    background->setFrame(bounds());
    background->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Added before the field, so it lies behind it.
    addSubview(background);
    auto fieldBackground = std::make_shared<ImageView>();
    fieldBackground->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    field_->addSubview(fieldBackground);
    field_->setDelegate(this);
    field_->setBorderStyle(TextBorderStyle::RoundedRect);
    field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field_->setReturnKeyType(ReturnKeyType::Search);
    field_->addTarget(this, [this](Control&) {
        if (delegate_) delegate_->searchBarTextDidChange(*this, field_->text());
    }, ControlEventEditingChanged);
    addSubview(field_);
}

void SearchBar::setShowsCancelButton(bool s, bool) {
    showsCancel_ = s;
    setNeedsLayout();
}

// A true result means the button was showing, even if there was no delegate to tell.
bool SearchBar::pressCancelButton() {
    if (!showsCancel_) return false;
    if (delegate_) delegate_->searchBarCancelButtonClicked(*this);
    return true;
}

void SearchBar::layoutSubviews() {
    double cancel = showsCancel_ ? 70 : 0;
    // In a bar of 320 by 44 the field is 304 wide and 30 high; a shown cancel button takes 70
    // more, leaving 234.
    field_->setFrame(Rect(8, 7, bounds().width() - 16 - cancel, bounds().height() - 14));
    // The field's background fills the field.
    if (!field_->subviews().empty()) field_->subviews().front()->setFrame(field_->bounds());
}

bool SearchBar::textFieldShouldBeginEditing(TextField&) { return !delegate_ || delegate_->searchBarShouldBeginEditing(*this); }
void SearchBar::textFieldDidBeginEditing(TextField&) {
    if (delegate_) delegate_->searchBarTextDidBeginEditing(*this);
}
bool SearchBar::textFieldShouldEndEditing(TextField&) { return !delegate_ || delegate_->searchBarShouldEndEditing(*this); }
void SearchBar::textFieldDidEndEditing(TextField&) {
    if (delegate_) delegate_->searchBarTextDidEndEditing(*this);
}
bool SearchBar::textFieldShouldChangeCharactersInRange(TextField&, Range range, const std::string& s) {
    return !delegate_ || delegate_->searchBarShouldChangeTextInRange(*this, range, s);
}
bool SearchBar::textFieldShouldReturn(TextField&) {
    if (delegate_) delegate_->searchBarSearchButtonClicked(*this);
    return true;
}

}  // namespace platform
