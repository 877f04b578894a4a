#pragma once
// What the settings pages share: a page is a table screen of the page's own
// class (made without the tablet's title bar, as the settings stack or the
// tablet's detail pane gives it one), shown in the tablet settings
// container's detail pane or pushed on the settings stack. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "navigation/AppState.hpp"
#include "platform/NavigationController.hpp"
#include "platform/ViewController.hpp"
#include "shell/PZLocalization.hpp"
#include "ui/PZTableDataRow.hpp"
#include "ui/PZTableViewController.hpp"

namespace SettingsPage {

// A page of class Page titled with the localized title.
template <class Page>
std::shared_ptr<Page> make(const std::string& englishTitle, PZTableViewController::Groups groups = {}) {
    return std::make_shared<Page>(PZTableViewController::nibNameForStyle(0, false),
                                  PZLocalization::localizedString(englishTitle), std::move(groups));
}

// A settings row (descriptor kind 7) with its id as group id, the localized
// title and a disclosure indicator.
PZTableDataRowRef disclosureRow(std::int32_t id, const std::string& englishTitle);

// The settings stack (the coordinator's).
std::shared_ptr<platform::NavigationController> settingsStack();
// Tablet: the screen replaces the settings detail pane; phone: it is pushed
// on the settings stack, animated when asked and no saved stack is replaying.
void display(std::shared_ptr<platform::ViewController> screen, bool animated = true);
// Tablet: the settings detail pane is cleared; nothing on a phone.
void clearDetail();
// The settings detail pane's screen (tablet; null on a phone).
platform::ViewController* currentDetail();
// The page goes: popped (animated) when it is on top of its stack, else on a
// tablet cleared from the settings detail pane when it is shown there.
void leave(platform::ViewController& page);
// The rotation rule of the settings pages built in code: a tablet turns
// every way; a phone too, unless rotation is locked (then portrait only).
bool allowsOrientation(platform::InterfaceOrientation orientation);
// The root view of a page built in code: 320 by 416, following its container.
std::shared_ptr<platform::View> makeRootView();

// A plain mail address: one "@" between a name and a host, nothing that
// would change a mail link (no blanks, "?", "&", "#", "%", quotes or angle brackets).
bool isPlainMailAddress(const std::string& address);
// Every byte but the unreserved ones as %XX (a mail link's subject or body).
std::string percentEncoded(const std::string& text);

}  // namespace SettingsPage

// A page that saves itself under a settings page name ("SettingsStartPage", ...).
class SettingsPageState : public StateItemProtocol {
public:
    explicit SettingsPageState(std::string pageName) : pageName_(std::move(pageName)) {}
    std::optional<StateItem> controllerState() override { return AppState::settingsPageWithName(pageName_); }

private:
    std::string pageName_;
};
