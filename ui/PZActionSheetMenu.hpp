#pragma once
// An action sheet whose buttons stand for action codes (the screens'
// "Actions" sheets): the menu keeps the code of each button by its index,
// is the sheet's delegate, and hands the chosen button's code to its owner
// once the sheet has gone (a sheet taken away by code, or a tap past the
// buttons, hands nothing). It forgets itself as the sheet's delegate when
// it goes, so a sheet left open by a screen that went calls nothing.
// Main thread only.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/AlertView.hpp"

class PZActionSheetMenu : public platform::ActionSheetDelegate {
public:
    // The code of no action (the index table's filler).
    static constexpr int kNone = 0;
    static constexpr int kSlots = 16;
    using Handler = std::function<void(int code)>;

    explicit PZActionSheetMenu(Handler chosen) : chosen_(std::move(chosen)) {}
    ~PZActionSheetMenu() override;
    PZActionSheetMenu(const PZActionSheetMenu&) = delete;
    PZActionSheetMenu& operator=(const PZActionSheetMenu&) = delete;

    // A new sheet with the title; the index table starts empty.
    platform::ActionSheet& begin(const std::string& title);
    // Adds a button standing for the code; its index.
    int add(const std::string& title, int code);
    // Shows the sheet begun last (from a bar button on a tablet, else from the tab bar).
    void show(bool fromBarButton);

    // The sheet while it is up, else null.
    const std::shared_ptr<platform::ActionSheet>& sheet() const { return sheet_; }
    bool isVisible() const { return sheet_ && sheet_->isVisible(); }
    const std::array<int, kSlots>& buttonIndexValues() const { return codes_; }

    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int buttonIndex) override;
    void actionSheetDidDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) override;

private:
    Handler chosen_;
    std::shared_ptr<platform::ActionSheet> sheet_;
    std::array<int, kSlots> codes_{};
    int chosenCode_ = kNone;
};
