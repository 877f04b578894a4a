#pragma once
// The settings page "Documentation": the help topics, one disclosure row each
// (settings rows whose group id is the topic's index). A topic opens its
// page (DocPage); the tutorial video first needs an internet connection,
// without one an alert says so and the list stays. The page's reports are
// class-level (one delegate object). Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "ui/PZTableViewController.hpp"

class Documentation : public PZTableViewController, public SettingsPageState {
public:
    Documentation(std::string nibName, std::string title, Groups groups);
    static std::shared_ptr<Documentation> documentationController();
    // The localized titles of the topics, by index.
    static std::vector<std::string> titles();
    // Opens a topic (the video only with a connection).
    static void openTopic(int topic);
    static PZTableViewControllerDelegate& classDelegate();
};
