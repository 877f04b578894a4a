#include "screens/notebook_settings/settings/PurgeDataController.hpp"

#include <functional>
#include <optional>
#include <utility>

#include "app/MasterViewController.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "lists/SavedSearch.hpp"
#include "platform/Font.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Clock.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/Window.hpp"
#include "services/PZLocalNotifications.hpp"
#include "shell/HeldEvents.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/ShellNotifications.hpp"
#include "store/Context.hpp"
#include "store/DBDatabase.hpp"
#include "store/DBTransaction.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/Location.hpp"
#include "store/Notebook.hpp"
#include "store/Pref.hpp"
#include "store/QueuedDelete.hpp"
#include "store/Tag.hpp"
#include "store/Task.hpp"
#include "sync/SyncBarController.hpp"
#include "sync/TaskFieldsAsRead.hpp"
#include "ui/PZStyle.hpp"
#include "values/PZValueText.hpp"

namespace {

constexpr double kToolbarHeight = 44;
constexpr double kContentHeight = 480;
constexpr double kLabelLeft = 20;

struct Layout {
    double labelWidth, switchLeft;
};
constexpr Layout kPortrait{280, 113};
constexpr Layout kLandscape{440, 200};

std::shared_ptr<platform::Label> makeLabel(const char* english, double y, double height, double fontSize) {
    auto label = std::make_shared<platform::Label>(platform::Rect(kLabelLeft, y, kPortrait.labelWidth, height));
    label->setText(localized(english));
    label->setFont(platform::Font::systemFont(fontSize));
    label->setNumberOfLines(0);
    return label;
}

// The switch under its label, spoken as the label reads.
std::shared_ptr<platform::Switch> makeSwitch(const platform::Label& label, double y) {
    auto control = std::make_shared<platform::Switch>(platform::Rect(kPortrait.switchLeft, y, 79, 27));
    control->setAccessibilityLabel(label.text());
    return control;
}

// A confirmed purge not yet done or said, kept on disk (its kind) from the
// confirmation on: a process that ends before says so at its next launch.
constexpr const char* kPurgeWaitingKey = "PurgeWaiting";

void keepPurgeWaiting(std::optional<PurgeDataController::Purge> which) {
    auto& defaults = platform::UserDefaults::standard();
    if (which)
        defaults.setInteger(kPurgeWaitingKey, static_cast<std::int64_t>(*which));
    else
        defaults.removeObject(kPurgeWaitingKey);
    defaults.synchronize();
}

// The alert that holds the screen from a confirmation to the purge's report
// (null while no purge waits).
std::shared_ptr<platform::AlertView>& waitingAlert() {
    static std::shared_ptr<platform::AlertView> shown;
    return shown;
}

// One deletion of a purge: what it deletes, by name, and the deleting.
struct Deletion {
    const char* name;
    std::function<bool()> run;
};

template <class Record>
Deletion everyRowOf(const char* name) {
    return {name, [] { return Record::destroyAll(); }};
}

// `kept`: how many completed tasks the purge keeps, their changes perhaps
// not on the service yet (kept only while a user is logged in: without one
// nothing will ever send them).
std::vector<Deletion> deletionsOf(PurgeDataController::Purge which, std::int64_t confirmedAt, int& kept) {
    using Purge = PurgeDataController::Purge;
    const bool keepUnsent = PZPrefs::isLoginValid();
    switch (which) {
        case Purge::All:
            return {everyRowOf<Context>("Contexts"),   everyRowOf<Folder>("Folders"),
                    everyRowOf<Goal>("Goals"),         everyRowOf<Location>("Locations"),
                    everyRowOf<Notebook>("Notebooks"), everyRowOf<Pref>("Preferences"),
                    everyRowOf<QueuedDelete>("Queued Deletions"), everyRowOf<SavedSearch>("Saved Searches"),
                    everyRowOf<Task>("Tasks")};
        // The tasks deleted are remembered as they were, so that a sync does
        // not bring them back unless they change on the service.
        case Purge::Completed:
            return {{"Completed tasks", [keepUnsent, &kept] {
                         return Task::destroyAllCompletedTasks(keepUnsent, &kept, taskFieldsAsRead);
                     }}};
        case Purge::Old:
            // Counted from the confirmation, not from when the purge gets to run.
            return {{"Tasks completed more than 1 month ago", [confirmedAt, keepUnsent, &kept] {
                         return Task::destroyAllTasksCompletedOver30DaysBefore(confirmedAt, keepUnsent, &kept,
                                                                              taskFieldsAsRead);
                     }}};
        case Purge::None: break;
    }
    return {};
}

}  // namespace

PurgeDataController::PurgeDataController(const std::string& nibName)
    : PZNavigationBarTitleCustomViewController(nibName), SettingsPageState("SettingsPurgeData") {
    setTitle(localized("Purge Data"));
}

PurgeDataController::~PurgeDataController() {
    // The confirmation may still be up: it must not call a page that is gone.
    platform::AlertView::forgetDelegate(this);
}

std::shared_ptr<PurgeDataController> PurgeDataController::purgeDataController() {
    return std::make_shared<PurgeDataController>(PZStyle::isTablet() ? "PurgeData_iPad" : "PurgeData");
}

// ---- the view (the layout of the interface file) ----------------------------------------------------

void PurgeDataController::loadView() {
    auto root = SettingsPage::makeRootView();
    const platform::Rect bounds = root->bounds();
    scrollView_ = std::make_shared<platform::ScrollView>(
        platform::Rect(0, 0, bounds.size.width, bounds.size.height - kToolbarHeight));
    scrollView_->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    root->addSubview(scrollView_);

    labelDescription_ = makeLabel(
        "Caution!  The button at the bottom of the screen will permanently delete information from this device.  "
        "If you want to retain a backup, please be sure to sync with Plinkora before purging data from your device.",
        8, 96, 14);
    labelOld_ = makeLabel("Delete completed tasks older than 1 month", 108, 34, 14);
    switchOld_ = makeSwitch(*labelOld_, 144);
    labelComp_ = makeLabel("Delete all completed tasks", 178, 18, 14);
    switchComp_ = makeSwitch(*labelComp_, 198);
    labelAll_ = makeLabel("Delete ALL tasks, notebooks, folders, contexts, goals, locations and Saved Searches", 232,
                          34, 13);
    switchAll_ = makeSwitch(*labelAll_, 268);
    for (const auto& view : std::vector<std::shared_ptr<platform::View>>{
             labelDescription_, labelOld_, switchOld_, labelComp_, switchComp_, labelAll_, switchAll_})
        scrollView_->addSubview(view);

    toolbar_ = std::make_shared<platform::Toolbar>();
    toolbar_->setFrame(platform::Rect(0, bounds.size.height - kToolbarHeight, bounds.size.width, kToolbarHeight));
    toolbar_->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleTopMargin);
    root->addSubview(toolbar_);
    setView(root);
}

void PurgeDataController::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    std::weak_ptr<platform::ViewController> self = sharedController();
    auto on = [self](auto action) {
        return [self, action](auto&...) {
            if (auto page = std::dynamic_pointer_cast<PurgeDataController>(self.lock())) ((*page).*action)();
        };
    };
    for (const auto& control : {switchOld_, switchComp_, switchAll_})
        control->addTarget(this, on(&PurgeDataController::switchToggled), platform::ControlEventValueChanged);
    purgeButton_ = std::make_shared<platform::BarButtonItem>(
        localized(PZStyle::isTablet() ? "Purge" : "Purge Data Now"), platform::BarButtonItemStyle::Bordered,
        on(&PurgeDataController::purgeButtonPushed));
    auto space = [] { return std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FlexibleSpace); };
    toolbar_->setItems({space(), purgeButton_, space()});
}

void PurgeDataController::viewWillAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillAppear(animated);
    resetControls(false);
    layoutView();
}

void PurgeDataController::resetControls(bool animated) {
    view();
    purgeButton_->setEnabled(false);
    for (const auto& control : {switchOld_, switchComp_, switchAll_}) control->setOn(false, animated);
}

bool PurgeDataController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    return SettingsPage::allowsOrientation(o);
}

void PurgeDataController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    PZNavigationBarTitleCustomViewController::didRotateFromInterfaceOrientation(from);
    layoutView();
}

void PurgeDataController::centerControl(platform::View& control, double x) {
    platform::Rect frame = control.frame();
    frame.origin.x = x;
    control.setFrame(frame);
}

void PurgeDataController::sizeControl(platform::View& control, double width) {
    platform::Rect frame = control.frame();
    frame.size.width = width;
    control.setFrame(frame);
}

void PurgeDataController::layoutView() {
    if (PZStyle::isTablet()) return;
    // The page's own bounds: its frame lies below the bar once it has been shown.
    const platform::Rect frame = view()->bounds();
    scrollView_->setFrame(platform::Rect(0, 0, frame.size.width, frame.size.height - kToolbarHeight));
    scrollView_->setContentSize(platform::Size{frame.size.width, kContentHeight});
    const Layout& layout =
        interfaceOrientation() == platform::InterfaceOrientation::Portrait ? kPortrait : kLandscape;
    for (const auto& label : {labelDescription_, labelOld_, labelComp_, labelAll_}) sizeControl(*label, layout.labelWidth);
    for (const auto& control : {switchOld_, switchComp_, switchAll_}) centerControl(*control, layout.switchLeft);
}

// ---- choosing and confirming --------------------------------------------------------------------------

PurgeDataController::Purge PurgeDataController::chosenPurge() const {
    if (!switchAll_) return Purge::None;
    if (switchAll_->isOn()) return Purge::All;
    if (switchComp_->isOn()) return Purge::Completed;
    if (switchOld_->isOn()) return Purge::Old;
    return Purge::None;
}

void PurgeDataController::switchToggled() { purgeButton_->setEnabled(chosenPurge() != Purge::None); }

void PurgeDataController::purgeButtonPushed() {
    if (purgeWaiting()) return;
    const char* message = nullptr;
    switch (chosenPurge()) {
        case Purge::All: message = "You are trying to permanently delete ALL of your data.  Are you sure?"; break;
        case Purge::Completed:
            message = "You are trying to permanently delete ALL of your completed tasks.  Are you sure?";
            break;
        case Purge::Old:
            message = "You are trying to permanently delete ALL of your tasks that were completed more than 1 month "
                      "ago.  Are you sure?";
            break;
        case Purge::None: return;
    }
    confirmation_ = platform::AlertView::create(localized("Confirm Deletion"), localized(message), this, localized("Cancel"),
                                                {localized("Delete Them")});
    confirmation_->show();
}

void PurgeDataController::alertViewClickedButtonAtIndex(platform::AlertView& alert, int buttonIndex) {
    if (confirmation_.get() == &alert) confirmation_.reset();
    auto keep = sharedController();   // popping must not end this page inside its own call
    if (buttonIndex == 1) {
        const Purge chosen = chosenPurge();
        auto page = std::dynamic_pointer_cast<PurgeDataController>(keep);
        // One purge per confirmation: a second one while a purge waits does nothing.
        if (chosen != Purge::None && page && !purgeWaiting()) page->startPurge(chosen);
    } else {
        SettingsPage::leave(*this);
    }
    resetControls(true);
}

bool PurgeDataController::purgeWaiting() {
    // (An alert taken away with every other, as a new process starts, waits for nothing.)
    return waitingAlert() && waitingAlert()->isVisible();
}

void PurgeDataController::startPurge(Purge chosen) {
    // The purge deletes what is stored as it is confirmed. A sync running now
    // would write records and stamps between the deletes and the reset: it
    // ends first, and its end (an add waits for its answer) is waited for off
    // the main thread. Meanwhile an alert with no button holds the screen, so
    // nothing is made or changed that the purge would then delete.
    const auto confirmedAt = static_cast<std::int64_t>(platform::Clock::shared().now());
    waitingAlert() = platform::AlertView::create(localized("Deleting your data..."), "", nullptr, "");
    waitingAlert()->show();
    keepPurgeWaiting(chosen);
    // What comes from outside meanwhile and would make or change a record (a
    // link that adds a task, say) waits for the report, then is handled.
    HeldEvents::hold("the purge");
    auto page = std::dynamic_pointer_cast<PurgeDataController>(sharedController());
    SyncBarController::sharedController().cancelSyncThen([page, chosen, confirmedAt] {
        if (auto shown = std::exchange(waitingAlert(), nullptr)) shown->dismissWithClickedButtonIndex(0, false);
        const Outcome outcome = purge(chosen, confirmedAt);
        page->finishPurge(outcome);
        // A failure shown to nobody (the application going away) is said at the next launch.
        if (outcome.notDeleted.empty() ||
            platform::Application::applicationState() == platform::Application::kStateActive)
            keepPurgeWaiting(std::nullopt);
        // Also as the application goes away (the quit runs the purge): what
        // was held is handled now, while the database is still open.
        HeldEvents::release();
    });
}

void PurgeDataController::reportPurgeLeftUndone() {
    auto& defaults = platform::UserDefaults::standard();
    if (defaults.objectForKey(kPurgeWaitingKey).isNull() || purgeWaiting()) return;
    keepPurgeWaiting(std::nullopt);
    platform::AlertView::create(localized("Purge Not Done"),
                                localized("The purge you confirmed before Plinkora last ended was not done: your data "
                                     "was not deleted."),
                                nullptr, localized("OK"))
        ->show();
}

// ---- purging -----------------------------------------------------------------------------------------------

PurgeDataController::Outcome PurgeDataController::purge(Purge which, std::int64_t confirmedAt) {
    Outcome outcome;
    const std::vector<Deletion> deletions = deletionsOf(which, confirmedAt, outcome.kept);
    if (deletions.empty()) return outcome;
    {
        DBDatabase::FailureWatch failure;
        // One write for the whole purge: one wait for another program's
        // write, and a purge the database refuses deletes nothing.
        DBTransaction whole(DBDatabase::sharedDB(), DBTransaction::Begin::Immediate);
        for (const Deletion& deletion : deletions)
            if (!whole.isOpen() || !deletion.run()) outcome.notDeleted.push_back(localized(deletion.name));
        platform::Error notKept;
        if (whole.isOpen() && !whole.commit(&notKept)) {
            // Rolled back whole: nothing went.
            outcome.kept = 0;
            outcome.notDeleted.clear();
            for (const Deletion& deletion : deletions) outcome.notDeleted.push_back(localized(deletion.name));
        }
        outcome.reason = !whole.isOpen() ? whole.error() : notKept ? notKept : failure.error();
    }
    // With anything left, the sync stamps and settings stay as they were, so
    // that the next sync still matches what is stored.
    if (which == Purge::All && outcome.notDeleted.empty()) {
        Tag::destroyAll();
        PZLocalNotifications::cancelAllLocalNotifications();
        PZPrefs::resetPreferences();
    }
    Tag::rebuildTagList();
    return outcome;
}

void PurgeDataController::finishPurge(const Outcome& outcome) {
    if (outcome.notDeleted.empty()) {
        std::string message = localized("Your data has been deleted");
        if (outcome.kept == 1)
            message += "\n" + localized("1 completed task was kept: changes to it may not have reached Plinkora yet. Sync, "
                                   "then purge again.");
        else if (outcome.kept > 1)
            message += "\n" + pzvalues::format(localized("%d completed tasks were kept: changes to them may not have reached "
                                                    "Plinkora yet. Sync, then purge again."),
                                               {std::int64_t{outcome.kept}});
        platform::AlertView::create(localized("Success"), message, nullptr, localized("OK"))->show();
    } else {
        std::string names;
        for (const auto& name : outcome.notDeleted) names += (names.empty() ? "" : ", ") + name;
        std::string message = localized("Some of your data could not be deleted:") + " " + names + ".";
        if (outcome.reason) message += "\n" + outcome.reason.localizedDescription();
        platform::AlertView::create(localized("Purge Failed"), message, nullptr, localized("OK"))->show();
    }
    SettingsPage::leave(*this);
    PZPlinkoraSingleton& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    if (PZStyle::isTablet()) {
        for (const auto& master : {coordinator.masterNoteBookViewController(), coordinator.masterTaskViewController()})
            if (master) master->displayDetail(nullptr);
    }
    for (const auto& stack : {coordinator.taskNavigationController(), coordinator.noteBookNavigationController()})
        if (stack) stack->popToRootViewControllerAnimated(false);
    platform::NotificationCenter::defaultCenter().post(NotificationSyncDone);
}
