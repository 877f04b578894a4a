/*
 * Mails a log file and the position of each location from a confirmation page. Confirming leads to
 * sendSendLogReport(), which picks the composer or, where the device cannot send mail, a mailto
 * link; both take their addresses from recipients(). The page is the composer's delegate by raw
 * pointer, so the finish callback and the destructor both cut that link.
 */
#include "screens/notebook_settings/settings/SendLogReport.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/UserDefaults.hpp"
#include "platform/Window.hpp"
#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "shell/FileLoggerBase.hpp"
#include "shell/PZLocalization.hpp"
#include "store/Location.hpp"
#include "values/PZDate.hpp"

namespace {

// The addresses of a text separated by ",", blanks around them dropped.
std::vector<std::string> splitAddresses(const std::string& text) {
    // An empty part is kept as an empty address, which recipients() then refuses. For "a," the
    // first pass takes "a" and sets from to 2, equal to the size, so a second pass adds "" and the
    // loop ends with from at 3.
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t comma = text.find(',', from);
        if (comma == std::string::npos) comma = text.size();
        std::string address = text.substr(from, comma - from);
        const auto first = address.find_first_not_of(" \t");
        const auto last = address.find_last_not_of(" \t");
        out.push_back(first == std::string::npos ? std::string() : address.substr(first, last - first + 1));
        from = comma + 1;
    }
    return out;
}

std::string joined(const std::vector<std::string>& addresses) {
    std::string out;
    for (const auto& a : addresses) out += (out.empty() ? "" : ",") + a;
    return out;
}

// The bytes of a file; none when it is no file or cannot be read.
std::optional<platform::Data> fileBytes(const std::string& path) {
    std::error_code ec;
    // The error_code form gives false for a missing path instead of throwing; a folder is turned
    // away before it is opened.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    platform::Data data;
    data.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return data;
}

}  // namespace

SendLogReport::SendLogReport(const std::string& nibName)
    : ConfirmationPage(nibName,
                       "The location log and the position of each of your locations are mailed to Plinkora support.",
                       "Send Report") {
    setTitle(PZLocalization::localizedString("Send Log Report"));
}

SendLogReport::~SendLogReport() {
    // The composer may outlive the page, so its pointer to the page is cleared, unless another
    // delegate has been set since.
    if (auto composer = composer_.lock(); composer && composer->mailComposeDelegate() == this)
        composer->setMailComposeDelegate(nullptr);
}

std::shared_ptr<SendLogReport> SendLogReport::sendLogReport() { return std::make_shared<SendLogReport>(kInterfaceFile); }

// ---- the mail -------------------------------------------------------------------------------------------

std::vector<std::string> SendLogReport::recipients() {
    const auto stored = platform::UserDefaults::standard().stringForKey(kRecipientsKey);
    if (stored) {
        auto addresses = splitAddresses(*stored);
        bool plain = true;
        // One bad address drops the whole setting: "ann@host, bob" fails on "bob" and yields the
        // defaults. An empty setting splits into one empty address and ends the same way.
        for (const auto& a : addresses) plain = plain && SettingsPage::isPlainMailAddress(a);
        if (plain) return addresses;
    }
    return splitAddresses(kDefaultRecipients);
}

std::string SendLogReport::reportBody() {
    std::string body;
    for (const auto& location : Location::findAllLocations()) {
        char coordinates[96];
        // The sign and six decimals are written, so 52.5 and -0.25 become ":<+52.500000,
        // -0.250000>".
        std::snprintf(coordinates, sizeof coordinates, ":<%+f, %+f>\n", location->lat(), location->lon());
        body += location->title().value_or("") + coordinates;
    }
    return body + "\n\n";
}

std::string SendLogReport::attachmentName() { return PZDate::pzDate().formattedForFileName() + " Plinkora.log"; }

void SendLogReport::sendSendLogReport() {
    if (platform::MailComposeViewController::canSendMail())
        displayComposerSheet();
    else
        launchMailAppOnDevice();
}

void SendLogReport::displayComposerSheet() {
    auto composer = std::make_shared<platform::MailComposeViewController>();
    composer->setMailComposeDelegate(this);
    composer->setMessageBody(reportBody(), false);
    composer->setSubject(PZLocalization::localizedString("Plinkora log report."));
    composer->setToRecipients(recipients());
    // The default is kept in the field, so fileName() returns it from here on.
    if (!fileName_) fileName_ = kGeneralLogName;
    // Only a file of the documents folder: the name's last part.
    const std::string name = std::filesystem::path(*fileName_).filename().string();
    // A log that is missing or cannot be opened leaves the mail without an attachment; the
    // composer still opens.
    if (auto bytes = fileBytes(FileLoggerBase::documentsFile(name)))
        composer->addAttachmentData(std::move(*bytes), "text/plain", attachmentName());
    composer_ = composer;
    presentModalViewController(composer, true);
}

void SendLogReport::launchMailAppOnDevice() {
    const std::string subject = SettingsPage::percentEncoded(PZLocalization::localizedString("Plinkora Log file"));
    // The recipients go in unencoded, which relies on the few characters isPlainMailAddress() lets
    // through; widening that set calls for encoding them here.
    platform::Application::openURL("mailto:" + joined(recipients()) + "?subject=" + subject + "&body=");
}

void SendLogReport::cancelSend() { SettingsPage::leave(*this); }

void SendLogReport::mailComposeControllerDidFinishWithResult(platform::MailComposeViewController& composer,
                                                             platform::MailComposeResult, const std::string&) {
    // Holds the page until the method ends, since dismissing the composer and leaving may drop its
    // other owners.
    auto keep = sharedController();
    composer.setMailComposeDelegate(nullptr);
    if (platform::ViewController* presenter = composer.presentingViewController())
        presenter->dismissModalViewControllerAnimated(true);
    SettingsPage::leave(*this);
}
