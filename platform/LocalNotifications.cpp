#include "platform/LocalNotifications.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/AtomicFile.hpp"
#include "platform/Clock.hpp"
#include "platform/Console.hpp"
#include "platform/OutsideEvents.hpp"
#include "platform/Paths.hpp"
#include "platform/RunLoop.hpp"

namespace platform {

namespace {

// The file's form: a dictionary whose one entry holds the scheduled
// notifications, oldest first, each a dictionary of its fields (a silent
// one has no sound name).
constexpr const char* kScheduledKey = "ScheduledLocalNotifications";
constexpr const char* kFireDateKey = "FireDate";
constexpr const char* kTimeZoneKey = "TimeZone";
constexpr const char* kAlertBodyKey = "AlertBody";
constexpr const char* kAlertActionKey = "AlertAction";
constexpr const char* kSoundNameKey = "SoundName";
constexpr const char* kBadgeKey = "ApplicationIconBadgeNumber";
constexpr const char* kUserInfoKey = "UserInfo";

Value storedForm(const std::vector<LocalNotification>& list) {
    Array entries;
    for (const auto& n : list) {
        Dictionary entry{{kFireDateKey, Value(n.fireDate)},
                         {kTimeZoneKey, Value(n.timeZone)},
                         {kAlertBodyKey, Value(n.alertBody)},
                         {kAlertActionKey, Value(n.alertAction)},
                         {kBadgeKey, Value(n.applicationIconBadgeNumber)},
                         {kUserInfoKey, Value(n.userInfo)}};
        if (n.soundName) entry[kSoundNameKey] = Value(*n.soundName);
        entries.emplace_back(std::move(entry));
    }
    return Value(Dictionary{{kScheduledKey, Value(std::move(entries))}});
}

// The list a file holds; none when it is not in the form above (a field of
// another type, a fire date that is no finite number).
std::optional<std::vector<LocalNotification>> listOfStoredForm(const Value& stored) {
    const Value& entries = stored[kScheduledKey];
    if (!stored.isDictionary() || !entries.isArray()) return std::nullopt;
    std::vector<LocalNotification> list;
    for (const Value& entry : entries.array()) {
        const Value& fireDate = entry[kFireDateKey];
        if (!entry.isDictionary() || !(fireDate.isInteger() || fireDate.isReal()) ||
            !std::isfinite(fireDate.doubleValue()))
            return std::nullopt;
        for (const char* key : {kTimeZoneKey, kAlertBodyKey, kAlertActionKey, kSoundNameKey})
            if (entry.contains(key) && !entry[key].isString()) return std::nullopt;
        if (entry.contains(kBadgeKey) && !entry[kBadgeKey].isInteger()) return std::nullopt;
        if (entry.contains(kUserInfoKey) && !entry[kUserInfoKey].isDictionary()) return std::nullopt;
        LocalNotification n;
        n.fireDate = fireDate.doubleValue();
        n.timeZone = entry[kTimeZoneKey].string();
        n.alertBody = entry[kAlertBodyKey].string();
        n.alertAction = entry[kAlertActionKey].string();
        if (entry.contains(kSoundNameKey)) n.soundName = entry[kSoundNameKey].string();
        n.applicationIconBadgeNumber = static_cast<long>(entry[kBadgeKey].integerValue());
        n.userInfo = entry[kUserInfoKey].dictionary();
        list.push_back(std::move(n));
    }
    return list;
}

// The list an earlier run left in the file: empty when there is none; a
// file that cannot be read as one is reported and moved aside as found.
std::vector<LocalNotification> readFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return {};
    Error error;
    std::optional<std::vector<LocalNotification>> list;
    if (auto bytes = AtomicFile::read(path, &error, true))
        if (auto stored = Value::fromPropertyList(*bytes, &error)) list = listOfStoredForm(*stored);
    if (list) return std::move(*list);
    const std::string why = error ? ": " + error.localizedDescription() : ": not a list of scheduled notifications";
    Error moveError;
    if (auto aside = AtomicFile::moveAside(path, ".unreadable", &moveError))
        Console::writeLine("Unreadable scheduled local notifications " + path + " moved to " + *aside + why);
    else
        Console::writeLine("Unreadable scheduled local notifications " + path + why + "; " +
                           moveError.localizedDescription());
    return {};
}

}  // namespace

LocalNotifications& LocalNotifications::shared() {
    static LocalNotifications* instance = new LocalNotifications();   // never destroyed
    return *instance;
}

bool LocalNotifications::available() const {
    std::lock_guard<std::mutex> guard(lock_);
    return available_;
}

void LocalNotifications::setAvailable(bool available) {
    std::lock_guard<std::mutex> guard(lock_);
    available_ = available;
}

void LocalNotifications::scheduleLocalNotification(const LocalNotification& notification) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        scheduled_.push_back(notification);
        writeLocked();
    }
    scheduleDelivery(notification);
}

void LocalNotifications::scheduleDelivery(const LocalNotification& notification) {
    // The main loop delivers it when its moment comes (at once when it has none).
    double wait = notification.fireDate - Clock::shared().now();
    RunLoop::main().scheduleTimer(wait > 0 ? wait : 0, false, [](Timer&) { shared().deliverDueNotifications(); });
}

void LocalNotifications::cancelLocalNotification(const LocalNotification& notification) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = std::find_if(scheduled_.begin(), scheduled_.end(), [&](const LocalNotification& n) {
        return n.fireDate == notification.fireDate && n.userInfo == notification.userInfo;
    });
    if (it == scheduled_.end()) return;
    scheduled_.erase(it);
    writeLocked();
}

void LocalNotifications::cancelAllLocalNotifications() {
    std::lock_guard<std::mutex> guard(lock_);
    if (scheduled_.empty()) return;
    scheduled_.clear();
    writeLocked();
}

std::vector<LocalNotification> LocalNotifications::scheduledLocalNotifications() const {
    std::lock_guard<std::mutex> guard(lock_);
    return scheduled_;
}

void LocalNotifications::setReceiver(Receiver receiver) {
    std::lock_guard<std::mutex> guard(lock_);
    receiver_ = std::move(receiver);
}

void LocalNotifications::deliverDueNotifications() {
    std::vector<LocalNotification> due;
    Receiver receiver;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const double now = Clock::shared().now();
        auto firstLater = std::stable_partition(scheduled_.begin(), scheduled_.end(),
                                                [now](const LocalNotification& n) { return n.fireDate <= now; });
        due.assign(scheduled_.begin(), firstLater);
        scheduled_.erase(scheduled_.begin(), firstLater);
        delivered_.insert(delivered_.end(), due.begin(), due.end());
        if (!due.empty()) writeLocked();
        receiver = receiver_;
    }
    // Outside the lock: the receiver may schedule or cancel.
    if (!receiver) return;
    for (const auto& notification : due) receiver(notification);
}

std::vector<LocalNotification> LocalNotifications::delivered() const {
    std::lock_guard<std::mutex> guard(lock_);
    return delivered_;
}

void LocalNotifications::keepInFile(const std::string& path) {
    std::vector<LocalNotification> pending = readFile(path);
    const double now = Clock::shared().now();
    auto firstLater = std::stable_partition(pending.begin(), pending.end(),
                                            [now](const LocalNotification& n) { return n.fireDate <= now; });
    std::vector<LocalNotification> fired(pending.begin(), firstLater);
    pending.erase(pending.begin(), firstLater);
    // What came due while the application was not running is on the device
    // already: its alert and its sound, in the order they fired.
    std::stable_sort(fired.begin(), fired.end(),
                     [](const LocalNotification& a, const LocalNotification& b) { return a.fireDate < b.fireDate; });
    for (const auto& n : fired) {
        OutsideEvents::note("(notification: " + n.alertBody + ")");
        if (n.soundName) OutsideEvents::note("(sound: " + *n.soundName + ")");
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        file_ = path;
        delivered_.insert(delivered_.end(), fired.begin(), fired.end());
        // Those scheduled in this run before the file was read stay, after the earlier ones.
        const bool changed = !fired.empty() || !scheduled_.empty();
        scheduled_.insert(scheduled_.begin(), pending.begin(), pending.end());
        if (changed) writeLocked();
    }
    for (const auto& n : pending) scheduleDelivery(n);
}

std::string LocalNotifications::defaultFilePath() { return Paths::device() + "/LocalNotifications.plist"; }

void LocalNotifications::writeLocked() {
    if (file_.empty()) return;
    const std::vector<std::uint8_t> bytes = storedForm(scheduled_).toBinaryPropertyList();
    Error error;
    if (!AtomicFile::writeNoFollow(file_, std::string(bytes.begin(), bytes.end()), 0600, &error))
        Console::writeLine("Scheduled local notifications not kept in " + file_ + ": " + error.localizedDescription());
}

void LocalNotifications::reset() {
    std::lock_guard<std::mutex> guard(lock_);
    available_ = true;
    scheduled_.clear();
    delivered_.clear();
    receiver_ = nullptr;
    file_.clear();
}

}  // namespace platform
