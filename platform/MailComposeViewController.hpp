#pragma once
// The mail composer and the share sheets. Headless: each is a small
// navigation screen with Cancel and Send (or Post) buttons that shows what
// would go out (recipients, subject and body; a share sheet's text and
// links), an HTML body as the reader would see it; pressing a button ends
// it, tells its owner and, when sent, records what would have gone out.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/NavigationController.hpp"
#include "platform/Value.hpp"

namespace platform {

// The common part: a root screen titled by the composer with the two buttons.
class RecordingComposer : public NavigationController {
public:
    RecordingComposer(const std::string& title, const std::string& sendTitle);
    // Pressing the buttons (the driver taps them by title).
    void pressSend();
    void pressCancel();
    bool isFinished() const { return finished_; }

protected:
    virtual void finish(bool send) = 0;
    // The lines the screen shows, top to bottom (a long one wraps).
    virtual std::vector<std::string> shownTexts() const = 0;
    // Shows shownTexts() again; the setters call it after each change.
    void refresh();

private:
    bool finished_ = false;
    std::vector<std::shared_ptr<View>> shown_;
};

enum class MailComposeResult { Cancelled, Saved, Sent, Failed };

class MailComposeViewController;

class MailComposeDelegate {
public:
    virtual ~MailComposeDelegate() = default;
    virtual void mailComposeControllerDidFinishWithResult(MailComposeViewController& composer, MailComposeResult result,
                                                          const std::string& error) {}
};

struct MailAttachment {
    Data data;
    std::string mimeType;
    std::string fileName;
};

struct RecordedMail {
    std::string subject;
    std::vector<std::string> to, cc, bcc;
    std::string body;
    bool isHTML = false;
    std::vector<MailAttachment> attachments;
};

class MailComposeViewController : public RecordingComposer {
public:
    MailComposeViewController();
    // Whether the device has a mail account (yes unless set).
    static bool canSendMail();
    static void setCanSendMail(bool can);

    MailComposeDelegate* mailComposeDelegate() const { return delegate_; }
    void setMailComposeDelegate(MailComposeDelegate* d) { delegate_ = d; }
    void setSubject(const std::string& s);
    void setToRecipients(std::vector<std::string> r);
    void setCcRecipients(std::vector<std::string> r);
    void setBccRecipients(std::vector<std::string> r);
    void setMessageBody(const std::string& body, bool isHTML);
    void addAttachmentData(Data data, const std::string& mimeType, const std::string& fileName);
    const RecordedMail& mail() const { return mail_; }

    // The mails sent since the last reset.
    static std::vector<RecordedMail> sentMails();
    static void reset();

protected:
    void finish(bool send) override;
    // "To: ...", "Cc: ...", "Bcc: ..." when set, "Subject: ...", the body
    // (an HTML body as plain text) and one line per attachment: "(attached
    // <name>, <type>, <size> bytes)". A sent mail is noted as "(mail sent to
    // <recipients>: <subject>)", each attachment added as "; attached <name>, ...".
    std::vector<std::string> shownTexts() const override;

private:
    MailComposeDelegate* delegate_ = nullptr;
    RecordedMail mail_;
};

enum class ComposeResult { Cancelled, Done };

struct RecordedPost {
    std::string serviceType;
    std::string text;
    std::vector<std::string> images;
    std::vector<std::string> urls;
};

// A share sheet for a social service ("twitter", "facebook").
class ComposeViewController : public RecordingComposer {
public:
    static constexpr const char* kServiceTypeTwitter = "twitter";
    static constexpr const char* kServiceTypeFacebook = "facebook";
    explicit ComposeViewController(std::string serviceType);
    // Whether an account of the service is set up (no unless set).
    static bool isAvailableForServiceType(const std::string& type);
    static void setAvailableForServiceType(const std::string& type, bool available);

    const std::string& serviceType() const { return post_.serviceType; }
    bool setInitialText(const std::string& text);
    bool addImageNamed(const std::string& name);
    bool addURL(const std::string& url);
    // Told when the sheet ends; the owner then dismisses it. Without a
    // handler the sheet dismisses itself.
    void setCompletionHandler(std::function<void(ComposeResult)> handler) { completion_ = std::move(handler); }
    const RecordedPost& post() const { return post_; }

    static std::vector<RecordedPost> sentPosts();
    static void reset();

protected:
    void finish(bool send) override;
    // The text, then one line per link and per image.
    std::vector<std::string> shownTexts() const override;

private:
    RecordedPost post_;
    std::function<void(ComposeResult)> completion_;
};

}  // namespace platform
