#pragma once
// The page that mails a log file (the general log unless another file of the
// documents folder is named), reached from "Location Alarms". Its interface
// file "SendLogReport" says what goes out; "Send Report" opens the mail
// composer with the position of every location, the subject "Plinkora log
// report." and the log attached as "<yyyy,MM,dd,HH,mm,ss> Plinkora.log"
// (text/plain). Without a mail account the system's mail link to the same
// recipients is opened instead (no attachment there). The composer's end,
// sent or not, closes it and leaves the page; "Cancel" leaves the page.
//
// The recipients are the setting "LogReportAddresses": addresses separated
// by ",", each a plain address (as the feedback address), else the default
// two; so a setting cannot add fields to the mail link. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MailComposeViewController.hpp"
#include "screens/notebook_settings/settings/ConfirmationPage.hpp"

class SendLogReport : public ConfirmationPage, public platform::MailComposeDelegate {
public:
    static constexpr const char* kInterfaceFile = "SendLogReport";
    static constexpr const char* kRecipientsKey = "LogReportAddresses";
    static constexpr const char* kDefaultRecipients = "support@plinkora.com,logs@plinkora.com";
    static constexpr const char* kGeneralLogName = "plinkora_location.log";

    explicit SendLogReport(const std::string& nibName);
    ~SendLogReport() override;
    // A new page from the interface file "SendLogReport", titled "Send Log Report".
    static std::shared_ptr<SendLogReport> sendLogReport();

    // The file to attach, within the documents folder; none means the general log.
    const std::optional<std::string>& fileName() const { return fileName_; }
    void setFileName(std::optional<std::string> name) { fileName_ = std::move(name); }

    // The recipients, read afresh from the setting.
    static std::vector<std::string> recipients();
    // "<title>:<%+f, %+f>\n" for every location, then "\n\n".
    static std::string reportBody();
    // "<the current moment in the file-name format> Plinkora.log".
    static std::string attachmentName();

    // The composer when the device can send mail, else the mail link.
    void sendSendLogReport();
    // The mail with the log attached, presented over the page.
    void displayComposerSheet();
    // Hands "mailto:<recipients>?subject=Plinkora%20Log%20file&body=" to the system.
    void launchMailAppOnDevice();
    // Leaves the page.
    void cancelSend();
    // Closes the composer and leaves the page, whatever the result.
    void mailComposeControllerDidFinishWithResult(platform::MailComposeViewController& composer,
                                                  platform::MailComposeResult result, const std::string& error) override;

protected:
    void confirmed() override { sendSendLogReport(); }
    void cancelled() override { cancelSend(); }

private:
    std::optional<std::string> fileName_;
    // The composer while it is open (it is told of nothing once the page goes).
    std::weak_ptr<platform::MailComposeViewController> composer_;
};
