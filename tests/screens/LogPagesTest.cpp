// The logs as "Location Alarms" reaches them: the general and the error log
// in the log viewer, the page that clears the general log, and the page that
// mails it (the composer with the locations and the log attached, or the
// system's mail link without a mail account), on a phone and a tablet.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/MailComposeViewController.hpp"
#include "platform/OutsideEvents.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/UserDefaults.hpp"
#include "screens/notebook_settings/settings/ClearLogFile.hpp"
#include "screens/notebook_settings/settings/LocationSettings.hpp"
#include "screens/notebook_settings/settings/LogViewerController.hpp"
#include "screens/notebook_settings/settings/SendLogReport.hpp"
#include "services/PZSoundManager.hpp"
#include "shell/ErrorLogger.hpp"
#include "shell/FileLoggerBase.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Location.hpp"
#include "tests/screens/SettingsFixture.hpp"

namespace {

using Addresses = std::vector<std::string>;

// The attachment's name: the moment of sending as "yyyy,MM,dd,HH,mm,ss".
const std::regex kAttachmentName("\\d{4},\\d\\d,\\d\\d,\\d\\d,\\d\\d,\\d\\d Plinkora\\.log");

// Opens the log pages from the location alarms page and checks their effect on the log files, the
// recorded mails and the page stack. SetUp gives the general and the error log one different line
// each, so a test can tell which file a page has read or changed. Tests go through openLogPage,
// which keeps the alarms page in location_ for later checks that a log page has returned to it.
// Pages and composers close asynchronously, so runUntilIdle comes before a check that one has
// gone.
class LogPagesTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        PZPrefs::setFieldDisplayOrder({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
        PZPrefs::setUseLocationManager(true);
        PZSoundManager::sharedPZSoundManager().reset();
        // Sent mails and the mail account switch are static, so they are reset here and in
        // TearDown. The tests count sent mails from zero, and one of them turns the account off.
        platform::MailComposeViewController::reset();
        platform::OutsideEvents::reset();
        // With no stored recipients the built-in pair applies, which the mail tests expect.
        platform::UserDefaults::standard().removeObject(SendLogReport::kRecipientsKey);
        // Both logs opened in this test's documents folder, each with a line.
        FileLogger::sharedFileLogger().openLogFile();
        FileLogger::sharedFileLogger().LogToFileWithTimestamp("Entered Home");
        ErrorLogger::sharedErrorLogger().openLogFile();
        ErrorLogger::sharedErrorLogger().log("Request failed");
    }
    void TearDown() override {
        platform::MailComposeViewController::reset();
        PZSoundManager::sharedPZSoundManager().reset();
        SettingsFixture::TearDown();
    }

    static std::string generalLogPath() { return FileLogger::sharedFileLogger().logFilePath(); }
    // Binary mode keeps the bytes as they are, so the text can be compared with an attachment and
    // its length with a byte count. A file that cannot be opened gives an empty string, the same
    // as an empty file; checks for an emptied log use file_size, which throws if the file is
    // missing.
    static std::string fileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void saveLocation(const std::string& name, double lat, double lon) {
        auto place = std::make_shared<Location>(lat, lon);
        place->setName(name);
        // The value is -1 as an unsigned number and is taken to mean that no row was stored. A
        // failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(place->save(), 0xFFFFFFFFu) << name;
    }

    // The settings root, then "Location Alarms" (below the first screenful).
    LocationSettings* openLocationAlarms() {
        if (!tap("Location Alarms")) {
            platform::Driver::scroll("down");
            EXPECT_TRUE(tap("Location Alarms"));
        }
        auto* page = dynamic_cast<LocationSettings*>(top());
        EXPECT_NE(page, nullptr);
        return page;
    }
    // Taps a row of the page's last section, scrolled down to it as a user would.
    bool tapLogRow(const std::string& title) {
        // The log rows are in the last section, so the page is scrolled before each tap, also when
        // it has been shown before.
        platform::Driver::scroll("down");
        return tap(title);
    }
    // Opens a log page of "Location Alarms" (phone: pushed; tablet: the detail pane).
    template <class Page>
    Page* openLogPage(const std::string& row, bool tablet = false) {
        // From the page when it shows, else from the settings root.
        location_ = dynamic_cast<LocationSettings*>(top());
        if (!location_) location_ = openLocationAlarms();
        // openLocationAlarms has already recorded the failure, so this only avoids tapping on the
        // wrong page.
        if (!location_) return nullptr;
        EXPECT_TRUE(tapLogRow(row)) << row;
        auto* page = dynamic_cast<Page*>(tablet ? detail() : top());
        // On failure the message carries the rendered screen and the top page's title, which show
        // where the tap really led.
        EXPECT_NE(page, nullptr) << row << "\n" << screen() << (top() ? top()->title() : "");
        return page;
    }
    std::string screen() {
        drawn();
        return platform::ScreenRenderer::renderKeyWindow();
    }
    // Gives null when the page presents nothing or something other than a composer, so a test can
    // also use it to see that one has opened.
    static platform::MailComposeViewController* composerOver(platform::ViewController& page) {
        return dynamic_cast<platform::MailComposeViewController*>(page.presentedViewController());
    }

    LocationSettings* location_ = nullptr;
};

TEST_F(LogPagesTest, TheLastSectionOpensTheGeneralAndTheErrorLogInTheViewer) {
    openSettings(false);
    auto* page = openLocationAlarms();
    ASSERT_NE(page, nullptr);
    const auto titles = shownTitles(*page);
    // An ASSERT, because the lines below index sections 1 and 3.
    ASSERT_EQ(titles.size(), 4u);
    EXPECT_EQ(titles[1], (std::vector<std::string>{"Get Alerts", "Alert Distance", "Sensitivity"}));
    EXPECT_EQ(titles[3], (std::vector<std::string>{"View Log File", "View Error Log", "Clear Log File", "Send Log Report"}));

    location_ = page;
    ASSERT_TRUE(tapLogRow("View Log File"));
    auto* viewer = dynamic_cast<LogViewerController*>(top());
    ASSERT_NE(viewer, nullptr);
    // No file name stands for the general log; the error log is asked for by name.
    EXPECT_FALSE(viewer->fileName().has_value());
    EXPECT_NE(viewer->textView()->text().find("Entered Home"), std::string::npos);
    EXPECT_EQ(viewer->textView()->text().find("Request failed"), std::string::npos);
    ASSERT_TRUE(platform::Driver::back().ok);
    EXPECT_EQ(top(), page);

    ASSERT_TRUE(tapLogRow("View Error Log"));
    viewer = dynamic_cast<LogViewerController*>(top());
    ASSERT_NE(viewer, nullptr);
    // The viewer takes the name without its extension, whereas the report page is given
    // "plinkora_error.log" in a later test.
    EXPECT_EQ(viewer->fileName(), std::optional<std::string>("plinkora_error"));
    EXPECT_NE(viewer->textView()->text().find("Request failed"), std::string::npos);
    EXPECT_EQ(viewer->textView()->text().find("Entered Home"), std::string::npos);
    // The taps checked none of the log rows.
    for (const std::string& title : checked(*page)) EXPECT_EQ(title.find("Log"), std::string::npos) << title;
}

TEST_F(LogPagesTest, CancelKeepsTheLogAndClearEmptiesOnlyTheGeneralLog) {
    openSettings(false);
    auto* clear = openLogPage<ClearLogFile>("Clear Log File");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->title(), "Clear Log File");
    EXPECT_EQ(clear->nibName(), "ClearLogFile");
    const std::string shown = screen();
    for (const char* text : {"Clear Log", "Cancel", "location log"})
        EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;

    // Read before the tap, so that Cancel can be shown to leave every byte in place.
    const std::string before = fileText(generalLogPath());
    ASSERT_TRUE(tap("Cancel"));
    runUntilIdle();
    EXPECT_EQ(top(), location_);
    EXPECT_EQ(fileText(generalLogPath()), before);

    // Cancel closed the first page, so the pointer is renewed before the second visit.
    clear = openLogPage<ClearLogFile>("Clear Log File");
    ASSERT_NE(clear, nullptr);
    const std::string errors = fileText(ErrorLogger::sharedErrorLogger().logFilePath());
    ASSERT_TRUE(tap("Clear Log"));
    runUntilIdle();
    EXPECT_EQ(top(), location_);
    // The file is emptied, not deleted: file_size would throw if it were gone.
    EXPECT_EQ(std::filesystem::file_size(generalLogPath()), 0u);
    EXPECT_EQ(fileText(ErrorLogger::sharedErrorLogger().logFilePath()), errors);
    // The next line is the file's first, with no header.
    FileLogger::sharedFileLogger().LogToFile("after");
    // The logger goes on writing to the same file after the clear. An exact match shows that
    // neither old text nor a header comes before the new line.
    EXPECT_EQ(fileText(generalLogPath()), "after\n");
    // The viewer shows the emptied log.
    ASSERT_TRUE(tapLogRow("View Log File"));
    auto* viewer = dynamic_cast<LogViewerController*>(top());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->textView()->text(), "after\n");
}

TEST_F(LogPagesTest, TheReportMailsTheLocationsAndTheLogAndLeavesWhenSent) {
    // One place has positive coordinates and the other negative ones, so the body shows both
    // signs. Each is written with six decimals, so 52.37 becomes +52.370000 and -33.5 becomes
    // -33.500000.
    saveLocation("Home", 52.37, 4.89);
    saveLocation("Office", -33.5, -70.25);
    openSettings(false);
    auto* report = openLogPage<SendLogReport>("Send Log Report");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->title(), "Send Log Report");
    EXPECT_EQ(report->nibName(), "SendLogReport");
    EXPECT_FALSE(report->fileName().has_value());
    // A weak pointer lets the test see the page being released without keeping it alive.
    std::weak_ptr<platform::ViewController> page = report->sharedController();

    ASSERT_TRUE(tap("Send Report"));
    auto* composer = composerOver(*report);
    ASSERT_NE(composer, nullptr);
    // The name was unset when the page opened; sending fills in the general log's name.
    EXPECT_EQ(report->fileName(), std::optional<std::string>("plinkora_location.log"));
    // A copy, because the composer goes away after Send while the attachment's name is still
    // needed for the recorded event.
    const platform::RecordedMail mail = composer->mail();
    EXPECT_EQ(mail.subject, "Plinkora log report.");
    EXPECT_EQ(mail.to, (Addresses{"support@plinkora.com", "logs@plinkora.com"}));
    EXPECT_FALSE(mail.isHTML);
    // Each saved location takes one line, in the order of saving here, and two empty lines follow
    // the last.
    EXPECT_EQ(mail.body, "Home:<+52.370000, +4.890000>\nOffice:<-33.500000, -70.250000>\n\n\n");
    ASSERT_EQ(mail.attachments.size(), 1u);
    const std::string log = fileText(generalLogPath());
    const std::string& name = mail.attachments[0].fileName;
    EXPECT_TRUE(std::regex_match(name, kAttachmentName)) << name;
    EXPECT_EQ(mail.attachments[0].mimeType, "text/plain");
    EXPECT_EQ(std::string(mail.attachments[0].data.bytes.begin(), mail.attachments[0].data.bytes.end()), log);
    // The first 19 characters are the whole time stamp: four digits for the year, five pairs of
    // digits and five commas.
    EXPECT_NE(screen().find("(attached " + name.substr(0, 19)), std::string::npos) << screen();

    ASSERT_TRUE(tap("Send"));
    runUntilIdle();
    // From here on the report pointer is no longer valid; it is assigned again before its next
    // use.
    EXPECT_TRUE(page.expired()) << "the page leaves with the composer";
    EXPECT_EQ(top(), location_);
    EXPECT_EQ(location_->presentedViewController(), nullptr);
    ASSERT_EQ(platform::MailComposeViewController::sentMails().size(), 1u);
    EXPECT_EQ(platform::OutsideEvents::take(),
              std::vector<std::string>{"(mail sent to support@plinkora.com, logs@plinkora.com: Plinkora log report.; "
                                       "attached " + name + ", text/plain, " + std::to_string(log.size()) + " bytes)"});

    // A composer cancelled sends nothing and leaves the page too.
    report = openLogPage<SendLogReport>("Send Log Report");
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(tap("Send Report"));
    ASSERT_NE(composerOver(*report), nullptr);
    // The composer lies over the report page, so this Cancel is the composer's.
    ASSERT_TRUE(tap("Cancel"));
    runUntilIdle();
    EXPECT_EQ(top(), location_);
    // Still the one mail sent earlier in this test, so the cancelled composer added none.
    EXPECT_EQ(platform::MailComposeViewController::sentMails().size(), 1u);
}

TEST_F(LogPagesTest, WithoutAMailAccountTheMailLinkGoesOutAndThePageStaysUntilCancel) {
    // Set before Send Report is tapped, since that tap chooses between the composer and the link.
    platform::MailComposeViewController::setCanSendMail(false);
    openSettings(false);
    auto* report = openLogPage<SendLogReport>("Send Log Report");
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(tap("Send Report"));
    EXPECT_EQ(report->presentedViewController(), nullptr);
    ASSERT_FALSE(platform::Application::openedURLs().empty());
    // The link joins the recipients with a comma, writes spaces in the subject as %20 and leaves
    // the body empty. It carries neither the locations nor the log.
    EXPECT_EQ(platform::Application::openedURLs().back(),
              "mailto:support@plinkora.com,logs@plinkora.com?subject=Plinkora%20Log%20file&body=");
    // With no composer to finish, nothing closes the page, and the user leaves it with Cancel.
    EXPECT_EQ(top(), report);
    ASSERT_TRUE(tap("Cancel"));
    runUntilIdle();
    EXPECT_EQ(top(), location_);
    EXPECT_TRUE(platform::MailComposeViewController::sentMails().empty());
}

TEST_F(LogPagesTest, AnEmptyLogIsAttachedEmptyAMissingFileNotAtAllAndOnlyDocumentsAreRead) {
    // The general log is emptied first, so the case without a file name must give an attachment of
    // 0 bytes.
    FileLogger::sharedFileLogger().clearLogFile();
    // A file outside the documents folder, named through a path.
    std::ofstream(root() / "secret.log") << "not for mail";
    // A count of 0 and no count differ: 0 expects an empty attachment, none expects no attachment
    // at all. The file behind "../secret.log" does exist, so its absence from the mail comes from
    // the refused path and not from a missing file.
    const struct {
        std::optional<std::string> fileName;
        std::optional<std::size_t> attachedBytes;   // none: no attachment
    } cases[] = {
        {std::nullopt, 0},
        {"plinkora_error.log", std::filesystem::file_size(ErrorLogger::sharedErrorLogger().logFilePath())},
        {"nothing_here.log", std::nullopt},
        {"../secret.log", std::nullopt},
        {"..", std::nullopt},
    };
    openSettings(false);
    for (const auto& c : cases) {
        // The page is made directly instead of through its row, because the file name has to be
        // set before the report is sent.
        auto report = SendLogReport::sendLogReport();
        report->setFileName(c.fileName);
        SettingsPage::display(report, false);
        runUntilIdle();
        report->sendSendLogReport();
        auto* composer = composerOver(*report);
        ASSERT_NE(composer, nullptr);
        // Read only until pressCancel, after which the composer may be gone.
        const auto& attachments = composer->mail().attachments;
        const std::string name = c.fileName.value_or("(none)");
        ASSERT_EQ(attachments.size(), c.attachedBytes ? 1u : 0u) << name;
        if (c.attachedBytes) {
            EXPECT_EQ(attachments[0].data.bytes.size(), *c.attachedBytes) << name;
            EXPECT_TRUE(std::regex_match(attachments[0].fileName, kAttachmentName)) << attachments[0].fileName;
        }
        composer->pressCancel();
        runUntilIdle();
        // The test's own shared pointer keeps the page alive, so leaving is checked by its place
        // on the stack and not by its release.
        EXPECT_NE(top(), report.get()) << name;
    }
}

TEST_F(LogPagesTest, TheRecipientsAreASettingOfPlainAddressesOnly) {
    const Addresses fallback{"support@plinkora.com", "logs@plinkora.com"};
    // Spaces around an address are trimmed, but one bad entry rejects the whole setting and not
    // just itself. A trailing comma, for example, leaves an empty second entry, so the valid first
    // address is dropped too and the built-in pair is used. Entries with ? or & are refused, as
    // those characters would start further fields in a mail link.
    const struct {
        std::optional<std::string> stored;
        Addresses expected;
    } cases[] = {
        {std::nullopt, fallback},
        {"help@example.com", {"help@example.com"}},
        {" help@example.com , logs@example.org", {"help@example.com", "logs@example.org"}},
        {"", fallback},
        {"help@example.com,", fallback},
        {"help@example.com,logs@example.org?cc=all@example.com", fallback},
        {"help@example.com&body=hi", fallback},
        {"Help <help@example.com>", fallback},
    };
    for (const auto& c : cases) {
        // No setting and an empty string are separate cases, so the key is removed for the first
        // and written for the second.
        if (c.stored) platform::UserDefaults::standard().setString(SendLogReport::kRecipientsKey, *c.stored);
        else platform::UserDefaults::standard().removeObject(SendLogReport::kRecipientsKey);
        EXPECT_EQ(SendLogReport::recipients(), c.expected) << c.stored.value_or("(none)");
    }
}

TEST_F(LogPagesTest, OnATabletTheLogPagesOpenInTheDetailPaneAndLeaveIt) {
    openSettings(true);
    auto* clear = openLogPage<ClearLogFile>("Clear Log File", true);
    ASSERT_NE(clear, nullptr);
    ASSERT_TRUE(tap("Clear Log"));
    runUntilIdle();
    EXPECT_EQ(std::filesystem::file_size(generalLogPath()), 0u);
    // The old pointer is only compared, never followed, since the page may have been released.
    EXPECT_NE(detail(), clear);

    ASSERT_TRUE(tapLogRow("Send Log Report"));
    auto* report = dynamic_cast<SendLogReport*>(detail());
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(tap("Send Report"));
    ASSERT_NE(composerOver(*report), nullptr);
    ASSERT_TRUE(tap("Send"));
    runUntilIdle();
    EXPECT_EQ(platform::MailComposeViewController::sentMails().size(), 1u);
    // On a tablet a sent report has to leave the detail pane, just as it leaves the stack on a
    // phone.
    EXPECT_NE(detail(), report);

    // The alarms page stays in its own column, so its rows can be tapped again without opening it
    // anew.
    ASSERT_TRUE(tapLogRow("View Error Log"));
    auto* viewer = dynamic_cast<LogViewerController*>(detail());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->fileName(), std::optional<std::string>("plinkora_error"));
}

}  // namespace
