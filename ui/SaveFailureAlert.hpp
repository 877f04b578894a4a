#pragma once
// The alert that says a save stored nothing: titled "Not Saved", it says what
// was not saved and the store's reason (a full disk, a database another copy
// of the application holds), with one OK button. The screen that shows it
// keeps what the user typed. A deletion that deleted nothing is said the same
// way, titled "Not Deleted", and the screen keeps the record's row. A
// record the sync cannot send is said the same way too, titled "Not Sent",
// and a sync that failed (a reply of the service that cannot be read, an
// HTTP error status, no connection, no answer in time, a certificate
// refused, no network), titled "Sync Failed". Main thread only.

#include <memory>
#include <string>

#include "platform/AlertView.hpp"
#include "platform/Error.hpp"

class SyncableObject;

class SaveFailureAlert {
public:
    SaveFailureAlert() = delete;

    // Shows the alert: `what` (a text to translate, "The note could not be
    // saved.") and, on the next line, the reason when `reason` holds one.
    static std::shared_ptr<platform::AlertView> show(const std::string& what, const platform::Error& reason);
    // The same for a deletion that deleted nothing, titled "Not Deleted".
    static std::shared_ptr<platform::AlertView> showDeletionFailure(const std::string& what,
                                                                    const platform::Error& reason);
    // The same for records the sync cannot send, titled "Not Sent": shown
    // once while the same alert is up (each run of the sync asks again).
    static std::shared_ptr<platform::AlertView> showSendFailure(const std::string& what,
                                                                const platform::Error& reason);
    // A sync that failed, titled "Sync Failed": `what` (one of the texts
    // below, translated) and, on the next line, `detail` when there is one
    // (the service's status, the connection's own words). Shown once while
    // the same alert is up.
    static std::shared_ptr<platform::AlertView> showSyncFailure(const std::string& what, const std::string& detail);
    static constexpr const char* kUnreadableReplyText =
        "The sync stopped: Plinkora's answer could not be read. What this device holds is kept, and the next sync "
        "tries again.";
    static constexpr const char* kServiceErrorText =
        "The sync stopped: Plinkora answered with an error. What this device holds is kept, and the next sync tries "
        "again.";
    static constexpr const char* kNoAnswerText =
        "The sync stopped: Plinkora did not answer in time. What this device holds is kept, and the next sync tries "
        "again.";
    static constexpr const char* kUnreachableText =
        "The sync stopped: Plinkora could not be reached. What this device holds is kept, and the next sync tries "
        "again.";
    static constexpr const char* kCertificateText =
        "The sync stopped: Plinkora's certificate could not be verified, so nothing was sent. What this device holds "
        "is kept, and the next sync tries again.";
    static constexpr const char* kNoNetworkText =
        "The sync stopped: this device has no network. What this device holds is kept, and the next sync tries again.";
    // Deletes the record and queues its deletion on the service
    // (destroyAndQueueForRemoteDelete). When its row stays (another process
    // holds the database's write lock, a full disk...) the deletion's failure
    // is shown with `what` and the store's reason, and the answer is false:
    // the screen keeps the record shown.
    static bool deleteOrShowFailure(SyncableObject& record, const std::string& what);
};
