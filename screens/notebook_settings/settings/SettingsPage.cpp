/*
 * Moves settings pages on and off the screen, and checks or encodes text for mail links. display()
 * and leave() spare the pages the choice between the tablet's detail pane and the settings stack.
 * Container and stack are looked up at each call and may be null; the call then takes the other
 * route or does nothing.
 */
#include "screens/notebook_settings/settings/SettingsPage.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/PZPlinkoraSingleton.hpp"
#include "screens/notebook_settings/MasterSettingsViewController.hpp"
#include "shell/PZPrefs.hpp"
#include "ui/PZStyle.hpp"

namespace SettingsPage {

PZTableDataRowRef disclosureRow(std::int32_t id, const std::string& englishTitle) {
    auto row = PZTableDataRow::pzTableViewRowForItemDescripter(PZItemDescriptor::pzItemDescripterWithTypeGroupID(
        PZItemKindSettingsRow, id, PZLocalization::localizedString(englishTitle)));
    row->setDisclosureCell(true);
    return row;
}

std::shared_ptr<platform::NavigationController> settingsStack() {
    return PZPlinkoraSingleton::sharedPZPlinkora().settingsNavigationController();
}

void display(std::shared_ptr<platform::ViewController> screen, bool animated) {
    // A null screen stops here, because displayDetail(nullptr) is how clearDetail() empties the
    // pane.
    if (!screen) return;
    if (PZStyle::isTablet()) {
        if (auto master = PZPlinkoraSingleton::sharedPZPlinkora().masterSettingsViewController()) {
            master->displayDetail(std::move(screen));
            return;
        }
    }
    // Reached on a tablet too when there is no settings container.
    if (auto stack = settingsStack())
        stack->pushViewController(std::move(screen),
                                  animated && AppState::sharedAppState().shouldAnimateControllerPushes());
}

void clearDetail() {
    if (!PZStyle::isTablet()) return;
    if (auto master = PZPlinkoraSingleton::sharedPZPlinkora().masterSettingsViewController()) master->displayDetail(nullptr);
}

platform::ViewController* currentDetail() {
    auto master = PZPlinkoraSingleton::sharedPZPlinkora().masterSettingsViewController();
    return master ? master->currentDetailViewController() : nullptr;
}

void leave(platform::ViewController& page) {
    platform::NavigationController* stack = page.navigationController();
    // Popping removes whatever is on top, so a page covered by another must not pop.
    if (stack && stack->topViewController() == &page) {
        stack->popViewControllerAnimated(true);
    } else if (PZStyle::isTablet() && currentDetail() == &page) {
        clearDetail();
    }
}

bool allowsOrientation(platform::InterfaceOrientation orientation) {
    if (PZStyle::isTablet() || !PZPrefs::lockRotation()) return true;
    return orientation == platform::InterfaceOrientation::Portrait;
}

std::shared_ptr<platform::View> makeRootView() {
    auto root = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 416));
    root->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    return root;
}

bool isPlainMailAddress(const std::string& address) {
    const auto at = address.find('@');
    // The npos test comes first because npos + 1 wraps to 0. "@b", "a@" and "a@b@c" all fail here.
    if (at == std::string::npos || at == 0 || at + 1 >= address.size() || address.find('@', at + 1) != std::string::npos)
        return false;
    return std::all_of(address.begin(), address.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '@' || c == '.' || c == '-' || c == '_' || c == '+';
    });
}

std::string percentEncoded(const std::string& text) {
    std::string out;
    // Read as unsigned char: isalnum() is undefined for most negative values, and a negative byte
    // would print as more than two hex digits.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Room for "%", two hex digits and the terminator: a blank becomes "%20".
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", c);
            out += code;
        }
    }
    return out;
}

}  // namespace SettingsPage
