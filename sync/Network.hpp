#pragma once
// The one client of the online task service. Every call of the phone API is
// one HTTPS GET of api_iphone.php on the service's address ("method=NAME",
// then ";name=value" per field, last ";key=" and the session key), answered by
// a small XML document that the reply parser turns into this object's state
// and record dictionaries. Notes and notebook pages go by multipart form POST
// to the same script. This part holds the transport, the reply parser, the
// session key and the account calls; the synchronisation of each kind of
// record builds on them.
//
// Network has no thread of its own: every call runs on the caller's worker
// thread, one at a time (usingNetwork keeps entry points from overlapping).
// An entry point takes the usage flag before it touches any other state, and
// the state of a run (error, replies, counters, key, silent mode...) is
// written only by the run that holds the flag; another thread may only ask
// whether the client is in use, cancel, test reachability and read the
// account calls' unanswered-request text.
// cancelSync() may be called from any thread: it sets the flag under the
// object's lock and wakes a running request at once, except an add that has
// gone out: that one runs to its answer (or its time limit) and its new
// server id is written back before the run stops, since the service has made
// the record and a dropped answer would have it added a second time.
//
// A reply that fails to parse changes nothing but this object's error state:
// the preference writes of the reply rules are applied only after the whole
// reply has been read.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Error.hpp"
#include "platform/Value.hpp"
#include "platform/XMLParser.hpp"
#include "store/AccountLink.hpp"
#include "store/LeftAdd.hpp"
#include "store/RecordKeys.hpp"
#include "sync/ReplyRecord.hpp"

class Context;
class Folder;
class Goal;
class Group;
class HTTPConnection;
class Location;
class Notebook;
class PZFormDataRequest;
class RecordClass;
class SyncableObject;
class Task;

// Posted from the sync worker after a single-page sync received pages while
// lists are kept sorted (no sender, no user info).
inline constexpr const char* NotificationSyncSmallDone = "NotificationSyncSmallDone";
// Posted on the main thread (sender: the Network object) after a fetch
// updated a task the device already had, when a user is logged in and
// edits are synchronised; user info TaskID = the task's row id.
inline constexpr const char* NotificationObjectListUpdateNow = "NotificationObjectListUpdateNow";

// The keys of the record dictionaries in Network::fetched(); values are the reply's texts.
inline constexpr const char* kTitle = "kTitle";
inline constexpr const char* kFolder = "kFolder";
inline constexpr const char* kContext = "kContext";
inline constexpr const char* kGoal = "kGoal";
inline constexpr const char* kLocation = "kLocation";
inline constexpr const char* kPrivate = "kPrivate";
inline constexpr const char* kArchived = "kArchived";
inline constexpr const char* kOrder = "kOrder";
inline constexpr const char* kLevel = "kLevel";
inline constexpr const char* kContributes = "kContributes";
inline constexpr const char* kLat = "kLat";
inline constexpr const char* kLon = "kLon";
inline constexpr const char* kText = "kText";
inline constexpr const char* kAdded = "kAdded";
inline constexpr const char* kModified = "kModified";
inline constexpr const char* kPriority = "kPriority";
inline constexpr const char* kStar = "kStar";
inline constexpr const char* kTag = "kTag";
inline constexpr const char* kNote = "kNote";
inline constexpr const char* kLength = "kLength";
inline constexpr const char* kMorder = "kMorder";
inline constexpr const char* kStartdate = "kStartdate";
inline constexpr const char* kDuedate = "kDuedate";
inline constexpr const char* kDuetime = "kDuetime";
inline constexpr const char* kStarttime = "kStarttime";
inline constexpr const char* kCompleted = "kCompleted";
inline constexpr const char* kRepeat = "kRepeat";
inline constexpr const char* kRepeatA = "kRepeatA";
inline constexpr const char* kParentID = "kParentID";
inline constexpr const char* kChildren = "kChildren";
inline constexpr const char* kReminder = "kReminder";
inline constexpr const char* kTimer = "kTimer";
inline constexpr const char* kTimeron = "kTimeron";
inline constexpr const char* kShared = "kShared";
inline constexpr const char* kVia = "kVia";
inline constexpr const char* kHasFile = "kHasFile";
inline constexpr const char* kAddedBy = "kAddedBy";
inline constexpr const char* kDateSig = "kDateSig";
inline constexpr const char* kStatus = "kStatus";

// The API method codes (the parser's rules depend on the running one).
enum NetworkMethod : int {
    kMethodGetUserid = 1,
    kMethodGetToken = 2,
    kMethodGetAccountInfo = 3,
    kMethodGetFolders = 4,
    kMethodGetContexts = 5,
    kMethodGetGoals = 6,
    kMethodGetLocations = 7,
    kMethodGetTasks = 8,
    kMethodGetDeleted = 9,
    kMethodCreateAccount = 10,
    kMethodGetNotes = 11,
    kMethodGetDeletedNotes = 12,
    kMethodGetAssignables = 13,
    kMethodReassignTask = 14,
    kMethodEdit = 15,
    kMethodDelete = 16,
    kMethodAdd = 17,
    kMethodRegisterDevToken = 18,
};

class Network : private platform::XMLParserDelegate {
public:
    // The element names the reply parser knows (NetworkReplyParser.cpp).
    enum class Element : std::uint8_t;
    struct RecordChild;

    using Fields = std::vector<std::pair<std::string, std::string>>;

    // What a cancel does to a request on its way: ends it at once (Abort), or
    // lets it run to its answer or its time limit and has the answer read
    // (ReadAnswer: the adds, whose answer carries the new server id). A
    // cancel that comes before the request starts stops it either way.
    enum class OnCancel : std::uint8_t { Abort, ReadAnswer };

    static Network& sharedNetwork();
    static Network& sharedMockedNetwork();
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    // ---- the service's address (a user-defaults setting) ----
    static constexpr const char* kServiceAddressKey = "ServiceAddress";
    static constexpr const char* kDefaultServiceAddress = "https://api.plinkora.com";
    // The setting without a trailing "/"; the default when none is stored.
    static std::string serviceAddress();
    // An empty address removes the setting (back to the default).
    static void setServiceAddress(const std::string& address);
    // The phone API script: serviceAddress() + "/api_iphone.php".
    static std::string apiAddress();
    // The host name of the service address (the reachability target).
    static std::string apiHost();

    // ---- texts ----
    // Percent-escaped UTF-8 with & ; ? = + escaped too ("%26", "%3B", "%3F", "%3D", "%2B").
    static std::string encodeStringForURL(const std::string& text);
    // A record's text as it is sent (a title, note, tag or name, a page's
    // text): each character XML 1.0 cannot carry, and each byte that makes
    // no UTF-8 character, as its stand-in (platform/XMLCharacters: a C0
    // control as the picture the screen draws for it, "␛" for ESC, anything
    // else as U+FFFD; a surrogate pair's six bytes as the character they
    // encode), so that the service's replies can carry it back. The device
    // keeps its own text until the service's comes back with a fetch.
    static std::string sendableText(const std::string& text);
    // MD5 of the UTF-8 bytes as 32 upper-case hexadecimal digits.
    static std::string md5(const std::string& text);
    // The bytes as UTF-8: each character XML 1.0 cannot carry given as its
    // stand-in, and each byte that makes no UTF-8 character (another
    // client's Latin-1) read as its letter, windows-1252's for 0x80 to 0x9F
    // (platform/XMLCharacters::carriableAsRead: a byte is never taken into a
    // character it cannot continue, so a stray byte costs no markup), but a
    // surrogate pair's six bytes (another client's character beyond U+FFFF,
    // written as two UTF-16 units) as the one character they encode. A reply
    // that declares another encoding is read in it (its declaration then
    // names UTF-8), wherever the declaration stands.
    static std::string stripNonUTF8(const std::string& bytes);
    // The request URL: apiAddress() + "?method=" + name, then ";name=value" for
    // each field as given (callers escape), then ";key=" and the session key
    // when withKey.
    std::string requestURL(const std::string& method, const Fields& fields, bool withKey = true) const;

    // ---- transport ----
    // One GET whose reply is parsed into this object's state; the caller reads
    // cancelSyncFlag(), error(), fetched(), lastID() and the rest.
    void fetchXML(const std::string& url, OnCancel onCancel = OnCancel::Abort);
    // One GET without parsing; none and an error on failure.
    std::optional<std::string> fetchDataAtURL(const std::string& url, platform::Error* error);
    // A multipart form POST to the API script with "method" and "key" first,
    // then `fields`. The reply text, or none on failure (error() says why): a
    // request error, an HTTP error status or an empty reply.
    std::optional<std::string> sendForm(const std::string& method, const Fields& fields,
                                        OnCancel onCancel = OnCancel::Abort);
    // Parses reply bytes by the rules of currentMethod() into fresh results; false
    // (error "XML error", no results, nothing written) when they do not parse.
    // Replies of any size are read (in pieces, see platform/XMLParser).
    // With ReadAnswer a cancel does not stop the parse.
    bool parseReply(std::string_view bytes, OnCancel onCancel = OnCancel::Abort);
    // Writes "Sent %@ bytes." and "Received %@ bytes." to the network and error logs; resets both counts.
    void logBytesUsed();
    // "%d", "%dK" or "%dM" as the byte report writes counts.
    static std::string byteCountText(std::int64_t bytes);
    // From any thread: sets the cancel flag under the lock and wakes a running request.
    void cancelSync();
    // From any thread, for an application going away: cancels as cancelSync
    // and also ends an add on its way (ReadAnswer) without its answer. The
    // record stays on the device with no server id. Holds until the next run
    // starts. The service may have made the record. For a task or a page the
    // add is on disk from before it went out (store/LeftAdd: when it was
    // sent, the title and fields sent), and stays there however its wait
    // ends without an answer (this drop, the time limit, a lost connection,
    // a kill); a later run holds the record back from its send
    // until the kind's fetch has settled it: a new record of the service
    // that holds every field the add sent, as it sent them, made within
    // kLeftAddWindow of the send (and, for a task, without a note: the note
    // goes only after the add's answer), becomes the device's record (its
    // id taken; a change made meanwhile goes to it by an edit, a deletion
    // made meanwhile deletes it on the service). Where the fetch finds none,
    // or finds the kind unchanged on the service, the record stays held
    // while the service may still make it (a queue on its side: until a
    // fetch begins kLeftAddWindow after the send, mayStillBeMade), and is
    // then added again by the run, after the fetch: a second copy where the
    // service made it later still is the known outcome of a lost answer,
    // and better than an edit or deletion reaching a record another device
    // made. An add the service refused, or whose request never reached it
    // (a refused connection), is no left add: its record is sent again at
    // once. A group's
    // list tells no device's group from another's and carries no time of
    // making: a group's add is not kept, and its next send adds it again.
    void dropAddOnItsWay();

    // The stamp a run stores for a kind whose changes it fetched up to the
    // service's `stamp`: one second behind it (0 for none). The service counts
    // whole seconds, so a change it makes later in the stamp's own second has
    // no newer stamp; the kind's next fetch asks for that second again.
    static std::int32_t stampToStore(std::int32_t stamp) { return stamp > 0 ? stamp - 1 : 0; }

    // The refused-key rule of the list fetches. False when the last call has
    // no error. Otherwise true (the caller ends), after either one key
    // renewal and `repeatCall` (on "key did not validate" with a retry left),
    // or alert 3 with `errorCode` (once per run), the call's platform error in
    // the error log when `logNSError`, and the cancel flag set.
    bool listFetchFailed(int errorCode, bool logNSError, const std::function<void()>& repeatCall);

    // ---- account and session key ----
    // Tests whether the service's host can be reached; also kept in internetON().
    bool isInternetAvailable();
    // Whether the service's host can be reached now; keeps nothing (any thread).
    static bool isHostReachable();
    // Looks up the user id of an account; true when one was stored. While
    // the client is in use (a sync runs) nothing is asked or touched, and
    // `refusedInUse`, when given, says so.
    bool getUserIDFromEmail(const std::string& email, const std::string& password, bool* refusedInUse = nullptr);
    // Why the last user id look-up or account creation got no answer from
    // the service, as the user is told: the connection failed, the service's
    // certificate was not believed (nothing was sent), or the reply could not
    // be read. None when the service answered (a refused password, say) or
    // the call was refused because the client was in use. Any thread.
    std::optional<std::string> unansweredRequestText() const;
    // Creates an account on the service; true when it answered with a user
    // id (stored). Refused as the look-up while the client is in use.
    bool createNewAccount(const std::string& email, const std::string& password, bool* refusedInUse = nullptr);
    // Makes sure a valid session key is in key(); false (with the alert) when none can be had.
    bool getKey();
    // Registers the push token (bytes; none: no token) and the push choices.
    // A silent registration shows no alert, no sync-bar error and no
    // activity indicator; the mode is the registration's own (set once it
    // holds the client, put back when it ends), so a run beside it is never
    // silenced by it, nor it made loud by another.
    void establishPush(const std::optional<std::string>& deviceToken, bool silent = false);
    // "<0a1b2c3d 4e5f...>": the token's bytes in hexadecimal, grouped by four bytes.
    static std::string deviceTokenText(const std::string& tokenBytes);

    static constexpr long kKeyLifetime = 14000;
    static constexpr const char* kKeyDidNotValidate = "key did not validate";
    static constexpr const char* kAppBlockedByUser = "App blocked by user";

    // ---- the kinds of records: send and fetch ----
    // (NetworkGroups.cpp, NetworkTasks.cpp, NetworkNotebooks.cpp.) All run on
    // the sync worker. A fetch adds 1 to lastObjectSyncCount per record
    // handled, a send per record whose request went out (one held back, or
    // one that waits for a group or parent not yet on the service, or whose
    // request was refused on the way, is not counted). A send stops at cancellation; whatever was not taken by the service
    // stays marked for the next sync. A fetch answers true when the list was
    // read and applied whole, and false when the run was cancelled or the
    // call failed; the cancel flag is then set (the run ends) and the kind's
    // stamp must not be stored.

    enum class GroupKind { Folder, Context, Goal, Location };

    // Sends every local addition, change and queued deletion of the kind.
    void putFolders();
    void putContexts();
    void putGoals();
    void putLocations();
    // Makes the device's list of the kind equal to the service's: records
    // paired by server id are overwritten, new ones made, and local records
    // the service no longer lists destroyed (never one not yet on the service).
    bool getFolders();
    bool getContexts();
    bool getGoals();
    bool getLocations();
    // One record: the new server id (0 on failure or cancellation).
    std::int32_t APIaddFolder(Folder& folder);
    std::int32_t APIaddContext(Context& context);
    std::int32_t APIaddGoal(Goal& goal);
    std::int32_t APIaddLocation(Location& location);
    // True when the service took the change (or, for a record it no longer
    // knows, took it as a new record).
    bool APIeditFolder(Folder& folder);
    bool APIeditContext(Context& context);
    bool APIeditGoal(Goal& goal);
    bool APIeditLocation(Location& location);
    // True when the service no longer has the record.
    bool APIdelFolder(std::int32_t serverID);
    bool APIdelContext(std::int32_t serverID);
    bool APIdelGoal(std::int32_t serverID);
    bool APIdelLocation(std::int32_t serverID);
    void putGroups(GroupKind kind);
    bool getGroups(GroupKind kind);
    // Sends the group kind a held-back add is waiting for (failReason 2-5); nothing for another reason.
    void sendGroupsForFailReason(std::int32_t reason);

    // In a full sync, around one kind's send and fetch (QueuedDelete kind
    // `kind`, fetched when `fetched`; `stampsAskedAt`: the device's time,
    // sendingTime(), when the account information was asked for): a kind
    // unchanged on the service since its last fetch holds no record of a
    // kept add, which is looked for as a complete fetch does
    // (forgetLeftAddsNotFound); a record held back is sent after the fetch
    // by `send` unless it is held still.
    void forgetLeftAddsUnlessFetched(std::int32_t kind, bool fetched, std::int64_t stampsAskedAt);
    // The whole seconds since 1970 on the device's clock: when an add is
    // sent, when a look at what the service made begins.
    static std::int64_t sendingTime();
    // How far (seconds, either way) the service's time of making a record
    // may lie from the device's time of sending the add that made it: the
    // two clocks may differ by up to five minutes.
    static constexpr std::int64_t kLeftAddWindow = 300;
    // After the kind's fetch, when a record was `held` back as its send
    // began: `send` once more (nothing when the run is cancelled). The number
    // of records whose request went out; lastObjectSyncCount is as it was.
    std::int32_t sendHeldBack(bool held, const std::function<void()>& send);
    // After a complete look at what the service made of a kind (a complete
    // fetch of its changes, or its stamp unchanged) that began at
    // `lookedAt` on the device's clock, the kind's left adds it did not
    // settle: each one the service may still make (mayStillBeMade) stays
    // and its record is held back, which the network and error logs say
    // with the time the hold ends; the others are forgotten, and their
    // records are sent again. Rows on their way in another running copy stay.
    void forgetLeftAddsNotFound(std::int32_t kind, std::int64_t lookedAt);
    // Whether the service may still make an add sent at `sentAt` (device
    // clock) that a look beginning at `lookedAt` did not find: the service
    // makes some adds late, after the request's time limit or the
    // application's quit, and a record made more than kLeftAddWindow after
    // the send would not be taken for it anyway; so an add is held until a
    // look begins kLeftAddWindow after it. A clock set back by the window
    // or more since the send tells nothing of the time passed: the hold
    // ends then too, so that no clock keeps a record held for longer than
    // twice the window.
    static bool mayStillBeMade(std::int64_t sentAt, std::int64_t lookedAt);

    // Tasks: additions (with their notes), changes and queued deletions.
    void putTasks();
    // The tasks changed on the service since the stored stamp, page by page
    // from `start` (pages of 500), without overwriting tasks changed on the device.
    bool getTasks(std::int32_t start, std::int32_t end, bool updateBar);
    // Removes the tasks deleted on the service since the stored deletion stamp.
    bool getDeletedTasks();
    // Hands every reassigned task over; the number handed over.
    int reassignTasks();
    // 1 when handed over (the task and its subtasks leave the device), 0 when
    // refused (they are given back to the user).
    int reassignATask(Task& task);
    // The new server id; 0 when not sent (failReason says why) or failed.
    std::int32_t APIaddTask(Task& task);
    bool APIeditTask(Task& task);
    bool APIdelTask(std::int32_t serverID);
    bool APIreassignTask(Task& task);
    // Uploads a task's note by form POST; true when the service took it.
    bool sendNote(const std::string& note, std::int32_t serverID);
    // A due or start time as sent: "0" for none, else its time of day as the
    // US short time ("3:45 PM", GMT), escaped.
    static std::string timeText(std::uint32_t seconds);

    // Notebook pages: additions and changes by form POST, queued deletions.
    void putNotebooks();
    // The pages changed on the service since the stored page stamp; pages
    // changed on the device are left as they are.
    bool getNotebooks(bool updateBar);
    // Removes the pages deleted on the service since the stored page stamp.
    bool getDeletedNotebooks();
    std::int32_t APIaddNote(Notebook& page);
    bool APIeditNote(Notebook& page);
    bool APIdelNote(std::uint32_t serverID);

    // ---- synchronisation runs (NetworkSync.cpp) ----
    // The full sync: account information, assignable users, then every kind
    // in order (send, then fetch when the service's stamp is newer), deleted
    // tasks, reassignments and saved searches. True when every step completed.
    bool synchronize();
    // The account information (code 3) with the per-kind stamps and flags.
    bool getAccountInfo();
    // The users a task can be assigned to (code 13), kept in the preferences.
    void updateAssignableUsers();
    // One task (by row id) sent, then the changed tasks fetched: the edit's
    // number, 0 (added / nothing sent: also for a row id whose task is gone)
    // or -2 (handing over to another user failed).
    std::int32_t smallSync(std::int32_t rowid);
    // The queued deletion of a task (by the server id it is queued under)
    // sent, then the changed tasks fetched: -1 when the deletion was sent, 0
    // when none is queued under that id (nothing is sent).
    std::int32_t smallSyncDeletion(std::int32_t pzid);
    // One page sent, then the changed pages fetched: the page's row id, or 0.
    std::int32_t smallNoteSync(std::int32_t rowid);
    // The queued deletion of a page sent (it stays queued for the next full
    // sync), then the changed pages fetched: -1 when sent, else 0.
    std::int32_t smallNoteDeletionSync(std::int32_t pzid);
    // Sends one task / one page by row id (0 when it is gone), or the queued
    // deletion of one by server id (-1 when sent, 0 when none is queued).
    std::int32_t addOrEdit(std::int32_t rowid);
    std::int32_t noteAddOrEdit(std::int32_t rowid);
    std::int32_t sendQueuedTaskDeletion(std::int32_t pzid);
    std::int32_t sendQueuedNoteDeletion(std::int32_t pzid);
    // A task or page deleted here while its add was on its way: the add's
    // answer (or the fetch that found what a left add made) queued the new
    // server id for deletion on disk. No screen could ask for its sending
    // (the record had no id when it went), so the coordinator asks for it
    // once the run ends. Kept until taken; a run that sends the deletion
    // itself (a full sync's send of the kind) drops it from here.
    struct DeletedMeanwhile {
        std::int32_t kind = 0;        // QueuedDelete::kTask or kNotebook
        std::uint32_t serverID = 0;   // the queued deletion's pk
    };
    // The ones queued and not sent so far, oldest first; they are forgotten here.
    std::vector<DeletedMeanwhile> takeDeletedMeanwhile();
    // Sends the group kind named by failReason() (2-5); nothing for another value.
    void handleSyncFailure();
    void doNothing() {}

    // ---- sync status ----
    // Where statuses go: the status display of the coordinator, set once at
    // launch (none: statuses are dropped). Called on the main thread.
    using StatusDisplay = std::function<void(const std::optional<std::string>& status)>;
    static void setStatusDisplay(StatusDisplay display);
    // Hands a status to the display on the main thread, not waiting: the
    // English text localized, or none (which ends the display).
    void updateSyncStatus(const std::optional<std::string>& english);
    // A per-cent number as decimal text; not again while it is the number
    // shown last (a status shown in between counts as a change).
    void updateSyncPercent(int percent);
    // base + floor(n × span / total), held within base ... base + span;
    // base + span when total is not above 0.
    static int progressPercent(int base, int span, std::int64_t n, std::int64_t total);

    // ---- tests ----
    // The time limit of fetchXML and fetchDataAtURL (60 s) and of form POSTs' progress (10 s).
    void setRequestTimeouts(double fetchSeconds, double formProgressSeconds);
    // Back to a new object's state (and the default time limits).
    void resetState();

    // ---- state ----
    bool internetON() const { return internetON_.load(); }
    void setInternetON(bool v) { internetON_.store(v); }
    bool cancelSyncFlag() const { return cancelSync_.load(); }
    void setCancelSyncFlag(bool v);
    const std::string& token() const { return token_; }
    const std::string& key() const { return key_; }
    void setKey(const std::string& v) { key_ = v; }
    std::int32_t keyExpires() const { return keyExpires_; }
    void setKeyExpires(std::int32_t v) { keyExpires_ = v; }
    int currentMethod() const { return currentMethod_; }
    void setCurrentMethod(int v) { currentMethod_ = v; }
    std::int32_t lastID() const { return lastID_; }
    void setLastID(std::int32_t v) { lastID_ = v; }
    std::int32_t lastRepeatedID() const { return lastRepeatedID_; }
    void setLastRepeatedID(std::int32_t v) { lastRepeatedID_ = v; }
    const std::optional<std::string>& error() const { return error_; }
    void setError(std::optional<std::string> v) { error_ = std::move(v); }
    // The last reply's records: record dictionaries (kID, kTitle, ...), or
    // id texts for the deleted tasks and pages (made from records() on demand).
    const platform::Array& fetched() const;
    // The same records as the reply reader keeps them.
    const std::vector<ReplyRecord>& records() const { return records_; }
    bool tryOnceMore() const { return tryOnceMore_; }
    void setTryOnceMore(bool v) { tryOnceMore_ = v; }
    bool doFolderSync() const { return doFolderSync_; }
    bool doContextSync() const { return doContextSync_; }
    bool doGoalSync() const { return doGoalSync_; }
    bool doLocationSync() const { return doLocationSync_; }
    bool doTaskSync() const { return doTaskSync_; }
    bool doDeletedSync() const { return doDeletedSync_; }
    bool doNotebookSync() const { return doNotebookSync_; }
    void clearSyncFlags();
    std::int32_t thisFolderEdit() const { return thisFolderEdit_; }
    std::int32_t thisContextEdit() const { return thisContextEdit_; }
    std::int32_t thisGoalEdit() const { return thisGoalEdit_; }
    std::int32_t thisLocationEdit() const { return thisLocationEdit_; }
    std::int32_t thisTaskEdit() const { return thisTaskEdit_; }
    std::int32_t thisNoteEdit() const { return thisNoteEdit_; }
    std::int32_t thisTaskDelete() const { return thisTaskDelete_; }
    std::int32_t lastNum() const { return lastNum_; }
    std::int32_t lastTotal() const { return lastTotal_; }
    bool usingNetwork() const { return usingNetwork_.load(); }
    void setUsingNetwork(bool v) { usingNetwork_.store(v); }
    bool displayedAlert() const { return displayedAlert_; }
    void setDisplayedAlert(bool v) { displayedAlert_ = v; }
    bool registeredToken() const { return registeredToken_; }
    // A change was not sent in this run (no answer from the service, or its
    // key refused for good): the run does not complete.
    bool unsentChanges() const { return unsentChanges_; }
    void setRegisteredToken(bool v) { registeredToken_ = v; }
    std::int32_t newestModTime() const { return newestModTime_; }
    void setNewestModTime(std::int32_t v) { newestModTime_ = v; }
    // The running call shows no alert, no sync-bar error and no activity
    // indicator. Runs leave it as they found it (only a silent registration
    // sets it, for itself); the setter is for calls made directly, outside
    // the entry points (tools and tests).
    bool silentMode() const { return silentMode_.load(); }
    void setSilentMode(bool v) { silentMode_.store(v); }
    std::int32_t failReason() const { return failReason_; }
    void setFailReason(std::int32_t v) { failReason_ = v; }

    std::int32_t lastObjectSyncCount = 0;
    std::int32_t totalObjectsSent = 0;
    std::int32_t totalObjectsReceived = 0;
    std::int32_t objectsAdded = 0;
    std::int32_t objectsModified = 0;
    std::int32_t objectsDeleted = 0;
    std::int64_t bytesReceived() const { return bytesReceived_; }
    std::int64_t bytesSent() const { return bytesSent_; }
    const platform::Dictionary& assignableUsers() const { return assignableUsers_; }
    void setAssignableUsers(platform::Dictionary v) { assignableUsers_ = std::move(v); }
    const std::string& userID() const { return userID_; }
    void setUserID(const std::string& v) { userID_ = v; }
    const platform::Error& nsError() const { return nsError_; }
    void setNSError(platform::Error v) { nsError_ = std::move(v); }

private:
    Network();

    // One record's send (its add or edit, with what follows it): counted in
    // lastObjectSyncCount when a request of it went out. `send`'s result.
    template <class Send>
    auto countIfSent(Send&& send) {
        const std::uint64_t before = requestsOut_;
        auto result = send();
        if (requestsOut_ != before) ++lastObjectSyncCount;
        return result;
    }

    // ---- the reply parser: the platform's XML reader's delegate ----
    void parserDidStartElement(platform::XMLParser& parser, std::string_view name,
                               const platform::XMLAttributes& attributes) override;
    void parserDidEndElement(platform::XMLParser& parser, std::string_view name) override;
    void parserFoundCharacters(platform::XMLParser& parser, std::string_view text) override;

    // Runs one GET; the outcome and the reply's status and bytes.
    struct Transfer {
        bool ok = false;           // the exchange finished with a status below 400
        bool cancelled = false;
        long status = 0;
        std::string body;
        std::string failure;       // why not ok
        platform::Error error;     // the same as an error object
    };
    // `bodyStorage`: room for the reply's body (see HTTPConnection::useBodyStorage).
    Transfer runGet(const std::string& url, std::string bodyStorage, OnCancel onCancel);
    // cancelSync, and with `dropAdds` dropAddOnItsWay.
    void cancelRequests(bool dropAdds);
    // The "#1211" message (or another): the sync bar (on the main thread, not
    // waiting), the network log and the error log; marks the run's one alert shown.
    void reportCommunicationError(const std::string& text);
    // A failure that ends what this sync can do: `barText` as
    // reportCommunicationError says it, and the "Sync Failed" alert with
    // `what` (one of SaveFailureAlert's texts) and `detail`, where a person
    // at a terminal looks (it draws no sync bar). Once per sync: it is the
    // run's one alert; nothing for a cancelled or silent run. A single-item
    // run cancelled before its add's failed answer came keeps the failure
    // for the full sync that replaces it (reportReplacedRunFailure). The
    // account calls get the sync bar's text only: their pages say it themselves.
    void reportSyncFailure(const std::string& barText, const std::string& what, const std::string& detail = {});
    // The alert half of it, for a failure the sync bar says in its own words; marks the run's one alert shown.
    void showSyncFailedAlert(const std::string& what, const std::string& detail);
    // A single-item run's failure that came to light after the run was
    // cancelled (its add's answer, read whatever came since): kept for the
    // full sync that takes the run's place (see reportReplacedRunFailure).
    struct ReplacedRunFailure {
        std::int32_t kind = 0;   // QueuedDelete::kTask or kNotebook
        std::int32_t id = 0;     // the row id sent, or the queued deletion's server id
        bool deletion = false;
        std::string barText, what, detail;
    };
    // The full sync's end: the failure kept by the run it replaced is said
    // (as reportSyncFailure says one) when that run's change is still not on
    // the service (an add held back or not sent, a deletion still queued; a
    // run that did not complete: a record still changed) and this sync said
    // no failure of its own; not after a cancel, nor when silent. A change
    // the full sync delivered is not said at all.
    void reportReplacedRunFailure(const ReplacedRunFailure& failure, bool completed);
    static bool changeStillUnsent(const ReplacedRunFailure& failure, bool completed);
    // Shows alert n (with an error number for 3) unless an alert was shown or silent; marks one shown.
    void showGuardedAlert(int n, int errorNumber = 0);
    // Writes deferred by the reply parser, applied after a reply parsed whole.
    void deferWrite(std::function<void()> write);
    // The rules at an element's start and end, by method code (NetworkReplyParser.cpp);
    // the children of a task or page are read by the delegate calls themselves.
    void startRules(platform::XMLParser& parser, Element element, const platform::XMLAttributes& attributes);
    void endRules(platform::XMLParser& parser, Element element);
    bool startCollecting(Element element) const;
    void endAccountInfo(Element element, const std::string& text);

    // A list fetch's outcome after its reply: Ok without an error; Repeat
    // after a key renewal (the caller asks again); Failed when the run ends
    // (alert 3 with `errorCode` once per run, the cancel flag set; also when
    // no new key could be had).
    enum class ListOutcome { Ok, Repeat, Failed };
    ListOutcome listFetchOutcome(int errorCode, bool logNSError);
    // Drops the session key the service refused and asks for a new one; the
    // run's one retry is used up when one came. False when none came.
    bool renewRefusedKey();
    // Sends one change (an add, edit, deletion or hand-over) by GET, its reply
    // parsed by the running method code. A reply refusing the session key
    // renews it once per run and sends again, as the list fetches do.
    void sendChange(const std::string& method, const Fields& fields, int alertCode,
                    OnCancel onCancel = OnCancel::Abort);
    // The same by form POST: the reply text, or none (see sendForm; also
    // after a refused key that could not be renewed).
    std::optional<std::string> sendChangeForm(const std::string& method, const Fields& fields, int alertCode,
                                              OnCancel onCancel = OnCancel::Abort);
    // After a send: true when the key was refused and a new one came (send
    // again). A key refused with no renewal left, or none to be had, ends the
    // run: alert 3 with `alertCode` (once per run), the cancel flag set.
    bool resendAfterKeyRefusal(int alertCode);
    // Moves the last reply's records out.
    std::vector<ReplyRecord> takeRecords();
    void clearRecords();
    // The delete call of every kind: true when gone (`lastID` above 0, or the
    // service answers `goneText`); false when cancelled or refused.
    bool deleteOnService(const char* method, std::int32_t serverID, const char* goneText, int alertCode);
    // Sends each queued deletion of the type; the taken ones leave the queue.
    void sendQueuedDeletes(std::int32_t type, const char* method, const char* goneText, int alertCode);
    // A record's new server id queued for deletion (it was deleted here while
    // its add was on its way): kept for takeDeletedMeanwhile when the queued
    // deletion is on disk. And its end there: this run sends the deletion.
    void keepDeletedMeanwhile(std::int32_t kind, std::uint32_t serverID);
    void deletionSent(std::int32_t kind, std::int32_t serverID);
    // The edit of a group: refused, taken, or taken as a new record (saved here already).
    enum class EditOutcome { Refused, Taken, Readded };
    EditOutcome editGroup(GroupKind kind, Group& group);
    std::int32_t addGroup(GroupKind kind, Group& group);
    bool deleteGroup(GroupKind kind, std::int32_t serverID);
    // One page of the task fetch.
    enum class PageOutcome { Done, Repeat, Failed };
    PageOutcome getTaskPage(std::int32_t start, std::int32_t end, bool updateBar);
    PageOutcome getNotebookList(bool updateBar);
    // What every run, full or of one item, starts from: no error, cancel,
    // alert or unsent change yet, the records' account as it begins, no bytes.
    void beginRun();
    // The start of a single-item run (after it won the run flag): error,
    // cancel flag and byte counts cleared, the divider and `startLine` logged.
    // `kind`, `id` and `deletion` name what the run sends (kept with a
    // failure that comes to light after a cancel).
    void startSingleItemRun(const char* startLine, std::int32_t kind, std::int32_t id, bool deletion);
    // The run's end: what it sends is forgotten; a failure kept after a cancel is logged.
    void endSingleItemRun();
    // The single-task and single-page runs: a row id sent, or a queued deletion's server id.
    std::int32_t smallTaskRun(std::int32_t id, bool deletion);
    std::int32_t smallNoteRun(std::int32_t id, bool deletion);
    // Writes a record's save error to the error log.
    static void logSaveError(const platform::Error& error);
    // ---- adds left unanswered (see dropAddOnItsWay) ----
    // The fields of an add as the kept text.
    static std::string sentText(const Fields& fields);
    // Before the add of a task, page or group goes out: claims it on disk
    // (LeftAdd::claim) with the title sent and `sentAsRead`: the text of the
    // fields sent, as the fetch will read them back from the record the
    // service makes of it (the texts the reply parser trims, trimmed). False
    // when it must not go out: the record has a service id or a kept add
    // (another copy's on its way, or one left), or the claim could not be
    // written (the change then counts as unsent). A group's add left by a
    // copy that no longer runs is forgotten and claimed anew. `claim` gets
    // what was written (its row id 0: a record never stored, sent unclaimed).
    bool claimAdd(SyncableObject& record, const std::string& title, std::int64_t sentAt, const std::string& sentAsRead,
                  LeftAdd& claim);
    // No add can be claimed: this process holds no sender's token (`why`:
    // the folder's path and what to do). The first time in a run it goes to
    // the network log and, unless silent, to the screen (a "Not Sent" alert).
    void reportNoSender(const platform::Error& why);
    // The adds refused for want of a sender's token (claimAdd: NoSender) wait
    // here, by QueuedDelete kind and row id, for as long as the process runs
    // (the next launch's full sync sends every record still new). A full
    // sync offers each new record again; a single-item run offers only its
    // own, so it first sends these, groups first (tasks name them), once
    // this process holds a token again: the first run of any kind after the
    // folder is mended sends them. `ownKind` and `ownRowid`: the record the
    // run sends itself (a kind of -1: none). A record claimed by any run
    // leaves the list; one refused again comes back to it.
    void sendWhatWaitedForSender(std::int32_t ownKind, std::uint32_t ownRowid);
    // The add of a group new on the device (putGroups): the record takes the
    // service's id; unsent, it stays for the next sync.
    void addNewGroup(GroupKind kind, Group& group);
    // The group of QueuedDelete kind `kind` with row id `rowid` sent when it is still new.
    void sendNewGroup(std::int32_t kind, std::uint32_t rowid);
    // After the claimed add's request. With the service's new id: the record
    // takes it, and the claim goes, in one transaction (takeAddAnswer); the
    // id the record keeps is answered (0 when the record went as a duplicate).
    // Without one: where the request never went out or the service answered
    // that it made nothing (`madeNothing`), the claim goes; otherwise it stays,
    // left (logged), and the record is held back until a fetch settles it. A
    // group's claim goes however the add ended.
    std::int32_t endAdd(SyncableObject& record, const LeftAdd& claim, std::int32_t serverID, bool madeNothing,
                        bool notePending = false);
    // The new id written to the record (under its sending mark: dirty cleared
    // when the row holds what was sent) and the claim forgotten, in one
    // immediate transaction. Another row of the kind with that id (the fetch
    // of another copy took the service's record as new meanwhile): one row
    // stays, the one the user changed: the other row is a clean copy and
    // goes from the device only; else this record, when unchanged since
    // sent; else the other row loses the id and is sent as new (no change is
    // lost). `notePending`: a note goes after the answer: the record stays
    // marked to be sent until the note is taken (its sending mark read anew),
    // so that an end before that sends it by an edit. False when this
    // record went.
    bool takeAddAnswer(SyncableObject& record, const LeftAdd& claim, std::uint32_t serverID, bool notePending);
    // A fetched record new to the device (its server id, title and the
    // service's time of making it) that one of `left` (the kind's kept adds,
    // of `cls`) made. It is taken for one only on evidence that ties it to
    // the send: made within kLeftAddWindow of it, and the record, filled by
    // `takeFetched` onto a new unsaved one, sending by `sentNow` exactly what
    // was sent (`sentNow` tells what an add of a record sends now, read as
    // the fetch reads it, with whatever the add leaves out and the record
    // holds marked: a task's note). The callers pass none whose group or
    // parent the device lacks. That add is forgotten and taken out of
    // `left`, and its record takes the server id (saved here without a
    // notification), marked still when it changed since it was sent (as
    // `sentNow` tells), else with `takeFetched` applied; a record deleted
    // here meanwhile has the id queued for deletion instead. False when none
    // is taken (the fetched record is new).
    bool settleLeftAdd(std::vector<LeftAdd>& left, const RecordClass& cls, std::uint32_t serverID,
                       std::string_view title, std::int64_t made,
                       const std::function<std::string(SyncableObject&)>& sentNow,
                       const std::function<void(SyncableObject&)>& takeFetched, platform::Error& error);
    // A fetched list (a task page, a group kind's list, the page list, a
    // deletion list) is written in one transaction, whole or not at all.
    // After a record's save: true when the list goes on (saved, or refused
    // as it stands, which is logged); false when the store could not write it.
    static bool keptInList(const platform::Error& error);
    // A list that could not be stored: logged, and the run ends (its stamp
    // is not stored, so the next sync fetches it again). Answers false.
    bool listNotStored(const platform::Error& error);
    PageOutcome pageNotStored(const platform::Error& error);
    // Inside a fetched list's transaction: the records became another
    // account's since the run began (an unlink or a change of account,
    // store/AccountLink), so what it fetched is the old account's and is not
    // stored: the reason, else none.
    std::optional<platform::Error> accountChangedSinceRunBegan();
    // Before a run talks to the service: the records hold the numbers of the
    // logged-in account (or of none). When they hold another account's (the
    // launch could not unlink them), nothing is synced and the run's Sync
    // Failed alert says why; false.
    bool recordsAreTheLogins();
    // Once the run has a key: records whose account the database cannot
    // name are judged against what the login's account holds (its lists,
    // read whole, nothing stored from them), the sync stamps zeroed so that
    // the run fetches the whole account, and the records not its own
    // unlinked (AccountLink::judge). True when there was nothing to judge or
    // it was judged; false (the run ends, nothing changed but the stamps)
    // when a list could not be read or the records not written.
    bool recordsJudged();
    // getKey's key, before the records are judged.
    bool obtainKey();
    // What the account holds of each kind, added to `held` (the lists of
    // the groups, every task page and the pages); false when a list could
    // not be read (the run's cancel flag set).
    bool addGroupsHeld(AccountLink::Holding& held);
    bool addTasksHeld(AccountLink::Holding& held);
    bool addPagesHeld(AccountLink::Holding& held);
    // One list call (code `code`), asked again after a key renewal: its
    // records, or none when it failed (alert 3 with `alertCode` once a run,
    // the cancel flag set) or the run was cancelled.
    std::optional<std::vector<ReplyRecord>> fetchList(int code, const std::string& method, const Fields& fields,
                                                      int alertCode, bool logNSError);
    // The group kind's list (a fetch's first step).
    std::optional<std::vector<ReplyRecord>> fetchGroupList(GroupKind kind);

    // Holds the usage flag, when it was free, from its taking to the end of
    // the holder's scope: every entry point takes it before it touches any
    // other state, so that a call refused as busy changes nothing.
    class ClientHold {
    public:
        explicit ClientHold(std::atomic<bool>& flag) : flag_(flag.exchange(true) ? nullptr : &flag) {}
        ~ClientHold() {
            if (flag_) flag_->store(false);
        }
        ClientHold(const ClientHold&) = delete;
        ClientHold& operator=(const ClientHold&) = delete;
        explicit operator bool() const { return flag_ != nullptr; }

    private:
        std::atomic<bool>* flag_;
    };
    // The unanswered-request text of the account call that ends now (under lock_).
    void keepUnansweredRequestText();
    // An account call refused because the client is in use: no text;
    // `refused`, when given, set; false.
    bool refusedInUse(bool* refused);

    // State, in the order the design lists it. Written by the run that holds
    // usingNetwork_, except the atomics and what lock_ guards.
    std::atomic<bool> internetON_{false};   // the account screens test reachability from the main thread
    std::atomic<bool> cancelSync_{false};
    std::string token_;
    std::string key_;
    std::int32_t keyExpires_ = 0;
    // Character data of the element being read, when collected outside a record (see collecting_).
    std::string contentOfCurrentXMLTag_;
    std::string incommingData_;
    // The room of the last reply read, kept for the next one up to kKeptBodyRoom.
    std::string spareBody_;
    static constexpr std::size_t kKeptBodyRoom = 2 * 1024 * 1024;
    ReplyRecord currentElement_;   // the record being read
    int currentMethod_ = 0;
    std::int32_t lastID_ = 0;
    std::int32_t lastRepeatedID_ = 0;
    std::optional<std::string> error_;
    std::vector<ReplyRecord> records_;
    bool idList_ = false;                      // records_ holds ids only (deleted tasks and pages)
    mutable platform::Array fetched_;          // records_ as dictionaries, made on demand
    mutable bool fetchedMade_ = true;
    bool tryOnceMore_ = false;
    bool doFolderSync_ = false, doContextSync_ = false, doGoalSync_ = false, doLocationSync_ = false,
         doTaskSync_ = false, doDeletedSync_ = false, doNotebookSync_ = false;
    std::int32_t thisFolderEdit_ = 0, thisContextEdit_ = 0, thisGoalEdit_ = 0, thisLocationEdit_ = 0,
                 thisTaskEdit_ = 0, thisNoteEdit_ = 0, thisTaskDelete_ = 0;
    std::int32_t lastNum_ = 0;
    std::int32_t lastTotal_ = 0;
    bool insideTask_ = false;
    // The elements open in the reply being read, innermost last: an element's
    // end reads what its start looked up.
    std::array<Element, platform::XMLParser::kMaxDepth> openElements_{};
    std::size_t openCount_ = 0;
    // Inside a task or notebook page of a task or page list: its children by element.
    const RecordChild* recordChildren_ = nullptr;
    std::atomic<bool> usingNetwork_{false};
    bool displayedAlert_ = false;
    bool finishedLoadingURL_ = false;
    bool registeredToken_ = false;
    std::int32_t newestModTime_ = 0;
    std::atomic<bool> silentMode_{false};
    std::int32_t failReason_ = 0;
    std::int64_t bytesReceived_ = 0;
    std::int64_t bytesSent_ = 0;
    platform::Dictionary assignableUsers_;
    std::string userID_;
    platform::Error nsError_;

    bool unsentChanges_ = false;                       // see unsentChanges()
    std::optional<ReplacedRunFailure> runningItem_;    // the single-item run's item (no texts), while it runs
    std::optional<ReplacedRunFailure> replacedRunFailure_;   // kept after a cancel, until the next run begins
    std::optional<std::int64_t> runAccount_;           // the records' account as the run began (accountChangedSinceRunBegan)
    bool judging_ = false;                             // recordsJudged is reading the account's lists
    bool noSenderReported_ = false;                    // see reportNoSender (once a run)
    std::mutex waitingForSenderLock_;                  // guards waitingForSender_
    std::set<std::pair<std::int32_t, std::uint32_t>> waitingForSender_;   // see sendWhatWaitedForSender
    bool receivedUserid_ = false;                      // the last reply carried a user id
    std::vector<std::function<void()>> pendingWrites_;  // see deferWrite
    // Where the character data of the element being read goes: nowhere, contentOfCurrentXMLTag_, or
    // the open field of currentElement_.
    enum class Collecting : std::uint8_t { Nothing, Text, RecordField };
    Collecting collecting_ = Collecting::Nothing;
    bool parserCreated_ = true;                         // the last parseReply had a parser
    bool parseStopsOnCancel_ = true;                    // the running parse ends at a cancel
    double fetchTimeout_ = 60.0;
    double formProgressTimeout_ = 10.0;

    mutable std::mutex lock_;                           // the object's lock (cancelSync)
    std::mutex deletedMeanwhileLock_;
    std::vector<DeletedMeanwhile> deletedMeanwhile_;    // see takeDeletedMeanwhile(), under its lock
    std::optional<std::string> unansweredText_;         // see unansweredRequestText(), under lock_
    std::shared_ptr<HTTPConnection> connection_;        // the running GET, under lock_
    std::shared_ptr<PZFormDataRequest> formRequest_;    // the running form POST, under lock_
    std::shared_ptr<HTTPConnection> addConnection_;     // the running add out of the cancel's reach (GET), under lock_
    std::shared_ptr<PZFormDataRequest> addForm_;        // the same as a form POST, under lock_
    std::atomic<bool> dropAdds_{false};                 // see dropAddOnItsWay
    // The last request was handed to the connection, and not refused on the way (requestNeverSent).
    bool requestWentOut_ = false;
    std::uint64_t requestsOut_ = 0;                     // the number of requests that went out so far
    bool replyRead_ = false;                            // the last fetchXML parsed its reply whole
    std::recursive_mutex addLock_;                      // held around adds (and the re-add inside an edit)
    std::atomic<int> shownPercent_{-1};                 // the per-cent shown last (-1: a status or none)
    std::int32_t lastTaskEditID_ = 0;                   // the `success` number of the last task edit taken
};
