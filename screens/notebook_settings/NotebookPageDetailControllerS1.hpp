#pragma once
// The notebook page screen of one page. From the moment its view is loaded it
// redraws its page data on NotificationSyncVisible, which the coordinator
// posts before every tab change. (Its contents come with the notebook screens.)

#include <cstdint>
#include <memory>

#include "platform/ViewController.hpp"

namespace platform {
class NavigationController;
}

class NotebookPageDetailControllerS1 : public platform::ViewController {
public:
    explicit NotebookPageDetailControllerS1(std::uint32_t pageID);
    ~NotebookPageDetailControllerS1() override;

    // Opens the page's screen: in the tablet's notebook detail pane, or pushed
    // onto the given stack. Nothing for a row id that is not a stored page.
    static std::shared_ptr<NotebookPageDetailControllerS1> showNotebookPageWithID(
        std::int32_t rowid, const std::shared_ptr<platform::NavigationController>& navigationController);

    std::uint32_t pageID() const { return pageID_; }
    // Redraws the page data (observer of NotificationSyncVisible).
    void refreshScreenData();
    int refreshCount() const { return refreshCount_; }

    void viewDidLoad() override;

private:
    std::uint32_t pageID_;
    int refreshCount_ = 0;
};
