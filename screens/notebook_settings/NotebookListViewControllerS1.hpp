#pragma once
// The notebook page list screen: the pages of one list (all, recent, or a
// folder's). The factory answers the screen already made for that list while
// one is alive. (The list itself comes with the notebook screens.)

#include <cstdint>
#include <memory>

#include "lists/PZItemDescriptor.hpp"
#include "platform/ViewController.hpp"

namespace platform {
class NavigationController;
}

class NotebookListViewControllerS1 : public platform::ViewController {
public:
    explicit NotebookListViewControllerS1(PZItemDescriptor listItem);

    // The screen of the descriptor: the one it carries, else the one alive
    // for its list, else a new one; the descriptor carries it afterwards.
    static std::shared_ptr<NotebookListViewControllerS1> notebookListViewControllerWithItemDescripter(
        PZItemDescriptor& listItem);
    // Gets or makes the screen and shows it: in the tablet's notebook
    // container, or pushed onto the notebook stack (animated unless a restore replays).
    static void showNotebookListViewControllerWithItemDescripter(PZItemDescriptor& listItem);
    // A new screen of the folder's pages (0: no folder, -1: any folder), shown
    // in the tablet's notebook container or pushed onto the given stack; the
    // folder is recorded as recently used.
    static std::shared_ptr<NotebookListViewControllerS1> showNotebookListControlerForFolder(
        std::int32_t folderID, const std::shared_ptr<platform::NavigationController>& navigationController);
    // Switches this screen to the descriptor's list and group.
    void setDescripter(const PZItemDescriptor& listItem);
    const PZItemDescriptor& descripter() const { return listItem_; }

    // Forgets the screens made so far (tests, as a new process).
    static void forgetScreens();

private:
    PZItemDescriptor listItem_;
};
