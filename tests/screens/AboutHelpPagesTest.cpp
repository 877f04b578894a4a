// The "About" page and the help topics, driven from the settings root: the
// rating slider's rule, the version, the feedback mail on a phone and a
// tablet (or the system's mail link without a mail account), the addresses
// as settings, and the topics with their bundle documents and the video
// that needs a connection.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/MailComposeViewController.hpp"
#include "platform/OutsideEvents.hpp"
#include "platform/Paths.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/WebView.hpp"
#include "screens/notebook_settings/settings/AboutController.hpp"
#include "screens/notebook_settings/settings/DocPage.hpp"
#include "screens/notebook_settings/settings/Documentation.hpp"
#include "screens/notebook_settings/settings/WebsiteView.hpp"
#include "shell/PZPrefs.hpp"
#include "tests/screens/SettingsFixture.hpp"
#include "ui/PZStyle.hpp"

namespace {

// Fixture for both device kinds. The device, the stored settings, the sent mails and the network
// state are reached through static calls and so outlive a single test, which is why they are put
// in a known state before and after. A test opens the settings first and then calls openAbout(),
// which relies on the settings root being on show.
class AboutHelpPagesTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        platform::MailComposeViewController::reset();
        platform::OutsideEvents::reset();
        // The feedback mail's body is built from these two values, so they are pinned here:
        // "iPhone5,1" and "6.1" give "Model iPhone 5, iOS 6.1". A tablet test replaces the machine
        // before it opens anything.
        platform::Device::setMachine("iPhone5,1");
        platform::Device::setSystemVersion("6.1");
        // A stored address would take the place of the default one, and the tests below compare
        // against the defaults.
        for (const char* key : {AboutController::kRatingAddressKey, AboutController::kFeedbackAddressKey,
                                AboutController::kTutorialVideoAddressKey})
            platform::UserDefaults::standard().removeObject(key);
    }
    void TearDown() override {
        platform::MailComposeViewController::reset();
        // One test simulates a missing connection, which must not carry over to the next.
        platform::NetworkReachability::resetSimulation();
        SettingsFixture::TearDown();
    }

    // Returns null, with a failure already recorded, when the page isn't there. Callers therefore
    // need their own ASSERT_NE before they use the pointer.
    AboutController* openAbout() {
        // The row lies below the phone's first screenful.
        if (!PZStyle::isTablet()) platform::Driver::scroll("down");
        // EXPECT rather than ASSERT, since gtest's fatal assertions can't be used in a function
        // that returns a value.
        EXPECT_TRUE(tap("About"));
        // On a tablet the page sits in the detail side, on a phone on top of the navigation stack.
        auto* page = dynamic_cast<AboutController*>(PZStyle::isTablet() ? detail() : top());
        EXPECT_NE(page, nullptr);
        return page;
    }
    static bool slide(const std::string& value) { return platform::Driver::slide(value, "").ok; }
    std::string screen() {
        drawn();
        return platform::ScreenRenderer::renderKeyWindow();
    }
};

TEST_F(AboutHelpPagesTest, TheSliderUnlocksRatingAndKeepsItsPosition) {
    openSettings(false);
    auto* page = openAbout();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "About");
    EXPECT_EQ(page->version()->text(), "Version: " + PZPrefs::applicationVersionString());
    // Never moved: at 50, the button fully shown and enabled.
    EXPECT_EQ(page->slider()->value(), 50);
    // The values checked here fit an alpha of value / 50: 50 gives 1, and 19.9 further down gives
    // 0.398.
    EXPECT_EQ(page->rateButton()->alpha(), 1);
    EXPECT_TRUE(page->rateButton()->isEnabled());
    EXPECT_NE(screen().find("Version: "), std::string::npos);

    // Just under the limit: 19.9 still locks the button, while 20 itself unlocks it.
    ASSERT_TRUE(slide("19.9"));
    EXPECT_FALSE(page->rateButton()->isEnabled());
    // Compared with a tolerance because the alpha is a computed fraction, 19.9 / 50.
    EXPECT_NEAR(page->rateButton()->alpha(), 0.398, 1e-9);
    EXPECT_DOUBLE_EQ(PZPrefs::aboutSlider(), 19.9);
    // The tap must fail on the disabled button, so the address found later can only come from the
    // second tap.
    EXPECT_FALSE(tap("Rate Plinkora"));
    ASSERT_TRUE(slide("20"));
    EXPECT_TRUE(page->rateButton()->isEnabled());
    ASSERT_TRUE(tap("Rate Plinkora"));
    // Checked first because back() on an empty list is undefined.
    ASSERT_FALSE(platform::Application::openedURLs().empty());
    EXPECT_EQ(platform::Application::openedURLs().back(), AboutController::kDefaultRatingAddress);

    // Moved to 0 is kept as a moved slider (0 itself means never moved).
    ASSERT_TRUE(slide("0"));
    EXPECT_DOUBLE_EQ(PZPrefs::aboutSlider(), 0.00001);
    ASSERT_TRUE(platform::Driver::back().ok);
    root_->viewDidAppear(false);
    // The page is looked up afresh, as the pointer from before going back may no longer be valid.
    page = openAbout();
    ASSERT_NE(page, nullptr);
    // A page that took the stored value for "never moved" would show 50 here, with the button
    // enabled.
    EXPECT_DOUBLE_EQ(page->slider()->value(), 0.00001);
    EXPECT_FALSE(page->rateButton()->isEnabled());
}

// Each row stores one address and reads it back through its getter. An https address and a plain
// mail address are taken as stored; http, a javascript: link and text that is no mail address fall
// back to the default. So does a mail address with a "?" part, which in a mailto link would add
// header fields such as bcc.
TEST_F(AboutHelpPagesTest, TheAddressesAreSettingsAndOnlySafeOnesCount) {
    struct Case {
        const char* key;
        const char* stored;
        std::string (*read)();
        std::string expected;
    };
    for (const Case& c : {
             Case{AboutController::kRatingAddressKey, "https://store.example.com/rate", &AboutController::ratingAddress,
                  "https://store.example.com/rate"},
             Case{AboutController::kRatingAddressKey, "http://store.example.com/rate", &AboutController::ratingAddress,
                  AboutController::kDefaultRatingAddress},
             Case{AboutController::kRatingAddressKey, "javascript:alert(1)", &AboutController::ratingAddress,
                  AboutController::kDefaultRatingAddress},
             Case{AboutController::kTutorialVideoAddressKey, "https://video.example.com/embed/1",
                  &AboutController::tutorialVideoAddress, "https://video.example.com/embed/1"},
             Case{AboutController::kFeedbackAddressKey, "help@example.com", &AboutController::feedbackAddress,
                  "help@example.com"},
             Case{AboutController::kFeedbackAddressKey, "help@example.com?bcc=all@example.com",
                  &AboutController::feedbackAddress, AboutController::kDefaultFeedbackAddress},
             Case{AboutController::kFeedbackAddressKey, "no address", &AboutController::feedbackAddress,
                  AboutController::kDefaultFeedbackAddress},
         }) {
        platform::UserDefaults::standard().setString(c.key, c.stored);
        // A plain EXPECT lets the loop go on after a failure, so the key is still removed and the
        // next row starts without it.
        EXPECT_EQ(c.read(), c.expected) << c.stored;
        platform::UserDefaults::standard().removeObject(c.key);
    }
}

TEST_F(AboutHelpPagesTest, ContactUsWritesTheFeedbackMailOnAPhone) {
    openSettings(false);
    auto* page = openAbout();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(tap("Contact Us"));
    // On a phone the About page itself presents the composer; on a tablet the tasks master does.
    auto* composer = dynamic_cast<platform::MailComposeViewController*>(page->presentedViewController());
    ASSERT_NE(composer, nullptr);
    // Read only before "Send", since the reference may point into the composer, which is dismissed
    // afterwards.
    const platform::RecordedMail& mail = composer->mail();
    EXPECT_EQ(mail.subject, "Plinkora iPhone Feedback");
    EXPECT_EQ(mail.to, std::vector<std::string>{AboutController::kDefaultFeedbackAddress});
    EXPECT_EQ(mail.body, "Model iPhone 5, iOS 6.1, App " + PZPrefs::applicationVersionString() + "\n\n");
    EXPECT_FALSE(mail.isHTML);
    const std::string shown = screen();
    for (const std::string& line : {std::string("To: feedback@plinkora.com"), std::string("Subject: Plinkora iPhone Feedback"),
                                    "Model iPhone 5, iOS 6.1, App " + PZPrefs::applicationVersionString()})
        EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
    ASSERT_TRUE(tap("Send"));
    // The dismissal has to finish before the page can be asked whether it still presents
    // something.
    runUntilIdle();
    EXPECT_EQ(page->presentedViewController(), nullptr);
    ASSERT_EQ(platform::MailComposeViewController::sentMails().size(), 1u);
    EXPECT_EQ(platform::OutsideEvents::take(),
              std::vector<std::string>{"(mail sent to feedback@plinkora.com: Plinkora iPhone Feedback)"});

    // Without a mail account the system's mail link goes out instead.
    platform::MailComposeViewController::setCanSendMail(false);
    ASSERT_TRUE(tap("Contact Us"));
    EXPECT_EQ(page->presentedViewController(), nullptr);
    // The subject is percent-encoded, each space as %20, and the link carries no body.
    EXPECT_EQ(platform::Application::openedURLs().back(),
              "mailto:feedback@plinkora.com?subject=Plinkora%20iPhone%20Feedback");
}

TEST_F(AboutHelpPagesTest, OnATabletTheMailComesFromTheTasksMasterAndContactUsSitsInTheSettingsBar) {
    // Has to come before the settings open, because the layout and openAbout() depend on the
    // device kind.
    platform::Device::setMachine("iPad3,1");
    openSettingsWithTasksMaster();
    auto* page = openAbout();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->navigationItem().rightBarButtonItem(), nullptr);
    ASSERT_TRUE(tap("Contact Us"));
    auto* composer = dynamic_cast<platform::MailComposeViewController*>(masterTasks_->presentedViewController());
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->modalPresentationStyle(), platform::ModalPresentationStyle::PageSheet);
    EXPECT_EQ(composer->mail().subject, "Plinkora iPad Feedback");
    // The sheet belongs to the other side, so the About page stays in the detail side.
    EXPECT_EQ(detail(), page);
    // (The tasks master stands beside the settings tab here, off screen: its sheet is pressed directly.)
    composer->pressCancel();
    runUntilIdle();
    EXPECT_EQ(masterTasks_->presentedViewController(), nullptr);
    // Cancelling closes the sheet without recording a mail.
    EXPECT_TRUE(platform::MailComposeViewController::sentMails().empty());
}

TEST_F(AboutHelpPagesTest, VisitPlinkoraOpensTheHomePage) {
    openSettings(false);
    ASSERT_NE(openAbout(), nullptr);
    ASSERT_TRUE(tap("Visit Plinkora"));
    auto* web = dynamic_cast<WebsiteView*>(top());
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->webURL(), WebsiteView::homePageAddress());
}

TEST_F(AboutHelpPagesTest, TheTopicsOpenTheirDocumentsAndTheVideoNeedsAConnection) {
    // No flag set means not reachable.
    platform::NetworkReachability::simulateFlags(0);
    openSettings(false);
    platform::Driver::scroll("down");
    ASSERT_TRUE(tap("Documentation / Help"));
    auto* list = dynamic_cast<Documentation*>(top());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->title(), "Documentation");
    const std::vector<std::string> titles = Documentation::titles();
    // Fatal, because titles[12] below would read past the end of a shorter list.
    ASSERT_EQ(titles.size(), 15u);
    // The outer vector holds the sections: one section with all the titles in order.
    EXPECT_EQ(shownTitles(*list), std::vector<std::vector<std::string>>{titles});
    EXPECT_EQ(titles.front(), "Tutorial Video");
    EXPECT_EQ(titles[12], "Siri & Reminders");

    // No connection: the video's alert, and the list stays.
    ASSERT_TRUE(tap("Tutorial Video"));
    EXPECT_EQ(alertText(), "Internet connection required: Viewing the tutorial video requires an active internet "
                           "connection.");
    ASSERT_TRUE(answer("Ok"));
    EXPECT_EQ(top(), list);

    // Other topics open without one, from their bundle documents.
    ASSERT_TRUE(tap("Deleting Items"));
    auto* doc = dynamic_cast<DocPage*>(top());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->title(), "Deleting Items");
    // The title shown and the document's name can differ: "Deleting Items" is read from "Deleting
    // Tasks".
    EXPECT_EQ(doc->fileString(), "Deleting Tasks");
    // If the document were missing, "(none)" would make the comparison fail instead of an empty
    // optional being read.
    EXPECT_EQ(doc->myWebView()->html(), DocPage::documentHTML("Deleting Tasks").value_or("(none)"));
    // Relative links in the document resolve against the bundle.
    EXPECT_EQ(doc->myWebView()->baseURL(), platform::Paths::bundle());
    EXPECT_NE(screen().find("Purge Data"), std::string::npos);
    ASSERT_TRUE(platform::Driver::back().ok);

    // The list is still the one opened without a connection, so this also shows that the state is
    // looked up at the tap.
    platform::NetworkReachability::simulateFlags(platform::kReachabilityFlagReachable);
    ASSERT_TRUE(tap("Tutorial Video"));
    doc = dynamic_cast<DocPage*>(top());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->topic(), 0);
    const std::string& video = doc->myWebView()->html();
    EXPECT_NE(video.find("class=\"videoWrapper\""), std::string::npos);
    // Padding of 56.25% is 9 / 16 of the width, which keeps the video at 16:9 on any screen width.
    EXPECT_NE(video.find("padding-bottom: 56.25%"), std::string::npos);
    // The address stands inside HTML, so the "&" between its parameters is written as &amp;.
    EXPECT_NE(video.find(std::string(AboutController::kDefaultTutorialVideoAddress) +
                         "?HD=1&amp;rel=0&amp;showinfo=0&amp;controls=1"),
              std::string::npos)
        << video;
    EXPECT_EQ(doc->myWebView()->baseURL(), "");
}

TEST_F(AboutHelpPagesTest, EveryTopicHasItsOwnDocument) {
    // Starts at 1 because topic 0 is the video, which has no document name.
    for (int topic = 1; topic < DocPage::topicCount(); ++topic) {
        auto name = DocPage::documentName(topic);
        // Fatal, as the name is dereferenced next; the same goes for the document's text.
        ASSERT_TRUE(name) << topic;
        auto html = DocPage::documentHTML(*name);
        ASSERT_TRUE(html) << *name;
        EXPECT_NE(html->find("<h1>"), std::string::npos) << *name;
    }
    EXPECT_FALSE(DocPage::documentName(0));
    // An unknown name gives an empty result, not an empty page.
    EXPECT_FALSE(DocPage::documentHTML("No Such Topic"));
}

}  // namespace
