// The task details screen's actions: the "Actions" sheet and what each of
// its buttons does to the task.
//
// Texts that leave the application: the mail body is HTML, every text put
// into it escaped (& < > " ') before the note's line breaks become "<br />";
// the task link and the "mailto:" address escape each value whole (an "&",
// "=", "#" or "?" of a title stays inside its value).

#include <unicode/unistr.h>

#include "app/MasterViewController.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/Window.hpp"
#include "screens/editing/ReassignViewController.hpp"
#include "screens/editing/TaskDetailsViewControllerS1.hpp"
#include "screens/notebook_settings/settings/WebsiteView.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Task.hpp"
#include "store/TaskTexts.hpp"
#include "sync/Network.hpp"
#include "sync/SyncBarController.hpp"
#include "ui/SaveFailureAlert.hpp"

namespace {

using platform::ComposeViewController;

// Goes over text of either origin, localized captions as well as what the user typed.
std::string escaped(const std::string& text) { return TaskTexts::stringByEscapingForHTML(text); }

// An escaped text whose line breaks are HTML line breaks.
std::string escapedWithBreaks(const std::string& text) {
    // Escaping comes first, so the break tags added in this loop keep their angle brackets. In the
    // other order they would be escaped too and appear as text in the mail.
    std::string out;
    for (char c : escaped(text)) {
        if (c == '\n')
            out += "<br />";
        else
            out += c;
    }
    return out;
}

// The short message's length limit, in UTF-16 units.
constexpr int kShortMessageLimit = 140;

}  // namespace

// ---- the sheet ---------------------------------------------------------------------------------

void TaskDetailsViewControllerS1::installActionButton() {
    // The handler holds a plain pointer to the screen. The button is kept in a member because
    // reassignTask later passes it on as the place to present from.
    actionButton_ = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Action,
                                                              [this](platform::BarButtonItem&) { actionButtonPressed(); });
    navigationItem().setRightBarButtonItem(actionButton_, false);
}

// Looks the task up by the kept row id on each call. The result can be null, so the callers below
// test it before doing anything.
std::shared_ptr<Task> TaskDetailsViewControllerS1::shownTask() const { return Task::taskWithID(taskID()); }

void TaskDetailsViewControllerS1::actionButtonPressed() {
    auto task = shownTask();
    if (!task) return;
    if (platform::Device::isPad())
        if (auto master = PZPlinkoraSingleton::sharedPZPlinkora().masterTaskViewController())
            master->displayDetail(sharedController());
    // With the sheet already open, a second press ends here, before a new sheet is begun and
    // filled.
    if (actionMenu_.isVisible()) return;

    platform::ActionSheet& sheet = actionMenu_.begin(localized("Actions"));
    // The positions returned by add are kept because the optional buttons shift what follows them.
    // Cancel is the fourth button when none of the four optional ones applies and the eighth when
    // all of them do.
    const int deleteIndex = actionMenu_.add(
        task->children() > 0 ? localized("Delete Task + Subtasks") : localized("Delete Task"), kActionDelete);
    actionMenu_.add(localized("Email Task"), kActionEmail);
    actionMenu_.add(localized("Clone Task"), kActionClone);
    if (ComposeViewController::isAvailableForServiceType(ComposeViewController::kServiceTypeTwitter))
        actionMenu_.add(localized("Tweet"), kActionTweet);
    if (ComposeViewController::isAvailableForServiceType(ComposeViewController::kServiceTypeFacebook))
        actionMenu_.add(localized("Post to Facebook"), kActionFacebook);
    // Promoting makes sense only for a task that has a parent, and only while subtasks are
    // switched on.
    if (task->parentid() != 0 && PZPrefs::usingSubtasks()) actionMenu_.add(localized("Promote"), kActionPromote);
    // The list may be absent as well as empty, so its presence is tested before its content. A
    // shared task is not offered for reassignment.
    const auto users = PZPrefs::listOfAssignableUsers();
    if (users && !users->empty() && !task->shared()) actionMenu_.add(localized("Reassign Task"), kActionReassign);
    const int cancelIndex = actionMenu_.add(localized("Cancel"), kActionCancel);
    sheet.setDestructiveButtonIndex(deleteIndex);
    sheet.setCancelButtonIndex(cancelIndex);
    // From the action button on a tablet, the tab bar on a phone.
    actionMenu_.show(platform::Device::isPad());
}

// Works on the codes given to the buttons, not on their positions, so adding or leaving out a
// button needs no change here. An unknown code does nothing.
void TaskDetailsViewControllerS1::runAction(int code) {
    if (code == kActionCancel) return;
    auto keep = sharedController();   // deleting leaves the screen
    switch (code) {
        case kActionDelete: deleteTask(); break;
        case kActionEmail: emailTask(); break;
        case kActionClone: cloneTask(); break;
        case kActionPromote: promoteTask(); break;
        case kActionTweet: tweetTask(); break;
        case kActionFacebook: facebookPostTask(); break;
        case kActionReassign: reassignTask(); break;
        default: break;
    }
}

// ---- the actions -------------------------------------------------------------------------------

void TaskDetailsViewControllerS1::deleteTask() {
    auto task = shownTask();
    if (!task) return;
    // Read before the deletion, because it is needed after it, when the record can no longer be
    // asked for its ids.
    const auto pzid = static_cast<std::int32_t>(task->pzid());
    // Not deleted (the store said why): the details stay.
    if (!SaveFailureAlert::deleteOrShowFailure(*task, "The task could not be deleted.")) return;
    // The queued deletion is found by the server id; a task never synced has nothing to send.
    if (pzid != 0) SyncBarController::sharedController().syncTaskDeletion(pzid);
    // Reached only after a successful deletion; a failed one has returned above and leaves the
    // saved state as it was.
    PZPrefs::setSavedStateList(0);
    PZPrefs::setSavedStateSubList(0);
    PZPrefs::setSavedStateiPadDetails(0);
    // A tablet empties the detail pane. A phone pops only if this screen is still on top:
    // closeForDeletedTask may already have left it in answer to the deletion's notification, and a
    // second pop would remove the screen underneath.
    if (platform::Device::isPad()) {
        if (auto master = PZPlinkoraSingleton::sharedPZPlinkora().masterTaskViewController())
            master->displayDetail(nullptr);
    } else if (auto* navigation = navigationController(); navigation && navigation->topViewController() == this) {
        navigation->popViewControllerAnimated(true);
    }
}

std::string TaskDetailsViewControllerS1::taskLinkForTask(const Task& task) {
    // The id in the link is the local row id, not the server's id. A task without a title gives an
    // empty title value.
    return "plinkora://" + WebsiteView::webDomain() + "/task.html?id=" + std::to_string(task.rowid()) +
           "&title=" + Network::encodeStringForURL(task.title().value_or(""));
}

std::string TaskDetailsViewControllerS1::mailBodyForTask(const Task& task) {
    std::string body = escaped(localized("Task")) + ": " + escaped(task.title().value_or("")) + "<br />\n";
    // The value is computed by the caller before the test on present, so folderName, for instance,
    // is called even when the folder is 0 or hidden. Only the writing of the line is conditional.
    auto line = [&body](const char* label, bool present, const std::string& value) {
        if (present) body += std::string(label) + ": " + escaped(value) + "<br />\n";
    };
    // Priority depends on its preference alone, while the lines below also need a value: with due
    // dates shown but none set, no due date line is written.
    line("Priority", PZPrefs::showPriority(), TaskTexts::priorityDescription(task));
    line("Folder", PZPrefs::showFolder() && task.folder() != 0, task.folderName());
    line("Context", PZPrefs::showContext() && task.context() != 0, task.contextName());
    line("Goal", PZPrefs::showGoal() && task.goal() != 0, task.goalName());
    line("Status", PZPrefs::showStatus() && task.status() != 0, TaskTexts::statusDescription(task));
    line("Start Date", PZPrefs::showStartDate() && task.startdate() != 0, TaskTexts::startDateWithFormat(task, 2));
    line("Start Time", PZPrefs::showStartTime() && task.starttime() != 0, TaskTexts::startTimeDescription(task));
    line("Due Date", PZPrefs::showDueDate() && task.duedate() != 0, TaskTexts::dueDateWithFormat(task, 2));
    line("Due Time", PZPrefs::showDueTime() && task.duetime() != 0, TaskTexts::dueTimeDescription(task));
    line("Repeat", PZPrefs::showRepeat() && !task.repeatA().empty(), task.repeatA());
    line("Length", PZPrefs::showLength() && task.duration() != 0, TaskTexts::durationDescription(task));
    line("Tag", PZPrefs::showTag() && !task.tag().empty(), task.tag());
    line("Location", PZPrefs::showLocation() && task.location() != 0, task.locationName().value_or(""));
    // Two escapings for two readers: the title is encoded for the link first, then the whole link
    // is escaped for the HTML attribute. The "&" between id and title thus becomes an entity,
    // which the mail reader turns back into "&".
    body += "<br />\n<a href=\"" + escaped(taskLinkForTask(task)) + "\">Link to iOS App</a>\n";
    const std::string note = task.note().value_or("");
    if (!note.empty()) body += "<br /><br />\n\nNote:<br />\n" + escapedWithBreaks(note) + "<br />\n";
    return body;
}

// Asked once to present the composer and again to dismiss it, so both calls must reach the same
// controller. The pointer is borrowed and is not meant to be stored.
platform::ViewController* TaskDetailsViewControllerS1::composerPresenter() {
    if (platform::Device::isPad())
        if (auto master = PZPlinkoraSingleton::sharedPZPlinkora().masterTaskViewController()) return master.get();
    return this;
}

void TaskDetailsViewControllerS1::emailTask() {
    auto task = shownTask();
    if (!task) return;
    const std::string title = task->title().value_or("");
    const std::string body = mailBodyForTask(*task);
    // Without mail in the application, the same subject and body go into an address with no
    // recipient. No composer is made on this path, so no delegate call follows.
    if (!platform::MailComposeViewController::canSendMail()) {
        platform::Application::openURL("mailto:?subject=" + Network::encodeStringForURL(title) +
                                       "&body=" + Network::encodeStringForURL(body));
        return;
    }
    auto composer = std::make_shared<platform::MailComposeViewController>();
    // The delegate is a member of the screen and holds the composer weakly. It needs that
    // reference to detach itself if the screen goes first.
    composer->setMailComposeDelegate(&actionsDelegate_);
    actionsDelegate_.composer = composer;
    composer->setSubject(title);
    composer->setMessageBody(body, true);
    if (platform::Device::isPad()) composer->setModalPresentationStyle(platform::ModalPresentationStyle::PageSheet);
    composerPresenter()->presentModalViewController(composer, true);
}

void TaskDetailsViewControllerS1::mailComposeControllerDidFinishWithResult(platform::MailComposeViewController&,
                                                                          platform::MailComposeResult) {
    // The result is not looked at: sent, saved, cancelled or failed, the composer is closed in the
    // same way.
    composerPresenter()->dismissModalViewControllerAnimated(true);
}

void TaskDetailsViewControllerS1::cloneTask() {
    // The screen stays on the original task; the copy is not opened from here.
    if (auto task = shownTask()) task->clone();
}

std::string TaskDetailsViewControllerS1::tweetTextForTask(const Task& task) {
    const bool completed = task.completed() != 0;
    // The budget counts the format with its placeholder: 126 or 128 units.
    const icu::UnicodeString format = icu::UnicodeString::fromUTF8(completed ? "☑ %@ #plinkora" : "%@ #plinkora");
    const int32_t budget = kShortMessageLimit - format.length();
    icu::UnicodeString title = icu::UnicodeString::fromUTF8(task.title().value_or(""));
    // Looks for the last space before the budget and puts an ellipsis in its place. For an open
    // task of 150 units with spaces at 120 and 130, the scan passes 130 (not below 128) and cuts
    // at 120: 121 units with the ellipsis, 131 with the tag. Cutting at a space cannot split a
    // surrogate pair.
    if (title.length() > budget) {
        for (int32_t i = title.length() - 1; i >= 1; --i) {
            if (title.charAt(i) == u' ' && i < budget) {
                title.truncate(i);
                title.append(static_cast<UChar>(0x2026));   // …
                break;
            }
        }
    }
    std::string text;
    title.toUTF8String(text);
    return (completed ? "☑ " : "") + text + " #plinkora";
}

std::string TaskDetailsViewControllerS1::facebookTextForTask(const Task& task) {
    // The title goes in at full length here; the short message limit is not applied.
    return std::string(task.completed() != 0 ? "☑" : "") + " " + task.title().value_or("") + " #plinkora";
}

void TaskDetailsViewControllerS1::tweetTask() {
    auto task = shownTask();
    if (!task) return;
    auto sheet = std::make_shared<ComposeViewController>(ComposeViewController::kServiceTypeTwitter);
    sheet->setInitialText(tweetTextForTask(*task));
    // A weak reference, so an open sheet does not keep the screen alive, and a sheet that finishes
    // after the screen has gone does nothing.
    std::weak_ptr<platform::ViewController> self = sharedController();
    sheet->setCompletionHandler([self](platform::ComposeResult) {
        if (auto screen = self.lock()) screen->dismissModalViewControllerAnimated(true);
    });
    presentModalViewController(sheet, true);
}

void TaskDetailsViewControllerS1::facebookPostTask() {
    auto task = shownTask();
    // Availability is tested again, since it may have changed after the button was put on the
    // sheet.
    if (!task || !ComposeViewController::isAvailableForServiceType(ComposeViewController::kServiceTypeFacebook)) return;
    auto sheet = std::make_shared<ComposeViewController>(ComposeViewController::kServiceTypeFacebook);
    sheet->setInitialText(facebookTextForTask(*task));
    presentModalViewController(sheet, true);
}

void TaskDetailsViewControllerS1::promoteTask() {
    auto task = shownTask();
    if (!task) return;
    task->promoteSubtaskToTask();
    // The first row depends on whether the task has a parent, so the rows must be rebuilt after
    // promoting.
    updateDetailElements();
}

void TaskDetailsViewControllerS1::reassignTask() {
    if (auto task = shownTask()) ReassignViewController::presentReassignModalViewForTask(task, actionButton_.get());
}

void TaskDetailsViewControllerS1::reassignTaskDelayed() {
    // Dropping the earlier timer leaves at most one pending, so repeated calls within the second
    // lead to one reassign view, counted from the last call.
    if (reassignTimer_) reassignTimer_->invalidate();
    std::weak_ptr<platform::ViewController> self = sharedController();
    reassignTimer_ = platform::RunLoop::main().scheduleTimer(1.0, false, [self](platform::Timer&) {
        // The static cast holds because the weak reference was taken from this very screen.
        if (auto screen = std::static_pointer_cast<TaskDetailsViewControllerS1>(self.lock())) screen->reassignTask();
    });
}

// ---- the delegate of the composer ------------------------------------------------

TaskDetailsViewControllerS1::ActionsDelegate::~ActionsDelegate() {
    // The composer can outlive the screen. Its delegate is cleared only if it still points here,
    // so one set by someone else in the meantime is left alone.
    if (auto open = composer.lock(); open && open->mailComposeDelegate() == this) open->setMailComposeDelegate(nullptr);
}

void TaskDetailsViewControllerS1::ActionsDelegate::mailComposeControllerDidFinishWithResult(
    platform::MailComposeViewController& composer, platform::MailComposeResult result, const std::string&) {
    // The text argument is dropped; the screen needs only the end of the composer to dismiss it.
    screen_.mailComposeControllerDidFinishWithResult(composer, result);
}
