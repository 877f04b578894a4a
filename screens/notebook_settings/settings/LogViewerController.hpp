#pragma once
// The log viewer ("Sync Log"): shows one of the application's logs (the
// network log, the error log, or the general log without a name) and follows
// it while it grows: every log write (FileLoggerDidLogData, posted on the
// writing thread, often the sync worker) refills the text from the same log
// and scrolls to its end, always on the main thread. A log that cannot be
// read shows an empty text. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/TextView.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

class LogViewerController : public PZNavigationBarTitleCustomViewController {
public:
    explicit LogViewerController(const std::string& nibName);
    ~LogViewerController() override;

    // The viewer of the log with that base name (none: the general log):
    // the tablet's settings detail pane, else pushed, animated, on the settings stack.
    static std::shared_ptr<LogViewerController> displayLogViewerWithFileName(std::optional<std::string> fileName);

    const std::optional<std::string>& fileName() const { return fileName_; }
    void setFileName(std::optional<std::string> name) { fileName_ = std::move(name); }
    const std::shared_ptr<platform::TextView>& textView() const { return textView_; }

    // Fills the text view from the log.
    void showLogFile();
    // The log grew: the text again, scrolled to its end (handed to the main thread when posted elsewhere).
    void logFileDidChange();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) const override { return true; }

private:
    void scrollToEnd();
    void stopObserving();

    std::optional<std::string> fileName_;
    std::shared_ptr<platform::TextView> textView_;
};
