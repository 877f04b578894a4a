/*
 * Keeps a mail or share sheet as a draft, redraws it after a setter changes it, and ends it once
 * through Send or Cancel. The setters call refresh, which asks the subclass for shownTexts and
 * lays the lines out as labels on the root screen. A press goes through pressSend or pressCancel,
 * guarded by one shared flag, into the subclass's finish. When sending, finish stores the draft in
 * process-wide records and notes an outside event; only then does it tell the owner. The records
 * outlive the composers, so what was sent can be read until the matching reset.
 */
#include "platform/MailComposeViewController.hpp"

#include <algorithm>
#include <map>

#include "platform/Label.hpp"
#include "platform/OutsideEvents.hpp"
#include "platform/WebView.hpp"

namespace platform {

namespace {

// Shared by the whole process. Each composer class resets its own half: the mails with
// canSendMail, or the posts with the services.
struct Recorders {
    bool canSendMail = true;
    std::vector<RecordedMail> mails;
    std::map<std::string, bool> services;
    std::vector<RecordedPost> posts;
};

// Created on first use and never deleted, so it stays usable even while other statics are being
// destroyed at exit.
Recorders& recorders() {
    static auto* r = new Recorders();
    return *r;
}

// "<name>, <type>, <size> bytes", as the composer lists an attachment.
std::string describe(const MailAttachment& a) {
    // One byte reads "1 byte"; 0 and 2 read "0 bytes" and "2 bytes".
    const std::size_t size = a.data.bytes.size();
    return a.fileName + ", " + a.mimeType + ", " + std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

}  // namespace

RecordingComposer::RecordingComposer(const std::string& title, const std::string& sendTitle)
    : NavigationController(std::make_shared<ViewController>()) {
    ViewController* root = topViewController();
    root->setTitle(title);
    // The button handlers capture a plain pointer: a shared one would let the composer, which
    // holds the root screen and its buttons, keep itself alive.
    root->navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel, [this](BarButtonItem&) { pressCancel(); }));
    root->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
        sendTitle, BarButtonItemStyle::Done, [this](BarButtonItem&) { pressSend(); }));
}

void RecordingComposer::refresh() {
    ViewController* root = viewControllers().empty() ? nullptr : viewControllers().front().get();
    if (!root) return;
    // The old labels come off first, otherwise each setter call would stack another set over the
    // last.
    for (auto& view : shown_) view->removeFromSuperview();
    shown_.clear();
    View& content = *root->view();
    constexpr double kLineHeight = 20;
    double y = 0;
    for (const auto& text : shownTexts()) {
        // An empty text takes no row: "To: a", "" and "Subject: b" give labels at y 0 and 20.
        if (text.empty()) continue;
        auto label = std::make_shared<Label>(Rect(0, y, content.bounds().width(), kLineHeight));
        label->setNumberOfLines(0);
        label->setText(text);
        content.addSubview(label);
        shown_.push_back(label);
        y += kLineHeight;
    }
}

void RecordingComposer::pressSend() {
    if (finished_) return;
    // Set before finish runs, so a second press made from the owner's callback returns at once and
    // nothing is recorded twice.
    finished_ = true;
    // The owner may drop its last reference when told of the end; this one keeps the composer
    // alive until finish returns. A shared_ptr must therefore already own the composer when a
    // button is pressed.
    auto keep = shared_from_this();
    finish(true);
}

// Uses the same flag as pressSend, so the first button pressed decides the result.
void RecordingComposer::pressCancel() {
    if (finished_) return;
    finished_ = true;
    auto keep = shared_from_this();
    finish(false);
}

MailComposeViewController::MailComposeViewController() : RecordingComposer("New Message", "Send") {}

bool MailComposeViewController::canSendMail() { return recorders().canSendMail; }
void MailComposeViewController::setCanSendMail(bool can) { recorders().canSendMail = can; }

void MailComposeViewController::setSubject(const std::string& s) {
    mail_.subject = s;
    refresh();
}

void MailComposeViewController::setToRecipients(std::vector<std::string> r) {
    mail_.to = std::move(r);
    refresh();
}

void MailComposeViewController::setCcRecipients(std::vector<std::string> r) {
    mail_.cc = std::move(r);
    refresh();
}

void MailComposeViewController::setBccRecipients(std::vector<std::string> r) {
    mail_.bcc = std::move(r);
    refresh();
}

void MailComposeViewController::setMessageBody(const std::string& body, bool isHTML) {
    mail_.body = body;
    mail_.isHTML = isHTML;
    refresh();
}

void MailComposeViewController::addAttachmentData(Data data, const std::string& mimeType, const std::string& fileName) {
    mail_.attachments.push_back({std::move(data), mimeType, fileName});
    refresh();
}

std::vector<std::string> MailComposeViewController::shownTexts() const {
    auto listed = [](const char* label, const std::vector<std::string>& names) {
        std::string line;
        // The label goes before the first name only: a and b become "To: a, b", and an empty list
        // stays an empty string.
        for (const auto& n : names) line += (line.empty() ? label : ", ") + n;
        return line;
    };
    // The subject line appears even for an empty subject, since its label makes the text
    // non-empty; empty recipient lists and an empty body are dropped by refresh.
    std::vector<std::string> texts{listed("To: ", mail_.to), listed("Cc: ", mail_.cc), listed("Bcc: ", mail_.bcc),
                                   "Subject: " + mail_.subject,
                                   mail_.isHTML ? WebView::plainTextOfHTML(mail_.body) : mail_.body};
    for (const auto& a : mail_.attachments) texts.push_back("(attached " + describe(a) + ")");
    return texts;
}

std::vector<RecordedMail> MailComposeViewController::sentMails() { return recorders().mails; }

void MailComposeViewController::reset() {
    recorders().mails.clear();
    recorders().canSendMail = true;
}

void MailComposeViewController::finish(bool send) {
    if (send) {
        // Recorded before the delegate is called, so a delegate that reads sentMails finds this
        // mail in it.
        recorders().mails.push_back(mail_);
        std::string to;
        for (const auto& r : mail_.to) to += (to.empty() ? "" : ", ") + r;
        std::string attached;
        for (const auto& a : mail_.attachments) attached += "; attached " + describe(a);
        // Without recipients the " to " part is left out, as in "(mail sent: Hello)".
        OutsideEvents::note("(mail sent" + (to.empty() ? std::string() : " to " + to) + ": " + mail_.subject +
                            attached + ")");
    }
    // With no delegate nothing more happens here; unlike the share sheet, the mail composer does
    // not dismiss itself.
    if (delegate_)
        delegate_->mailComposeControllerDidFinishWithResult(*this, send ? MailComposeResult::Sent
                                                                        : MailComposeResult::Cancelled, "");
}

// Any type other than Facebook's is titled "Tweet". The base is built first, so the type is read
// for the title before the body moves it into the draft.
ComposeViewController::ComposeViewController(std::string serviceType)
    : RecordingComposer(serviceType == kServiceTypeFacebook ? "Facebook" : "Tweet", "Post") {
    post_.serviceType = std::move(serviceType);
}

bool ComposeViewController::isAvailableForServiceType(const std::string& type) {
    // Uses find because operator[] would add an entry for a type that was merely asked about; an
    // unknown type counts as unavailable.
    auto it = recorders().services.find(type);
    return it != recorders().services.end() && it->second;
}

void ComposeViewController::setAvailableForServiceType(const std::string& type, bool available) {
    recorders().services[type] = available;
}

bool ComposeViewController::setInitialText(const std::string& text) {
    // Once the sheet has ended its text no longer changes, and the caller learns this from the
    // false result.
    if (isFinished()) return false;
    post_.text = text;
    refresh();
    return true;
}

bool ComposeViewController::addImageNamed(const std::string& name) {
    post_.images.push_back(name);
    refresh();
    return true;
}

bool ComposeViewController::addURL(const std::string& url) {
    post_.urls.push_back(url);
    refresh();
    return true;
}

std::vector<std::string> ComposeViewController::shownTexts() const {
    std::vector<std::string> texts{post_.text};
    for (const auto& u : post_.urls) texts.push_back(u);
    for (const auto& i : post_.images) texts.push_back("(image " + i + ")");
    return texts;
}

std::vector<RecordedPost> ComposeViewController::sentPosts() { return recorders().posts; }

void ComposeViewController::reset() {
    recorders().posts.clear();
    recorders().services.clear();
}

void ComposeViewController::finish(bool send) {
    if (send) {
        recorders().posts.push_back(post_);
        OutsideEvents::note("(posted to " + title() + ")");
    }
    // A handler takes over the closing entirely; with neither a handler nor a presenter, the sheet
    // just stays finished.
    if (completion_)
        completion_(send ? ComposeResult::Done : ComposeResult::Cancelled);
    else if (ViewController* presenter = presentingViewController())
        presenter->dismissModalViewControllerAnimated(true);   // without a handler the sheet closes itself
}

}  // namespace platform
