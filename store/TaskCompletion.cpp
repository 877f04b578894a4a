// Checking a task off, the local repeat of a task the service does not know
// yet, the expiry of optional tasks and the task timer.

#include <algorithm>

#include "platform/Clock.hpp"
#include "store/Task.hpp"
#include "sync/SyncBarController.hpp"
#include "values/PZDate.hpp"
#include "values/PZRepeat.hpp"
#include "values/PZValueText.hpp"

namespace {

std::uint32_t systemSeconds() { return static_cast<std::uint32_t>(platform::Clock::shared().now()); }

// checkTask, with the base of a rule that repeats from the completion date
// given (else the completion moment).
std::shared_ptr<Task> repeatLocally(Task& task, std::optional<std::uint32_t> completionBase);

}  // namespace

std::shared_ptr<Task> Task::completeTask() {
    std::shared_ptr<Task> repeated;
    if (completed() != 0) {
        setCompleted(0);
        setShouldAnimate(true);
        save(nullptr);
    } else {
        setCompleted(systemSeconds());
        repeated = checkTask();
        if (!repeated) {
            setShouldAnimate(true);
            save(nullptr);
        }
    }
    SyncBarController::sharedController().syncTask(static_cast<std::int32_t>(rowid()));
    return repeated;
}

std::shared_ptr<Task> Task::checkTask() { return repeatLocally(*this, std::nullopt); }

namespace {

std::shared_ptr<Task> repeatLocally(Task& task, std::optional<std::uint32_t> completionBase) {
    if (task.repeatA().empty() || task.completed() == 0 || task.pzid() != 0) return nullptr;
    const PZRepeat rule = task.pzRepeat();

    // The base: the completion moment for a rule that repeats from completion
    // (as a local date, like the task's dates), else the due date, the start
    // date or noon today.
    std::uint32_t base;
    if (rule.repeatFromCompletionDate()) {
        const double completed = task.completed();
        base = completionBase ? *completionBase
                              : static_cast<std::uint32_t>(completed + pzvalues::defaultZoneOffsetAt(completed));
    } else if (task.duedate() != 0) {
        base = task.duedate();
    } else if (task.startdate() != 0) {
        base = task.startdate();
    } else {
        base = PZDate::unixTimeOfNoonToday();
    }
    const std::uint32_t next = rule.nextRepeatDateFromDate(base);
    // A rule without a next date: the task is simply completed.
    if (next == 0) return nullptr;

    task.setRepeating(true);
    auto copy = std::make_shared<Task>(task);   // keeps the completion and the present dates
    const std::uint32_t start = task.startdate();
    if (task.duedate() != 0 || start == 0) task.setDuedate(next);
    if (start != 0) {
        const std::int64_t moved = static_cast<std::int64_t>(start) + next - base;
        task.setStartdate(static_cast<std::uint32_t>(std::max<std::int64_t>(moved, 0)));
    }
    task.setCompleted(0);
    task.save(nullptr);

    copy->setRowid(0);
    copy->setRepeat(static_cast<std::int32_t>(task.rowid()));
    copy->setRepeatA("");
    copy->setShouldAnimate(true);
    copy->save(nullptr);
    task.setRepeating(false);
    return copy;
}

}  // namespace

void Task::handleOptionalTask() {
    if (pzid() != 0 || datesig() != 3 || duedate() == 0 || duedate() >= PZDate::unixTimeOfMidnightToday() ||
        completed() != 0) {
        return;
    }
    if (repeatA().empty()) {
        destroyAndQueueForRemoteDelete();
        return;
    }
    // The expired occurrence is dropped and the task moves on to its next
    // one; a rule from the completion date counts from today.
    setCompleted(1);
    if (auto expired = repeatLocally(*this, PZDate::unixTimeOfNoonToday())) {
        expired->destroyAndQueueForRemoteDelete();
    } else {
        destroyAndQueueForRemoteDelete();
    }
}

void Task::startTimer(bool start) {
    const std::uint32_t now = systemSeconds();
    if (start) {
        setTimeron(static_cast<std::int32_t>(now));
    } else if (timeron() != 0) {
        setTimer(static_cast<std::int32_t>(now + timer() - timeron()));
        setTimeron(0);
    }
    save(nullptr);
}
