/*
 * Turns the note of a task or a notebook page into a web page, measures the same text on its own
 * and lays the views out from that measure. When the observed record's note changes, the page is
 * loaded again and updateNoteViewAnimated chooses the views to show, sets the frames and posts the
 * new size. The method height also sets expanded_ and showAll_, so the layout code calls it before
 * reading them. With both records set, the task is the one shown. Taps come back as load requests,
 * sorted in webViewShouldStartLoadWithRequest.
 */
#include "screens/editing/PZNoteViewController.hpp"

#include <unicode/regex.h>

#include <algorithm>
#include <cmath>

#include "app/MasterViewController.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Paths.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Window.hpp"
#include "screens/editing/Note.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZLocalization.hpp"
#include "store/Notebook.hpp"
#include "store/Task.hpp"
#include "store/TaskTexts.hpp"
#include "ui/PZDirectionIndicatorView.hpp"

namespace {

const char* const kNoteFile = "PZNoteView";

// The noteView div covers the whole page, so a tap on plain text or empty space runs its onclick.
// The address there has to stay equal to kNoteTapAddress, which is compared as a whole string;
// otherwise taps no longer open the editor.
const char* const kPageHeader =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">\n"
    "<html>\n<head>\n<style type=\"text/css\">\n"
    "body {font: 11pt Arial;color: #262623; padding: 0; margin: 0; word-break:break-word;overflow: hidden;"
    "-webkit-text-size-adjust: none;-webkit-tap-highlight-color: #FFF;}\n"
    "ul,ol { margin-top: 0px; margin-bottom: -10px;}\n"
    "li { margin:-8px 0px -8px 0px;padding:0px; }\n"
    "#noteView {position: absolute; top: 0; left: 0; width: 100%; height: 100%; overflow: hidden;}\n"
    "</style>\n</head>\n<body>\n"
    "<div style=\"align: left;a:active {color:#FFFFFF; }\" id=\"noteView\" "
    "onclick=\"document.location='http://null/'\">";
const char* const kPageFooter = "\n</div>\n</body>\n</html>\n";

// Has to follow the font in kPageHeader: heights are measured with this one, while the web view
// draws with that one. The page's 11pt is 11 * 4 / 3 = 14.67 CSS pixels, and 15 lies just above
// it.
platform::Font noteFont() { return platform::Font::withName("ArialMT", 15); }

// Japanese kana, Han ideographs and related forms; compiled once (null when
// the pattern cannot be made: then no line counts as such).
const icu::RegexPattern* cjkPattern() {
    static const icu::RegexPattern* pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        icu::RegexPattern* compiled = icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8("\\p{Hiragana}|\\p{Katakana}|\\p{Han}|[\\u2E80-\\u2FD5]|[\\uFF5F-\\uFF9F]"),
            UREGEX_CASE_INSENSITIVE, parseError, status);
        if (U_FAILURE(status)) {
            delete compiled;
            return static_cast<icu::RegexPattern*>(nullptr);
        }
        return compiled;   // kept for the life of the process
    }();
    return pattern;
}

// The matcher refers to input without copying it, so input is declared first and destroyed last. A
// matcher that could not be made is null, hence the status test before find; the answer is then
// false.
bool containsCJK(const std::string& text) {
    const icu::RegexPattern* pattern = cjkPattern();
    if (!pattern) return false;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    return U_SUCCESS(status) && matcher->find();
}

// Sizes the views for an empty note: the root starts at -400 and is 446 tall, which leaves the 46
// that height gives without text. The list returned holds the root alone; the other views live
// through their parents and the members filled by setViews.
std::vector<std::shared_ptr<platform::Object>> buildNoteView(platform::Object* owner) {
    auto* area = dynamic_cast<PZNoteViewController*>(owner);
    auto view = std::make_shared<platform::View>(platform::Rect(0, -400, 320, 446));
    auto noteView = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 446));
    auto addNote = std::make_shared<platform::Button>(platform::Rect(10, 408, 300, 30));
    addNote->setTitle(PZLocalization::localizedString("Add Note"));
    auto container = std::make_shared<platform::View>(platform::Rect(0, 407, 296, 0));
    auto webView = std::make_shared<platform::WebView>(platform::Rect(16, 0, 280, 0));
    // Read out as the note it shows; a touch on it opens the note editor.
    webView->setAccessibilityLabel(PZLocalization::localizedString("Note"));
    container->addSubview(webView);
    auto line = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 1));
    auto showAll = std::make_shared<platform::Button>(platform::Rect(0, 0, 280, 21));
    auto indicator = std::make_shared<PZDirectionIndicatorView>(platform::Rect(290, 0, 20, 21));
    for (auto& v : std::vector<std::shared_ptr<platform::View>>{addNote, container, line, showAll, indicator})
        noteView->addSubview(v);
    view->addSubview(noteView);
    if (area) area->setViews(view, noteView, addNote, showAll, container, indicator, line, webView);
    return {view};
}

}  // namespace

PZNoteViewController::PZNoteViewController() : platform::ViewController(kNoteFile) {
    if (!platform::InterfaceFile::exists(kNoteFile)) platform::InterfaceFile::registerBuilder(kNoteFile, &buildNoteView);
    showAllTitle_ = PZLocalization::localizedString("Show all");
}

// The observer's closure holds a bare this, so it has to go with the object. The web view is
// shared and may live longer; its delegate is cleared unless another has taken that place.
PZNoteViewController::~PZNoteViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (webView_ && webView_->delegate() == this) webView_->setDelegate(nullptr);
}

void PZNoteViewController::setViews(std::shared_ptr<platform::View> view, std::shared_ptr<platform::View> noteView,
                                    std::shared_ptr<platform::Button> addNote, std::shared_ptr<platform::Button> showAll,
                                    std::shared_ptr<platform::View> container,
                                    std::shared_ptr<PZDirectionIndicatorView> indicator,
                                    std::shared_ptr<platform::View> line, std::shared_ptr<platform::WebView> webView) {
    setView(std::move(view));
    noteView_ = std::move(noteView);
    addNoteButton_ = std::move(addNote);
    showAllButton_ = std::move(showAll);
    webViewContainer_ = std::move(container);
    directionIndicator_ = std::move(indicator);
    line_ = std::move(line);
    webView_ = std::move(webView);
}

void PZNoteViewController::viewDidLoad() {
    if (webView_) webView_->setDelegate(this);
    if (addNoteButton_)
        addNoteButton_->addTarget(this, [this](platform::Control&) { addEditNoteAction(); },
                                  platform::ControlEventTouchUpInside);
    if (showAllButton_)
        showAllButton_->addTarget(this, [this](platform::Control&) { expandNoteAction(); },
                                  platform::ControlEventTouchUpInside);
}

// Drops the earlier subscription first, so a change of record does not leave the old one followed
// too. For a page the sender is null, and noteModifiedNotification compares the notification's
// object instead.
void PZNoteViewController::observe(const void* sender, const char* name) {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    center.addObserver(name, sender, [this](const platform::Notification& n) { noteModifiedNotification(n); }, this);
}

void PZNoteViewController::setTask(std::shared_ptr<Task> task) {
    task_ = std::move(task);
    // A new task starts unmeasured and so opens collapsed, even if the one before it was expanded.
    expanded_ = 0;
    observe(task_.get(), NotificationTaskModified);
    if (task_) loadNote();
}

void PZNoteViewController::setNotebookPage(std::shared_ptr<Notebook> page) {
    notebookPage_ = std::move(page);
    // With a task set its subscription stays, as observe would replace it.
    if (!task_) observe(nullptr, NotificationNotebookUpdated);
    if (notebookPage_) loadNote();
}

std::optional<std::string> PZNoteViewController::note() const {
    if (task_) return task_->note();
    if (notebookPage_) return notebookPage_->note();
    return std::nullopt;
}

std::optional<std::string> PZNoteViewController::pageHTML() const {
    if (!task_ && !notebookPage_) return std::nullopt;
    std::string body = task_ ? TaskTexts::noteEncodedForHTML(*task_) : notebookPage_->noteEncodedForHTML();
    return std::string(kPageHeader) + "\n" + body + "\n" + kPageFooter;
}

void PZNoteViewController::loadNote() {
    view();   // the web view comes with the interface file
    auto html = pageHTML();
    if (webView_ && html) webView_->loadHTMLString(*html, "file://" + platform::Paths::bundle() + "/");
}

// Below 60000 the text is measured as one block: the whole lines it fills plus one, all at 25 if
// one such character occurs anywhere. From 60000 on each wrapped line is judged alone and one
// point is added. For three lines, one with a Han character, a block of three line heights gives
// (3 + 1) * 25 = 100, and the second rule gives 25 + 19 + 19 + 1 = 64.
float PZNoteViewController::textHeight(const std::string& note, float width) {
    const platform::Font font = noteFont();
    if (PZDevice::systemVersion() < 60000) {
        float lineHeight = containsCJK(note) ? 25 : 19;
        platform::Size size = platform::TextMeasure::sizeWithFont(note, font, platform::Size{width, 1e9});
        float lines = std::floor(static_cast<float>(size.height / font.lineHeight()));
        return lineHeight * (lines + 1);
    }
    float sum = 0;
    for (const std::string& line : platform::TextMeasure::lines(note, font, width)) sum += containsCJK(line) ? 25 : 19;
    return sum + 1;
}

float PZNoteViewController::height() {
    showAll_ = false;
    auto text = note();
    if (!text || text->empty()) return 46;
    // One point narrower than the web view: a width of 320 gives 279 here, and 320 - 24 - 16 = 280
    // in calculateNewViewRect. Change these margins together, or the text wraps differently from
    // what was measured.
    float width = static_cast<float>(view()->bounds().size.width) - 41;
    float h = textHeight(*text, width);
    float result;
    if (!task_) {
        result = h + 22;
    } else {
        if (expanded_ == 0) expanded_ = 1;
        if (expanded_ == 2) {
            showAll_ = true;
            result = h + 43;
        } else {
            result = h + 22;
            // The test is on the height without the bar. By the per-line rule, eight lines of 19
            // give 153 + 22 = 175 and no bar; nine give 172 + 22 = 194, so the area becomes 176
            // with the bar. The min yields 176 here, since h is at least 169.
            if (result >= 191) {
                result = std::min(h + 43, 176.0f);
                showAll_ = true;
            }
        }
    }
    return std::max(std::floor(result), 46.0f);
}

platform::Rect PZNoteViewController::calculatedWebViewRect() {
    float width = static_cast<float>(view()->bounds().size.width);
    auto text = note();
    if (!text || text->empty()) return platform::Rect(0, 5, width - 16, 0);
    // Has to run before the next line, which reads the state it sets. What is taken off below is
    // what height added, so an expanded note gets its text height back, while a collapsed one with
    // a bar keeps 176 - 43 = 133, seven lines of 19.
    float area = height();
    bool bar = task_ && (expanded_ == 2 || (expanded_ == 1 && showAll_));
    float x = webViewContainer_ ? static_cast<float>(webViewContainer_->frame().origin.x) : 0;
    // The view reaches 400 points above the note's visible top.
    return platform::Rect(x, 400 + 7, width - 24, area - (bar ? 43 : 22));
}

// Works out the frames without setting them; table is left untouched when there is no table view.
// With a height of 46 and a table of 200, the view is 646 tall from -400 and the table starts at
// 446 inside it, which is 46 below the visible top.
void PZNoteViewController::calculateNewViewRect(platform::Rect& viewRect, platform::Rect& table, platform::Rect& note,
                                                 platform::Rect& webContainer, platform::Rect& webRect) {
    float a = height();
    platform::Rect frame = view()->frame();
    viewRect = platform::Rect(frame.origin.x, -400, frame.size.width, a + tableHeight_ + 400);
    if (tableView_) {
        platform::Rect t = tableView_->frame();
        table = platform::Rect(t.origin.x, a + 400, t.size.width, tableHeight_);
    }
    note = platform::Rect(noteView_ ? noteView_->frame().origin.x : 0, 0, frame.size.width, a + 400);
    platform::Rect web = calculatedWebViewRect();
    webContainer = platform::Rect(0, web.origin.y, web.size.width, web.size.height);
    webRect = platform::Rect(16, 0, webContainer.size.width - 16, web.size.height);
}

void PZNoteViewController::applyFrames() {
    platform::Rect viewRect, table, noteRect, container, web;
    calculateNewViewRect(viewRect, table, noteRect, container, web);
    view()->setFrame(viewRect);
    if (tableView_) tableView_->setFrame(table);
    if (noteView_) noteView_->setFrame(noteRect);
    if (webViewContainer_) webViewContainer_->setFrame(container);
    if (webView_) {
        webView_->setFrame(web);
        webView_->setNeedsDisplay();
    }
}

void PZNoteViewController::setTableViewHeight(float height, bool animated) {
    // Stored first, because both the frames and the posted size read it.
    tableHeight_ = height;
    applyFrames();   // animations complete at once here: the end frames are the same
    notifyAndSizeNoteView();
}

void PZNoteViewController::setNoteViewHeight(bool animated) {
    applyFrames();
    notifyAndSizeNoteView();
}

void PZNoteViewController::updateNoteViewAnimated(bool animated) {
    view();
    auto text = note();
    float area = height();   // sets showAll
    (void)area;
    auto hide = [](const std::shared_ptr<platform::View>& v, bool hidden) {
        if (v) v->setHidden(hidden);
    };
    // The layout still runs for an empty note: it may just have been emptied, and the table then
    // has to move up to 46.
    if (!text || text->empty()) {
        hide(addNoteButton_, false);
        hide(showAllButton_, true);
        hide(webViewContainer_, true);
        hide(directionIndicator_, true);
        hide(line_, true);
        setNoteViewHeight(animated);
        return;
    }
    std::string title = PZLocalization::localizedString("Show all");
    int direction = 0;
    if (task_) {
        if (expanded_ == 2) {
            title = PZLocalization::localizedString("Collapse");
            direction = -1;
        } else if (showAll_) {
            direction = 1;
        }
        hide(addNoteButton_, true);
        hide(showAllButton_, !showAll_);
        hide(line_, !showAll_);
    } else {
        hide(addNoteButton_, true);
        hide(showAllButton_, true);
        hide(line_, true);
        hide(directionIndicator_, true);
    }
    // For a page this is false: height clears showAll_ and sets it again in the task branch alone.
    if (showAll_) {
        hide(directionIndicator_, false);
        if (directionIndicator_) directionIndicator_->setSortAccessoryType(direction);
        if (showAllButton_) showAllButton_->setTitle(title);
        showAllTitle_ = title;
    } else {
        hide(directionIndicator_, true);
    }
    hide(webViewContainer_, false);
    setNoteViewHeight(animated);
}

void PZNoteViewController::notifyAndSizeNoteView() {
    platform::Dictionary info;
    info["size"] = platform::sizeValue(platform::Size{view()->frame().size.width, height() + tableHeight_ + 10});
    platform::NotificationCenter::defaultCenter().post(NotificationDetailViewDidChangeSize, nullptr, std::move(info));
}

void PZNoteViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    loadNote();
}

void PZNoteViewController::viewDidAppear(bool animated) {
    platform::ViewController::viewDidAppear(animated);
    platform::Dictionary info;
    platform::Size size = view()->frame().size;
    // The same size that notifyAndSizeNoteView posts, taken from the frame set by applyFrames.
    // That frame holds 400 points above the visible top, so taking off 390 leaves the 10 extra:
    // 646 - 390 = 256 = 46 + 200 + 10.
    info["size"] = platform::sizeValue(platform::Size{size.width, size.height - 390});
    platform::NotificationCenter::defaultCenter().post(NotificationDetailViewDidChangeSize, nullptr, std::move(info));
}

void PZNoteViewController::expandNoteAction() {
    if (expanded_ == 1) expanded_ = 2;
    else if (expanded_ == 2) expanded_ = 1;
    else return;
    updateNoteViewAnimated(true);
}

void PZNoteViewController::noteModifiedNotification(const platform::Notification& notification) {
    // The record is the notification's object (Task::taskFromNotification,
    // Notebook::pageFromNotification).
    const void* shown = task_ ? static_cast<const void*>(task_.get()) : static_cast<const void*>(notebookPage_.get());
    if (!shown || notification.object != shown) return;
    auto fields = notification.userInfo.find(ModifiedFieldsKey);
    if (fields == notification.userInfo.end() || !fields->second.isArray()) return;
    bool noteChanged = false;
    for (const auto& field : fields->second.array())
        if (field.stringValue() == "note") noteChanged = true;
    if (!noteChanged) return;
    // The controller may be gone by the time the closure runs. Locking the weak pointer first
    // tells whether it is, and keeps it alive through both calls on this.
    std::weak_ptr<platform::Object> weak = weak_from_this();
    platform::RunLoop::main().performOnMain(
        [weak, this] {
            auto keep = weak.lock();
            if (!keep) return;
            loadNote();
            updateNoteViewAnimated(true);
        },
        true);
}

void PZNoteViewController::addEditNoteAction() {
    if (task_) noteEditor_ = Note::noteWithTask(task_);
    else if (notebookPage_) noteEditor_ = Note::noteWithNotebook(notebookPage_);
    else return;
    platform::ViewController* presenter = parentController_;
    if (platform::Device::isPad()) {
        noteEditor_->setModalPresentationStyle(platform::ModalPresentationStyle::PageSheet);
        auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
        if (task_ && coordinator.masterTaskViewController()) presenter = coordinator.masterTaskViewController().get();
        else if (!task_ && coordinator.noteBookNavigationController())
            presenter = coordinator.noteBookNavigationController().get();
    }
    // Reached with null when there is no host and, on a pad, no coordinator screen either; the
    // note area then presents the editor itself.
    if (!presenter) presenter = this;
    presenter->presentModalViewController(noteEditor_, true);
}

bool PZNoteViewController::webViewShouldStartLoadWithRequest(platform::WebView&, const std::string& url,
                                                            platform::WebViewNavigationType type) {
    if (url.rfind("file:", 0) == 0) return true;   // the page itself
    // A link lies inside the div whose onclick goes to this address, so one tap can bring two
    // requests. Opening the link sets lastWasURI_, and the next request for this address uses the
    // flag up instead of opening the editor.
    if (url == kNoteTapAddress) {
        bool fromLink = lastWasURI_;
        lastWasURI_ = false;
        if (!fromLink) addEditNoteAction();
        return false;
    }
    // Only a link the user tapped goes to the system; nothing else loads.
    if (type == platform::WebViewNavigationType::LinkClicked) {
        platform::Application::openURL(url);
        lastWasURI_ = true;
    }
    return false;
}
