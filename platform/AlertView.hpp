#pragma once
// Modal button sheets: an alert (title, message and a row of buttons, the
// cancel button first) and an action sheet (a title and a column of buttons,
// with a destructive and a cancel button). Headless: show() records the sheet
// as visible in a process-wide list, the screen renderer draws the frontmost
// one, and the driver (or a test) presses one of its buttons, which dismisses
// it and tells its delegate. Main thread only.

#include <memory>
#include <string>
#include <vector>

namespace platform {

class AlertView;
class ActionSheet;

// What an alert tells its delegate. Every operation is optional: the defaults
// do nothing. The delegate is not retained; a delegate that may go away while
// its alert is visible calls AlertView::forgetDelegate(this) when it does.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    // A button was pressed (before the alert goes away).
    virtual void alertViewClickedButtonAtIndex(AlertView& alert, int buttonIndex) {}
    // The alert is gone, pressed or dismissed by code.
    virtual void alertViewDidDismissWithButtonIndex(AlertView& alert, int buttonIndex) {}
};

// What an action sheet tells its delegate; the same rules as for alerts.
class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int buttonIndex) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet& sheet, int buttonIndex) {}
};

// What alerts and action sheets share: buttons, visibility and pressing.
class ButtonSheet : public std::enable_shared_from_this<ButtonSheet> {
public:
    virtual ~ButtonSheet() = default;

    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

    // Adds a button at the end; returns its index.
    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    // "" for an index out of range.
    std::string buttonTitleAtIndex(int index) const;
    const std::vector<std::string>& buttonTitles() const { return buttons_; }
    // -1 when the sheet has no cancel button.
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int index) { cancelIndex_ = index; }
    // The index of the first button that is not the cancel button, -1 when none.
    int firstOtherButtonIndex() const;

    // Shows the sheet: in front when no other is up, else it waits behind
    // the visible ones and comes to the front when those before it are gone
    // (it counts as visible, and is retained by the list, until a button is
    // pressed or it is dismissed). Showing a visible sheet again does nothing.
    void show();
    bool isVisible() const { return visible_; }
    // Whether a screen with this sheet in front has been put in front of the
    // person (the terminal front end says so once it has written one out).
    bool wasDrawn() const { return drawn_; }
    void markDrawn() { drawn_ = true; }

    // Takes the sheet away as if the button had been pressed, without the
    // "clicked" call: the delegate only hears that it was dismissed.
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

    // Presses a button of a visible sheet: the delegate hears "clicked", the
    // sheet goes away, then the delegate hears "dismissed". False (and nothing
    // happens) when the sheet is not visible or there is no such button.
    bool pressButtonAtIndex(int index);
    // Presses the first button with that title; false when there is none.
    bool pressButtonWithTitle(const std::string& title);

    // Every visible alert and sheet, the frontmost last (the others wait, the next one first before it).
    static std::vector<std::shared_ptr<ButtonSheet>> visibleSheets();
    static std::shared_ptr<ButtonSheet> frontmostSheet();
    // Takes every alert and sheet away without telling any delegate (tests).
    static void resetAll();

protected:
    ButtonSheet(std::string title, const std::string& cancelButtonTitle, std::vector<std::string> otherButtonTitles);
    virtual void tellClicked(int index) = 0;
    virtual void tellDismissed(int index) = 0;
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1;

private:
    void removeFromVisible();
    std::string title_;
    int tag_ = 0;
    bool visible_ = false;
    bool drawn_ = false;
};

class AlertView : public ButtonSheet {
public:
    // The cancel button, when its title is not empty, is button 0; the other
    // buttons follow in the order given.
    AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
              const std::string& cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});
    static std::shared_ptr<AlertView> create(std::string title, std::string message,
                                             AlertViewDelegate* delegate,
                                             const std::string& cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles = {});

    const std::string& message() const { return message_; }
    void setMessage(std::string m) { message_ = std::move(m); }
    AlertViewDelegate* delegate() const { return delegate_; }
    void setDelegate(AlertViewDelegate* d) { delegate_ = d; }

    // The visible alerts, the frontmost last.
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
    // The frontmost visible alert, or null.
    static std::shared_ptr<AlertView> frontmostAlert();
    // Clears a delegate that is going away from every visible alert that names it.
    static void forgetDelegate(AlertViewDelegate* delegate);
    // Takes every alert (and action sheet) away without telling any delegate (tests).
    static void reset() { resetAll(); }

private:
    void tellClicked(int index) override;
    void tellDismissed(int index) override;
    std::string message_;
    AlertViewDelegate* delegate_ = nullptr;
};

class ActionSheet : public ButtonSheet {
public:
    // The destructive button comes first, then the others, the cancel button last.
    ActionSheet(std::string title, ActionSheetDelegate* delegate, const std::string& cancelButtonTitle,
                const std::string& destructiveButtonTitle, std::vector<std::string> otherButtonTitles = {});
    static std::shared_ptr<ActionSheet> create(std::string title, ActionSheetDelegate* delegate,
                                               const std::string& cancelButtonTitle,
                                               const std::string& destructiveButtonTitle,
                                               std::vector<std::string> otherButtonTitles = {});

    ActionSheetDelegate* delegate() const { return delegate_; }
    void setDelegate(ActionSheetDelegate* d) { delegate_ = d; }
    int destructiveButtonIndex() const { return destructiveIndex_; }
    void setDestructiveButtonIndex(int i) { destructiveIndex_ = i; }
    // Where it is shown from makes no difference headless: all of these show it.
    void showInView() { show(); }
    void showFromBarButtonItem() { show(); }
    void showFromRect() { show(); }

    static std::vector<std::shared_ptr<ActionSheet>> visibleActionSheets();
    static void forgetDelegate(ActionSheetDelegate* delegate);

private:
    void tellClicked(int index) override;
    void tellDismissed(int index) override;
    ActionSheetDelegate* delegate_ = nullptr;
    int destructiveIndex_ = -1;
};

}  // namespace platform
