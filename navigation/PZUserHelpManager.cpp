/*
 * Counts how often each help hint was shown and withholds its text once the limit is reached. The
 * counts form an array in the user defaults, indexed by hint key, and are read again before each
 * query or increment. Asking for a text does not count as showing it; the caller reports that
 * through incrementHelpCountForKey.
 */
#include "navigation/PZUserHelpManager.hpp"

#include "platform/UserDefaults.hpp"
#include "shell/PZLocalization.hpp"

namespace {
constexpr const char* kCountsKey = "UserHelpCounts";
constexpr long kShowBelow = 2;

void storeCounts(const std::vector<long>& counts) {
    platform::Array array;
    for (long c : counts) array.emplace_back(c);
    platform::UserDefaults::standard().setObject(kCountsKey, platform::Value(array));
}
}  // namespace

PZUserHelpManager& PZUserHelpManager::sharedUserHelpManager() {
    static PZUserHelpManager* manager = new PZUserHelpManager();
    return *manager;
}

PZUserHelpManager::PZUserHelpManager() { reload(); }

void PZUserHelpManager::reload() {
    userHelpCounts_.clear();
    if (auto stored = platform::UserDefaults::standard().arrayForKey(kCountsKey))
        for (const platform::Value& v : *stored) userHelpCounts_.push_back(static_cast<long>(v.integerValue()));
}

// The caller holds lock_, which is not recursive, so methods already holding it must use this
// instead of helpCountForKey.
long PZUserHelpManager::countForKeyLocked(long key) {
    if (key < 0) return 0;
    reload();
    // Grows the array so that the key is a valid index, which the increment relies on. With two
    // counts stored, key 4 extends it to five, the new ones zero.
    if (static_cast<long>(userHelpCounts_.size()) < key + 1) userHelpCounts_.resize(static_cast<std::size_t>(key) + 1, 0);
    return userHelpCounts_[static_cast<std::size_t>(key)];
}

long PZUserHelpManager::helpCountForKey(long key) {
    std::lock_guard<std::mutex> guard(lock_);
    return countForKeyLocked(key);
}

std::optional<std::string> PZUserHelpManager::userHelpStringForKey(long key) {
    static const char* const texts[] = {
        "Please visit the settings\nsection to add or edit folders.",
        "Please visit the settings\nsection to add or edit contexts.",
        "Please visit the settings\nsection to add or edit goals.",
        "Please visit the settings\nsection to add or edit locations.",
        "Please visit Plinkora to create and edit saved searches.",
    };
    // The bounds match the five texts above, keeping the array access in range.
    if (key < 0 || key > 4) return std::nullopt;
    // Takes and releases the lock itself, so this method must not hold it here.
    if (helpCountForKey(key) >= kShowBelow) return std::nullopt;
    return PZLocalization::localizedString(texts[key]);
}

void PZUserHelpManager::incrementHelpCountForKey(long key) {
    if (key < 0) return;
    std::lock_guard<std::mutex> guard(lock_);
    long count = countForKeyLocked(key);
    userHelpCounts_[static_cast<std::size_t>(key)] = count + 1;
    storeCounts(userHelpCounts_);
}

void PZUserHelpManager::resetHelpCounts() {
    std::lock_guard<std::mutex> guard(lock_);
    userHelpCounts_.clear();
    storeCounts(userHelpCounts_);
}

std::vector<long> PZUserHelpManager::userHelpCounts() const {
    std::lock_guard<std::mutex> guard(lock_);
    return userHelpCounts_;
}
