/*
 * Gives typed access to the settings in UserDefaults::standard(), largely through accessor pairs
 * generated by macros; the login password, API key and passcode go to PrefsSecrets instead. The
 * PZ_BOOL flags and the field order are cached, and both compare the settings' change count to
 * know when to read again. Field order, sort directions and filters have their own code because
 * they are stored as arrays or joined texts. The routines at the end carry older keys over to
 * newer ones, and convertToNewDisplayOrderPreference() has to run before
 * convertToNewAlarmPreference().
 */
#include "shell/PZPrefs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/AtomicFile.hpp"
#include "platform/Clock.hpp"
#include "platform/Device.hpp"
#include "platform/Paths.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PrefsSecrets.hpp"
#include "shell/TextUtf8.hpp"
#include "shell/UserObjects.hpp"
#include "values/PZDate.hpp"
#include "values/PZRepeat.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

using platform::Array;
using platform::Date;
using platform::Dictionary;
using platform::UserDefaults;
using platform::Value;

namespace {

UserDefaults& ud() { return UserDefaults::standard(); }

// Added while the process starts (by the layers above), run on the main thread.
std::vector<std::function<void()>>& resetActions() {
    // A local static exists from the first call on, so actions can be added even while the statics
    // of other source files are still being initialised.
    static std::vector<std::function<void()>> actions;
    return actions;
}

std::optional<std::string> text(const char* key) { return ud().stringForKey(key); }
long integer(const char* key) { return static_cast<long>(ud().integerForKey(key)); }
bool flag(const char* key) { return ud().boolForKey(key); }

// A flag kept with the settings' change count it was read at (a list asks
// some of them once a row, and a look-up searches the stored values and the
// defaults): read again only when the settings have changed since.
class CachedFlag {
public:
    // Count and value share one atomic word, so a reader never pairs a value with the wrong count:
    // count 7 with true is held as 15, and 15 >> 1 gives 7 again. The count is taken before the
    // flag is read; a change in between leaves an older count here, and the next call reads again.
    // The key is not remembered, so each object must serve one key only.
    bool read(const char* key) {
        const std::uint64_t count = ud().changeCount();
        const std::uint64_t held = held_.load();
        if (held >> 1 == count) return (held & 1) != 0;
        const bool value = flag(key);
        held_.store(count << 1 | (value ? 1 : 0));
        return value;
    }

private:
    std::atomic<std::uint64_t> held_{~std::uint64_t{0}};   // the count, then the value; none read yet
};
double real(const char* key) { return ud().doubleForKey(key); }
std::optional<Date> date(const char* key) {
    Value v = ud().objectForKey(key);
    // A value of another type under the key counts as no date.
    if (!v.isDate()) return std::nullopt;
    return v.date();
}
void removeKey(const char* key) { ud().removeObject(key); }
void storeNow(const char* key) { ud().setObject(key, Value(Date::now())); }

std::string fieldKey(long index) { return "field" + std::to_string(index); }
// Builds the new-task default keys from a field type and a letter: type 5 with 'i' gives
// "default5i". The accessor pairs further down spell the same keys out, so both must stay in step.
std::string defaultKey(long type, char kind) { return "default" + std::to_string(type) + kind; }

std::vector<std::string> stringsOf(const std::optional<Array>& array) {
    std::vector<std::string> out;
    if (!array) return out;
    for (const Value& v : *array) out.push_back(v.stringValue());
    return out;
}

Array arrayOf(const std::vector<std::string>& strings) {
    Array out;
    for (const std::string& s : strings) out.emplace_back(s);
    return out;
}

// A bundle property list, none when it is missing, refused or not one.
std::optional<Value> bundlePropertyList(const std::string& name) {
    const auto bytes = platform::Paths::contentsOfResource(name, "plist");
    if (!bytes) return std::nullopt;
    return Value::fromPropertyList(*bytes);
}

// Info.plist of the bundle, read once per call (rarely used).
std::string bundleInfo(const char* key) {
    auto value = bundlePropertyList("Info");
    if (!value) return "";
    return (*value)[key].stringValue();
}

std::optional<Dictionary> bundleDictionary(const std::string& name) {
    auto value = bundlePropertyList(name);
    if (!value || !value->isDictionary()) return std::nullopt;
    return value->dictionary();
}

// ---- text trimming for the filter texts (UTF-8, by code point) ----

// Removes leading and trailing code points for which `drop` answers true.
template <class Pred>
std::string trimmed(const std::string& s, Pred drop) {
    // decodeAt() moves i past the code point, so `at` is where it starts and i where it ends. For
    // " ,ab, " with separators dropped, begin becomes 2 and end 4, leaving "ab". Droppable code
    // points in the middle stay, because end moves on with every later one that is kept.
    std::size_t begin = 0, end = 0, i = 0;
    bool seen = false;
    while (i < s.size()) {
        std::size_t at = i;
        char32_t cp = textutf8::decodeAt(s, i);
        if (!drop(cp)) {
            if (!seen) begin = at;
            seen = true;
            end = i;
        }
    }
    return seen ? s.substr(begin, end - begin) : std::string();
}

bool isFilterSeparator(char32_t c) { return c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Empty parts are kept: "a,,b" gives three parts, and an empty text gives one empty part. The
// filter getters therefore return early on an empty text, which would otherwise become a filter
// with one empty name.
std::vector<std::string> splitAt(const std::string& s, char separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (true) {
        std::size_t at = s.find(separator, from);
        parts.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

}  // namespace


// =============================================================================
// store-wide

bool PZPrefs::registerDefaults() {
    // A launch registers the defaults twice (the terminal's start and the
    // coordinator's first start-up): the file is read again only when it is
    // another file or was changed since it was read.
    struct Read {
        struct stat file {};
        Dictionary values;
    };
    // Guards `last`, the values of the most recent good read, which both start-up calls share.
    static std::mutex lock;
    static std::optional<Read> last;
    platform::Error error;
    const int fd = platform::Paths::openResource("ApplicationDefaults", "plist", &error);
    // Answers false only when the resource was refused. If it cannot be opened for another reason,
    // nothing is registered and the launch goes on.
    if (fd < 0) return error.code() != platform::kResourceRefused;
    struct stat file {};
    std::lock_guard guard(lock);
    // The facts come from the descriptor already open, so they describe the very file that would
    // be read, even if its path is replaced meanwhile. Device and inode identify the file; size
    // and modification time, down to the nanosecond, show a change.
    const bool same = ::fstat(fd, &file) == 0 && last && last->file.st_ino == file.st_ino &&
                      last->file.st_dev == file.st_dev && last->file.st_size == file.st_size &&
                      last->file.st_mtim.tv_sec == file.st_mtim.tv_sec &&
                      last->file.st_mtim.tv_nsec == file.st_mtim.tv_nsec;
    if (!same) {
        // Forgotten before the new read: if that fails, the next call finds nothing to compare
        // with and reads the file again.
        last.reset();
        const auto bytes = platform::AtomicFile::readOpened(fd, "ApplicationDefaults.plist");
        ::close(fd);
        auto value = bytes ? Value::fromPropertyList(*bytes) : std::nullopt;
        // Content that is not a dictionary registers nothing but still counts as success.
        if (!value || !value->isDictionary()) return true;
        last = Read{file, value->dictionary()};
    } else {
        ::close(fd);
    }
    ud().registerDefaults(last->values);
    return true;
}

void PZPrefs::save() { ud().synchronize(); }

// For callers that must know whether the write succeeded; save() drops that answer.
bool PZPrefs::saveNow(platform::Error* error) { return ud().synchronize(error); }

void PZPrefs::zeroSyncStamps() {
    for (const char* key : {"lastfolderedit", "lastcontextedit", "lastgoaledit", "lastlocationedit", "lastaddedit",
                            "lastnotebook", "lastdelete"})
        ud().setInteger(key, 0);
}

// Sets the sync stamps back to 0, removes the last sync and the API key with its expiry, and
// clears four new-task defaults: folder, context, goal and location. Other settings stay as they
// are. The added actions run last, in the order they were added, so they already see the settings
// reset.
void PZPrefs::resetPreferences() {
    zeroSyncStamps();
    lastSyncRemove();
    apiKeyRemove();
    apiKeyExpiresRemove();
    for (const char* key : {"default1i", "default2i", "default3i", "default15i"}) ud().setInteger(key, 0);
    for (const auto& action : resetActions()) action();
}

void PZPrefs::addResetAction(std::function<void()> action) { resetActions().push_back(std::move(action)); }

void PZPrefs::clearPreferences() {
    // Every stored key: the file after a save holds all of them.
    ud().synchronize();
    // Only stored keys are listed here, so the registered defaults stay in force afterwards. If
    // the file cannot be read, nothing is removed.
    auto value = Value::fromPropertyListFile(ud().filePath());
    if (!value) return;
    std::vector<std::string> keys;
    for (const auto& [key, v] : value->dictionary()) keys.push_back(key);
    for (const std::string& key : keys) ud().removeObject(key);
}

void PZPrefs::loadPrefsFromFile(const std::string& name) {
    auto dict = bundleDictionary(name);
    if (!dict) return;
    for (const auto& [key, value] : *dict) {
        // Secrets go to the secret store, never into the defaults file.
        if (key == "Passcode") setPasscode(value.stringValue());
        else if (PrefsSecrets::isSecretKey(key)) PrefsSecrets::write(key, value.stringValue());
        else ud().setObject(key, value);
    }
}

std::string PZPrefs::currentLanguageLocale() {
    // The system's language list: "AppleLanguages" when the defaults hold one, else the device's.
    auto langs = ud().arrayForKey("AppleLanguages");
    if (langs && !langs->empty()) return langs->front().stringValue();
    auto preferred = platform::Device::preferredLanguages();
    return preferred.empty() ? "" : preferred.front();
}

std::string PZPrefs::applicationVersion() { return bundleInfo("CFBundleShortVersionString"); }
std::string PZPrefs::applicationBuildVersion() { return bundleInfo("CFBundleVersion"); }
std::string PZPrefs::applicationVersionString() {
    return applicationVersion() + " (" + applicationBuildVersion() + ")";
}

// Plain accessor pairs: a getter with the typed read of the key, a setter that writes it.
#define PZ_INT(getter, setter, key)                           \
    long PZPrefs::getter() { return integer(key); }           \
    void PZPrefs::setter(long v) { ud().setInteger(key, v); }
// The static sits inside the generated getter, so each setting gets its own CachedFlag. The setter
// does not touch that cache; the getter notices a new value through the change count.
#define PZ_BOOL(getter, setter, key)                          \
    bool PZPrefs::getter() {                                  \
        static CachedFlag cached;                             \
        return cached.read(key);                              \
    }                                                         \
    void PZPrefs::setter(bool v) { ud().setBool(key, v); }
#define PZ_REAL(getter, setter, key)                          \
    double PZPrefs::getter() { return real(key); }            \
    void PZPrefs::setter(double v) { ud().setDouble(key, v); }
#define PZ_TEXT(getter, setter, key)                                      \
    std::optional<std::string> PZPrefs::getter() { return text(key); }    \
    void PZPrefs::setter(const std::string& v) { ud().setString(key, v); }
#define PZ_ARRAY(getter, setter, key)                                           \
    std::optional<Array> PZPrefs::getter() { return ud().arrayForKey(key); }    \
    void PZPrefs::setter(const Array& v) { ud().setObject(key, Value(v)); }
#define PZ_REMOVE(remover, key) \
    void PZPrefs::remover() { removeKey(key); }
// Filter setters write only a value that differs from what the getter reads.
#define PZ_BOOL_CHANGED(getter, setter, key)                              \
    bool PZPrefs::getter() { return flag(key); }                          \
    void PZPrefs::setter(bool v) { if (getter() != v) ud().setBool(key, v); }
#define PZ_INT_CHANGED(getter, setter, key)                               \
    long PZPrefs::getter() { return integer(key); }                       \
    void PZPrefs::setter(long v) { if (getter() != v) ud().setInteger(key, v); }

// =============================================================================
// account and service key

PZ_TEXT(loginEmail, setLoginEmail, "LoginEmail")
PZ_REMOVE(loginEmailRemove, "LoginEmail")
PZ_TEXT(loginUserid, setLoginUserid, "LoginUserid")
PZ_REMOVE(loginUseridRemove, "LoginUserid")

std::optional<std::string> PZPrefs::loginPassword() { return PrefsSecrets::read("LoginPassword"); }
bool PZPrefs::setLoginPassword(const std::string& v, platform::Error* error) {
    return PrefsSecrets::write("LoginPassword", v, error);
}
bool PZPrefs::loginPasswordRemove(platform::Error* error) { return PrefsSecrets::remove("LoginPassword", error); }

bool PZPrefs::isLoginValid() {
    // Longer than one character (as the platform counts them), not one byte:
    // a single accented letter is one character.
    auto id = loginUserid();
    // The length is in UTF-16 units, so one character outside the basic plane, such as an emoji,
    // already counts as two. A missing id is not valid.
    return id && icu::UnicodeString::fromUTF8(*id).length() > 1;
}

std::optional<std::string> PZPrefs::apiKey() { return PrefsSecrets::read("APIKey"); }
bool PZPrefs::setAPIKey(const std::string& v, platform::Error* error) { return PrefsSecrets::write("APIKey", v, error); }
bool PZPrefs::apiKeyRemove(platform::Error* error) { return PrefsSecrets::remove("APIKey", error); }

// The password depends on the email alone, the API key on both email and user id. With an email
// but no user id, the password stays and only the key is removed.
void PZPrefs::forgetSecretsOfNoLogin() {
    if (loginEmail().value_or("").empty()) loginPasswordRemove();
    if (loginEmail().value_or("").empty() || loginUserid().value_or("").empty()) apiKeyRemove();
}

PZ_INT(apiKeyExpires, setAPIKeyExpires, "APIKeyExpires")
PZ_REMOVE(apiKeyExpiresRemove, "APIKeyExpires")
PZ_INT(apiServerOffsetTimezone, setAPIServerOffsetTimezone, "APIServerOffsetTimezone")
PZ_BOOL(usingAlarms, setUsingAlarms, "usingAlarms")
PZ_REMOVE(usingAlarmsRemove, "usingAlarms")
PZ_BOOL(usingSubtasks, setUsingSubtasks, "usingSubtasks")
PZ_REMOVE(usingSubtasksRemove, "usingSubtasks")
PZ_BOOL(manualSorting, setManualSorting, "manualSorting")
PZ_REMOVE(manualSortingRemove, "manualSorting")
// A user's display name to the user's id, as the sync last fetched them.
std::optional<Dictionary> PZPrefs::listOfAssignableUsers() { return ud().dictionaryForKey("listOfAssignables"); }
void PZPrefs::setListOfAssignableUsers(const Dictionary& v) { ud().setObject("listOfAssignables", Value(v)); }

// =============================================================================
// sync stamps and settings

PZ_INT(lastFolderEdit, setLastFolderEdit, "lastfolderedit")
PZ_INT(lastContextEdit, setLastContextEdit, "lastcontextedit")
PZ_INT(lastGoalEdit, setLastGoalEdit, "lastgoaledit")
PZ_INT(lastLocationEdit, setLastLocationEdit, "lastlocationedit")
PZ_INT(lastAddEdit, setLastaddedit, "lastaddedit")
PZ_INT(lastDelete, setLastDelete, "lastdelete")
PZ_INT(lastNotebook, setLastNotebook, "lastnotebook")
PZ_TEXT(lastSync, setLastSync, "LastSync")
PZ_REMOVE(lastSyncRemove, "LastSync")
PZ_INT(lastSyncTime, setLastSyncTime, "LastSyncTime")
PZ_INT(startupSyncType, setStartupSyncType, "SyncPref")
PZ_BOOL(syncOnEditType, setSyncOnEditType, "SyncEditPref")
PZ_BOOL(shouldSyncTimezone, setShouldSyncTimezone, "SyncTimezone")
PZ_BOOL(suppressRepeatedTasks, setSuppressRepeatedTasks, "suppressRepeatedTasks")
PZ_BOOL(version217FullSync, setVersion217FullSync, "Version217FullSync")

// =============================================================================
// launches, quitting, statistics

PZ_BOOL(returnVisitor, setReturnVisitor, "returnVisitor")

std::optional<Date> PZPrefs::firstLaunch() { return date("firstLaunch"); }
void PZPrefs::setFirstLaunch() {
    // Written once: later launches find the key and leave the first date alone.
    if (ud().objectForKey("firstLaunch").isNull()) storeNow("firstLaunch");
}

long PZPrefs::numberOfLaunches() { return integer("numberOfLaunches"); }
void PZPrefs::incrementNumberOfLaunches() { ud().setInteger("numberOfLaunches", numberOfLaunches() + 1); }

bool PZPrefs::didPromptUserForRating() { return flag("HappyPrompt"); }
void PZPrefs::setPromptUserForRating() { ud().setBool("HappyPrompt", true); }

PZ_INT(quitTime, setQuitTime, "quitTime")
PZ_BOOL(quitNormally, setQuitNormally, "quitNormally")

std::optional<Date> PZPrefs::nextSendStatisticsDate() { return date("NextSendStatsDate"); }
void PZPrefs::setNextSendStatisticsDate(Date v) { ud().setObject("NextSendStatsDate", Value(v)); }
void PZPrefs::calculateAndSaveNextSendStatisticsDate() {
    // 604800 seconds are 7 days of 86400, counted from now; saved at once so that the date
    // survives a sudden end of the process.
    setNextSendStatisticsDate(Date{platform::Clock::shared().now() + 604800.0});
    save();
}

PZ_REAL(aboutSlider, setAboutSlider, "AboutSlider")
PZ_TEXT(applicationUniqueID, setApplicationUniqueID, "ApplicationUniqueID")
PZ_INT(lastTab, setLastTab, "LastTab")

// =============================================================================
// task fields

std::vector<long> PZPrefs::defaultFieldOrder() {
    // The sign carries visibility and the position the order. All the types 1 to 16 appear once:
    // 9, 5, 6, 12, 1, 7 and 14 are shown in that order, the rest are hidden but keep a place.
    return {9, 5, 6, 12, 1, 7, 14, -2, -3, -4, -8, -10, -11, -13, -15, -16};
}

namespace {
// The field order as stored, read from the settings again only after one of
// them changed: a list's cells ask whether to show each of their fields some
// hundred times while the first screen is drawn.
struct FieldOrderCache {
    std::mutex mutex;
    std::uint64_t readAt = UINT64_MAX;   // the settings' change count it was read at
    std::vector<long> order;
};

template <class Use>
auto withStoredFieldOrder(Use use) {
    // Allocated and never freed, so calls made while the process is ending still find a valid
    // cache and mutex.
    static auto* cache = new FieldOrderCache;
    // Counted before reading: a change made meanwhile leaves a newer count, and the next call reads again.
    const std::uint64_t changes = ud().changeCount();
    std::lock_guard lock(cache->mutex);
    if (cache->readAt != changes) {
        // An absent "FieldOrder" leaves the order empty, and that result is cached too.
        cache->order.clear();
        if (auto stored = ud().arrayForKey("FieldOrder"))
            for (const Value& v : *stored) cache->order.push_back(static_cast<long>(v.integerValue()));
        cache->readAt = changes;
    }
    // Runs with the mutex held, so `use` must not ask for the field order again, directly or
    // through a show method: the mutex is not recursive. The reference it gets is good only during
    // the call.
    return use(static_cast<const std::vector<long>&>(cache->order));
}

std::vector<long> storedFieldOrder() {
    // Returns a copy, because the cached vector may change as soon as the lock is released.
    return withStoredFieldOrder([](const std::vector<long>& order) { return order; });
}
}  // namespace

void PZPrefs::setFieldDisplayOrder(const std::vector<long>& order) {
    Array array;
    for (long t : order) array.emplace_back(t);
    ud().setObject("FieldOrder", Value(array));
}

std::vector<long> PZPrefs::setDefaultFieldOrder() {
    std::vector<long> order = defaultFieldOrder();
    setFieldDisplayOrder(order);
    return order;
}

std::vector<long> PZPrefs::fieldOrderArray() {
    std::vector<long> order = storedFieldOrder();
    // This getter can write: with no order stored, it stores the default one. Code that must tell
    // "nothing stored" from "default" has to ask storedFieldOrder() first, as the display order
    // conversion does.
    if (order.empty()) return setDefaultFieldOrder();
    return order;
}

long PZPrefs::displayFieldAtIndex(long index) {
    std::vector<long> order = fieldOrderArray();
    // 0 is no field type, so it can stand for an index outside the order.
    if (index < 0 || index >= static_cast<long>(order.size())) return 0;
    return order[static_cast<std::size_t>(index)];
}

void PZPrefs::enumerateVisibleFieldsUsingBlock(const std::function<void(long)>& block) {
    for (long t : fieldOrderArray()) {
        // Stops at the first hidden entry rather than skipping it. With the default order the
        // block gets 9, 5, 6, 12, 1, 7 and 14, then -2 ends the walk.
        if (t < 0) break;
        block(t);
    }
}

bool PZPrefs::showPreferenceForFieldType(long fieldType) {
    // Looks for the positive number, so a field stored as -8 answers false for type 8. Unlike
    // fieldOrderArray() it does not fall back to the default order: while none is stored, every
    // type answers false.
    return withStoredFieldOrder([&](const std::vector<long>& order) {
        return std::find(order.begin(), order.end(), fieldType) != order.end();
    });
}

// Stored the other way round, as an omission, so a flag that reads false means the timer is shown.
// The setter inverts the value to match.
bool PZPrefs::showTimer() { return !flag("OmitTimer"); }
void PZPrefs::setShowTimer(bool v) { ud().setBool("OmitTimer", !v); }
// Writes the older omission flag, which the conversions near the end consult; showAlarm() answers
// from the field order.
void PZPrefs::setShowAlarm(bool v) { ud().setBool("OmitAlarm", !v); }

bool PZPrefs::showFolder() { return showPreferenceForFieldType(1); }
bool PZPrefs::showContext() { return showPreferenceForFieldType(2); }
bool PZPrefs::showGoal() { return showPreferenceForFieldType(3); }
bool PZPrefs::showStartDate() { return showPreferenceForFieldType(4); }
bool PZPrefs::showDueDate() { return showPreferenceForFieldType(5); }
bool PZPrefs::showDueTime() { return showPreferenceForFieldType(6); }
bool PZPrefs::showRepeat() { return showPreferenceForFieldType(7); }
bool PZPrefs::showLength() { return showPreferenceForFieldType(8); }
bool PZPrefs::showPriority() { return showPreferenceForFieldType(9); }
bool PZPrefs::showTag() { return showPreferenceForFieldType(10); }
bool PZPrefs::showStatus() { return showPreferenceForFieldType(11); }
bool PZPrefs::showStar() { return showPreferenceForFieldType(12); }
bool PZPrefs::showStartTime() { return showPreferenceForFieldType(13); }
bool PZPrefs::showAlarm() { return showPreferenceForFieldType(14); }
bool PZPrefs::showLocation() { return showPreferenceForFieldType(15); }
// One of the four fields the hotlist settings deal with is enough.
bool PZPrefs::showHotlist() { return showPriority() || showDueDate() || showStar() || showStatus(); }

// Numbered slots "field0", "field1" and so on, a store separate from "FieldOrder". Here each slot
// has its own key, and a list of slots ends at the first one that is not positive.
long PZPrefs::displayedFieldForIndex(long index) { return static_cast<long>(ud().integerForKey(fieldKey(index))); }
void PZPrefs::setDisplayedFieldForIndex(long index, long value) { ud().setInteger(fieldKey(index), value); }
long PZPrefs::firstDisplayedField() { return displayedFieldForIndex(0); }
void PZPrefs::setFirstDisplayedField(long v) { setDisplayedFieldForIndex(0, v); }
long PZPrefs::secondDisplayedField() { return displayedFieldForIndex(1); }
void PZPrefs::setSecondDisplayedField(long v) { setDisplayedFieldForIndex(1, v); }
long PZPrefs::thirdDisplayedField() { return displayedFieldForIndex(2); }
void PZPrefs::setThirdDisplayedField(long v) { setDisplayedFieldForIndex(2, v); }
long PZPrefs::forthDisplayedField() { return displayedFieldForIndex(3); }
void PZPrefs::setForthDisplayedField(long v) { setDisplayedFieldForIndex(3, v); }
long PZPrefs::fifthDisplayedField() { return displayedFieldForIndex(4); }
void PZPrefs::setFifthDisplayedField(long v) { setDisplayedFieldForIndex(4, v); }

std::vector<long> PZPrefs::fieldDisplayOrderArray() {
    std::vector<long> out;
    for (long i = 0;; ++i) {
        long v = displayedFieldForIndex(i);
        // The only way out of the loop: slots holding 5, 9, 0, 7 give {5, 9}, and the 7 is not
        // reached. Whoever writes the slots must leave a 0 after the last one, as
        // convertToNewAlarmPreference() does.
        if (v <= 0) break;
        out.push_back(v);
    }
    return out;
}

// =============================================================================
// home screens

PZ_ARRAY(homeExpandedFields, setHomeExpandedFields, "HomeExpandedFieldList")
PZ_ARRAY(notebookExpandedFields, setNotebookExpandedFields, "NotebookExpandedFieldList")
PZ_REAL(contentOffsetForHomeScreen, setContentOffsetForHomeScreen, "HomeContentOffset")
PZ_REAL(contentOffsetForNotebookScreen, setContentOffsetForNotebookScreen, "NotebookContentOffset")

// =============================================================================
// task sorting

PZ_INT(sortFieldFirst, setSortFieldFirst, "SortPreference")
PZ_INT(sortFieldSecond, setSortFieldSecond, "SortPreference2")
PZ_INT(sortFieldThird, setSortFieldThird, "SortPreference3")

namespace {
// The length of each row in the direction table; valid codes run from 0 to 21. Changing it makes
// isDirectionTable() reject the tables already stored, and the defaults take their place.
constexpr long kSortCodes = 22;
// The last code of a row; the manual sort keeps its direction there, in row 0.
constexpr long kManualSortCode = 21;
using DirectionTable = std::vector<std::vector<std::string>>;

void storeDirections(const DirectionTable& table) {
    Array rows;
    for (const auto& row : table) rows.emplace_back(arrayOf(row));
    ud().setObject("SortDirectionPreference", Value(rows));
}

// Whether the stored value is a table of directions: three rows of one entry per sort code.
bool isDirectionTable(const Value& stored) {
    // The loop tests `valid` before each step, so at() is not called on something that is no array
    // or has too few rows.
    bool valid = stored.isArray() && stored.count() == 3;
    for (std::size_t i = 0; valid && i < 3; ++i)
        valid = stored.at(i).isArray() && stored.at(i).count() == static_cast<std::size_t>(kSortCodes);
    return valid;
}

// The row is 0, 1 or 2 for the first, second and third sort field, and the callers here pass only
// those. The code comes from a stored setting and is checked: outside 0 to 21 the answer is 0.
// When the stored value is no proper table, the default entry is used, so code 6 gives 1, code 1
// gives -1 and code 17 gives 0.
long directionAt(long row, long code) {
    if (code < 0 || code >= kSortCodes) return 0;
    // The one entry, read in the stored table: a list's sort asks for its
    // directions many times, and each copy of the whole table as texts cost
    // as much as the rest of the look-up.
    const Value stored = ud().objectForKey("SortDirectionPreference");
    const std::string entry =
        isDirectionTable(stored)
            ? stored.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(code)).stringValue()
            : PZPrefs::defaultDirectionsArray()[static_cast<std::size_t>(row)][static_cast<std::size_t>(code)];
    return static_cast<long>(Value(entry).integerValue());
}

void setDirectionAt(long row, long code, long direction) {
    if (code < 0 || code >= kSortCodes) return;
    // Starts from the full table, defaults included, because a table is only accepted whole. The
    // first change therefore stores all 66 entries, not just the one that was set.
    DirectionTable table = PZPrefs::getDirectionsArray();
    table[static_cast<std::size_t>(row)][static_cast<std::size_t>(code)] = std::to_string(direction);
    storeDirections(table);
}

void invertDirectionAt(long row, long code) {
    if (code < 0 || code >= kSortCodes) return;
    // Turns 1 into -1 and back. A direction of 0, the default for codes 17 and 18, stays 0.
    setDirectionAt(row, code, -directionAt(row, code));
}
}  // namespace

DirectionTable PZPrefs::defaultDirectionsArray() {
    // Every code starts as "-1", and the two loops below mark the exceptions. The same row is then
    // used for all three sort fields.
    std::vector<std::string> row(kSortCodes, "-1");
    // One character each: GCC 12 at -O2 misreports assigning a literal here (-Wrestrict).
    for (int code : {0, 6, 8, 12, 13, 14, 19, 20}) row[static_cast<std::size_t>(code)] = '1';
    for (int code : {17, 18}) row[static_cast<std::size_t>(code)] = '0';
    return DirectionTable(3, row);
}

DirectionTable PZPrefs::getDirectionsArray() {
    Value stored = ud().objectForKey("SortDirectionPreference");
    // A table of the wrong shape is ignored as a whole, so callers can index [0..2][0..21] without
    // checking.
    if (!isDirectionTable(stored)) return defaultDirectionsArray();
    DirectionTable table;
    for (const Value& row : stored.array()) table.push_back(stringsOf(row.array()));
    return table;
}

long PZPrefs::sortFieldFirstDirection() { return directionAt(0, sortFieldFirst()); }
long PZPrefs::sortFieldSecondDirection() { return directionAt(1, sortFieldSecond()); }
long PZPrefs::sortFieldThirdDirection() { return directionAt(2, sortFieldThird()); }
// Reads code 21 in row 0, the same row the first sort field uses, whatever that field is at the
// moment.
long PZPrefs::sortFieldManualDirection() { return directionAt(0, kManualSortCode); }
// The setters take the sort code from the caller, while the getters and inverters use the code
// selected now. A direction can thus be prepared for a field before it is chosen.
void PZPrefs::setSortFieldFirstDirection(long direction, long field) { setDirectionAt(0, field, direction); }
void PZPrefs::setSortFieldSecondDirection(long direction, long field) { setDirectionAt(1, field, direction); }
void PZPrefs::setSortFieldThirdDirection(long direction, long field) { setDirectionAt(2, field, direction); }
void PZPrefs::sortFieldFirstInvertDirection() { invertDirectionAt(0, sortFieldFirst()); }
void PZPrefs::sortFieldSecondInvertDirection() { invertDirectionAt(1, sortFieldSecond()); }
void PZPrefs::sortFieldThirdInvertDirection() { invertDirectionAt(2, sortFieldThird()); }
void PZPrefs::sortFieldManualInvertDirection() { invertDirectionAt(0, kManualSortCode); }

// =============================================================================
// notebook sorting

PZ_INT(noteSortPreference, setNoteSortPreference, "NoteSortPreference")

std::vector<std::string> PZPrefs::getNotebookDirectionsArray() {
    return stringsOf(ud().arrayForKey("SortNotebookPreference"));
}

long PZPrefs::notebookSortDirection() {
    std::vector<std::string> directions = getNotebookDirectionsArray();
    long index = noteSortPreference();
    // No entry for the chosen sort answers 0, because unlike the task directions this list has no
    // built-in defaults.
    if (index < 0 || index >= static_cast<long>(directions.size())) return 0;
    return static_cast<long>(Value(directions[static_cast<std::size_t>(index)]).integerValue());
}

void PZPrefs::setNotebookSortDirection(long direction) {
    long index = noteSortPreference();
    // The upper bound keeps a stray stored preference from growing the list below without limit.
    if (index < 0 || index >= kSortCodes) return;
    std::vector<std::string> directions = getNotebookDirectionsArray();
    // A missing entry is added (as no direction) rather than failing the write.
    if (static_cast<long>(directions.size()) <= index) directions.resize(static_cast<std::size_t>(index) + 1, "0");
    // The index is valid by now: with two entries stored and index 4, the list has grown to five,
    // and the new entries 2 and 3 stay "0".
    directions[static_cast<std::size_t>(index)] = std::to_string(direction);
    ud().setObject("SortNotebookPreference", Value(arrayOf(directions)));
}

// Does nothing visible for a direction of 0, since its negative is 0 again.
void PZPrefs::sortNotebookInvertDirection() { setNotebookSortDirection(-notebookSortDirection()); }

// =============================================================================
// filters

PZ_BOOL_CHANGED(shouldDisableFilters, setShouldDisableFilters, "FilterDisableFilters")
PZ_BOOL_CHANGED(shouldDisableContextFilter, setShouldDisableContextFilter, "FilterDisableContext")
PZ_BOOL_CHANGED(shouldDisableTagsFilter, setShouldDisableTagsFilter, "FilterDisableTags")
PZ_INT_CHANGED(hideMonths, setHideMonths, "hidemonths")
PZ_INT_CHANGED(shouldFilterCompleted, setShouldFilterCompleted, "FilterHideCompleted")
PZ_BOOL_CHANGED(shouldFilterNegative, setShouldFilterNegative, "FilterHideNegative")
PZ_BOOL_CHANGED(shouldFilterDeferred, setShouldFilterDeferred, "FilterHideDeferred")
PZ_BOOL_CHANGED(shouldFilterSubtasks, setShouldFilterSubtasks, "FilterHideSubs")
PZ_BOOL_CHANGED(shouldFilterFutureTasks, setShouldFilterFutureTasks, "FilterHideFuture")
PZ_BOOL_CHANGED(contextFilterOpen, setContextFilterOpen, "ContextFilterOpen")
PZ_BOOL_CHANGED(tagFilterOpen, setTagFilterOpen, "TagFilterOpen")
PZ_INT(filterTab, setFilterTab, "FilterTab")

std::vector<std::string> PZPrefs::contextNamesToFilter() {
    // Only punctuation at the two ends goes in this first step, and blanks are left to separate
    // the names. "12 34," becomes "12 34" and then the two entries "12" and "34".
    std::string stored = trimmed(text("FilterContexts").value_or(""), [](char32_t c) { return u_ispunct(c) != 0; });
    std::vector<std::string> ids;
    if (stored.empty()) return ids;
    for (const std::string& part : splitAt(stored, ' ')) ids.push_back(trimmed(part, isFilterSeparator));
    return ids;
}

void PZPrefs::setContextNamesToFilter(const std::vector<std::string>& ids) {
    // Joined with the blank that contextNamesToFilter() splits at, so a name containing a blank
    // would come back as two.
    std::string joinedText = joined(ids, " ");
    // A missing key differs from an empty text, so an empty list is still written the first time.
    if (text("FilterContexts") != joinedText) ud().setString("FilterContexts", joinedText);
}

std::vector<std::string> PZPrefs::tagNamesToFilter() {
    // Commas separate the tags, so blanks inside one survive: " home, big shop," gives "home" and
    // "big shop". Separators at the ends go first, which keeps a trailing comma from adding an
    // empty tag.
    std::string stored = trimmed(text("FilterTags").value_or(""), isFilterSeparator);
    std::vector<std::string> titles;
    if (stored.empty()) return titles;
    for (const std::string& part : splitAt(stored, ','))
        titles.push_back(trimmed(part, [](char32_t c) { return u_isUWhiteSpace(c) != 0; }));
    return titles;
}

void PZPrefs::setTagNamesToFilter(const std::vector<std::string>& titles) {
    // A tag must not contain a comma, or it would be read back as two.
    std::string joinedText = joined(titles, ",");
    if (text("FilterTags") != joinedText) ud().setString("FilterTags", joinedText);
}

// =============================================================================
// hotlist

PZ_INT(hotlistPriority, setHotlistPriority, "hotlistpriority")
PZ_INT(hotlistDueDate, setHotlistDueDate, "hotlistduedate")
PZ_INT(hotlistStar, setHotlistStar, "hotliststar")
PZ_INT(hotlistStatus, setHotlistStatus, "hotliststatus")
PZ_INT(hotlistOverride, setHotlistOverride, "hotlistoveride")

// =============================================================================
// other list display

PZ_BOOL(folderManualSorting, setFolderManualSorting, "FolderSort")
PZ_BOOL(biggerFonts, setbiggerFonts, "biggerFonts")
PZ_BOOL(dualBadges, setdualBadges, "dualBadges")
PZ_BOOL(multiline, setMultiline, "multiline")
PZ_BOOL(moreDetails, setmoreDetails, "moreDetails")
PZ_BOOL(lockRotation, setLockRotation, "lockRotation")
PZ_BOOL(wideLists, setWideLists, "wideLists")
bool PZPrefs::useDividers() { return true; }
void PZPrefs::setUseDividers(bool v) { ud().setBool("hasDividers", v); }
bool PZPrefs::keepListSorted() { return false; }
void PZPrefs::setKeepListSorted(bool v) { ud().setBool("keepListSorted", v); }
PZ_INT(todoListHeaderLastPosition, setTodoListHeaderLastPosition, "lastTodoListHeaderPosition")
PZ_BOOL(seenTaskList, setSeenTaskList, "SeenTaskList")
PZ_BOOL(seenHotlist, setSeenHotlist, "SeenHotlist")

std::vector<std::string> PZPrefs::searchHistory() { return stringsOf(ud().arrayForKey("SearchHistory")); }
void PZPrefs::setSearchHistory(const std::vector<std::string>& v) { ud().setObject("SearchHistory", Value(arrayOf(v))); }

void PZPrefs::addSearchString(const std::string& textToAdd) {
    std::vector<std::string> history = searchHistory();
    // An earlier copy is taken out first, so a repeated search moves to the front instead of
    // appearing twice. With a, b, c stored, adding c gives c, a, b.
    history.erase(std::remove(history.begin(), history.end(), textToAdd), history.end());
    history.insert(history.begin(), textToAdd);
    // One removal is enough to keep the list at ten, because each call adds at most one entry.
    if (history.size() > 10) history.pop_back();
    setSearchHistory(history);
}

// =============================================================================
// new-task defaults

PZ_INT(defaultFolder, setDefaultFolder, "default1i")
PZ_INT(defaultContext, setDefaultContext, "default2i")
PZ_INT(defaultGoal, setDefaultGoal, "default3i")
PZ_INT(defaultStartDate, setDefaultStartDate, "default4i")
PZ_INT(defaultDueDate, setDefaultDueDate, "default5i")
PZ_INT(defaultDueTime, setDefaultDueTime, "default6i")
PZ_INT(defaultRepeatValue, setDefaultRepeatValue, "default7i")
PZ_TEXT(defaultRepeatString, setDefaultRepeatString, "default7s")
PZ_INT(defaultLength, setDefaultLength, "default8i")
PZ_INT(defaultPriority, setDefaultPriority, "default9i")
PZ_TEXT(defaultTag, setDefaultTag, "default10s")
PZ_INT(defaultStatus, setDefaultStatus, "default11i")
PZ_INT(defaultStar, setDefaultStar, "default12i")
PZ_INT(defaultStartTime, setDefaultStartTime, "default13i")
PZ_INT(defaultAlarm, setDefaultAlarm, "default14i")
PZ_INT(defaultLocation, setDefaultLocation, "default15i")

PZDate PZPrefs::defaultPZDueTime() { return PZDate::pzDateWithUnixTime(static_cast<std::uint32_t>(defaultDueTime())); }
// The setting is a long and the factory gets 32 unsigned bits, so a negative stored value would
// wrap to a large time.
PZDate PZPrefs::defaultPZStartTime() {
    return PZDate::pzDateWithUnixTime(static_cast<std::uint32_t>(defaultStartTime()));
}
PZRepeat PZPrefs::defaultPZRepeat() { return PZRepeat::pzRepeatWithRepeatString(defaultRepeatString()); }

long PZPrefs::defaultForFieldType(long fieldType) {
    // Repeat and tag have their defaults as text, under "default7s" and "default10s", so there is
    // no number to give and -1 says so.
    if (fieldType == 7 || fieldType == 10) return -1;
    return static_cast<long>(ud().integerForKey(defaultKey(fieldType, 'i')));
}

void PZPrefs::setDefaultForFieldType(long fieldType, long value) {
    ud().setInteger(defaultKey(fieldType, 'i'), value);
}

// =============================================================================
// alarms, sounds, badge

PZ_INT(alertType, setAlertType, "alerttype")
PZ_TEXT(alertSound, setAlertSound, "alertsound")
PZ_TEXT(locationAlertSound, setLocationAlertSound, "LocationAlarmSound")
PZ_INT(badgeField, setBadgeField, "Badge")
PZ_BOOL(remoteBadges, setRemoteBadges, "RemoteBadges")

// =============================================================================
// location

PZ_BOOL(shouldGenerateLocationAlerts, setShouldGenerateLocationAlerts, "LocationAlerts")
PZ_BOOL(useLocationManager, setUseLocationManager, "LocationAuto")
PZ_REAL(locationInsideRadius, setLocationInsideRadius, "LocationInsideRadius")
PZ_REAL(locationSensitivity, setLocationSensitivity, "LocationSensitivity")
PZ_BOOL(useRegionMonitoring, setUseRegionMonitoring, "useRegionMonitoring")
PZ_INT(mapView, setMapView, "mapView")

PZMapRegion PZPrefs::lastMapDisplayRegion() {
    PZMapRegion region;
    auto stored = ud().dictionaryForKey("LastMapDisplayRegion");
    // Nothing stored yet leaves the region as its type initialises it.
    if (!stored) return region;
    Value dict(*stored);
    region.centerLatitude = dict["CenterLatitude"].doubleValue();
    region.centerLongitude = dict["CenterLongitude"].doubleValue();
    region.spanLatitudeDelta = dict["SpanLatitudeDelta"].doubleValue();
    region.spanLongitudeDelta = dict["SpanLongitudeDelta"].doubleValue();
    return region;
}

void PZPrefs::setLastMapDisplayRegion(const PZMapRegion& region) {
    // The four key names are the ones lastMapDisplayRegion() reads; a rename on one side only
    // would lose the stored region.
    Dictionary dict{{"CenterLatitude", Value(region.centerLatitude)},
                    {"CenterLongitude", Value(region.centerLongitude)},
                    {"SpanLatitudeDelta", Value(region.spanLatitudeDelta)},
                    {"SpanLongitudeDelta", Value(region.spanLongitudeDelta)}};
    ud().setObject("LastMapDisplayRegion", Value(dict));
}

void PZPrefs::upgradeLocationInsideRadius() {
    // Only a radius of exactly 1000 is replaced, and only where the locale is not metric; another
    // value is left alone. Running it again changes nothing, since 1609 no longer matches.
    if (locationInsideRadius() == 1000.0 && !PZLocalization::usesMetricSystem()) setLocationInsideRadius(1609.0);
}

// =============================================================================
// passcode lock

bool PZPrefs::isPasscodeSet() { return PrefsSecrets::hasPasscode(); }
bool PZPrefs::passcodeMatches(const std::string& code) { return PrefsSecrets::passcodeMatches(code); }
bool PZPrefs::setPasscode(const std::string& code, platform::Error* error) {
    // An empty code means no passcode, so it removes the stored one instead of storing an empty
    // secret that could be matched.
    return code.empty() ? passcodeRemove(error) : PrefsSecrets::storePasscode(code, error);
}
bool PZPrefs::passcodeRemove(platform::Error* error) { return PrefsSecrets::remove("Passcode", error); }

PZ_REAL(passcodeTimeout, setPasscodeTimeout, "PasscodeTimeout")

std::optional<Date> PZPrefs::lastSuccessfulAuthentication() { return date("LastSuccessFulAuthentication"); }
void PZPrefs::setLastSuccessfulAuthentication(Date v) {
    ud().setObject("LastSuccessFulAuthentication", Value(v));
    // Saved right away, so that the time is not lost if the process ends before the next save.
    save();
}

std::optional<std::string> PZPrefs::passcodeTimeoutNameForDuration(double seconds, bool abbreviated) {
    struct Name { double seconds; const char* abbreviated; const char* full; };
    static const Name names[] = {
        {0, "Immediately", "Immediately"},
        {60, "After 1 min.", "After 1 minute"},
        {300, "After 5 min.", "After 5 minutes"},
        {900, "After 15 min.", "After 15 minutes"},
        {3600, "After 1 hour", "After 1 hour"},
        {14400, "After 4 hours", "After 4 hours"},
    };
    // Compares for equality, which is exact for these whole numbers of seconds. 300 gives "After 5
    // min." or "After 5 minutes", and 120 has no entry and gives none. The text is the key for the
    // translation, so editing it here also needs an edit in the string tables.
    for (const Name& n : names)
        if (n.seconds == seconds) return PZLocalization::localizedString(abbreviated ? n.abbreviated : n.full);
    return std::nullopt;
}

std::optional<std::string> PZPrefs::passcodeTimeoutDescription(bool abbreviated) {
    return passcodeTimeoutNameForDuration(passcodeTimeout(), abbreviated);
}

// =============================================================================
// start page

namespace {
// The start page of this run on a tablet when the stored one is not among
// those a tablet offers; the stored choice stays for a phone.
std::optional<std::string>& tabletStartPage() {
    // Lives in memory only and is empty at the start of each run. upgradeStartPageForiPad() fills
    // it, and setStartPageName() clears it.
    static std::optional<std::string> page;
    return page;
}
}  // namespace

std::optional<std::string> PZPrefs::startPageName() {
    // The replacement counts only on a tablet; a phone gets the stored page.
    if (tabletStartPage() && platform::Device::isPad()) return tabletStartPage();
    return text("StartPageName");
}

void PZPrefs::setStartPageName(const std::string& v) {
    // Cleared first, otherwise the replacement page would hide the user's new choice for the rest
    // of the run.
    tabletStartPage().reset();
    ud().setString("StartPageName", v);
}

namespace {
// The position is the number startPageInteger() returns, so reordering the entries changes its
// answers: "TasksHome" is 0, "TasksStarred" 3 and "NotebookHomePage" 14.
constexpr std::array<const char*, 15> kStartPages = {
    "TasksHome",     "TasksAllTasks",   "TasksHotlist", "TasksStarred", "TasksFolders",
    "TasksContexts", "TasksGoals",      "TasksLocations", "TasksDueDates", "TasksPriorities",
    "TasksTags",     "TasksStatus",     "TasksRecent",  "WhereverIWas", "NotebookHomePage"};

// With no start page at all the comparison is false for every name.
bool startPageIs(const char* name) { return PZPrefs::startPageName() == std::string(name); }

bool startPageBeginsWith(const char* englishTab) {
    std::string prefix = PZLocalization::localizedString(englishTab);
    auto name = PZPrefs::startPageName();
    return name && name->compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

bool PZPrefs::startPageIsHome() { return startPageIs("TasksHome"); }
bool PZPrefs::startPageIsAllTasks() { return startPageIs("TasksAllTasks"); }
bool PZPrefs::startPageIsHotlist() { return startPageIs("TasksHotlist"); }
bool PZPrefs::startPageIsStarred() { return startPageIs("TasksStarred"); }
bool PZPrefs::startPageIsFolders() { return startPageIs("TasksFolders"); }
bool PZPrefs::startPageIsContexts() { return startPageIs("TasksContexts"); }
bool PZPrefs::startPageIsGoals() { return startPageIs("TasksGoals"); }
bool PZPrefs::startPageIsLocations() { return startPageIs("TasksLocations"); }
bool PZPrefs::startPageIsDueDates() { return startPageIs("TasksDueDates"); }
bool PZPrefs::startPageIsPriorities() { return startPageIs("TasksPriorities"); }
bool PZPrefs::startPageIsTags() { return startPageIs("TasksTags"); }
bool PZPrefs::startPageIsStatus() { return startPageIs("TasksStatus"); }
bool PZPrefs::startPageIsRecent() { return startPageIs("TasksRecent"); }
bool PZPrefs::startPageIsWhereIWas() { return startPageIs("WhereverIWas"); }
bool PZPrefs::startPageIsNOTWhereIWas() { return !startPageIsWhereIWas(); }
bool PZPrefs::startPageIsNotebookHome() { return startPageIs("NotebookHomePage"); }
bool PZPrefs::startPageIsAddTask() { return startPageIs("TasksAddTask"); }

long PZPrefs::startPageInteger() {
    auto name = startPageName();
    if (!name) return 0;
    for (std::size_t i = 0; i < kStartPages.size(); ++i)
        if (*name == kStartPages[i]) return static_cast<long>(i);
    // A name outside the table, such as "TasksAddTask", answers 0 just like "TasksHome"; callers
    // that need the difference have to use the startPageIs methods.
    return 0;
}

bool PZPrefs::startTabIsTasks() { return startPageBeginsWith("Tasks"); }
bool PZPrefs::startTabIsNotebook() { return startPageBeginsWith("Notebook"); }
bool PZPrefs::startTabIsSettings() { return startPageBeginsWith("Settings"); }

// =============================================================================
// other screen memories

PZ_TEXT(userLanguage, setUserLanguage, "UserLanguage")
PZ_REMOVE(userLanguageRemove, "UserLanguage")
PZ_TEXT(quickAddTaskTitle, setQuickAddTaskTitle, "QuickAddTaskTitle")
PZ_TEXT(quickAddNotebookTitle, setQuickAddNotebookTitle, "QuickAddNotebookTitle")
PZ_BOOL(lastUsedDatePickerWasCalendar, setLastUsedDatePickerWasCalendar, "LastUnsedDatePickerIsCalendar")
PZ_INT(reminderType, setReminderType, "ReminderType")
PZ_BOOL(deleteImportedReminders, setDeleteImportedReminders, "DeleteImportedReminders")

std::optional<Date> PZPrefs::lastReminderImportDate() { return date("lastReminderImportDate"); }
void PZPrefs::setLastReminderImportDateToNow() { storeNow("lastReminderImportDate"); }

// =============================================================================
// older saved screen state

PZ_INT(savedStateDetails, setSavedStateDetails, "SavedStateDetails")
PZ_INT(savedStateGroup, setSavedStateGroup, "SavedStateGroup")
PZ_TEXT(savedStateGroupTxt, setSavedStateGroupTxt, "SavedStateGroupTxt")
PZ_REMOVE(savedStateGroupTxtRemove, "SavedStateGroupTxt")
PZ_INT(savedStateiPadDetails, setSavedStateiPadDetails, "SavedStateiPadDetails")
PZ_TEXT(savedStatePageName, setSavedStatePageName, "SavedStatePageName")
PZ_INT(savedStateList, setSavedStateList, "SavedStateList")
PZ_INT(savedStateNoteDetails, setSavedStateNoteDetails, "SavedStateNoteDetails")
PZ_INT(savedStateNoteList, setSavedStateNoteList, "SavedStateNoteList")
PZ_INT(savedStateSubList, setSavedStateSubList, "SavedStateSubList")

std::optional<std::vector<long>> PZPrefs::savedStateSettings() { return UserObjects::indexPathForKey("SavedStateSettings"); }
void PZPrefs::setSavedStateSettings(const std::vector<long>& indexPath) {
    UserObjects::setIndexPath(indexPath, "SavedStateSettings");
}

// =============================================================================
// upgrades

void PZPrefs::convertToNewDisplayOrderPreference() {
    // An order already stored is never replaced, so the conversion is harmless to repeat. It asks
    // storedFieldOrder() because fieldOrderArray() would store the default and hide the older
    // slots.
    if (!storedFieldOrder().empty()) return;
    // An empty first slot means there is no older order to carry over.
    if (displayedFieldForIndex(0) == 0) {
        setDefaultFieldOrder();
        save();
        return;
    }
    // Indexed by field type, hence the unused entry 0 and the length 17 for types 1 to 16.
    static const char* const omitKeys[17] = {
        nullptr,        "OmitFolder", "OmitContext",  "OmitGoal",   "OmitStart",    "OmitDuedate",
        "OmitTime",     "OmitRepeat", "OmitLength",   "OmitPriority", "OmitTag",    "OmitStatus",
        "OmitStar",     "OmitStartTime", "OmitAlarm", "OmitLocation", "OmitTimer"};
    // The range check comes first, so omitKeys is read only for 1 to 16 and flag() never gets the
    // null entry.
    auto shown = [](long t) { return t < 1 || t > 16 || !flag(omitKeys[t]); };

    std::vector<long> order;
    // Looks for both signs, since a hidden field is already in the order as a negative number.
    auto contains = [&order](long t) {
        return std::find(order.begin(), order.end(), t) != order.end() ||
               std::find(order.begin(), order.end(), -t) != order.end();
    };
    for (long t : fieldDisplayOrderArray()) {
        // Each type once: a repeated or unknown legacy slot is skipped.
        if (t > 16 || contains(t)) continue;
        // The slot keeps its position and the older omission flag decides the sign. Slots 5 and 9
        // with "OmitPriority" set give 5, -9.
        order.push_back(shown(t) ? t : -t);
    }
    // An alarm field missing from the older slots is added as shown, after the fields taken over
    // from them.
    if (!contains(14)) order.push_back(14);
    // Completes the order, so that every type is present once: slots 5 and 9, with 9 omitted, end
    // as 5, -9, 14, -1, -2, -3, -4, -6 and so on to -16.
    for (long t = 1; t <= 16; ++t)
        if (!contains(t)) order.push_back(-t);
    setFieldDisplayOrder(order);
    save();
}

void PZPrefs::convertToNewStartPagePreference() {
    Value stored = ud().objectForKey("StartPage");
    // The older key is gone after the first conversion, so later calls leave the user's present
    // choice alone.
    if (stored.isNull()) return;
    std::string name;
    // Numbers without a case store an empty name, which startPageInteger() answers as 0.
    switch (stored.integerValue()) {
        case 1: name = "TasksAllTasks"; break;
        case 2: name = "TasksHotlist"; break;
        case 3: name = "TasksStarred"; break;
        case 4: name = "TasksFolders"; break;
        case 5: name = "TasksContexts"; break;
        case 8: name = "TasksDueDates"; break;
        case 9: name = "TasksPriorities"; break;
        case 11: name = "TasksStatus"; break;
        case 13: name = "WhereverIWas"; break;
        default: break;
    }
    setStartPageName(name);
    // Removed only after the new name has been set, so the choice is always present under at least
    // one key.
    ud().removeObject("StartPage");
}

// A tablet offers five start pages. Another stored choice (the same settings
// may serve a phone, where the user chose it) is not overwritten: this run
// starts on All Tasks instead, until the user chooses a page.
void PZPrefs::upgradeStartPageForiPad() {
    static const char* const tabletPages[] = {"TasksAllTasks", "TasksHotlist", "TasksStarred", "WhereverIWas",
                                              "NotebookHomePage"};
    // Reset before the name is read: on a tablet startPageName() would otherwise answer with the
    // replacement from an earlier call instead of the stored page.
    tabletStartPage().reset();
    const auto name = startPageName();
    // No stored page matches none of these either, so such a run also starts on All Tasks.
    for (const char* page : tabletPages)
        if (name == std::string(page)) return;
    tabletStartPage() = "TasksAllTasks";
}

void PZPrefs::convertToNewAlarmPreference() {
    // Applies only to a returning user with no alarm setting yet. The next line writes
    // "OmitAlarm", which makes this test stop any later run.
    if (!returnVisitor() || !ud().objectForKey("OmitAlarm").isNull()) return;
    // The alarm takes over the visibility of the due date. showDueDate() reads the stored field
    // order, so that order has to be converted before this point.
    setShowAlarm(showDueDate());
    // The first 14 shown entries, each type once, with the alarm right after the due date.
    std::vector<long> slots;
    // Drops hidden entries, which are negative, the 0 given past the end of the order, and types
    // already placed.
    auto place = [&slots](long t) {
        if (t > 0 && t <= 16 && std::find(slots.begin(), slots.end(), t) == slots.end()) slots.push_back(t);
    };
    for (long i = 0; i < 14; ++i) {
        // With no order stored this call stores the default one, after which
        // convertToNewDisplayOrderPreference() would find an order and ignore the older slots.
        // That is why it must run first.
        long t = displayFieldAtIndex(i);
        // Skipped where it stands, because its place is after the due date. The order 9, 5, 6, 14
        // thus gives slots 9, 5, 14, 6; when field 5 is not among the shown entries, the alarm
        // gets no slot.
        if (t == 14) continue;
        place(t);
        if (t == 5) place(14);
    }
    // Fifteen slots hold the most that can come up, 14 entries plus the alarm. Unused ones are set
    // to 0, which clears older values and marks the end for fieldDisplayOrderArray().
    for (long i = 0; i < 15; ++i)
        setDisplayedFieldForIndex(i, i < static_cast<long>(slots.size()) ? slots[static_cast<std::size_t>(i)] : 0);
    save();
}
