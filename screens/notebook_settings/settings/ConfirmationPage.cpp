/*
 * Builds a page of one message and two buttons in code, so that a subclass supplies only texts and
 * actions. The constructor registers a builder under the interface file's name; run with a page as
 * owner, the builder sets its view and outlets. viewDidLoad then connects the buttons, so the
 * outlets must be filled by that time, and a missing button is simply left unwired.
 */
#include "screens/notebook_settings/settings/ConfirmationPage.hpp"

#include <vector>

#include "platform/Font.hpp"
#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "shell/PZLocalization.hpp"

ConfirmationPage::ConfirmationPage(const std::string& nibName, const std::string& englishMessage,
                                   const std::string& englishConfirm)
    : PZNavigationBarTitleCustomViewController(nibName) {
    // The first page made under a name fixes its texts; a different wording needs a different
    // name.
    if (platform::InterfaceFile::exists(nibName)) return;
    // The English texts are captured by value because the builder outlives this constructor. They
    // are localized inside it, so each build uses the language current at that moment.
    platform::InterfaceFile::registerBuilder(nibName, [englishMessage, englishConfirm](platform::Object* owner) {
        auto root = SettingsPage::makeRootView();
        auto message = std::make_shared<platform::Label>(platform::Rect(20, 20, 280, 80));
        message->setText(PZLocalization::localizedString(englishMessage));
        message->setFont(platform::Font::systemFont(15));
        message->setNumberOfLines(0);
        message->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
        auto button = [](const std::string& english, double y) {
            auto b = std::make_shared<platform::Button>(platform::Rect(60, y, 200, 37), platform::ButtonType::RoundedRect);
            b->setTitle(PZLocalization::localizedString(english));
            b->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin | platform::AutoresizingFlexibleRightMargin);
            return b;
        };
        auto confirm = button(englishConfirm, 115);
        auto cancel = button("Cancel", 165);
        for (const auto& v : std::vector<std::shared_ptr<platform::View>>{message, confirm, cancel}) root->addSubview(v);
        if (auto* page = dynamic_cast<ConfirmationPage*>(owner)) {
            page->setView(root);
            page->message_ = message;
            page->confirmButton_ = confirm;
            page->cancelButton_ = cancel;
        }
        return std::vector<std::shared_ptr<platform::Object>>{root};
    });
}

void ConfirmationPage::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    // Held weakly because the page owns the buttons; a strong pointer in their callbacks would
    // form a cycle and keep the page alive.
    std::weak_ptr<platform::ViewController> self = sharedController();
    auto on = [self](void (ConfirmationPage::*action)()) {
        return [self, action](auto&...) {
            // The locked pointer keeps the page alive until the action returns, even if the action
            // removes it from the screen.
            if (auto page = std::dynamic_pointer_cast<ConfirmationPage>(self.lock())) ((*page).*action)();
        };
    };
    if (confirmButton_)
        confirmButton_->addTarget(this, on(&ConfirmationPage::confirmed), platform::ControlEventTouchUpInside);
    if (cancelButton_)
        cancelButton_->addTarget(this, on(&ConfirmationPage::cancelled), platform::ControlEventTouchUpInside);
}

bool ConfirmationPage::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    return SettingsPage::allowsOrientation(o);
}
