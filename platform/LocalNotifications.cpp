#include "platform/LocalNotifications.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>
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
// The process showing it as fired while no run was there: its id, and when
// it started (absent in files of the version that wrote the id alone).
constexpr const char* kShownByKey = "ShownBy";
constexpr const char* kShownByStartKey = "ShownByStart";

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
        if (kept.shownBy.pid != 0) {
            entry[kShownByKey] = Value(static_cast<std::int64_t>(kept.shownBy.pid));
            if (kept.shownBy.started != 0)
                entry[kShownByStartKey] = Value(static_cast<std::int64_t>(kept.shownBy.started));
        }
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
        for (const char* key : {kBadgeKey, kShownByKey, kShownByStartKey})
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
        kept.shownBy.pid = static_cast<long>(entry[kShownByKey].integerValue());
        kept.shownBy.started = kept.shownBy.pid != 0 ? entry[kShownByStartKey].integerValue() : 0;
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
// threads of one) change it one after the other. It is waited for at most
// `wait` seconds of real time (0: tried once): a copy stopped while it holds
// the lock holds it for as long as it is stopped.
class FileLock {
public:
    enum class State { taken, heldElsewhere, unusable };
    FileLock(const std::string& path, double wait)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600)) {
        if (fd_ < 0) {
            fail(errno);
            return;
        }
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait));
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) {
                fail(errno);
                return;
            }
            const Clock::time_point now = Clock::now();
            if (now >= deadline) {
                state_ = State::heldElsewhere;
                return;
            }
            std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
            pause = std::min(pause * 2, std::chrono::milliseconds(10));
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);   // lets the lock go
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    State state() const { return state_; }
    // Why the lock cannot be taken (State::unusable).
    const std::string& problem() const { return problem_; }

private:
    void fail(int error) {
        state_ = State::unusable;
        problem_ = std::error_code(error, std::generic_category()).message();
    }
    int fd_;
    State state_ = State::taken;
    std::string problem_;
};

// Said once when a wait for the lock runs out.
void sayHeldElsewhere(const std::string& lockPath) {
    char wait[32];
    std::snprintf(wait, sizeof wait, "%g s", LocalNotifications::kLockWait);
    Console::writeLine("Scheduled local notifications: " + lockPath +
                       " has been held by another copy of the application for more than " + wait +
                       "; changes to the list wait until it is free");
}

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

// When the process `pid` started, in clock ticks since boot (field 22 of
// /proc/PID/stat, counted after the command name's closing parenthesis, as
// the name may hold blanks and parentheses); none when there is no such process.
std::optional<long long> processStartTime(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!in || !std::getline(in, stat)) return std::nullopt;
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string field;
    for (int n = 3; n <= 22; ++n)   // the fields after the name start with the third
        if (!(fields >> field)) return std::nullopt;
    long long ticks = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), ticks);
    if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return ticks;
}

}  // namespace

LocalNotifications::Process LocalNotifications::self() {
    static std::mutex lock;
    static Process known;
    std::lock_guard<std::mutex> guard(lock);
    const long pid = ::getpid();
    if (known.pid != pid) known = {pid, processStartTime(pid).value_or(0)};   // a forked child is another process
    return known;
}

bool LocalNotifications::processEnded(const Process& process) {
    if (process.started == 0)   // one we may not ask about counts as running
        return ::kill(static_cast<pid_t>(process.pid), 0) != 0 && errno == ESRCH;
    const auto started = processStartTime(process.pid);
    return !started || *started != process.started;
}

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
        changeLocked(
            [scheduled](std::vector<Kept>& list) {
                list.push_back({scheduled, {}});
                return true;
            },
            Later::keep);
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
    changeLocked(
        [notification](std::vector<Kept>& list) {
            auto it = std::find_if(list.begin(), list.end(), [&](const Kept& kept) {
                const LocalNotification& n = kept.notification;
                if (kept.shownBy.pid != 0) return false;   // delivered already
                if (!notification.identifier.empty()) return n.identifier == notification.identifier;
                return n.fireDate == notification.fireDate && n.userInfo == notification.userInfo;
            });
            if (it == list.end()) return false;
            list.erase(it);
            return true;
        },
        Later::keep);
}

void LocalNotifications::cancelAllLocalNotifications() {
    std::lock_guard<std::mutex> guard(lock_);
    changeLocked(
        [](std::vector<Kept>& list) {
            return std::erase_if(list, [](const Kept& kept) { return kept.shownBy.pid == 0; }) > 0;
        },
        Later::keep);
}

std::vector<LocalNotification> LocalNotifications::scheduledLocalNotifications() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<LocalNotification> scheduled;
    for (auto& kept : currentLocked())
        if (kept.shownBy.pid == 0) scheduled.push_back(std::move(kept.notification));
    return scheduled;
}

void LocalNotifications::updateScheduledLocalNotifications(Update update) {
    std::lock_guard<std::mutex> guard(lock_);
    changeLocked(
        [update = std::move(update)](std::vector<Kept>& list) {
            bool changed = false;
            // Each is told apart by its identifier (one of an earlier version gets one now).
            std::vector<LocalNotification> updated;
            for (Kept& kept : list) {
                if (kept.shownBy.pid != 0) continue;
                if (kept.notification.identifier.empty()) {
                    kept.notification.identifier = newIdentifier();
                    changed = true;
                }
                updated.push_back(kept.notification);
            }
            update(updated);
            // What stays keeps its place (changed as `update` left it); what
            // is new (no identifier, or one the list does not hold) comes after.
            std::vector<bool> placed(updated.size(), false);
            std::vector<Kept> next;
            for (Kept& kept : list) {
                if (kept.shownBy.pid != 0) {
                    next.push_back(std::move(kept));
                    continue;
                }
                std::size_t i = 0;
                while (i < updated.size() && (placed[i] || updated[i].identifier != kept.notification.identifier)) ++i;
                if (i == updated.size()) {   // taken out: cancelled
                    changed = true;
                    continue;
                }
                placed[i] = true;
                changed = changed || !(updated[i] == kept.notification);
                next.push_back({std::move(updated[i]), {}});
            }
            for (std::size_t i = 0; i < updated.size(); ++i) {
                if (placed[i]) continue;
                LocalNotification& n = updated[i];
                n.identifier = newIdentifier();
                scheduleDelivery(n);
                next.push_back({std::move(n), {}});
                changed = true;
            }
            list = std::move(next);
            return changed;
        },
        Later::keep);
}

void LocalNotifications::setReceiver(Receiver receiver) {
    std::lock_guard<std::mutex> guard(lock_);
    receiver_ = std::move(receiver);
}

void LocalNotifications::setDeliveryCheck(DeliveryCheck check) {
    std::lock_guard<std::mutex> guard(lock_);
    check_ = std::move(check);
}

void LocalNotifications::deliverDueNotifications() {
    std::vector<LocalNotification> due;
    DeliveryCheck check;
    unsigned run = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const double now = Clock::shared().now();
        const Process me = self();
        // Not kept for later while another copy holds the list: the next
        // try once it is free delivers what is due then.
        changeLocked(
            [&](std::vector<Kept>& list) {
                // What a launch shows as fired while no run was there is its,
                // unless that launch has ended without showing it.
                auto firstKept = std::stable_partition(list.begin(), list.end(), [&](const Kept& kept) {
                    return kept.notification.fireDate <= now &&
                           (kept.shownBy.pid == 0 || (kept.shownBy != me && processEnded(kept.shownBy)));
                });
                for (auto it = list.begin(); it != firstKept; ++it) due.push_back(std::move(it->notification));
                list.erase(list.begin(), firstKept);
                return !due.empty();
            },
            Later::drop);
        check = check_;
        run = run_;
    }
    // Outside the lock: the check reads the application's data, the
    // receiver may schedule or cancel. What the check refuses is out of the
    // list already.
    if (check) std::erase_if(due, [&](const LocalNotification& n) { return !check(n); });
    Receiver receiver;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (run != run_) return;
        delivered_.insert(delivered_.end(), due.begin(), due.end());
        receiver = receiver_;
    }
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
        const Process me = self();
        const bool read = changeLocked(
            [&](std::vector<Kept>& list) {
                bool changed = !before.empty();
                for (Kept& kept : list) {
                    if (kept.shownBy.pid == 0 && kept.notification.fireDate > now) {
                        pending.push_back(kept.notification);
                        continue;
                    }
                    // Came due with no run there: this launch shows it, unless
                    // another copy that still runs is showing it. (A mark of
                    // this process is an earlier run's in it, which ended.)
                    if (kept.shownBy.pid != 0 && kept.shownBy != me && !processEnded(kept.shownBy)) continue;
                    if (kept.notification.identifier.empty()) kept.notification.identifier = newIdentifier();
                    kept.shownBy = me;
                    fired.push_back(kept.notification);
                    changed = true;
                }
                list.insert(list.end(), before.begin(), before.end());
                return changed;
            },
            Later::drop);
        if (!read) {
            // Another copy holds the list: what this run scheduled waits for
            // it with the later changes, what came due is delivered once it
            // is free, and what is ahead is timed from the file as it stands.
            if (!before.empty())
                changeLocked(
                    [before](std::vector<Kept>& list) {
                        list.insert(list.end(), before.begin(), before.end());
                        return true;
                    },
                    Later::keep);
            for (const Kept& kept : readFile<Kept>(file_))
                if (kept.shownBy.pid == 0 && kept.notification.fireDate > now) pending.push_back(kept.notification);
        }
    }
    // What came due while the application was not running is on the device
    // already, in the order it fired; it is shown once the application can
    // say whether it still stands (its delivery check, set as it launches).
    std::stable_sort(fired.begin(), fired.end(), [](const LocalNotification& a, const LocalNotification& b) {
        return a.fireDate < b.fireDate;
    });
    if (!fired.empty())
        RunLoop::main().post([this, fired = std::move(fired), run] { showFiredWhileAway(fired, run); });
    for (const auto& n : pending) scheduleDelivery(n);
}

void LocalNotifications::showFiredWhileAway(std::vector<LocalNotification> fired, unsigned run) {
    DeliveryCheck check;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (run != run_ || file_.empty()) return;   // another run's (tests)
        check = check_;
    }
    // The check reads the application's data: with none of the list's locks held.
    std::vector<std::string> refused;
    if (check)
        std::erase_if(fired, [&](const LocalNotification& n) {
            if (check(n)) return false;
            refused.push_back(n.identifier);
            return true;
        });
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (run != run_ || file_.empty()) return;
        if (!refused.empty()) forgetShownLocked(std::move(refused));
        delivered_.insert(delivered_.end(), fired.begin(), fired.end());
    }
    // Its alert and its sound; each leaves the file once its own line is in
    // front of the user (a line that waits for that is never dropped).
    for (const auto& n : fired) {
        OutsideEvents::note("(notification: " + n.alertBody + ")",
                            [this, identifier = n.identifier, run] { forgetShown(identifier, run); });
        if (n.soundName) OutsideEvents::note("(sound: " + *n.soundName + ")");
    }
}

void LocalNotifications::forgetShown(const std::string& identifier, unsigned run) {
    std::lock_guard<std::mutex> guard(lock_);
    if (run != run_ || file_.empty()) return;   // another run's lines (tests)
    forgetShownLocked({identifier});
}

void LocalNotifications::forgetShownLocked(std::vector<std::string> identifiers) {
    changeLocked(
        [identifiers = std::move(identifiers), me = self()](std::vector<Kept>& list) {
            return std::erase_if(list, [&](const Kept& kept) {
                       return kept.shownBy == me && std::find(identifiers.begin(), identifiers.end(),
                                                              kept.notification.identifier) != identifiers.end();
                   }) > 0;
        },
        Later::keep);
}

std::string LocalNotifications::defaultFilePath() { return Paths::device() + "/LocalNotifications.plist"; }

bool LocalNotifications::changeLocked(const Change& change, Later later) {
    if (file_.empty()) {
        change(scheduled_);
        return true;
    }
    const std::string lockPath = file_ + ".lock";
    // Once a wait has run out, no change waits again until the lock has been had.
    FileLock fileLock(lockPath, lockHeldElsewhere_ ? 0 : kLockWait);
    if (fileLock.state() == FileLock::State::heldElsewhere) {
        if (!lockHeldElsewhere_) sayHeldElsewhere(lockPath);
        lockHeldElsewhere_ = true;
        if (later == Later::keep) held_.push_back(change);
        armRetryLocked();
        return false;
    }
    if (fileLock.state() == FileLock::State::unusable && !lockProblemSaid_) {
        Console::writeLine("Scheduled local notifications: the lock " + lockPath + " cannot be taken (" +
                           fileLock.problem() +
                           "); the list is changed without it, so copies of the application on this data folder "
                           "may undo each other's changes");
        lockProblemSaid_ = true;
    }
    std::vector<Kept> list = readFile<Kept>(file_);
    bool changed = false;
    if (lockHeldElsewhere_) {
        Console::writeLine("Scheduled local notifications: " + lockPath + " is free again; " +
                           std::to_string(held_.size()) + (held_.size() == 1 ? " change" : " changes") +
                           " that waited for it made now");
        lockHeldElsewhere_ = false;
        for (const Change& waited : held_) changed = waited(list) || changed;
        held_.clear();
    }
    changed = change(list) || changed;
    if (changed) writeFile(file_, list);
    return true;
}

std::vector<LocalNotifications::Kept> LocalNotifications::currentLocked() const {
    if (file_.empty()) return scheduled_;
    const std::string lockPath = file_ + ".lock";
    FileLock fileLock(lockPath, lockHeldElsewhere_ ? 0 : kLockWait);
    if (fileLock.state() == FileLock::State::heldElsewhere && !lockHeldElsewhere_) {
        sayHeldElsewhere(lockPath);
        lockHeldElsewhere_ = true;
        armRetryLocked();
    }
    // Without the lock the file is still whole (it is replaced whole). What
    // waits for the lock is not in it yet.
    return readFile<Kept>(file_);
}

void LocalNotifications::armRetryLocked() const {
    if (retry_ && retry_->isValid()) return;
    retry_ = RunLoop::main().scheduleTimer(1.0, true, [](Timer&) { shared().retryHeldChanges(); });
}

void LocalNotifications::retryHeldChanges() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!lockHeldElsewhere_ || file_.empty() ||
            !changeLocked([](std::vector<Kept>&) { return false; }, Later::drop)) {
            if (!lockHeldElsewhere_ && retry_) retry_->invalidate();
            return;
        }
        if (retry_) retry_->invalidate();
    }
    deliverDueNotifications();   // what came due meanwhile
}

void LocalNotifications::reset() {
    std::lock_guard<std::mutex> guard(lock_);
    available_ = true;
    scheduled_.clear();
    delivered_.clear();
    receiver_ = nullptr;
    check_ = nullptr;
    file_.clear();
    ++run_;
    lockHeldElsewhere_ = false;
    held_.clear();
    if (retry_) retry_->invalidate();
    retry_.reset();
    lockProblemSaid_ = false;
}

}  // namespace platform
