/*
 * Shows one notebook page: a tappable top area with title, folder and dates, above a scroller that
 * holds the note's own controller. The page is known in two ways: as an object kept since
 * construction, which the display reads, and by its row id, which the actions and the deletion
 * checks look up in the store again. loadView builds the views, viewDidLoad hands them the page
 * and subscribes to the notifications, and later changes lead to updateLayout, which fits the
 * scroller under the title's current height. When the page is gone from the store the screen takes
 * itself away through goAway, out of the tablet's detail pane or off the phone's stack.
 */
#include "screens/notebook_settings/NotebookPageDetailControllerS1.hpp"

#include <algorithm>
#include <cmath>

#include "app/MasterViewController.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/RunLoop.hpp"
#include "platform/TabBarController.hpp"
#include "platform/Window.hpp"
#include "screens/editing/FieldDetailEditor.hpp"
#include "screens/editing/PZNoteBackup.hpp"
#include "screens/editing/PZNoteViewController.hpp"
#include "screens/notebook_settings/NotebookDetailEditorViewController.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/ShellNotifications.hpp"
#include "store/Notebook.hpp"
#include "store/Tag.hpp"
#include "sync/SyncBarController.hpp"
#include "ui/PZStyle.hpp"
#include "ui/SaveFailureAlert.hpp"
#include "ui/UIViewControllerNavigation.hpp"

using platform::Rect;

namespace {

// The height of the tablet's own title bar above the top area.
constexpr double kTabletBarHeight = 44;

// The title label's height for a page name in a cell of that width: the
// name wrapped within (width - 63) by 1000 in the label's font.
double titleHeight(const std::string& name, const platform::Font& font, double width) {
    // The 63 points must stay equal to the 20 + 43 that sizeForString takes off, or the cell and
    // the screen would wrap the same name differently. A 320-point cell leaves 257, the title
    // label's starting width.
    return std::ceil(platform::TextMeasure::sizeWithFont(name, font, platform::Size{width - 63, 1000}).height);
}

}  // namespace

// --- the top area -----------------------------------------------------------------------------

NotebookDetailTopCell::NotebookDetailTopCell() : PZCustomButtonView(Rect(0, 0, 320, 48)) {
    // The frames fit a 320-point cell with a one-line title 22 points high. layoutSubviews later
    // keeps their x positions and widths and moves the lower row down as the title grows.
    const PZStyle& style = PZStyle::pzStyle();
    title_ = std::make_shared<platform::Label>(Rect(10, 4, 257, 22));
    title_->setFont(style.noteTitleFont());
    title_->setLineBreakMode(platform::LineBreakMode::WordWrap);
    title_->setNumberOfLines(0);
    folderIcon_ = std::make_shared<platform::ImageView>(Rect(10, 28, 14, 14));
    folderIcon_->setImage(style.displayListIconForType(1, 3));
    folderName_ = std::make_shared<platform::Label>(Rect(28, 26, 110, 18));
    dateAdded_ = std::make_shared<platform::Label>(Rect(140, 26, 80, 18));
    dateModified_ = std::make_shared<platform::Label>(Rect(225, 26, 85, 18));
    for (const auto& label : {folderName_, dateAdded_, dateModified_}) label->setFont(platform::Font::systemFont(11));
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{title_, folderIcon_, folderName_,
                                                                                  dateAdded_, dateModified_})
        addSubview(view);
}

void NotebookDetailTopCell::setNote(std::shared_ptr<Notebook> page) {
    // Pages are compared by pointer, so an edit inside the same object is not noticed here;
    // refreshScreenData forces a layout pass for that case. A null page is accepted and blanks the
    // texts.
    if (page == note_) return;
    note_ = std::move(page);
    setNeedsLayout();
    layoutIfNeeded();
}

platform::Size NotebookDetailTopCell::sizeForString(const std::optional<std::string>& text, platform::Size limit,
                                                    bool) {
    // A missing name answers the minimum height with no width; updateLayout, which uses only the
    // height, relies on this when there is no page.
    if (!text) return platform::Size{0, 44};
    const double width = limit.width - 20 - 43;
    const platform::Size measured =
        platform::TextMeasure::sizeWithFont(*text, PZStyle::pzStyle().noteTitleFont(), platform::Size{width, limit.height});
    // The 22 points are for the row under the title. A name measuring 22 high gives 44, one
    // measuring 40 gives 62, and anything shorter than 22 still gets 44.
    return platform::Size{width, std::max(44.0, std::ceil(measured.height) + 22)};
}

void NotebookDetailTopCell::layoutSubviews() {
    // Layout also refills every text from the page, so asking for a layout pass is how the cell is
    // refreshed after its page or the folder preference changes.
    PZCustomButtonView::layoutSubviews();
    const std::string name = note_ ? note_->name().value_or("") : "";
    title_->setText(name);
    // Folder 0 means the page is in no folder and gets the localized text instead of a looked-up
    // name. Without a page, or with the preference off, the name is emptied and the icon hidden,
    // while the dates keep their places.
    if (note_ && PZPrefs::showFolder()) {
        folderName_->setText(note_->folder() == 0 ? localized("No Folder") : note_->folderName());
        folderIcon_->setHidden(false);
    } else {
        folderName_->setText("");
        folderIcon_->setHidden(true);
    }
    dateAdded_->setText(note_ ? note_->pzDateAdded().localizedShortDateDescription() : "");
    dateModified_->setText(note_ ? note_->pzDateModified().localizedShortDateDescription() : "");
    // The label's own font is measured here and the style's title font in sizeForString. The
    // constructor sets the one from the other, and the two heights agree only while that holds.
    const double h = titleHeight(name, title_->font(), frame().width());
    Rect t = title_->frame();
    t.size.height = h;
    title_->setFrame(t);
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{folderIcon_, folderName_,
                                                                                  dateAdded_, dateModified_}) {
        Rect f = view->frame();
        // The icon sits 2 points lower than the labels beside it. With the title at y 4 and 22
        // high, the labels go to 28 and the icon to 30.
        f.origin.y = t.y() + h + (view == folderIcon_ ? 4 : 2);
        view->setFrame(f);
    }
    Rect f = frame();
    f.size.height = h + 26;
    // The cell sizes itself from within its own layout pass, so the frame is set only when the
    // height really differs; a pass that changes nothing leaves it alone. A 22-point title gives
    // 48, the same as sizeForString's 44 plus the 4 that updateLayout adds.
    if (std::fabs(frame().height() - f.height()) > 0.01) setFrame(f);
}

// --- making and showing -------------------------------------------------------------------------

NotebookPageDetailControllerS1::NotebookPageDetailControllerS1(std::uint32_t pageID)
    : NotebookPageDetailControllerS1(Notebook::findNotebookWithID(pageID)) {
    // The constructor delegated to leaves the id at 0 when no page was found. The requested id is
    // put back here, so the screen may hold an id without a page object, and code using
    // notebookPage_ has to check it.
    pageID_ = pageID;
}

NotebookPageDetailControllerS1::NotebookPageDetailControllerS1(std::shared_ptr<Notebook> page)
    : PZNavigationBarTitleCustomViewController(PZStyle::pzStyle().notebookDetailNIBName()),
      notebookPage_(std::move(page)) {
    pageID_ = notebookPage_ ? notebookPage_->rowid() : 0;
}

NotebookPageDetailControllerS1::~NotebookPageDetailControllerS1() {
    // The observers were registered under this pointer and their handlers capture it, so they must
    // be gone before the object is.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // An alert still open must not call back into a screen that is gone.
    platform::AlertView::forgetDelegate(this);
    // The note controller is shared and may outlive this screen, and it was given a plain pointer
    // to it in loadView.
    if (noteController_) noteController_->setParentController(nullptr);
}

std::shared_ptr<NotebookPageDetailControllerS1> NotebookPageDetailControllerS1::showNotebookPageWithID(
    std::int32_t rowid, const std::shared_ptr<platform::NavigationController>& navigationController) {
    // Ids of 0 and below are turned away before the cast, which would turn a negative one into a
    // large unsigned id.
    if (rowid <= 0) return nullptr;
    auto page = Notebook::findNotebookWithID(static_cast<std::uint32_t>(rowid));
    if (!page) return nullptr;
    auto screen = std::make_shared<NotebookPageDetailControllerS1>(std::move(page));
    screen->setNavController(navigationController);
    if (platform::Device::isPad()) {
        if (auto container = PZPlinkoraSingleton::sharedPZPlinkora().masterNoteBookViewController())
            container->displayDetail(screen);
        // A tablet without its notebook container still answers the screen, made but not shown, as
        // the phone branch does when it has no stack.
        return screen;
    }
    if (!navigationController) return screen;
    // One page screen on top at a time: the one there makes way.
    if (dynamic_cast<NotebookPageDetailControllerS1*>(navigationController->topViewController()))
        navigationController->popViewControllerAnimated(false);
    // This comes after the pop, so that going back from the new page leads to what lay under the
    // old one. The push is not animated when AppState says so.
    navigationController->pushViewController(screen, AppState::sharedAppState().shouldAnimateControllerPushes());
    return screen;
}

std::shared_ptr<platform::NavigationController> NotebookPageDetailControllerS1::navController() const {
    // Only a weak reference is held, since the stack owns its screens and a strong one back would
    // keep both alive. The answer is null once the stack is gone.
    return std::dynamic_pointer_cast<platform::NavigationController>(navController_.lock());
}

void NotebookPageDetailControllerS1::setNavController(const std::shared_ptr<platform::NavigationController>& stack) {
    navController_ = stack;
}

std::shared_ptr<Notebook> NotebookPageDetailControllerS1::shownPage() const {
    // The store is asked on each call, so a null answer tells that the page has been deleted,
    // which the object in notebookPage_ cannot tell.
    return pageID_ == 0 ? nullptr : Notebook::findNotebookWithID(pageID_);
}

// --- keeping up to date ---------------------------------------------------------------------------

void NotebookPageDetailControllerS1::refreshScreenData() {
    // Notifications and syncs can ask for a refresh at any time; without a loaded view there is
    // nothing to bring up to date.
    if (!isViewLoaded()) return;
    if (noteView_) {
        noteView_->setNeedsLayout();
        noteView_->layoutIfNeeded();
        if (notebookPage_) noteView_->setAccessibilityLabel(notebookPage_->accessibilityLabel());
    }
    updateLayout();
}

void NotebookPageDetailControllerS1::refreshScreenData(const platform::Notification& notification) {
    // Stays -1 when the notification names no page. The page id is unsigned and widened to 64 bits
    // for the comparison, so -1 cannot match it.
    std::int64_t id = -1;
    for (const char* key : {NotebookID, "noteID"}) {
        auto found = notification.userInfo.find(key);
        if (found != notification.userInfo.end()) {
            id = found->second.integerValue();
            break;
        }
    }
    const bool samePage = pageID_ != 0 && id == static_cast<std::int64_t>(pageID_);
    // Deletion is handled before the refresh, which would otherwise lay out a page that no longer
    // exists.
    if (samePage && notification.name == NotificationNotebookDeleted) {
        goAway();
        return;
    }
    // A settings change carries no need for a matching id, because the folder preference alters
    // what the top area shows for any page.
    if (samePage || notification.name == NotificationSettingsChanged) refreshScreenData();
}

void NotebookPageDetailControllerS1::syncDone() {
    // Catches a page that went away during the sync, by looking it up again instead of relying on
    // a deletion notification with its id.
    if (pageID_ != 0 && !shownPage()) goAway();
}

void NotebookPageDetailControllerS1::syncMe() {
    if (pageID_ == 0) return;
    // Only a page listed as dirty is sent, so leaving an unchanged page starts no sync.
    for (const auto& page : Notebook::findDirtyNotebooks())
        if (page && page->rowid() == pageID_) {
            SyncBarController::sharedController().syncNote(static_cast<std::int32_t>(pageID_));
            return;
        }
}

void NotebookPageDetailControllerS1::goAway() {
    // Leaving the pane or the stack may drop the last reference to this screen, so one is held
    // until the method returns.
    auto keep = weak_from_this().lock();
    if (platform::Device::isPad()) {
        // The pane is emptied only while it still shows this screen; another page displayed there
        // in the meantime stays.
        if (auto container = PZPlinkoraSingleton::sharedPZPlinkora().masterNoteBookViewController())
            if (container->currentDetailViewController() == this) container->displayDetail(nullptr);
        return;
    }
    platform::NavigationController* stack = navigationController();
    if (!stack) return;
    const auto& screens = stack->viewControllers();
    // The search starts at 1 because the root has no screen below it to return to. Popping to the
    // one before also removes whatever lies above this screen: with list, page and editor on the
    // stack, the page is found at 1 and the list remains.
    for (std::size_t i = 1; i < screens.size(); ++i)
        if (screens[i].get() == this) {
            stack->popToViewController(screens[i - 1].get(), true);
            return;
        }
}

// --- what a tap opens -------------------------------------------------------------------------------

void NotebookPageDetailControllerS1::editTitleAction() {
    if (!notebookPage_) return;
    NotebookDetailEditorViewController::presentNotebookPageDetailEditor(notebookPage_, noteView_.get());
    // Marks that a screen of our own is being opened, so that viewDidAppear does not ask about a
    // leftover backup on the way back.
    setModalPushed(true);
}

void NotebookPageDetailControllerS1::shouldEditFolder() {
    if (!notebookPage_) return;
    auto stack = navController();
    // The editor is kept in a member so that it lives on after this method returns. The stack is
    // passed as a plain pointer and is null when it no longer exists.
    propertyEditorController_ =
        FieldDetailEditor::notebookPageFieldDetailEditorForPage(notebookPage_, stack.get(), nullptr);
    setModalPushed(true);
}

// --- actions ------------------------------------------------------------------------------------------

void NotebookPageDetailControllerS1::actionButtonPressed() {
    if (!shownPage()) return;
    if (platform::Device::isPad())
        if (auto container = PZPlinkoraSingleton::sharedPZPlinkora().masterNoteBookViewController())
            container->displayDetail(sharedController());
    // A second tap while the menu is up must not begin another one over it.
    if (actionMenu_.isVisible()) return;
    platform::ActionSheet& sheet = actionMenu_.begin(localized("Actions"));
    // add answers the button's position, which the sheet needs to mark it, while the code given to
    // it is what runAction compares. Buttons can therefore be reordered without touching
    // runAction.
    sheet.setDestructiveButtonIndex(actionMenu_.add(localized("Delete Note"), kActionDelete));
    actionMenu_.add(localized("Clone Note"), kActionClone);
    sheet.setCancelButtonIndex(actionMenu_.add(localized("Cancel"), kActionCancel));
    // From the action button on a tablet, the tab bar on a phone.
    actionMenu_.show(platform::Device::isPad());
}

void NotebookPageDetailControllerS1::runAction(int code) {
    auto keep = weak_from_this().lock();   // deleting leaves the screen
    // The cancel code matches neither branch and so does nothing.
    if (code == kActionClone) cloneNotebook();
    else if (code == kActionDelete) deleteNotebook();
}

void NotebookPageDetailControllerS1::cloneNotebook() {
    if (auto page = shownPage()) page->clone();
}

void NotebookPageDetailControllerS1::deleteNotebook() {
    auto page = shownPage();
    if (!page) return;
    // Read before the deletion, as the server id is still needed once the page is gone from the
    // store.
    const auto pzid = static_cast<std::int32_t>(page->pzid());
    // Not deleted (the store said why): the page stays.
    if (!SaveFailureAlert::deleteOrShowFailure(*page, "The note could not be deleted.")) return;
    // The queued deletion is sent by the server id; a page never synced has nothing to send.
    if (pzid != 0) SyncBarController::sharedController().syncNoteDeletion(pzid);
    goAway();
}

// --- the leftover backup ----------------------------------------------------------------------------

void NotebookPageDetailControllerS1::alertViewClickedButtonAtIndex(platform::AlertView& alert, int buttonIndex) {
    // Answers from an alert other than the backup question are ignored. The member is then
    // emptied, because viewDidAppear asks again only when no alert is held.
    if (&alert != backupAlert_.get()) return;
    backupAlert_.reset();
    // "No" was given as the cancel button and "Yes" as the only other one, which makes index 1
    // "Yes". It opens the note's editor; the other answer discards the backup.
    if (buttonIndex == 1) {
        if (noteController_) noteController_->addEditNoteAction();
        return;
    }
    // The check makes the page's file the current one before it goes.
    if (PZNoteBackup::sharedObject().noteBackupExistsForNotebookPageWithID(static_cast<std::int32_t>(pageID_)))
        PZNoteBackup::sharedObject().destroyBackupFile();
}

std::optional<StateItem> NotebookPageDetailControllerS1::controllerState() {
    return AppState::notebookPageWithID(static_cast<std::int32_t>(pageID_));
}

// --- layout -----------------------------------------------------------------------------------------

void NotebookPageDetailControllerS1::updateLayout() {
    // Needs the views and the note controller from loadView. The note's height must be current
    // when this runs, since the scroller's content is computed from it.
    if (!isViewLoaded() || !noteController_) return;
    const bool tablet = platform::Device::isPad();
    const double width = view()->bounds().width();
    const double n = noteController_->height();
    // The 4 points are the gap above the title. A one-line title 22 high gives 44 + 4 = 48, a
    // wrapped one of 40 gives 62 + 4 = 66.
    const double h =
        NotebookDetailTopCell::sizeForString(notebookPage_ ? notebookPage_->name() : std::nullopt,
                                             platform::Size{width, 1000}, true)
            .height +
        4;
    Rect top = noteView_->frame();
    top.size.height = h;
    noteView_->setFrame(top);
    const double t = tablet ? kTabletBarHeight : 0;
    const double b = tablet ? 64 : 52;
    // The scroller begins where the top area ends (the artwork's 9-point
    // overlap would set the two side by side in the terminal).
    scroller_->setFrame(Rect(scroller_->frame().x(), h + t, width,
                             PZDevice::verticalScreenDimension() - (h + b - 4 + 44)));
    // The content is kept at least 5 points taller than the frame, so that even a short note can
    // be scrolled. On a phone with a screen height of 480 and h at 48, the frame is 480 - 140 =
    // 340 high and the content at least 345.
    scroller_->setContentSize(platform::Size{width, std::max(n + h, scroller_->frame().height() + 5)});
    noteController_->setTableViewHeight(0, false);
    if (auto container = PZPlinkoraSingleton::sharedPZPlinkora().masterNoteBookViewController())
        container->setDetailHeight(static_cast<float>(n - 20 + h));
}

void NotebookPageDetailControllerS1::detailSizeChanged(const platform::Notification& notification) {
    // A notification without a size is ignored, as is one that comes before the scroller exists.
    // The 5 extra points are the same minimum that updateLayout keeps.
    auto size = notification.userInfo.find("size");
    if (size == notification.userInfo.end() || !scroller_) return;
    const platform::Size s = platform::sizeFromValue(size->second);
    scroller_->setContentSize(platform::Size{s.width, std::max(s.height, scroller_->frame().height() + 5)});
}

// --- the screen's life ---------------------------------------------------------------------------------

void NotebookPageDetailControllerS1::loadView() {
    // Frames set here are provisional: updateLayout replaces those of the top area and the
    // scroller once the page's title is known. The top area is made first because the scroller is
    // placed by its height.
    const Rect frame = platform::Screen::applicationFrame();
    const double w = platform::Device::isPad() ? 365 : frame.width();
    const double t = platform::Device::isPad() ? kTabletBarHeight : 0;
    auto root = std::make_shared<platform::View>(Rect(0, 0, w, frame.height()));
    root->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    if (platform::Device::isPad()) {
        // The tablet's file has its own title bar, which carries the action button.
        auto bar = std::make_shared<platform::NavigationBar>();
        bar->setFrame(Rect(0, 0, w, kTabletBarHeight));
        bar->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
        auto item = std::make_shared<platform::NavigationItem>();
        bar->setItems({item});
        setNavigationTitleItem(item);
        actionButton_ = std::make_shared<platform::BarButtonItem>(
            platform::BarButtonSystemItem::Action, [this](platform::BarButtonItem&) { actionButtonPressed(); });
        item->setRightBarButtonItem(actionButton_);
        root->addSubview(bar);
    }
    noteView_ = std::make_shared<NotebookDetailTopCell>();
    noteView_->setFrame(Rect(0, t, w, noteView_->frame().height()));
    noteView_->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    noteView_->addTarget(this, [this](platform::Control&) { editTitleAction(); }, platform::ControlEventTouchUpInside);
    root->addSubview(noteView_);
    scroller_ = std::make_shared<platform::ScrollView>(Rect(0, t + noteView_->frame().height(), w,
                                                             frame.height() - t - noteView_->frame().height()));
    root->addSubview(scroller_);
    noteController_ = std::make_shared<PZNoteViewController>();
    // A plain pointer back to this screen, which the destructor clears.
    noteController_->setParentController(this);
    noteController_->view()->setFrame(Rect(0, -400, w, 446));
    scroller_->addSubview(noteController_->view());
    setView(root);
}

void NotebookPageDetailControllerS1::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    setTitle(localized("Note Details"));
    // Both halves get the same object, so the top area and the note show one page. Without a page
    // they stay as loadView made them.
    if (notebookPage_) {
        noteView_->setNote(notebookPage_);
        noteController_->setNotebookPage(notebookPage_);
    }
    // The tablet's button was already put in its own bar by loadView; the phone uses the item of
    // the stack's bar.
    if (!platform::Device::isPad()) {
        actionButton_ = std::make_shared<platform::BarButtonItem>(
            platform::BarButtonSystemItem::Action, [this](platform::BarButtonItem&) { actionButtonPressed(); });
        navigationItem().setRightBarButtonItem(actionButton_);
    }
    // Subscribing comes last, when the views that the handlers touch exist and hold the page.
    observe();
}

void NotebookPageDetailControllerS1::observe() {
    // Every handler is registered under this screen, so the single removeObserver in the
    // destructor drops them all.
    auto& center = platform::NotificationCenter::defaultCenter();
    // A sync deletes pages on its worker thread and the store posts there:
    // the screen hears it on the main thread.
    auto refresh = [this](const platform::Notification& n) {
        if (platform::RunLoop::isMainThread()) {
            refreshScreenData(n);
            return;
        }
        // The screen may be gone by the time the main thread gets to this, so the queued block
        // holds a weak reference and its own copy of the notification, and does nothing if the
        // lock fails.
        std::weak_ptr<platform::Object> weak = weak_from_this();
        platform::RunLoop::main().performOnMain(
            [weak, n] {
                if (auto self = std::dynamic_pointer_cast<NotebookPageDetailControllerS1>(weak.lock()))
                    self->refreshScreenData(n);
            },
            false);
    };
    center.addObserver(NotificationNotebookDeleted, nullptr, refresh, this);
    center.addObserver(NotificationNotebookUpdated, nullptr, refresh, this);
    center.addObserver(NotificationSettingsChanged, nullptr, refresh, this);
    center.addObserver(NotificationSyncDone, nullptr, [this](const platform::Notification&) { syncDone(); }, this);
    center.addObserver(NotificationDetailViewDidChangeSize, nullptr,
                       [this](const platform::Notification& n) { detailSizeChanged(n); }, this);
    center.addObserver(NotificationSyncVisible, nullptr, [this](const platform::Notification&) {
        ++refreshCount_;
        // The page is handed to the sync first, then the display is refreshed.
        syncMe();
        refreshScreenData();
    }, this);
}

void NotebookPageDetailControllerS1::viewWillAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillAppear(animated);
    // Comes before updateLayout, which reads the note controller's height.
    noteController_->updateNoteViewAnimated(false);
    if (notebookPage_) noteView_->setAccessibilityLabel(notebookPage_->accessibilityLabel());
    if (platform::Device::isPad()) {
        Rect f = scroller_->frame();
        f.size.height = PZDevice::verticalScreenDimension() - 158;
        scroller_->setFrame(f);
    }
    updateLayout();
}

void NotebookPageDetailControllerS1::viewDidAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewDidAppear(animated);
    // The backup check stands last on purpose: it changes which backup file is the current one, so
    // it must run only when the question can really be asked. That rules out a restore, a return
    // from an editor opened here, a screen without a page id and an alert that is already open.
    if (!AppState::sharedAppState().restoring() && !modalPushed() && pageID_ != 0 && !backupAlert_ &&
        PZNoteBackup::sharedObject().noteBackupExistsForNotebookPageWithID(static_cast<std::int32_t>(pageID_))) {
        backupAlert_ = platform::AlertView::create(
            localized("Note"),
            localized("It looks like the last edit you made to this task's note didn't get saved. Would you like to "
                      "restore?"),
            this, localized("No"), {localized("Yes")});
        backupAlert_->show();
    }
    // The mark covers one return only; the next appearance may ask about a backup again.
    setModalPushed(false);
}

void NotebookPageDetailControllerS1::viewDidDisappear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewDidDisappear(animated);
    // Gone from its stack (or from the detail pane): a changed page goes to the sync.
    if (UIViewControllerNavigation::viewHasBeenPopped(*this)) syncMe();
}

std::vector<platform::ViewController*> NotebookPageDetailControllerS1::visibleChildViewControllers() const {
    // Empty until loadView has made the note controller.
    if (!noteController_) return {};
    return {noteController_.get()};
}

bool NotebookPageDetailControllerS1::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    // The rotation lock applies to phones only; a tablet turns regardless of the preference.
    if (platform::Device::isPad() || !PZPrefs::lockRotation()) return true;
    return o == platform::InterfaceOrientation::Portrait;
}

namespace {
bool notebookTabSelected() {
    // Without a tab bar the answer is no, and the rotation methods then leave the layout alone.
    auto tabs = PZPlinkoraSingleton::sharedPZPlinkora().tabBarController();
    return tabs && tabs->selectedIndex() == 1;
}
}  // namespace

void NotebookPageDetailControllerS1::willRotateToInterfaceOrientation(platform::InterfaceOrientation o,
                                                                      double duration) {
    PZNavigationBarTitleCustomViewController::willRotateToInterfaceOrientation(o, duration);
    // The phone lays out before the turn and the tablet after it, in
    // didRotateFromInterfaceOrientation. updateLayout takes the width from the view's bounds at
    // that moment.
    if (!platform::Device::isPad() && notebookTabSelected()) updateLayout();
}

void NotebookPageDetailControllerS1::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    PZNavigationBarTitleCustomViewController::didRotateFromInterfaceOrientation(from);
    if (platform::Device::isPad() && notebookTabSelected()) updateLayout();
}
