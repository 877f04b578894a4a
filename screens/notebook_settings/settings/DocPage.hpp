#pragma once
// One help topic: a document of the application bundle ("<name>.doc", HTML
// in the project's own words) shown in a web view with the bundle folder as
// its base, or, for topic 0, the tutorial video (an embedded player of the
// tutorial video setting, kept at 16:9). The topics, by index, with their
// titles and documents, are the table in DocPage.cpp. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/NavigationController.hpp"
#include "platform/ScrollView.hpp"
#include "platform/WebView.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

class DocPage : public PZNavigationBarTitleCustomViewController, public platform::ScrollViewDelegate {
public:
    static constexpr int kVideoTopic = 0;

    // The page of a topic (an index out of range reads as the video).
    DocPage(const std::string& nibName, int topic);
    explicit DocPage(const std::string& nibName) : DocPage(nibName, kVideoTopic) {}

    // The page of a topic, from "DocPage" or "DocPage_iPad": the tablet's
    // settings detail pane, else pushed, animated, on the settings stack.
    static std::shared_ptr<DocPage> displayDocPage(int topic);

    static int topicCount();
    // A topic's English title, and its document's base name (none for the video).
    static std::string englishTitle(int topic);
    static std::optional<std::string> documentName(int topic);
    // The page the video topic loads.
    static std::string videoHTML();
    // The document of a topic, read whole; none when it cannot be read.
    static std::optional<std::string> documentHTML(const std::string& fileString);

    int topic() const { return topic_; }
    const std::string& docTitle() const { return docTitle_; }
    const std::string& fileString() const { return fileString_; }
    const std::shared_ptr<platform::WebView>& myWebView() const { return myWebView_; }
    const std::shared_ptr<platform::NavigationBar>& navBar() const { return navBar_; }

    void loadView() override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;

private:
    int topic_ = kVideoTopic;
    std::string docTitle_, fileString_;
    std::shared_ptr<platform::WebView> myWebView_;
    std::shared_ptr<platform::NavigationBar> navBar_;
};
