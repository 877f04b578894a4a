// The account calls of the service client: reachability, user id look-up,
// account creation, the session key and push registration.

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/Clock.hpp"
#include "platform/NetworkReachability.hpp"
#include "shell/ErrorLogger.hpp"
#include "shell/PZAlert.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZFileLogger.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/AccountLink.hpp"
#include "store/DBDatabase.hpp"
#include "sync/Network.hpp"
#include "sync/PZHTTPRequest.hpp"

namespace {

// What the user is told when a request got no answer (the account screens' alerts).
constexpr const char* kNoConnectionText = "Couldn't connect to Plinkora.";
constexpr const char* kCertificateRejectedText =
    "Couldn't connect to Plinkora: its certificate could not be verified, so your email and password were not sent.";
constexpr const char* kCommunicationErrorText = "An error occured when communicating with Plinkora. #1211";

std::size_t characterCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string lowercase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::int64_t nowSeconds() { return static_cast<std::int64_t>(std::floor(platform::Clock::shared().now())); }

}  // namespace

bool Network::isHostReachable() {
    auto reachability = platform::NetworkReachability::createWithName(apiHost());
    std::uint32_t flags = 0;
    return reachability && reachability->getFlags(flags) && (flags & platform::kReachabilityFlagReachable) != 0;
}

bool Network::isInternetAvailable() {
    const bool reachable = isHostReachable();
    internetON_.store(reachable);
    return reachable;
}

bool Network::getUserIDFromEmail(const std::string& email, const std::string& password, bool* refused) {
    if (refused) *refused = false;
    ClientHold hold(usingNetwork_);
    // Refused while in use (inside every sync, whose key look-up comes here): nothing of the run is touched.
    if (!hold) return refusedInUse(refused);
    nsError_ = {};
    cancelSync_.store(false);
    dropAdds_.store(false);
    key_.clear();
    keyExpires_ = 0;
    if (!isInternetAvailable()) {
        error_ = PZLocalization::localizedString("No Network");
        keepUnansweredRequestText();
        return false;
    }
    currentMethod_ = kMethodGetUserid;
    // Removed, not emptied: a refused look-up leaves no user id at all.
    PZPrefs::loginUseridRemove();
    fetchXML(requestURL("getUserid", {{"email", encodeStringForURL(email)}, {"pass", encodeStringForURL(password)}},
                        false));
    keepUnansweredRequestText();
    if (auto stored = PZPrefs::loginUserid(); stored && stored->empty()) PZPrefs::loginUseridRemove();
    return characterCount(PZPrefs::loginUserid().value_or("")) > 2;
}

void Network::keepUnansweredRequestText() {
    std::optional<std::string> text;
    if (nsError_ && nsError_.domain() == PZHTTPRequestErrorDomain) {
        auto rejected = nsError_.userInfo().find(PZCertificateRejectedKey);
        if (nsError_.code() == ServerErrorStatusErrorType)
            text = kCommunicationErrorText;
        else if (rejected != nsError_.userInfo().end() && rejected->second.isBool() && rejected->second.boolValue())
            text = kCertificateRejectedText;
        else
            text = kNoConnectionText;
    } else if (error_ && *error_ == "XML error") {
        text = kCommunicationErrorText;
    }
    std::lock_guard<std::mutex> guard(lock_);
    unansweredText_ = std::move(text);
}

bool Network::refusedInUse(bool* refused) {
    if (refused) *refused = true;
    std::lock_guard<std::mutex> guard(lock_);
    unansweredText_.reset();
    return false;
}

std::optional<std::string> Network::unansweredRequestText() const {
    std::lock_guard<std::mutex> guard(lock_);
    return unansweredText_;
}

bool Network::createNewAccount(const std::string& email, const std::string& password, bool* refused) {
    if (refused) *refused = false;
    ClientHold hold(usingNetwork_);
    if (!hold) return refusedInUse(refused);
    nsError_ = {};
    if (!isInternetAvailable()) {
        error_ = PZLocalization::localizedString("No Network");
        keepUnansweredRequestText();
        return false;
    }
    currentMethod_ = kMethodCreateAccount;
    fetchXML(requestURL("createAccount",
                        {{"email", encodeStringForURL(email)}, {"pass", encodeStringForURL(password)}}, false));
    keepUnansweredRequestText();
    // Only a user id in this reply counts: one stored earlier says nothing about the new account.
    return !error_ && receivedUserid_ && characterCount(PZPrefs::loginUserid().value_or("")) > 2;
}

bool Network::recordsAreTheLogins() {
    const std::string userid = PZPrefs::loginUserid().value_or("");
    // No user id yet: asked again once the look-up has one.
    if (characterCount(userid) < 2) return true;
    const std::string email = PZPrefs::loginEmail().value_or("");
    const AccountLink records = AccountLink::current(DBDatabase::sharedDB());
    // Numbers of an account not known: judged once the run has a key (recordsJudged).
    if (records.isAccount(userid) || records.kind == AccountLink::Kind::Unknown) return true;
    // Records of no account (none holds a number) become the login's as
    // they get numbers: noted first (a later change of account is judged by
    // it). So do records noted as another account's that hold no number of
    // it (what named its numbers, left adds and purged tasks, goes).
    platform::Error reason;
    const bool another = records.kind == AccountLink::Kind::Account;
    if ((!another || !AccountLink::anyNumbers(DBDatabase::sharedDB())) &&
        AccountLink::relink(AccountLink::account(userid, email), another, reason)) {
        runAccount_ = AccountLink::storedGeneration(DBDatabase::sharedDB());   // (the run has stored nothing yet)
        return true;
    }
    const std::string what = "The tasks on this device hold the numbers of another Plinkora account than the one you "
                             "are logged in to, so nothing was synced.";
    PZFileLogger::sharedLogger().LogToFileWithTimestamp(what);
    ErrorLogger::sharedErrorLogger().log(what);
    reportSyncFailure("Sync Failed", what,
                      "They are unlinked from it, to go to this account as additions, when Plinkora starts again or "
                      "when you save your login again.");
    return false;
}

bool Network::recordsJudged() {
    // (A key renewed while the lists are read comes back here.)
    if (judging_) return true;
    DBDatabase& db = DBDatabase::sharedDB();
    // A database with no `prefs` table keeps no records' account (see
    // DBTable::readForSending): nothing to judge.
    if (!db.tableWithName("prefs") || AccountLink::current(db).kind != AccountLink::Kind::Unknown) return true;
    const std::string userid = PZPrefs::loginUserid().value_or("");
    const std::string email = PZPrefs::loginEmail().value_or("");
    struct Judging {
        bool& flag;
        ~Judging() { flag = false; }
    } judging{judging_};
    judging_ = true;
    AccountLink::Holding held;
    if (!addGroupsHeld(held) || !addTasksHeld(held) || !addPagesHeld(held)) return false;
    // The stamps first: a process ended once the records are judged must
    // not leave them at the old account's, or the account's records made
    // before them would never be fetched. Ended before the records, the
    // next run judges again (and fetches everything anyway).
    PZPrefs::zeroSyncStamps();
    platform::Error reason;
    AccountLink::Judged judged;
    if (!PZPrefs::saveNow(&reason) || !AccountLink::judge(held, userid, email, judged, reason)) {
        const std::string what = "The tasks on this device could not be compared with those of your Plinkora "
                                 "account, so nothing was synced.";
        PZFileLogger::sharedLogger().LogToFileWithTimestamp(what);
        ErrorLogger::sharedErrorLogger().log(what + " " + reason.localizedDescription());
        reportSyncFailure("Sync Failed", what, reason.localizedDescription());
        return false;
    }
    runAccount_ = AccountLink::storedGeneration(db);   // (the run has stored nothing yet)
    const std::string line = "The records' account was judged against the login's: " +
                             std::to_string(judged.kept) + " kept as its own, " + std::to_string(judged.unlinked) +
                             " unlinked to go to it as new.";
    PZFileLogger::sharedLogger().LogToFileWithTimestamp(line);
    ErrorLogger::sharedErrorLogger().log(line);
    return true;
}

bool Network::getKey() { return obtainKey() && recordsJudged(); }

bool Network::obtainKey() {
    nsError_ = {};
    currentMethod_ = kMethodGetToken;
    // Records linked to one account are never synced under another.
    if (!recordsAreTheLogins()) return false;
    key_ = PZPrefs::apiKey().value_or("");
    if (keyExpires_ == 0) keyExpires_ = static_cast<std::int32_t>(PZPrefs::apiKeyExpires());
    if (nowSeconds() > keyExpires_) {
        key_.clear();
        keyExpires_ = 0;
    }
    if (characterCount(key_) > 2) return true;

    token_.clear();
    std::optional<std::string> email = PZPrefs::loginEmail();
    std::optional<std::string> password = PZPrefs::loginPassword();
    if (!email && !password) {
        showGuardedAlert(1);
        return false;
    }
    if (!email || !password || characterCount(*email) <= 1 || characterCount(*password) <= 1) {
        showGuardedAlert(2);
        return false;
    }

    std::string userid = PZPrefs::loginUserid().value_or("");
    if (characterCount(userid) < 2) {
        getUserIDFromEmail(*email, *password);
        userid = PZPrefs::loginUserid().value_or("");
        if (characterCount(userid) < 2) {
            showGuardedAlert(3, 1001);
            return false;
        }
        if (!recordsAreTheLogins()) return false;
    }

    // The look-up above runs under its own method code; the token reply is read under this one.
    currentMethod_ = kMethodGetToken;
    fetchXML(requestURL("getToken",
                        {{"version", encodeStringForURL("13")},
                         {"vers", encodeStringForURL(PZPrefs::applicationVersion())},
                         {"nuid", encodeStringForURL(std::string("n").append(PZDevice::uniqueIdentifier()))},
                         {"dev", encodeStringForURL(PZDevice::platform())},
                         {"os", encodeStringForURL(PZDevice::iosVersion())},
                         {"userid", encodeStringForURL(userid)},
                         {"r", encodeStringForURL(std::to_string(PZPrefs::alertType()))}},
                        false));
    if (cancelSync_.load()) return false;

    if (!error_ && characterCount(token_) > 1) {
        key_ = lowercase(md5(lowercase(md5(*password)) + token_ + userid));
        keyExpires_ = static_cast<std::int32_t>(nowSeconds() + kKeyLifetime);
        PZPrefs::setAPIKey(key_);
        PZPrefs::setAPIKeyExpires(keyExpires_);
        return true;
    }
    if (error_ && *error_ == kAppBlockedByUser) {
        PZAlert::sharedAlert().showAlert(4);
        displayedAlert_ = true;
        PZPrefs::setStartupSyncType(1);
        PZPrefs::setSyncOnEditType(true);
        PZPrefs::setShouldSyncTimezone(false);
        return false;
    }
    showGuardedAlert(3, 1101);
    return false;
}

std::string Network::deviceTokenText(const std::string& tokenBytes) {
    static const char* hex = "0123456789abcdef";
    std::string out = "<";
    for (std::size_t i = 0; i < tokenBytes.size(); ++i) {
        if (i > 0 && i % 4 == 0) out += ' ';
        auto b = static_cast<unsigned char>(tokenBytes[i]);
        out += hex[b >> 4];
        out += hex[b & 0xF];
    }
    return out + ">";
}

void Network::establishPush(const std::optional<std::string>& deviceToken, bool silent) {
    ClientHold hold(usingNetwork_);
    if (!hold) return;
    nsError_ = {};
    // The registration's own mode, put back however it ends.
    struct Mode {
        std::atomic<bool>& mode;
        bool before;
        ~Mode() { mode.store(before); }
    } modeGuard{silentMode_, silentMode_.exchange(silent)};
    std::string tokenText = deviceToken ? deviceTokenText(*deviceToken) : "";
    long badge = PZPrefs::remoteBadges() ? PZPrefs::badgeField() : 0;
    long priority = PZPrefs::hotlistPriority();
    long due = PZPrefs::hotlistDueDate();
    long star = PZPrefs::hotlistStar();
    long status = PZPrefs::hotlistStatus();
    std::string sound = PZPrefs::alertSound().value_or("");
    long alarm = PZPrefs::alertType();

    if (!isInternetAvailable()) return;
    tryOnceMore_ = true;
    if (!getKey()) return;
    lastID_ = 0;
    currentMethod_ = kMethodRegisterDevToken;
    fetchXML(requestURL("registerDevToken",
                        {{"devToken", registeredToken_ ? std::string() : encodeStringForURL(tokenText)},
                         {"nuid", encodeStringForURL(PZDevice::uniqueIdentifier())},
                         {"badge", std::to_string(badge)},
                         {"pri", std::to_string(priority)},
                         {"due", std::to_string(due)},
                         {"star", std::to_string(star)},
                         {"status", std::to_string(status)},
                         {"sound", encodeStringForURL(sound)},
                         {"alarm", std::to_string(alarm)}}));
    // A registration the service did not take is sent again, token included, next time.
    if (!error_) registeredToken_ = true;
}
