#pragma once
// The note area of a task (inside the task details screen) or of a notebook
// page (inside the page detail screen): the note as a small HTML page in a
// web view, measured so that the host can lay its field table out under it;
// a long task note collapses behind a "Show all" bar. A tap on the note
// opens the note editor; a tapped link in the note goes to the system (and
// does not open the editor). Only the page itself loads in the web view:
// any other load that is not a tapped link is refused. The note is escaped
// before it is shown, so markup in it shows as text. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Control.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/ViewController.hpp"
#include "platform/WebView.hpp"

class Note;
class Notebook;
class PZDirectionIndicatorView;
class Task;

// Posted with the user-info key "size" (a size value) when the note area's
// height changes.
inline constexpr const char* NotificationDetailViewDidChangeSize = "NotificationDetailViewDidChangeSize";

class PZNoteViewController : public platform::ViewController, public platform::WebViewDelegate {
public:
    // The address the page's onclick handler goes to: a sentinel, never fetched.
    static constexpr const char* kNoteTapAddress = "http://null/";

    // From the interface file "PZNoteView".
    PZNoteViewController();
    PZNoteViewController(const PZNoteViewController&) = delete;
    PZNoteViewController& operator=(const PZNoteViewController&) = delete;
    ~PZNoteViewController() override;

    // The host (not owned); on a phone the editor is presented from it.
    platform::ViewController* parentController() const { return parentController_; }
    void setParentController(platform::ViewController* c) { parentController_ = c; }

    // Keep the record, follow its note changes and load the page.
    const std::shared_ptr<Task>& task() const { return task_; }
    void setTask(std::shared_ptr<Task> task);
    const std::shared_ptr<Notebook>& notebookPage() const { return notebookPage_; }
    void setNotebookPage(std::shared_ptr<Notebook> page);
    // The task's note, else the page's, else nothing.
    std::optional<std::string> note() const;
    // The whole page shown for the record (nothing without a record).
    std::optional<std::string> pageHTML() const;
    void loadNote();

    // The height the area wants (sets showAll; measures a task note the first time).
    float height();
    // Stores the host table's height and lays everything out.
    void setTableViewHeight(float height, bool animated);
    float tableHeight() const { return tableHeight_; }
    void updateNoteViewAnimated(bool animated);
    void setNoteViewHeight(bool animated);
    // Opens the note editor for the record.
    void addEditNoteAction();
    // The "Show all" / "Collapse" bar.
    void expandNoteAction();

    // 0 not measured, 1 collapsed, 2 expanded (a task note).
    int expanded() const { return expanded_; }
    bool showAll() const { return showAll_; }
    bool lastWasURI() const { return lastWasURI_; }
    // The editor opened last (null before any).
    const std::shared_ptr<Note>& noteEditor() const { return noteEditor_; }

    const std::shared_ptr<platform::View>& noteView() const { return noteView_; }
    const std::shared_ptr<platform::View>& tableView() const { return tableView_; }
    void setTableView(std::shared_ptr<platform::View> v) { tableView_ = std::move(v); }
    const std::shared_ptr<platform::Button>& addNoteButton() const { return addNoteButton_; }
    const std::shared_ptr<platform::Button>& showAllButton() const { return showAllButton_; }
    const std::shared_ptr<platform::View>& webViewContainer() const { return webViewContainer_; }
    const std::shared_ptr<PZDirectionIndicatorView>& directionIndicator() const { return directionIndicator_; }
    const std::shared_ptr<platform::View>& line() const { return line_; }
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    // The interface file's builder hands over its views.
    void setViews(std::shared_ptr<platform::View> view, std::shared_ptr<platform::View> noteView,
                  std::shared_ptr<platform::Button> addNote, std::shared_ptr<platform::Button> showAll,
                  std::shared_ptr<platform::View> container, std::shared_ptr<PZDirectionIndicatorView> indicator,
                  std::shared_ptr<platform::View> line, std::shared_ptr<platform::WebView> webView);

    // The web view's rectangle inside the note view.
    platform::Rect calculatedWebViewRect();
    void calculateNewViewRect(platform::Rect& view, platform::Rect& table, platform::Rect& note,
                              platform::Rect& webContainer, platform::Rect& webView);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    bool webViewShouldStartLoadWithRequest(platform::WebView& view, const std::string& url,
                                           platform::WebViewNavigationType type) override;

    // Height of the text of a note in a width, by the rule of the running
    // system version (lines with a kana or Han character count 25, others 19).
    static float textHeight(const std::string& note, float width);

private:
    void observe(const void* sender, const char* name);
    void noteModifiedNotification(const platform::Notification& notification);
    void notifyAndSizeNoteView();
    void applyFrames();

    platform::ViewController* parentController_ = nullptr;
    std::shared_ptr<Task> task_;
    std::shared_ptr<Notebook> notebookPage_;
    std::shared_ptr<platform::View> noteView_, tableView_, webViewContainer_, line_;
    std::shared_ptr<platform::Button> addNoteButton_, showAllButton_;
    std::shared_ptr<PZDirectionIndicatorView> directionIndicator_;
    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<Note> noteEditor_;
    std::string showAllTitle_;
    float tableHeight_ = 0;
    int expanded_ = 0;
    bool showAll_ = false;
    bool lastWasURI_ = false;
};
