#include "ui/SaveFailureAlert.hpp"

#include "shell/PZLocalization.hpp"
#include "store/DBDatabase.hpp"
#include "store/SyncableObject.hpp"

namespace {

std::shared_ptr<platform::AlertView> showFailure(const char* title, const std::string& what,
                                                 const platform::Error& reason) {
    std::string message = PZLocalization::localizedString(what);
    if (reason) message += "\n" + reason.localizedDescription();
    auto alert = platform::AlertView::create(PZLocalization::localizedString(title), std::move(message), nullptr,
                                             PZLocalization::localizedString("OK"));
    alert->show();
    return alert;
}

}  // namespace

std::shared_ptr<platform::AlertView> SaveFailureAlert::show(const std::string& what, const platform::Error& reason) {
    return showFailure("Not Saved", what, reason);
}

std::shared_ptr<platform::AlertView> SaveFailureAlert::showDeletionFailure(const std::string& what,
                                                                           const platform::Error& reason) {
    return showFailure("Not Deleted", what, reason);
}

bool SaveFailureAlert::deleteOrShowFailure(SyncableObject& record, const std::string& what) {
    DBDatabase::FailureWatch failure;
    record.destroyAndQueueForRemoteDelete();
    // A deletion that did not go leaves the record stored, with its row id.
    if (record.rowid() == 0) return true;
    showDeletionFailure(what, failure.error());
    return false;
}
