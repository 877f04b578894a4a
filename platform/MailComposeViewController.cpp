#include "platform/MailComposeViewController.hpp"

#include <algorithm>
#include <map>

#include "platform/Label.hpp"
#include "platform/OutsideEvents.hpp"

namespace platform {

namespace {

struct Recorders {
    bool canSendMail = true;
    std::vector<RecordedMail> mails;
    std::map<std::string, bool> services;
    std::vector<RecordedPost> posts;
};

Recorders& recorders() {
    static auto* r = new Recorders();
    return *r;
}

}  // namespace

RecordingComposer::RecordingComposer(const std::string& title, const std::string& sendTitle)
    : NavigationController(std::make_shared<ViewController>()) {
    ViewController* root = topViewController();
    root->setTitle(title);
    root->navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel, [this](BarButtonItem&) { pressCancel(); }));
    root->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
        sendTitle, BarButtonItemStyle::Done, [this](BarButtonItem&) { pressSend(); }));
}

void RecordingComposer::pressSend() {
    if (finished_) return;
    finished_ = true;
    auto keep = shared_from_this();
    finish(true);
}

void RecordingComposer::pressCancel() {
    if (finished_) return;
    finished_ = true;
    auto keep = shared_from_this();
    finish(false);
}

MailComposeViewController::MailComposeViewController() : RecordingComposer("New Message", "Send") {}

bool MailComposeViewController::canSendMail() { return recorders().canSendMail; }
void MailComposeViewController::setCanSendMail(bool can) { recorders().canSendMail = can; }

void MailComposeViewController::setMessageBody(const std::string& body, bool isHTML) {
    mail_.body = body;
    mail_.isHTML = isHTML;
}

void MailComposeViewController::addAttachmentData(Data data, const std::string& mimeType, const std::string& fileName) {
    mail_.attachments.push_back({std::move(data), mimeType, fileName});
}

std::vector<RecordedMail> MailComposeViewController::sentMails() { return recorders().mails; }

void MailComposeViewController::reset() {
    recorders().mails.clear();
    recorders().canSendMail = true;
}

void MailComposeViewController::finish(bool send) {
    if (send) {
        recorders().mails.push_back(mail_);
        std::string to;
        for (const auto& r : mail_.to) to += (to.empty() ? "" : ", ") + r;
        OutsideEvents::note("(mail sent" + (to.empty() ? std::string() : " to " + to) + ": " + mail_.subject + ")");
    }
    if (delegate_)
        delegate_->mailComposeControllerDidFinishWithResult(*this, send ? MailComposeResult::Sent
                                                                        : MailComposeResult::Cancelled, "");
}

ComposeViewController::ComposeViewController(std::string serviceType)
    : RecordingComposer(serviceType == kServiceTypeFacebook ? "Facebook" : "Tweet", "Post") {
    post_.serviceType = std::move(serviceType);
}

bool ComposeViewController::isAvailableForServiceType(const std::string& type) {
    auto it = recorders().services.find(type);
    return it != recorders().services.end() && it->second;
}

void ComposeViewController::setAvailableForServiceType(const std::string& type, bool available) {
    recorders().services[type] = available;
}

bool ComposeViewController::setInitialText(const std::string& text) {
    if (isFinished()) return false;
    post_.text = text;
    return true;
}

bool ComposeViewController::addImageNamed(const std::string& name) {
    post_.images.push_back(name);
    return true;
}

bool ComposeViewController::addURL(const std::string& url) {
    post_.urls.push_back(url);
    return true;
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
    if (completion_) completion_(send ? ComposeResult::Done : ComposeResult::Cancelled);
}

}  // namespace platform
