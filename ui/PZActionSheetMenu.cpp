/*
 * Turns a tapped button into an action code in two steps. begin and add build the sheet and its
 * index table, the click callback looks the code up and keeps it, and the dismissal callback
 * passes it to the handler.
 */
#include "ui/PZActionSheetMenu.hpp"

PZActionSheetMenu::~PZActionSheetMenu() { platform::ActionSheet::forgetDelegate(this); }

platform::ActionSheet& PZActionSheetMenu::begin(const std::string& title) {
    sheet_ = platform::ActionSheet::create(title, this, "", "");
    codes_.fill(kNone);
    chosenCode_ = kNone;
    return *sheet_;
}

int PZActionSheetMenu::add(const std::string& title, int code) {
    if (!sheet_) return -1;
    const int index = sheet_->addButtonWithTitle(title);
    // A button past the 16 slots is still added but has no code kept, so choosing it hands on
    // nothing.
    if (index >= 0 && index < kSlots) codes_[static_cast<std::size_t>(index)] = code;
    return index;
}

void PZActionSheetMenu::show(bool fromBarButton) {
    if (!sheet_) return;
    // Headless, where it is shown from changes nothing.
    if (fromBarButton)
        sheet_->showFromBarButtonItem();
    else
        sheet_->showInView();
}

void PZActionSheetMenu::actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int buttonIndex) {
    if (&sheet != sheet_.get()) return;
    chosenCode_ = buttonIndex >= 0 && buttonIndex < kSlots ? codes_[static_cast<std::size_t>(buttonIndex)] : kNone;
    // Let go before the dismissal arrives, which then relies on chosenCode_ alone.
    sheet_.reset();
}

void PZActionSheetMenu::actionSheetDidDismissWithButtonIndex(platform::ActionSheet& sheet, int) {
    if (&sheet == sheet_.get()) sheet_.reset();   // taken away without a choice
    const int code = chosenCode_;
    // Cleared before the handler runs, so a repeated dismissal cannot hand on the same code twice.
    chosenCode_ = kNone;
    if (code != kNone && chosen_) chosen_(code);
}
