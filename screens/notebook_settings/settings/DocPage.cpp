/*
 * Shows one help topic in a web view, either the embedded tutorial video or a document from the
 * bundle. A topic number indexes a fixed table, from which the constructor takes the title and the
 * resource name. loadView only lays out the views; viewDidAppear fills them, choosing between
 * videoHTML() and documentHTML() and falling back to a short message when the document can't be
 * read.
 */
#include "screens/notebook_settings/settings/DocPage.hpp"

#include <fstream>
#include <iterator>

#include "platform/Paths.hpp"
#include "screens/notebook_settings/settings/AboutController.hpp"
#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "shell/PZLocalization.hpp"
#include "store/TaskTexts.hpp"
#include "ui/PZStyle.hpp"

namespace {

// The title is the English key for localization, while the document is a resource name without its
// extension. The two can differ: "Deleting Items" opens "Deleting Tasks".
struct Topic {
    const char* title;
    const char* document;   // null: the video
};

// A topic's number is its position here, so inserting or reordering entries changes what existing
// numbers open. The entry with the null document has to stay at DocPage::kVideoTopic.
constexpr Topic kTopics[] = {
    {"Tutorial Video", nullptr},
    {"Alarms", "Alarms"},
    {"Application Badge", "Application Badge"},
    {"Collaboration", "Collaboration"},
    {"Customizing Lists", "Customizing Lists"},
    {"Deleting Items", "Deleting Tasks"},
    {"Due Date Modifiers", "Due Date Modifiers"},
    {"Filters", "Filters"},
    {"Hotlist", "Hotlist"},
    {"Importance", "Importance"},
    {"Locations", "Location"},
    {"Repeating Tasks", "Repeating Tasks"},
    {"Siri & Reminders", "Reminders"},
    {"Subtasks", "Subtasks"},
    {"Synchronization", "Synchronization"},
};
constexpr int kTopicCount = static_cast<int>(std::size(kTopics));

// Keeps table lookups in bounds: with 15 entries, 0 to 14 pass through, while -1 or 15 becomes the
// video topic.
int validTopic(int topic) { return topic >= 0 && topic < kTopicCount ? topic : DocPage::kVideoTopic; }

constexpr double kBarHeight = 44;

}  // namespace

DocPage::DocPage(const std::string& nibName, int topic)
    : PZNavigationBarTitleCustomViewController(nibName), topic_(validTopic(topic)) {
    // Empty for the video topic, which has no document; documentHTML() returns nothing for an
    // empty name.
    fileString_ = documentName(topic_).value_or("");
    docTitle_ = PZLocalization::localizedString(englishTitle(topic_));
    setTitle(docTitle_);
}

int DocPage::topicCount() { return kTopicCount; }

std::string DocPage::englishTitle(int topic) { return kTopics[validTopic(topic)].title; }

std::optional<std::string> DocPage::documentName(int topic) {
    const char* name = kTopics[validTopic(topic)].document;
    return name ? std::optional<std::string>(name) : std::nullopt;
}

std::shared_ptr<DocPage> DocPage::displayDocPage(int topic) {
    auto page = std::make_shared<DocPage>(PZStyle::isTablet() ? "DocPage_iPad" : "DocPage", topic);
    SettingsPage::display(page, true);
    return page;
}

std::string DocPage::videoHTML() {
    std::string address = AboutController::tutorialVideoAddress();
    // Continues an existing query with "&" or starts one with "?", so the player options are valid
    // in either case.
    address += (address.find('?') == std::string::npos ? "?" : "&");
    address += "HD=1&rel=0&showinfo=0&controls=1";
    // Percentage padding is measured against the width, so 56.25% (9/16) keeps a 16:9 area as the
    // page resizes: 320 wide gives 180 high, plus the 25 pixels at the top. The address is escaped
    // because it stands inside an attribute, where its "&" must be written as an entity.
    return "<style>"
           ".videoWrapper { position: relative; padding-bottom: 56.25%; padding-top: 25px; height: 0; }"
           ".videoWrapper iframe { position: absolute; top: 0; left: 0; width: 100%; height: 100%; }"
           "</style>"
           "<div class=\"videoWrapper\"><iframe width=\"100%\" height=\"175\" src=\"" +
           TaskTexts::stringByEscapingForHTML(address) + "\" frameborder=\"0\"></iframe></div>";
}

std::optional<std::string> DocPage::documentHTML(const std::string& fileString) {
    if (fileString.empty()) return std::nullopt;
    const auto bytes = platform::Paths::contentsOfResource(fileString, "doc");
    if (!bytes) return std::nullopt;
    // The bytes are copied as they are, with no conversion of their encoding.
    return std::string(bytes->begin(), bytes->end());
}

// The web view filling the view; on a tablet under a bar of its own (the layout of the interface file).
void DocPage::loadView() {
    auto root = SettingsPage::makeRootView();
    const platform::Rect bounds = root->bounds();
    // Stays 0 on a phone, where the web view takes the full height; on a tablet it starts below
    // the bar and is shorter by the same 44.
    double top = 0;
    if (PZStyle::isTablet()) {
        navBar_ = std::make_shared<platform::NavigationBar>();
        navBar_->setFrame(platform::Rect(0, 0, bounds.size.width, kBarHeight));
        navBar_->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
        navBar_->setItems({std::make_shared<platform::NavigationItem>()});
        root->addSubview(navBar_);
        top = kBarHeight;
    }
    myWebView_ = std::make_shared<platform::WebView>(
        platform::Rect(0, top, bounds.size.width, bounds.size.height - top));
    myWebView_->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    myWebView_->setScalesPageToFit(true);
    root->addSubview(myWebView_);
    setView(root);
}

void DocPage::viewDidAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewDidAppear(animated);
    // On a phone loadView creates no bar, so navBar_ is null here.
    if (navBar_ && navBar_->topItem()) navBar_->topItem()->setTitle(docTitle_);
    if (topic_ == kVideoTopic) {
        myWebView_->loadHTMLString(videoHTML(), "");
        return;
    }
    auto document = documentHTML(fileString_);
    // The bundle path is the base address, so relative references in a document resolve to bundled
    // files. The fallback text is escaped since it is placed within markup.
    myWebView_->loadHTMLString(
        document.value_or("<p>" + TaskTexts::stringByEscapingForHTML(PZLocalization::localizedString(
                                      "This help topic could not be opened.")) +
                          "</p>"),
        platform::Paths::bundle());
}

bool DocPage::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    return SettingsPage::allowsOrientation(o);
}
