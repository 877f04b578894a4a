#pragma once
// A modal alert: a title, a message and a row of buttons (the cancel button
// first, then the others). Headless: show() records the alert as visible in a
// process-wide list, the screen renderer draws the frontmost one, and the
// driver (or a test) presses one of its buttons, which dismisses it and tells
// its delegate. Main thread only.

#include <memory>
#include <string>
#include <vector>

namespace platform {

class AlertView;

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

class AlertView : public std::enable_shared_from_this<AlertView> {
public:
    // The cancel button, when its title is not empty, is button 0; the other
    // buttons follow in the order given.
    AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
              const std::string& cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});
    static std::shared_ptr<AlertView> create(std::string title, std::string message,
                                             AlertViewDelegate* delegate,
                                             const std::string& cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles = {});

    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    const std::string& message() const { return message_; }
    void setMessage(std::string m) { message_ = std::move(m); }
    AlertViewDelegate* delegate() const { return delegate_; }
    void setDelegate(AlertViewDelegate* d) { delegate_ = d; }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

    // Adds a button at the end; returns its index.
    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    // "" for an index out of range.
    std::string buttonTitleAtIndex(int index) const;
    const std::vector<std::string>& buttonTitles() const { return buttons_; }
    // -1 when the alert has no cancel button.
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int index) { cancelIndex_ = index; }
    // The index of the first button that is not the cancel button, -1 when none.
    int firstOtherButtonIndex() const;

    // Puts the alert in front of every other visible alert (it stays visible,
    // and retained by the list, until a button is pressed or it is dismissed).
    // Showing a visible alert again does nothing.
    void show();
    bool isVisible() const { return visible_; }

    // Takes the alert away as if the button had been pressed, without the
    // "clicked" call: the delegate only hears that it was dismissed.
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

    // Presses a button of a visible alert: the delegate hears "clicked", the
    // alert goes away, then the delegate hears "dismissed". False (and nothing
    // happens) when the alert is not visible or there is no such button.
    bool pressButtonAtIndex(int index);
    // Presses the first button with that title; false when there is none.
    bool pressButtonWithTitle(const std::string& title);

    // The visible alerts, the frontmost last.
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
    // The frontmost visible alert, or null.
    static std::shared_ptr<AlertView> frontmostAlert();
    // Clears a delegate that is going away from every visible alert that names it.
    static void forgetDelegate(AlertViewDelegate* delegate);
    // Takes every alert away without telling any delegate (tests).
    static void reset();

private:
    void removeFromVisible();

    std::string title_;
    std::string message_;
    AlertViewDelegate* delegate_ = nullptr;
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1;
    int tag_ = 0;
    bool visible_ = false;
};

}  // namespace platform
