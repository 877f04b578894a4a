/*
 * Carries the sync's calls to the service and records how each one ended. Changes go out either as
 * GET addresses, through sendChange, fetchXML and runGet to the parser, or as POST forms, through
 * sendChangeForm and sendForm, whose replies are searched as text. Both ways share the refused-key
 * rule, which fetches a new key and sends again. error_ and nsError_ hold the last call's result,
 * unsentChanges_ marks a change the service may not have, and cancelSync_ ends the run. Running
 * requests are published under lock_, so that another thread can cancel them; an add already sent
 * yields only to dropAdds_.
 */
#include "sync/Network.hpp"

#include "platform/CryptoLibrary.hpp"
#include "platform/RunLoop.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/XMLCharacters.hpp"
#include "shell/ErrorLogger.hpp"
#include "shell/PZAlert.hpp"
#include "shell/PZFileLogger.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/TextUtf8.hpp"
#include "store/PZErrors.hpp"
#include "sync/HTTPConnection.hpp"
#include "sync/PZHTTPRequest.hpp"
#include "sync/SyncBarController.hpp"
#include "ui/SaveFailureAlert.hpp"

namespace {

// In seconds; resetState puts these back after setRequestTimeouts has changed them.
constexpr double kDefaultFetchTimeout = 60.0;
constexpr double kDefaultFormProgressTimeout = 10.0;
constexpr const char* kCommunicationError = "An error occured when communicating with Plinkora. #1211";

// Characters the platform's URL escaping leaves as they are (before & ; ? = + are escaped too).
bool keptByURLEscaping(unsigned char c) {
    // '%' is not among the kept characters, so text that is already escaped is escaped again:
    // "%20" becomes "%2520".
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-': case '_': case '.': case '~': case '!': case '$': case '(': case ')': case '*':
        case ',': case '/': case ':': case '@': case '&': case ';': case '?': case '=': case '+':
            return true;
        default:
            return false;
    }
}

// What the "Sync Failed" alert says of a request that got no reply to read
// (an HTTP error status, a connection refused or lost, no answer in time, a
// certificate refused): one of SaveFailureAlert's texts and the detail.
std::pair<const char*, std::string> failureOfRequest(const platform::Error& e) {
    // Sorts the error by domain and code first; whatever is left, errors of other domains
    // included, is told as the service being unreachable, with the underlying reason where there
    // is one.
    const platform::Dictionary& info = e.userInfo();
    if (e.domain() == PZHTTPRequestErrorDomain) {
        if (e.code() == ServerErrorStatusErrorType) return {SaveFailureAlert::kServiceErrorText, e.localizedDescription()};
        if (e.code() == RequestTimedOutErrorType) return {SaveFailureAlert::kNoAnswerText, ""};
        auto rejected = info.find(PZCertificateRejectedKey);
        // The type is checked before the value is read; a missing entry or one that is not a
        // boolean counts as not rejected.
        if (rejected != info.end() && rejected->second.isBool() && rejected->second.boolValue())
            return {SaveFailureAlert::kCertificateText, ""};
    }
    auto underlying = info.find("NSUnderlyingError");
    const bool said = underlying != info.end() && underlying->second.isString() && !underlying->second.string().empty();
    return {SaveFailureAlert::kUnreachableText, said ? underlying->second.string() : e.localizedDescription()};
}

}  // namespace

// ---- the one instance ----------------------------------------------------------

Network::Network() { PZAlert::sharedAlert().setLogger(&PZFileLogger::sharedLogger()); }

Network& Network::sharedNetwork() {
    static Network* network = new Network();   // never freed
    return *network;
}

// The same object under a second name: state set through one is seen through the other.
Network& Network::sharedMockedNetwork() { return sharedNetwork(); }

void Network::resetState() {
    // Held to the end of the function. std::mutex is not recursive, so what is called from here
    // must not take lock_ itself.
    std::lock_guard<std::mutex> guard(lock_);
    internetON_ = false;
    cancelSync_.store(false);
    dropAdds_.store(false);
    requestWentOut_ = false;
    replyRead_ = false;
    token_.clear();
    key_.clear();
    keyExpires_ = 0;
    contentOfCurrentXMLTag_.clear();
    collecting_ = Collecting::Nothing;
    incommingData_.clear();
    currentElement_.clear();
    currentMethod_ = 0;
    lastID_ = lastRepeatedID_ = lastTaskEditID_ = 0;
    error_.reset();
    clearRecords();
    tryOnceMore_ = false;
    clearSyncFlags();
    thisFolderEdit_ = thisContextEdit_ = thisGoalEdit_ = thisLocationEdit_ = thisTaskEdit_ = thisNoteEdit_ =
        thisTaskDelete_ = 0;
    lastNum_ = lastTotal_ = 0;
    shownPercent_ = -1;
    insideTask_ = false;
    usingNetwork_.store(false);
    displayedAlert_ = finishedLoadingURL_ = registeredToken_ = silentMode_ = false;
    newestModTime_ = failReason_ = 0;
    lastObjectSyncCount = totalObjectsSent = totalObjectsReceived = 0;
    objectsAdded = objectsModified = objectsDeleted = 0;
    bytesReceived_ = bytesSent_ = 0;
    assignableUsers_.clear();
    userID_.clear();
    nsError_ = {};
    unsentChanges_ = false;
    runningItem_.reset();
    replacedRunFailure_.reset();
    noSenderReported_ = false;
    {
        // Taken while lock_ is held; code that needs both must take them in this order, or two
        // threads could block each other.
        std::lock_guard<std::mutex> guard(waitingForSenderLock_);
        waitingForSender_.clear();
    }
    receivedUserid_ = false;
    pendingWrites_.clear();
    takeDeletedMeanwhile();
    fetchTimeout_ = kDefaultFetchTimeout;
    formProgressTimeout_ = kDefaultFormProgressTimeout;
    PZAlert::sharedAlert().setLogger(&PZFileLogger::sharedLogger());
}

void Network::setRequestTimeouts(double fetchSeconds, double formProgressSeconds) {
    // runGet and sendForm read these when they build a request, so a change applies from the next
    // one on. The first value bounds a whole GET exchange.
    fetchTimeout_ = fetchSeconds;
    formProgressTimeout_ = formProgressSeconds;
}

void Network::clearSyncFlags() {
    doFolderSync_ = doContextSync_ = doGoalSync_ = doLocationSync_ = doTaskSync_ = doDeletedSync_ =
        doNotebookSync_ = false;
}

// Sets the flag alone. A GET that obeys cancels sees it through its cancel check; cancelSync also
// calls cancel() on the running requests.
void Network::setCancelSyncFlag(bool v) { cancelSync_.store(v); }

void Network::cancelSync() { cancelRequests(false); }

void Network::dropAddOnItsWay() { cancelRequests(true); }

void Network::cancelRequests(bool dropAdds) {
    std::shared_ptr<HTTPConnection> running, add;
    std::shared_ptr<PZFormDataRequest> form, addForm;
    {
        // The flags are set and the pointers copied under the lock with which requests are
        // published, so a request is either found here or published after the flag was set, where
        // its own check sees it.
        std::lock_guard<std::mutex> guard(lock_);
        if (dropAdds) {
            dropAdds_.store(true);
            add = addConnection_;
            addForm = addForm_;
        }
        cancelSync_.store(true);
        running = connection_;
        form = formRequest_;
    }
    // cancel() runs after the lock is released; the copied pointers keep each request alive even
    // if its thread finishes and resets the member meanwhile.
    for (const auto& connection : {running, add})
        if (connection) connection->cancel();
    for (const auto& request : {form, addForm})
        if (request) request->cancel();
}

// ---- the service's address ---------------------------------------------------------

std::string Network::serviceAddress() {
    std::string address =
        platform::UserDefaults::standard().stringForKey(kServiceAddressKey).value_or(kDefaultServiceAddress);
    // value_or covers only a missing setting; one stored as an empty string needs this second
    // fallback.
    if (address.empty()) address = kDefaultServiceAddress;
    while (!address.empty() && address.back() == '/') address.pop_back();
    // Trailing slashes are gone by now, so apiAddress can append its path without doubling one.
    return address;
}

void Network::setServiceAddress(const std::string& address) {
    // Removing the entry, rather than storing an empty text, lets serviceAddress go back to the
    // default.
    if (address.empty())
        platform::UserDefaults::standard().removeObject(kServiceAddressKey);
    else
        platform::UserDefaults::standard().setString(kServiceAddressKey, address);
}

std::string Network::apiAddress() { return serviceAddress() + "/api_iphone.php"; }

std::string Network::apiHost() { return HTTPConnection::hostOfURL(serviceAddress()); }

// ---- texts ------------------------------------------------------------------------------

std::string Network::encodeStringForURL(const std::string& text) {
    // Works on bytes, so one letter may give several escapes: "é" in UTF-8 becomes "%C3%A9".
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (keptByURLEscaping(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    // Then the characters that would split the field list, in this order.
    static const std::pair<const char*, const char*> replacements[] = {
        {"&", "%26"}, {";", "%3B"}, {"?", "%3F"}, {"=", "%3D"}, {"+", "%2B"}};
    // The replacements hold only '%', digits and letters, none of which a later pass looks for, so
    // no escape is escaped twice. "a=b c" leaves the first loop as "a=b%20c" and ends as
    // "a%3Db%20c".
    for (const auto& [from, to] : replacements) {
        std::string replaced;
        for (char c : out) {
            if (c == from[0])
                replaced += to;
            else
                replaced += c;
        }
        out = std::move(replaced);
    }
    return out;
}

std::string Network::sendableText(const std::string& text) { return platform::xmlchars::carriable(text); }

// Gives 32 uppercase hex digits for the 16 bytes of the digest, or "" when the library is missing
// or the digest fails, so callers have to allow for an empty result.
std::string Network::md5(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const platform::CryptoLibrary* crypto = platform::CryptoLibrary::shared();
    if (!crypto || crypto->digest(text.data(), text.size(), digest, &length, crypto->md5(), nullptr) != 1) {
        ErrorLogger::sharedErrorLogger().log("No MD5 digest: " +
                                             (crypto ? std::string("the digest failed") : platform::CryptoLibrary::problem()));
        return "";
    }
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

// A reply in an encoding it declares is read in that encoding first; one
// whose encoding is not known keeps its declaration, which the XML reader
// refuses with the reason. Otherwise it is UTF-8 with, perhaps, another
// client's Latin-1 in its texts: each byte that makes no UTF-8 character is
// read as its letter, so that an edit on the device sends it back whole.
std::string Network::stripNonUTF8(const std::string& bytes) {
    // Both steps must succeed for the declared encoding to be used: none declared, or one that
    // cannot be converted, falls through to the reading byte by byte.
    if (const std::optional<std::string> encoding = platform::xmlchars::otherEncoding(bytes))
        if (const std::optional<std::string> utf8 = platform::xmlchars::documentInUTF8(bytes, *encoding))
            return platform::xmlchars::carriableAsRead(*utf8);
    return platform::xmlchars::carriableAsRead(bytes);
}

std::string Network::requestURL(const std::string& method, const Fields& fields, bool withKey) const {
    // Values are joined as they come, so they must have been through encodeStringForURL; a raw ';'
    // would start a new field. Method "m" with field a=1 and key K gives "?method=m;a=1;key=K".
    std::string url = apiAddress() + "?method=" + method;
    for (const auto& [name, value] : fields) url += ";" + name + "=" + value;
    if (withKey) url += ";key=" + key_;
    return url;
}

std::string Network::byteCountText(std::int64_t bytes) {
    // Whole units, cut off and not rounded: 1535 stays "1535", 1536 gives "1K", 1048575 gives
    // "1023K" and 1048576 gives "1M".
    if (bytes < 1536) return std::to_string(bytes);
    if (bytes >= 1048576) return std::to_string(bytes / 1048576) + "M";
    return std::to_string(bytes / 1024) + "K";
}

void Network::logBytesUsed() {
    for (const std::string& line : {"Sent " + byteCountText(bytesSent_) + " bytes.",
                                    "Received " + byteCountText(bytesReceived_) + " bytes."}) {
        PZFileLogger::sharedLogger().LogToFileWithTimestamp(line);
        ErrorLogger::sharedErrorLogger().log(line);
    }
    // The counts start over, so the next pair of lines tells only what moved since this one.
    bytesSent_ = 0;
    bytesReceived_ = 0;
}

// ---- transport ------------------------------------------------------------------------------

Network::Transfer Network::runGet(const std::string& url, std::string bodyStorage, OnCancel onCancel) {
    // Cleared first, so that the branch which never calls perform() leaves it false.
    requestWentOut_ = false;
    auto connection = std::make_shared<HTTPConnection>(url);
    connection->useBodyStorage(std::move(bodyStorage));
    connection->setTotalTimeout(fetchTimeout_);
    HTTPConnection::Outcome outcome;
    if (onCancel == OnCancel::Abort) {
        connection->setCancelCheck([this] { return cancelSync_.load(); });
        {
            // Published before perform() so that cancelRequests can reach it; a cancel that came
            // earlier is seen by the cancel check set above.
            std::lock_guard<std::mutex> guard(lock_);
            connection_ = connection;
        }
        // Assumed before the exchange and taken back below if the connection reports that nothing
        // could be written.
        requestWentOut_ = true;
        outcome = connection->perform();
        // Reset under the lock because another thread may be copying the pointer; the local one
        // keeps the connection alive for the reads that follow.
        std::lock_guard<std::mutex> guard(lock_);
        connection_.reset();
    } else if (cancelSync_.load()) {
        // Cancelled before it went out: nothing to read.
        outcome = HTTPConnection::Outcome::Cancelled;
    } else {
        // Out of the cancel's reach: it ends with its answer or its time
        // limit, unless the application is going away (dropAddOnItsWay).
        connection->setCancelCheck([this] { return dropAdds_.load(); });
        {
            std::lock_guard<std::mutex> guard(lock_);
            addConnection_ = connection;
        }
        requestWentOut_ = true;
        outcome = connection->perform();
        std::lock_guard<std::mutex> guard(lock_);
        addConnection_.reset();
    }

    // Refused on the way (no connection, no secure handshake): the service got nothing.
    if (connection->requestNeverSent()) requestWentOut_ = false;
    // Counts only requests of which the service may have received something.
    if (requestWentOut_) ++requestsOut_;
    Transfer t;
    t.status = connection->statusCode();
    t.body = connection->takeResponseBody();
    switch (outcome) {
        case HTTPConnection::Outcome::Finished:
            // HTTPConnection reports Finished for any status, so error statuses are sorted out
            // here. A redirect, which it does not follow, is below 400 and counts as ok.
            if (t.status >= 400) {
                t.failure = "HTTP status " + std::to_string(t.status);
                t.error = platform::Error(PZHTTPRequestErrorDomain, ServerErrorStatusErrorType,
                                          "The server answered with HTTP status " + std::to_string(t.status));
            } else {
                t.ok = true;
            }
            break;
        case HTTPConnection::Outcome::Cancelled:
            t.cancelled = true;
            t.failure = "cancelled";
            t.error = platform::Error(PZPlinkoraErrorDomain, PZErrorCancelled, localized("Operation was canceled."));
            break;
        case HTTPConnection::Outcome::TimedOut:
            t.failure = connection->failureText();
            t.error = platform::Error(PZHTTPRequestErrorDomain, RequestTimedOutErrorType, "The request timed out");
            break;
        // Takes in the failed connection, the bad URL and the outcomes of a failed setup or start.
        // The two entries are the ones failureOfRequest reads to choose the alert's text.
        default:
            t.failure = connection->failureText();
            t.error = platform::Error(PZHTTPRequestErrorDomain, ConnectionFailureErrorType,
                                      "A connection failure occurred",
                                      {{"NSUnderlyingError", connection->failureText()},
                                       {PZCertificateRejectedKey, connection->certificateRejected()}});
            break;
    }
    // A cancel was asked for and is not logged as a failure.
    if (!t.ok && !t.cancelled)
        ErrorLogger::sharedErrorLogger().log("Request failed (" + t.failure + "): " + url);
    return t;
}

void Network::reportCommunicationError(const std::string& text) {
    std::string shown = localized(text.c_str());
    // The text is captured by value, so it stays valid however late the main thread runs the
    // block.
    platform::RunLoop::main().performOnMain([shown] { SyncBarController::sharedController().syncError(shown); }, false);
    PZFileLogger::sharedLogger().LogToFile(text + ".");
    ErrorLogger::sharedErrorLogger().log(text + ".");
    // Keeps later failures quiet: reportSyncFailure and showGuardedAlert both test this flag, so
    // one failure does not bring a row of alerts.
    displayedAlert_ = true;
}

void Network::reportSyncFailure(const std::string& barText, const std::string& what, const std::string& detail) {
    if (displayedAlert_ || silentMode_) return;
    if (cancelSync_.load()) {
        // A cancel says nothing, but an add's answer is read past it: when a
        // full sync took the run's place, its end decides (not when leaving).
        if (runningItem_ && !replacedRunFailure_ && !dropAdds_.load()) {
            // The item is kept with the texts of its failure. Only the first such failure is
            // stored, since the condition asks for an empty replacedRunFailure_.
            replacedRunFailure_ = *runningItem_;
            replacedRunFailure_->barText = barText;
            replacedRunFailure_->what = what;
            replacedRunFailure_->detail = detail;
        }
        return;
    }
    reportCommunicationError(barText);
    // For the user id and account calls the failure goes to the sync bar and the logs, without the
    // alert.
    if (currentMethod_ != kMethodGetUserid && currentMethod_ != kMethodCreateAccount) showSyncFailedAlert(what, detail);
}

void Network::showSyncFailedAlert(const std::string& what, const std::string& detail) {
    platform::RunLoop::main().performOnMain([what, detail] { SaveFailureAlert::showSyncFailure(what, detail); }, false);
    displayedAlert_ = true;
}

void Network::showGuardedAlert(int n, int errorNumber) {
    if (!displayedAlert_ && !silentMode_) PZAlert::sharedAlert().showAlertWithParameters(n, errorNumber);
    // Set even when silent mode showed nothing, so alerts stay quiet after silent mode ends, until
    // the flag is cleared.
    displayedAlert_ = true;
}

void Network::fetchXML(const std::string& url, OnCancel onCancel) {
    // What the last call left is cleared before anything can return, so callers read from error_
    // and the records only what this call produced.
    error_.reset();
    nsError_ = {};
    requestWentOut_ = false;
    replyRead_ = false;
    clearRecords();
    // Nothing is reported here; sendChange tests internetON_ itself to mark the change unsent.
    if (!internetON_) {
        error_ = localized(cancelSync_.load() ? "Sync Canceled" : "No Network");
        return;
    }
    bytesSent_ += static_cast<std::int64_t>(url.size());
    finishedLoadingURL_ = false;
    // Lends the last reply's storage to this one; a reply whose room is small enough gives it back
    // at the end.
    Transfer t = runGet(url, std::move(spareBody_), onCancel);
    finishedLoadingURL_ = true;
    bytesReceived_ += static_cast<std::int64_t>(t.body.size());
    // A valid body, the usual case, is moved without a copy; only one with broken UTF-8 goes
    // through the conversion.
    incommingData_ = textutf8::isValid(t.body) ? std::move(t.body) : stripNonUTF8(t.body);

    // An add that went out is read whatever came since: its answer holds the new server id.
    if (t.cancelled || (onCancel == OnCancel::Abort && cancelSync_.load())) {
        error_ = localized("Sync Canceled");
        incommingData_.clear();
        return;
    }
    if (!t.ok) {
        // No reply to read (refused, timed out, an HTTP error status): a failure like an unreadable reply.
        nsError_ = t.error;
        // sendChange compares with exactly this text to tell that no answer could be read, so both
        // places must change together.
        error_ = "XML error";
        clearRecords();
        const auto [what, detail] = failureOfRequest(t.error);
        reportSyncFailure(kCommunicationError, what, detail);
        incommingData_.clear();
        return;
    }
    if (incommingData_.empty()) ErrorLogger::sharedErrorLogger().log("Incomming data was empty.");
    replyRead_ = parseReply(incommingData_, onCancel);
    // The service answered, but not so that it can be read.
    if (!replyRead_ && parserCreated_) reportSyncFailure(kCommunicationError, SaveFailureAlert::kUnreadableReplyText);
    // The reply's bytes go with it (a long one may be tens of megabytes);
    // the room of a page-sized one is kept for the next reply.
    if (incommingData_.capacity() <= kKeptBodyRoom) spareBody_ = std::move(incommingData_);
    // Swapping with a fresh string releases the memory, which clear() would keep; it also leaves
    // the member empty after the move above.
    std::string().swap(incommingData_);
}

// Uses the same transport as fetchXML, but hands the text or the error to the caller: it parses
// nothing, shows no alert and leaves error_ and nsError_ alone. A cancel wins even over a reply
// that arrived whole.
std::optional<std::string> Network::fetchDataAtURL(const std::string& url, platform::Error* error) {
    if (!internetON_) {
        if (cancelSync_.load())
            platform::setError(error, platform::Error(PZPlinkoraErrorDomain, PZErrorCancelled, localized("Operation was canceled.")));
        else
            platform::setError(error, platform::Error(PZPlinkoraErrorDomain, PZErrorNoNetwork, localized("No Network")));
        return std::nullopt;
    }
    bytesSent_ += static_cast<std::int64_t>(url.size());
    Transfer t = runGet(url, {}, OnCancel::Abort);
    bytesReceived_ += static_cast<std::int64_t>(t.body.size());
    if (cancelSync_.load() || t.cancelled) {
        platform::setError(error, platform::Error(PZPlinkoraErrorDomain, PZErrorCancelled, localized("Operation was canceled.")));
        return std::nullopt;
    }
    if (!t.ok) {
        platform::setError(error, t.error);
        return std::nullopt;
    }
    if (t.body.empty()) {
        // An empty body counts as a failure here, although the HTTP status was fine.
        ErrorLogger::sharedErrorLogger().log("Incomming data was empty.");
        platform::setError(error, platform::Error(PZPlinkoraErrorDomain, PZErrorServiceReply, "Incomming data was empty."));
        return std::nullopt;
    }
    return stripNonUTF8(t.body);
}

std::optional<std::string> Network::sendForm(const std::string& method, const Fields& fields, OnCancel onCancel) {
    error_.reset();
    nsError_ = {};
    requestWentOut_ = false;
    if (!internetON_) {
        error_ = localized(cancelSync_.load() ? "Sync Canceled" : "No Network");
        return std::nullopt;
    }
    auto request = std::make_shared<PZFormDataRequest>(apiAddress());
    request->setTimeOutSeconds(formProgressTimeout_);
    request->setPostValue(method, "method");
    request->setPostValue(key_, "key");
    for (const auto& [name, value] : fields) request->setPostValue(value, name);
    // The body has to exist before its length can be added to the bytes sent.
    request->buildPostBody();
    bytesSent_ += static_cast<std::int64_t>(request->postLength());

    if (onCancel == OnCancel::ReadAnswer && cancelSync_.load()) {
        request->cancel();   // an add cancelled before it went out
    } else {
        // cancelSync() from another thread cancels it, except an add that
        // has gone out: that one ends with its answer or its time limit,
        // unless the application is going away (dropAddOnItsWay).
        const bool add = onCancel == OnCancel::ReadAnswer;
        // Picks the member in which cancelRequests will look: formRequest_ is cancelled by any
        // cancel, addForm_ only when adds are dropped too.
        std::shared_ptr<PZFormDataRequest>& running = add ? addForm_ : formRequest_;
        const std::atomic<bool>& stop = add ? dropAdds_ : cancelSync_;
        {
            std::lock_guard<std::mutex> guard(lock_);
            running = request;
        }
        // Checked after publishing. A cancel before that point found no request to stop but had
        // set the flag; a later one finds the request in the member. Checking first would leave a
        // gap between the two.
        if (stop.load())
            request->cancel();
        else
            requestWentOut_ = true;
        request->start();
        // Refused on the way (no connection, no secure handshake): the service got nothing.
        if (request->requestNeverSent()) requestWentOut_ = false;
        if (requestWentOut_) ++requestsOut_;
        // Holds lock_ for the reset only; the local pointer still owns the request while its reply
        // and error are read below.
        std::lock_guard<std::mutex> guard(lock_);
        running.reset();
    }

    std::string reply = request->receivedData();
    bytesReceived_ += static_cast<std::int64_t>(reply.size());
    if (platform::Error e = request->error()) {
        nsError_ = e;
        // A cancel that arrives while another failure is under way is named as the cancel, not as
        // the failure.
        error_ = cancelSync_.load() ? localized("Sync Canceled") : std::string("failed");
        ErrorLogger::sharedErrorLogger().log("Form request failed (" + e.localizedDescription() +
                                             "): method=" + method + ";key=" + key_);
        // Being cancelled is no failure to report; other errors go to the bar and the alert.
        if (e.code() != RequestCancelledErrorType) {
            const auto [what, detail] = failureOfRequest(e);
            reportSyncFailure(kCommunicationError, what, detail);
        }
        return std::nullopt;
    }
    if (reply.empty()) {
        error_ = "failed";
        ErrorLogger::sharedErrorLogger().log("Incomming data was empty.");
        reportSyncFailure(kCommunicationError, SaveFailureAlert::kUnreadableReplyText);
        return std::nullopt;
    }
    // The request's own reading of the text is preferred; without one the raw bytes are converted
    // as for a GET reply.
    if (std::optional<std::string> text = request->dataString()) return text;
    return stripNonUTF8(reply);
}

// ---- the refused-key rule ------------------------------------------------------------------------

bool Network::renewRefusedKey() {
    // Cleared both in the preferences and in memory before getKey runs, so the refused key is held
    // in neither place if no new one comes.
    PZPrefs::setAPIKey("");
    PZPrefs::setAPIKeyExpires(0);
    key_.clear();
    keyExpires_ = 0;
    if (!getKey()) return false;
    // The one renewal is used up: while this stays false, a second refusal is not answered with
    // another key, which keeps the resend loops from running on.
    tryOnceMore_ = false;
    return true;
}

// True tells the caller to stop, not that the fetch was lost: after a key renewal repeatCall has
// already done the whole call again. False means that there was no error and the records can be
// used.
bool Network::listFetchFailed(int errorCode, bool logNSError, const std::function<void()>& repeatCall) {
    if (!error_) return false;
    if (tryOnceMore_ && *error_ == kKeyDidNotValidate) {
        // If no new key comes, the call is not repeated, and this function adds neither an alert
        // nor a cancel.
        if (renewRefusedKey()) repeatCall();
        return true;
    }
    showGuardedAlert(3, errorCode);
    if (logNSError) ErrorLogger::sharedErrorLogger().LogNSError(&nsError_, true);
    // Ends the rest of the run: later steps see the flag as they would a cancel.
    cancelSync_.store(true);
    return true;
}

// ---- sends ---------------------------------------------------------------------------------------

bool Network::resendAfterKeyRefusal(int alertCode) {
    // True only when a new key is in place and the caller should send again. A cancel comes before
    // the renewal, and errors other than the refused key are left to the caller.
    if (cancelSync_.load() || !error_ || *error_ != kKeyDidNotValidate) return false;
    if (tryOnceMore_ && renewRefusedKey()) return true;
    // Without a key nothing more goes out or comes in: the change stays to be sent.
    showGuardedAlert(3, alertCode);
    // Marked here because the cancel flag set next makes the callers skip their own marking.
    unsentChanges_ = true;
    cancelSync_.store(true);
    return false;
}

// Sends once, then again only after a key renewal. The address is built inside the loop, so the
// second pass carries the new key. An error the service itself answered with does not mark the
// change unsent, since the service did get it.
void Network::sendChange(const std::string& method, const Fields& fields, int alertCode, OnCancel onCancel) {
    const int code = currentMethod_;
    do {
        currentMethod_ = code;   // the key's renewal runs calls of its own
        fetchXML(requestURL(method, fields), onCancel);
    } while (resendAfterKeyRefusal(alertCode));
    // No answer to read (or no network): the service may not have it.
    if (!cancelSync_.load() && (!internetON_ || (error_ && *error_ == "XML error"))) unsentChanges_ = true;
}

std::optional<std::string> Network::sendChangeForm(const std::string& method, const Fields& fields, int alertCode,
                                                   OnCancel onCancel) {
    for (;;) {
        // sendForm reads key_ on each pass, so a repeat posts the renewed key.
        std::optional<std::string> reply = sendForm(method, fields, onCancel);
        if (reply && reply->find(kKeyDidNotValidate) != std::string::npos) {
            // sendForm does not look for a refusal in the reply, and resendAfterKeyRefusal decides
            // by error_, so it has to be set here first.
            error_ = kKeyDidNotValidate;
            if (resendAfterKeyRefusal(alertCode)) continue;
            return std::nullopt;
        }
        // Form replies are searched, not parsed: one that holds none of the
        // service's answers whole (or no reply) leaves the change unsent.
        const bool answered = reply && (reply->find("</success>") != std::string::npos ||
                                        reply->find("</added>") != std::string::npos ||
                                        reply->find("</error>") != std::string::npos);
        // A reply cut off before its closing tag, such as "<added>12", counts as unanswered: the
        // change may have arrived, but that cannot be known. After a cancel nothing is marked
        // here.
        if (!answered && !cancelSync_.load()) {
            unsentChanges_ = true;
            // An answer that holds none of them cannot be read (no answer was said by sendForm).
            if (reply) reportSyncFailure(kCommunicationError, SaveFailureAlert::kUnreadableReplyText);
        }
        // An unreadable reply is returned as well, so a caller has to look for the tag it needs
        // and not take any text as success.
        return reply;
    }
}
