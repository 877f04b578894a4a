/*
 * Puts together the failure alerts from a translated title, a translated sentence and an optional
 * reason. Save and deletion failures open a new alert each time, while send and sync failures
 * first look for an identical one on screen and return that instead.
 */
#include "ui/SaveFailureAlert.hpp"

#include "shell/PZLocalization.hpp"
#include "store/DBDatabase.hpp"
#include "store/SyncableObject.hpp"

namespace {

// `what` is the key for the translation, whereas the reason is appended as it comes. An empty
// reason adds no line break.
std::string messageOf(const std::string& what, const std::string& reason) {
    std::string message = PZLocalization::localizedString(what);
    if (!reason.empty()) message += "\n" + reason;
    return message;
}

std::string messageOf(const std::string& what, const platform::Error& reason) {
    return messageOf(what, reason ? reason.localizedDescription() : std::string());
}

std::shared_ptr<platform::AlertView> showAlert(const char* title, const std::string& message) {
    auto alert = platform::AlertView::create(PZLocalization::localizedString(title), message, nullptr,
                                             PZLocalization::localizedString("OK"));
    alert->show();
    return alert;
}

std::shared_ptr<platform::AlertView> showFailure(const char* title, const std::string& what,
                                                 const platform::Error& reason) {
    return showAlert(title, messageOf(what, reason));
}

// The same alert is not shown twice while it is up.
std::shared_ptr<platform::AlertView> showOnce(const char* title, const std::string& message) {
    // Visible alerts hold translated titles, so the comparison needs the translated form as well.
    const std::string shownTitle = PZLocalization::localizedString(title);
    for (const auto& sheet : platform::ButtonSheet::visibleSheets()) {
        auto alert = std::dynamic_pointer_cast<platform::AlertView>(sheet);
        // Both texts must match: a sync failure with a different detail gets its own alert. Sheets
        // of another type fail the cast and are passed over.
        if (alert && alert->title() == shownTitle && alert->message() == message) return alert;
    }
    return showAlert(title, message);
}

}  // namespace

std::shared_ptr<platform::AlertView> SaveFailureAlert::show(const std::string& what, const platform::Error& reason) {
    return showFailure("Not Saved", what, reason);
}

std::shared_ptr<platform::AlertView> SaveFailureAlert::showDeletionFailure(const std::string& what,
                                                                           const platform::Error& reason) {
    return showFailure("Not Deleted", what, reason);
}

std::shared_ptr<platform::AlertView> SaveFailureAlert::showSendFailure(const std::string& what,
                                                                       const platform::Error& reason) {
    return showOnce("Not Sent", messageOf(what, reason));
}

std::shared_ptr<platform::AlertView> SaveFailureAlert::showSyncFailure(const std::string& what,
                                                                       const std::string& detail) {
    return showOnce("Sync Failed", messageOf(what, detail));
}

// Success is read from the record afterwards: a row id of 0 means the row is gone. Otherwise the
// alert is shown and the caller gets false.
bool SaveFailureAlert::deleteOrShowFailure(SyncableObject& record, const std::string& what) {
    // Created before the deletion so that it is in place when the store fails; its error supplies
    // the alert's reason.
    DBDatabase::FailureWatch failure;
    record.destroyAndQueueForRemoteDelete();
    // A deletion that did not go leaves the record stored, with its row id.
    if (record.rowid() == 0) return true;
    showDeletionFailure(what, failure.error());
    return false;
}
