#pragma once
// The settings page "About": the application's version, a slider that
// unlocks the button to rate the application (enabled from 20, faded below
// 50; the position is kept as AboutSlider, 0 meaning never moved, shown at
// 50), a button to the service's web site and "Contact Us", a feedback mail
// (without a mail account, a "mailto" link handed to the system). The
// rating page, the feedback address and the tutorial video are settings
// ("RatingAddress", "FeedbackAddress", "TutorialVideoAddress"), like the web
// address: the two web addresses count only over https, the mail address
// only as a plain address; anything else reads as the default. Main thread only.

#include <memory>
#include <string>

#include "platform/Control.hpp"
#include "platform/Label.hpp"
#include "platform/MailComposeViewController.hpp"
#include "platform/ScrollView.hpp"
#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

class AboutController : public PZNavigationBarTitleCustomViewController,
                        public platform::MailComposeDelegate,
                        public SettingsPageState {
public:
    static constexpr const char* kRatingAddressKey = "RatingAddress";
    static constexpr const char* kDefaultRatingAddress = "https://www.plinkora.com/app/review";
    static constexpr const char* kFeedbackAddressKey = "FeedbackAddress";
    static constexpr const char* kDefaultFeedbackAddress = "feedback@plinkora.com";
    static constexpr const char* kTutorialVideoAddressKey = "TutorialVideoAddress";
    static constexpr const char* kDefaultTutorialVideoAddress = "https://www.plinkora.com/video/embed/tutorial";

    explicit AboutController(const std::string& nibName);
    ~AboutController() override;
    // "About", or "About_iPad" on a tablet; titled "About".
    static std::shared_ptr<AboutController> aboutController();

    // The settings, each read afresh.
    static std::string ratingAddress();
    static std::string feedbackAddress();
    static std::string tutorialVideoAddress();
    // The feedback mail's subject and body on this device.
    static std::string feedbackSubject();
    static std::string feedbackBody();
    // The system's mail link to the feedback address (the phone's subject, encoded).
    static std::string feedbackMailLink();

    const std::shared_ptr<platform::Slider>& slider() const { return slider_; }
    const std::shared_ptr<platform::Label>& version() const { return version_; }
    const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<platform::View>& theView() const { return theView_; }
    const std::shared_ptr<platform::Button>& rateButton() const { return rateButton_; }
    const std::shared_ptr<platform::Button>& webButton() const { return webButton_; }
    const platform::BarButtonItemRef& emailButton() const { return emailButton_; }

    void rateButtonPressed();
    void webButtonPressed();
    void sliderChanged();
    void emailButtonPressed();
    void mailComposeControllerDidFinishWithResult(platform::MailComposeViewController& composer,
                                                  platform::MailComposeResult result, const std::string& error) override;
    // Phone layout (a tablet keeps its own).
    void positionScrollView();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

private:
    // The rate button follows a slider position.
    void showRating(double position);

    std::shared_ptr<platform::Slider> slider_;
    std::shared_ptr<platform::Label> version_;
    std::shared_ptr<platform::ScrollView> scrollView_;
    std::shared_ptr<platform::View> theView_;
    std::shared_ptr<platform::Button> rateButton_, webButton_;
    platform::BarButtonItemRef emailButton_;
};
