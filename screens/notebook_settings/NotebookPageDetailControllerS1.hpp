#pragma once
// The notebook page screen of one page. From the moment its view is loaded it
// redraws its page data on NotificationSyncVisible, which the coordinator
// posts before every tab change. (Its contents come with the notebook screens.)

#include <cstdint>

#include "platform/ViewController.hpp"

class NotebookPageDetailControllerS1 : public platform::ViewController {
public:
    explicit NotebookPageDetailControllerS1(std::uint32_t pageID);
    ~NotebookPageDetailControllerS1() override;

    std::uint32_t pageID() const { return pageID_; }
    // Redraws the page data (observer of NotificationSyncVisible).
    void refreshScreenData();
    int refreshCount() const { return refreshCount_; }

    void viewDidLoad() override;

private:
    std::uint32_t pageID_;
    int refreshCount_ = 0;
};
