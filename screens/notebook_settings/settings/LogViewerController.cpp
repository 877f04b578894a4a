/*
 * Shows a log's text in a read-only view and keeps it current while the page is on screen. Each
 * appearance refills the text, registers for log writes and scrolls to the end; disappearing or
 * being destroyed ends the registration. A write notification takes the same refill and scroll
 * path, moved to the main thread first when it arrives on another.
 */
#include "screens/notebook_settings/settings/LogViewerController.hpp"

#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "shell/FileLoggerBase.hpp"
#include "shell/PZFileLogger.hpp"
#include "shell/PZLocalization.hpp"
#include "ui/PZStyle.hpp"

LogViewerController::LogViewerController(const std::string& nibName)
    : PZNavigationBarTitleCustomViewController(nibName) {}

LogViewerController::~LogViewerController() { stopObserving(); }

std::shared_ptr<LogViewerController> LogViewerController::displayLogViewerWithFileName(
    std::optional<std::string> fileName) {
    auto viewer = std::make_shared<LogViewerController>(PZStyle::isTablet() ? "LogViewer_iPad" : "LogViewer");
    // Set before the page is displayed, because its appearance reads the log chosen by this name.
    viewer->setFileName(std::move(fileName));
    SettingsPage::display(viewer, true);
    return viewer;
}

// The text view filling the view (the layout of the interface file).
void LogViewerController::loadView() {
    auto root = SettingsPage::makeRootView();
    textView_ = std::make_shared<platform::TextView>(root->bounds());
    textView_->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    textView_->setEditable(false);
    root->addSubview(textView_);
    setView(root);
}

void LogViewerController::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    setTitle(PZLocalization::localizedString("Sync Log"));
}

void LogViewerController::viewWillAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillAppear(animated);
    showLogFile();
    // Drops any earlier registration, so a repeated appearance does not refresh twice per write.
    stopObserving();
    // Held weakly, so a refresh still queued after the viewer is gone finds null and does nothing.
    std::weak_ptr<platform::ViewController> self = sharedController();
    platform::NotificationCenter::defaultCenter().addObserver(
        FileLoggerDidLogData, nullptr,
        [self](const platform::Notification&) {
            auto refresh = [self] {
                if (auto viewer = std::dynamic_pointer_cast<LogViewerController>(self.lock())) viewer->logFileDidChange();
            };
            if (platform::RunLoop::isMainThread())
                refresh();
            else
                platform::RunLoop::main().post(refresh);
        },
        this);
    scrollToEnd();
}

void LogViewerController::viewWillDisappear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillDisappear(animated);
    stopObserving();
}

void LogViewerController::showLogFile() {
    // Asks for the view first, so that loadView has made textView_ before it is filled.
    view();
    std::optional<std::string> text =
        fileName_ ? PZFileLogger::logFileContents(*fileName_) : FileLogger::sharedFileLogger().logFileContents();
    textView_->setText(text.value_or(""));
}

void LogViewerController::logFileDidChange() {
    showLogFile();
    scrollToEnd();
}

void LogViewerController::scrollToEnd() {
    const long length = platform::TextInput::utf16Length(textView_->text());
    // Targets the last UTF-16 unit: length 5 gives location 4, length 1. Empty text is skipped, as
    // its location would be -1.
    if (length > 0) textView_->scrollRangeToVisible(platform::Range{length - 1, 1});
}

void LogViewerController::stopObserving() {
    platform::NotificationCenter::defaultCenter().removeObserver(this, FileLoggerDidLogData);
}
