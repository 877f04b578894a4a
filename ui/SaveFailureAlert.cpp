#include "ui/SaveFailureAlert.hpp"

#include "shell/PZLocalization.hpp"
#include "store/DBDatabase.hpp"
#include "store/SyncableObject.hpp"

namespace {

std::string messageOf(const std::string& what, const platform::Error& reason) {
    std::string message = PZLocalization::localizedString(what);
    if (reason) message += "\n" + reason.localizedDescription();
    return message;
}

std::shared_ptr<platform::AlertView> showFailure(const char* title, const std::string& what,
                                                 const platform::Error& reason) {
    auto alert = platform::AlertView::create(PZLocalization::localizedString(title), messageOf(what, reason), nullptr,
                                             PZLocalization::localizedString("OK"));
    alert->show();
    return alert;
}

// The same alert is not shown twice while it is up.
std::shared_ptr<platform::AlertView> showOnce(const char* title, const std::string& what,
                                              const platform::Error& reason) {
    const std::string shownTitle = PZLocalization::localizedString(title);
    const std::string message = messageOf(what, reason);
    for (const auto& sheet : platform::ButtonSheet::visibleSheets()) {
        auto alert = std::dynamic_pointer_cast<platform::AlertView>(sheet);
        if (alert && alert->title() == shownTitle && alert->message() == message) return alert;
    }
    return showFailure(title, what, reason);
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
    return showOnce("Not Sent", what, reason);
}

std::shared_ptr<platform::AlertView> SaveFailureAlert::showUnreadableReply() {
    return showOnce("Sync Failed", kUnreadableReplyText, platform::Error());
}

bool SaveFailureAlert::deleteOrShowFailure(SyncableObject& record, const std::string& what) {
    DBDatabase::FailureWatch failure;
    record.destroyAndQueueForRemoteDelete();
    // A deletion that did not go leaves the record stored, with its row id.
    if (record.rowid() == 0) return true;
    showDeletionFailure(what, failure.error());
    return false;
}
