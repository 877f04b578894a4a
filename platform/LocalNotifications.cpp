#include "platform/LocalNotifications.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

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
// one has no sound name). Files of earlier versions have no identifiers
// and no marks; readers of those versions pass over both.
constexpr const char* kScheduledKey = "ScheduledLocalNotifications";
constexpr const char* kFireDateKey = "FireDate";
constexpr const char* kTimeZoneKey = "TimeZone";
constexpr const char* kAlertBodyKey = "AlertBody";
constexpr const char* kAlertActionKey = "AlertAction";
constexpr const char* kSoundNameKey = "SoundName";
constexpr const char* kBadgeKey = "ApplicationIconBadgeNumber";
constexpr const char* kUserInfoKey = "UserInfo";
constexpr const char* kIdentifierKey = "Identifier";
// The process showing it as fired while no run was there.
constexpr const char* kShownByKey = "ShownBy";

// (`Kept` is the list's own entry type: a notification and its mark.)
template <typename Kept>
Value storedForm(const std::vector<Kept>& list) {
    Array entries;
    for (const auto& kept : list) {
        const LocalNotification& n = kept.notification;
        Dictionary entry{{kFireDateKey, Value(n.fireDate)},
                         {kTimeZoneKey, Value(n.timeZone)},
                         {kAlertBodyKey, Value(n.alertBody)},
                         {kAlertActionKey, Value(n.alertAction)},
                         {kBadgeKey, Value(n.applicationIconBadgeNumber)},
                         {kUserInfoKey, Value(n.userInfo)}};
        if (n.soundName) entry[kSoundNameKey] = Value(*n.soundName);
        if (!n.identifier.empty()) entry[kIdentifierKey] = Value(n.identifier);
        if (kept.shownBy != 0) entry[kShownByKey] = Value(static_cast<std::int64_t>(kept.shownBy));
        entries.emplace_back(std::move(entry));
    }
    return Value(Dictionary{{kScheduledKey, Value(std::move(entries))}});
}

// The list a file holds; none when it is not in the form above (a field of
// another type, a fire date that is no finite number).
template <typename Kept>
std::optional<std::vector<Kept>> listOfStoredForm(const Value& stored) {
    const Value& entries = stored[kScheduledKey];
    if (!stored.isDictionary() || !entries.isArray()) return std::nullopt;
    std::vector<Kept> list;
    for (const Value& entry : entries.array()) {
        const Value& fireDate = entry[kFireDateKey];
        if (!entry.isDictionary() || !(fireDate.isInteger() || fireDate.isReal()) ||
            !std::isfinite(fireDate.doubleValue()))
            return std::nullopt;
        for (const char* key : {kTimeZoneKey, kAlertBodyKey, kAlertActionKey, kSoundNameKey, kIdentifierKey})
            if (entry.contains(key) && !entry[key].isString()) return std::nullopt;
        for (const char* key : {kBadgeKey, kShownByKey})
            if (entry.contains(key) && !entry[key].isInteger()) return std::nullopt;
        if (entry.contains(kUserInfoKey) && !entry[kUserInfoKey].isDictionary()) return std::nullopt;
        Kept kept;
        LocalNotification& n = kept.notification;
        n.fireDate = fireDate.doubleValue();
        n.timeZone = entry[kTimeZoneKey].string();
        n.alertBody = entry[kAlertBodyKey].string();
        n.alertAction = entry[kAlertActionKey].string();
        if (entry.contains(kSoundNameKey)) n.soundName = entry[kSoundNameKey].string();
        n.applicationIconBadgeNumber = static_cast<long>(entry[kBadgeKey].integerValue());
        n.userInfo = entry[kUserInfoKey].dictionary();
        n.identifier = entry[kIdentifierKey].string();
        kept.shownBy = static_cast<long>(entry[kShownByKey].integerValue());
        list.push_back(std::move(kept));
    }
    return list;
}

// The list the file holds now: empty when there is none; a file that
// cannot be read as one is reported and moved aside as found.
template <typename Kept>
std::vector<Kept> readFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return {};
    Error error;
    std::optional<std::vector<Kept>> list;
    if (auto bytes = AtomicFile::read(path, &error, true))
        if (auto stored = Value::fromPropertyList(*bytes, &error)) list = listOfStoredForm<Kept>(*stored);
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

template <typename Kept>
void writeFile(const std::string& path, const std::vector<Kept>& list) {
    const std::vector<std::uint8_t> bytes = storedForm(list).toBinaryPropertyList();
    Error error;
    if (!AtomicFile::writeNoFollow(path, std::string(bytes.begin(), bytes.end()), 0600, &error))
        Console::writeLine("Scheduled local notifications not kept in " + path + ": " + error.localizedDescription());
}

// An exclusive lock on the file beside the list, held from the list's
// reading to its writing, so that copies of the application (processes, and
// threads of one) change it one after the other. Without the lock file (its
// folder gone or not writable) the change goes ahead unlocked, and the
// write says what went wrong.
class FileLock {
public:
    explicit FileLock(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600)) {
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);   // lets the lock go
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

// A new identifier, unique among every process's: the process, a random
// number drawn once per process and a count.
std::string newIdentifier() {
    static std::mutex lock;
    static pid_t drawnFor = 0;
    static std::uint64_t random = 0, count = 0;
    std::lock_guard<std::mutex> guard(lock);
    const pid_t self = ::getpid();
    if (drawnFor != self) {   // a forked child draws its own
        std::random_device device;
        random = (static_cast<std::uint64_t>(device()) << 32) ^ device();
        drawnFor = self;
        count = 0;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%ld-%016llx-%llu", static_cast<long>(self),
                  static_cast<unsigned long long>(random), static_cast<unsigned long long>(++count));
    return text;
}

// Whether the process `pid` has ended (one we may not ask about counts as running).
bool processEnded(long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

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
    LocalNotification scheduled = notification;
    {
        std::lock_guard<std::mutex> guard(lock_);
        scheduled.identifier = newIdentifier();
        changeLocked([&](std::vector<Kept>& list) {
            list.push_back({scheduled, 0});
            return true;
        });
    }
    scheduleDelivery(scheduled);
}

void LocalNotifications::scheduleDelivery(const LocalNotification& notification) {
    // The main loop delivers it when its moment comes (at once when it has none).
    double wait = notification.fireDate - Clock::shared().now();
    RunLoop::main().scheduleTimer(wait > 0 ? wait : 0, false, [](Timer&) { shared().deliverDueNotifications(); });
}

void LocalNotifications::cancelLocalNotification(const LocalNotification& notification) {
    std::lock_guard<std::mutex> guard(lock_);
    changeLocked([&](std::vector<Kept>& list) {
        auto it = std::find_if(list.begin(), list.end(), [&](const Kept& kept) {
            const LocalNotification& n = kept.notification;
            if (kept.shownBy != 0) return false;   // delivered already
            if (!notification.identifier.empty()) return n.identifier == notification.identifier;
            return n.fireDate == notification.fireDate && n.userInfo == notification.userInfo;
        });
        if (it == list.end()) return false;
        list.erase(it);
        return true;
    });
}

void LocalNotifications::cancelAllLocalNotifications() {
    std::lock_guard<std::mutex> guard(lock_);
    changeLocked([](std::vector<Kept>& list) {
        return std::erase_if(list, [](const Kept& kept) { return kept.shownBy == 0; }) > 0;
    });
}

std::vector<LocalNotification> LocalNotifications::scheduledLocalNotifications() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<LocalNotification> scheduled;
    for (auto& kept : currentLocked())
        if (kept.shownBy == 0) scheduled.push_back(std::move(kept.notification));
    return scheduled;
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
        const long self = ::getpid();
        changeLocked([&](std::vector<Kept>& list) {
            // What a launch shows as fired while no run was there is its,
            // unless that launch has ended without showing it.
            auto firstKept = std::stable_partition(list.begin(), list.end(), [&](const Kept& kept) {
                return kept.notification.fireDate <= now &&
                       (kept.shownBy == 0 || (kept.shownBy != self && processEnded(kept.shownBy)));
            });
            for (auto it = list.begin(); it != firstKept; ++it) due.push_back(std::move(it->notification));
            list.erase(list.begin(), firstKept);
            return !due.empty();
        });
        delivered_.insert(delivered_.end(), due.begin(), due.end());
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
    std::vector<LocalNotification> fired, pending;
    unsigned run = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Those scheduled in this run before the file was read stay, after the earlier ones.
        std::vector<Kept> before = std::exchange(scheduled_, {});
        file_ = path;
        run = run_;
        const double now = Clock::shared().now();
        const long self = ::getpid();
        changeLocked([&](std::vector<Kept>& list) {
            bool changed = !before.empty();
            for (Kept& kept : list) {
                if (kept.shownBy == 0 && kept.notification.fireDate > now) {
                    pending.push_back(kept.notification);
                    continue;
                }
                // Came due with no run there: this launch shows it, unless
                // another copy that still runs is showing it. (A mark of
                // this process is an earlier run's in it, which ended.)
                if (kept.shownBy != 0 && kept.shownBy != self && !processEnded(kept.shownBy)) continue;
                if (kept.notification.identifier.empty()) kept.notification.identifier = newIdentifier();
                kept.shownBy = self;
                fired.push_back(kept.notification);
                changed = true;
            }
            list.insert(list.end(), before.begin(), before.end());
            return changed;
        });
        // What came due while the application was not running is on the
        // device already: its alert and its sound, in the order they fired.
        std::stable_sort(fired.begin(), fired.end(), [](const LocalNotification& a, const LocalNotification& b) {
            return a.fireDate < b.fireDate;
        });
        delivered_.insert(delivered_.end(), fired.begin(), fired.end());
    }
    // They leave the file once their lines are in front of the user: the
    // lines go in order and are taken together, so the first line shown
    // means all were (a flood drops the oldest lines first).
    std::vector<std::string> identifiers;
    for (const auto& n : fired) identifiers.push_back(n.identifier);
    bool first = true;
    for (const auto& n : fired) {
        std::string line = "(notification: " + n.alertBody + ")";
        if (first)
            OutsideEvents::note(std::move(line), [this, identifiers, run] { forgetShown(identifiers, run); });
        else
            OutsideEvents::note(std::move(line));
        first = false;
        if (n.soundName) OutsideEvents::note("(sound: " + *n.soundName + ")");
    }
    for (const auto& n : pending) scheduleDelivery(n);
}

void LocalNotifications::forgetShown(const std::vector<std::string>& identifiers, unsigned run) {
    std::lock_guard<std::mutex> guard(lock_);
    if (run != run_ || file_.empty()) return;   // another run's lines (tests)
    const long self = ::getpid();
    changeLocked([&](std::vector<Kept>& list) {
        return std::erase_if(list, [&](const Kept& kept) {
                   return kept.shownBy == self && std::find(identifiers.begin(), identifiers.end(),
                                                            kept.notification.identifier) != identifiers.end();
               }) > 0;
    });
}

std::string LocalNotifications::defaultFilePath() { return Paths::device() + "/LocalNotifications.plist"; }

void LocalNotifications::changeLocked(const Change& change) {
    if (file_.empty()) {
        change(scheduled_);
        return;
    }
    FileLock fileLock(file_ + ".lock");
    std::vector<Kept> list = readFile<Kept>(file_);
    if (change(list)) writeFile(file_, list);
}

std::vector<LocalNotifications::Kept> LocalNotifications::currentLocked() const {
    if (file_.empty()) return scheduled_;
    FileLock fileLock(file_ + ".lock");
    return readFile<Kept>(file_);
}

void LocalNotifications::reset() {
    std::lock_guard<std::mutex> guard(lock_);
    available_ = true;
    scheduled_.clear();
    delivered_.clear();
    receiver_ = nullptr;
    file_.clear();
    ++run_;
}

}  // namespace platform
