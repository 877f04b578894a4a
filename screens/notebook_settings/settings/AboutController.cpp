/*
 * Puts the About page together in code and connects its controls to settings, the web and mail.
 * loadView creates the views, viewDidLoad attaches their actions, and viewWillAppear fills in the
 * version and the kept slider position, so they must run in that order. A slider move goes through
 * sliderChanged to PZPrefs and then to showRating, which viewWillAppear also uses, so the rate
 * button follows one rule in both cases. Contact Us opens a mail composer when the device can send
 * mail and a mailto link otherwise. Phone and tablet differ in where the bar button sits and which
 * controller presents the composer.
 */
#include "screens/notebook_settings/settings/AboutController.hpp"

#include <algorithm>
#include <cctype>

#include "app/MasterViewController.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Font.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/Window.hpp"
#include "screens/notebook_settings/MasterSettingsViewController.hpp"
#include "screens/notebook_settings/settings/WebsiteView.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "sync/HTTPConnection.hpp"
#include "ui/PZStyle.hpp"

namespace {

// Equal to kFullyShown, so an untouched slider shows the rate button opaque and enabled.
constexpr double kNeverMoved = 50;        // where a slider never moved appears
constexpr double kMovedToZero = 0.00001;  // a slider moved to 0 (0 itself means never moved)
constexpr double kFullyShown = 50;
constexpr double kRatingUnlocked = 20;

std::string setting(const char* key) {
    return platform::UserDefaults::standard().stringForKey(key).value_or("");
}

// An https address of the setting, else the default.
std::string httpsSetting(const char* key, const char* fallback) {
    std::string address = setting(key);
    // The lowered copy serves only the comparison. The address is returned with its own case,
    // since the path of a URL can depend on it.
    std::string lower = address;
    // Taking unsigned char matters: std::tolower is undefined for the negative values a plain char
    // may have for non-ASCII bytes.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.rfind("https://", 0) != 0 || HTTPConnection::hostOfURL(address).empty()) return fallback;
    return address;
}

}  // namespace

AboutController::AboutController(const std::string& nibName)
    : PZNavigationBarTitleCustomViewController(nibName), SettingsPageState("SettingsAbout") {
    setTitle(localized("About"));
}

AboutController::~AboutController() = default;

std::shared_ptr<AboutController> AboutController::aboutController() {
    return std::make_shared<AboutController>(PZStyle::isTablet() ? "About_iPad" : "About");
}

// ---- the settings -------------------------------------------------------------------------------------

std::string AboutController::ratingAddress() { return httpsSetting(kRatingAddressKey, kDefaultRatingAddress); }

std::string AboutController::tutorialVideoAddress() {
    return httpsSetting(kTutorialVideoAddressKey, kDefaultTutorialVideoAddress);
}

std::string AboutController::feedbackAddress() {
    const std::string address = setting(kFeedbackAddressKey);
    return SettingsPage::isPlainMailAddress(address) ? address : kDefaultFeedbackAddress;
}

std::string AboutController::feedbackSubject() {
    return localized(PZStyle::isTablet() ? "Plinkora iPad Feedback" : "Plinkora iPhone Feedback");
}

// Goes only into the composer. The mailto link carries no body, so a mail begun that way lacks
// these device details.
std::string AboutController::feedbackBody() {
    return "Model " + PZDevice::model() + ", iOS " + PZDevice::iosVersion() + ", App " +
           PZPrefs::applicationVersionString() + "\n\n";
}

std::string AboutController::feedbackMailLink() {
    // The subject is encoded because a space or "&" in a translation would break the link's query.
    // The address is joined as it is, relying on the check in feedbackAddress.
    return "mailto:" + feedbackAddress() + "?subject=" + SettingsPage::percentEncoded(localized("Plinkora iPhone Feedback"));
}

// ---- the view (the layout of the interface file) -------------------------------------------------------

void AboutController::loadView() {
    auto root = SettingsPage::makeRootView();
    const platform::Rect bounds = root->bounds();
    scrollView_ = std::make_shared<platform::ScrollView>(bounds);
    scrollView_->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    root->addSubview(scrollView_);
    // One container for all the controls, so that positionScrollView can shift them together
    // without touching their own frames.
    theView_ = std::make_shared<platform::View>(platform::Rect(0, 0, bounds.size.width, bounds.size.height));
    scrollView_->addSubview(theView_);

    // The frames assume a width of 320 and are centred in it, here 20 + 280 + 20 and for the
    // buttons 60 + 200 + 60.
    auto name = std::make_shared<platform::Label>(platform::Rect(20, 20, 280, 30));
    name->setText("Plinkora");
    name->setFont(platform::Font::boldSystemFont(24));
    name->setTextAlignment(platform::TextAlignment::Center);
    // Stays without text until viewWillAppear.
    version_ = std::make_shared<platform::Label>(platform::Rect(20, 55, 280, 20));
    version_->setFont(platform::Font::systemFont(14));
    version_->setTextAlignment(platform::TextAlignment::Center);
    webButton_ = std::make_shared<platform::Button>(platform::Rect(60, 95, 200, 37), platform::ButtonType::RoundedRect);
    webButton_->setTitle(localized("Visit Plinkora"));
    auto hint = std::make_shared<platform::Label>(platform::Rect(20, 160, 280, 40));
    hint->setText(localized("Enjoying Plinkora? Slide to the right to rate it."));
    hint->setFont(platform::Font::systemFont(14));
    hint->setNumberOfLines(0);
    slider_ = std::make_shared<platform::Slider>(platform::Rect(40, 205, 240, 23));
    // The thresholds 20 and 50 and the kept position are on this 0 to 100 scale; changing the
    // range means changing them too.
    slider_->setMinimumValue(0);
    slider_->setMaximumValue(100);
    slider_->setAccessibilityLabel(localized("Rating"));
    rateButton_ = std::make_shared<platform::Button>(platform::Rect(60, 245, 200, 37), platform::ButtonType::RoundedRect);
    rateButton_->setTitle(localized("Rate Plinkora"));
    for (const auto& view :
         std::vector<std::shared_ptr<platform::View>>{name, version_, webButton_, hint, slider_, rateButton_})
        theView_->addSubview(view);
    setView(root);
}

void AboutController::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    // Held weakly because the page owns the controls and they keep these handlers; a strong
    // reference would be a cycle that keeps the page alive.
    std::weak_ptr<platform::ViewController> self = sharedController();
    auto on = [self](void (AboutController::*action)()) {
        return [self, action](auto&...) {
            // The locked pointer keeps the page alive while the action runs; once the page is
            // gone, the event does nothing.
            if (auto page = std::dynamic_pointer_cast<AboutController>(self.lock())) ((*page).*action)();
        };
    };
    slider_->addTarget(this, on(&AboutController::sliderChanged), platform::ControlEventValueChanged);
    rateButton_->addTarget(this, on(&AboutController::rateButtonPressed), platform::ControlEventTouchUpInside);
    webButton_->addTarget(this, on(&AboutController::webButtonPressed), platform::ControlEventTouchUpInside);
    emailButton_ = std::make_shared<platform::BarButtonItem>(localized("Contact Us"), platform::BarButtonItemStyle::Bordered,
                                                             on(&AboutController::emailButtonPressed));
    if (!PZStyle::isTablet()) {
        navigationItem().setRightBarButtonItem(emailButton_);
    } else if (auto master = PZPlinkoraSingleton::sharedPZPlinkora().masterSettingsViewController()) {
        master->setRightBarButton(emailButton_);
        auto space = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FixedSpace);
        space->setWidth(64);
        master->setLeftBarButton(space);
    }
}

void AboutController::viewWillAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillAppear(animated);
    double position = PZPrefs::aboutSlider();
    // Only the displayed position changes. Nothing is stored, so opening the page does not count
    // as moving the slider.
    if (position == 0) position = kNeverMoved;
    slider_->setValue(position, false);
    showRating(position);
    std::string versionText = localized("Version: %@");
    // A translation without the placeholder is shown as it stands, without a version number.
    if (auto at = versionText.find("%@"); at != std::string::npos)
        versionText.replace(at, 2, PZPrefs::applicationVersionString());
    version_->setText(versionText);
    positionScrollView();
}

bool AboutController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    return SettingsPage::allowsOrientation(o);
}

void AboutController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    PZNavigationBarTitleCustomViewController::didRotateFromInterfaceOrientation(from);
    positionScrollView();
}

void AboutController::positionScrollView() {
    if (PZStyle::isTablet()) return;
    // The page's own bounds: its frame lies below the bar once it has been shown.
    const platform::Rect frame = view()->bounds();
    scrollView_->setFrame(frame);
    // Fixed size: where the frame is lower than 480, as in landscape, the page scrolls.
    scrollView_->setContentSize(platform::Size{320, 480});
    if (interfaceOrientation() == platform::InterfaceOrientation::Portrait)
        theView_->setFrame(platform::Rect(0, 0, frame.size.width, frame.size.height));
    else
        theView_->setFrame(platform::Rect(80, 0, frame.size.width - 80, 416));
}

// ---- rating ---------------------------------------------------------------------------------------------

void AboutController::showRating(double position) {
    // At 10 the alpha is 0.2 and the button is disabled; at 30 it is 0.6 and the button works,
    // though still faded.
    rateButton_->setAlpha(position < kFullyShown ? position / kFullyShown : 1);
    rateButton_->setEnabled(position >= kRatingUnlocked);
}

void AboutController::sliderChanged() {
    double position = slider_->value();
    // A stored 0 would bring the slider back at 50 on the next appearance. The tiny value keeps it
    // at the left end, with the button all but invisible.
    if (position == 0) position = kMovedToZero;
    PZPrefs::setAboutSlider(position);
    showRating(position);
}

void AboutController::rateButtonPressed() { platform::Application::openURL(ratingAddress()); }

void AboutController::webButtonPressed() {
    SettingsPage::display(WebsiteView::websiteViewForURL(WebsiteView::homePageAddress()), true);
}

// ---- feedback ---------------------------------------------------------------------------------------------

void AboutController::emailButtonPressed() {
    const bool tablet = PZStyle::isTablet();
    if (tablet) {
        // On a tablet the button sits in the master's bar, outside this page, so the page is put
        // in the detail pane before any mail is started.
        if (auto master = PZPlinkoraSingleton::sharedPZPlinkora().masterSettingsViewController())
            master->displayDetail(sharedController());
    }
    if (!platform::MailComposeViewController::canSendMail()) {
        platform::Application::openURL(feedbackMailLink());
        return;
    }
    auto composer = std::make_shared<platform::MailComposeViewController>();
    // The page is the delegate until the composer finishes, when the callback below clears it.
    composer->setMailComposeDelegate(this);
    composer->setSubject(feedbackSubject());
    composer->setToRecipients({feedbackAddress()});
    composer->setMessageBody(feedbackBody(), false);
    if (tablet) {
        composer->setModalPresentationStyle(platform::ModalPresentationStyle::PageSheet);
        // Without a task controller the tablet falls through to presenting from this page, as the
        // phone does.
        if (auto tasks = PZPlinkoraSingleton::sharedPZPlinkora().masterTaskViewController()) {
            tasks->presentModalViewController(composer, true);
            return;
        }
    }
    presentModalViewController(composer, true);
}

void AboutController::mailComposeControllerDidFinishWithResult(platform::MailComposeViewController& composer,
                                                               platform::MailComposeResult, const std::string&) {
    // Cleared before the dismissal, so the composer no longer points to this page while it goes
    // away. The result is not looked at: sent, saved, cancelled and failed mails all close the
    // same way.
    composer.setMailComposeDelegate(nullptr);
    // The composer is asked for its presenter because that may be the task controller or this
    // page.
    if (platform::ViewController* presenter = composer.presentingViewController())
        presenter->dismissModalViewControllerAnimated(true);
}
