/*
 * Builds the catalogue of alarm sounds from the bundle's pack lists and serves lookups, playback
 * and table rows from it. load() fills a local list, sorts it and swaps it in under the lock.
 * Readers go through sounds(), which hands out a copy of the list, so they loop without holding
 * the lock. Before the first load and after reset(), lookups find nothing and playing by name does
 * nothing.
 */
#include "services/PZSoundManager.hpp"

#include <algorithm>

#include "lists/PZItemDescriptor.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Paths.hpp"
#include "platform/Value.hpp"
#include "shell/PZLocalization.hpp"
#include "ui/PZTableDataRow.hpp"

namespace {

constexpr const char* kSoundPacks[] = {"SoundPack0", "SoundPack1"};
constexpr const char* kSoundType = "caf";
constexpr std::int32_t kSoundItemKind = 7;
constexpr std::int32_t kFirstSoundGroupID = 100;

}  // namespace

// --- one sound -----------------------------------------------------------------------------------

std::shared_ptr<PZSound> PZSound::pzSoundNamed(const std::string& name, const std::string& fileName) {
    return std::make_shared<PZSound>(name, fileName);
}

void PZSound::loadSound() {
    // The bundle refuses absolute paths and "..": a pack names files inside the bundle only.
    const std::string resource = subDirectory_.empty() ? fileName_ : subDirectory_ + "/" + fileName_;
    // Subdirectory "Sounds" and file name "sub" ask for resource "Sounds/sub" of type "caf". When
    // no path is found, soundID_ keeps its value, 0 for a new sound.
    const std::string path = platform::Paths::pathForResource(resource, kSoundType);
    if (!path.empty()) soundID_ = platform::SystemSound::shared().createSystemSoundID(path);
}

void PZSound::play() const { platform::SystemSound::shared().playAlertSound(soundID_); }

// --- the catalogue --------------------------------------------------------------------------------

PZSoundManager& PZSoundManager::sharedPZSoundManager() {
    static PZSoundManager* shared = new PZSoundManager();   // never destroyed
    return *shared;
}

void PZSoundManager::load() {
    std::vector<std::shared_ptr<PZSound>> loaded;
    for (const char* pack : kSoundPacks) {
        const auto bytes = platform::Paths::contentsOfResource(pack, "plist");
        auto list = bytes ? platform::Value::fromPropertyList(*bytes) : std::nullopt;
        // A missing or unreadable pack ends the loop, while a dictionary without a "Sounds" array
        // is just skipped. If the first pack fails, the catalogue becomes empty and the
        // notification is still posted.
        if (!list || !list->isDictionary()) break;
        const std::string folder = (*list)["Subdirectory"].stringValue();
        const platform::Value& entries = (*list)["Sounds"];
        if (!entries.isArray()) continue;
        for (const auto& entry : entries.array()) {
            auto sound = PZSound::pzSoundNamed(PZLocalization::localizedString(entry["Name"].stringValue()),
                                               entry["FileName"].stringValue());
            // Must come before loadSound(), which builds the resource name from the folder.
            sound->setSubDirectory(folder);
            sound->loadSound();
            loaded.push_back(std::move(sound));
        }
    }
    // Names compare by bytes, so "Zoo" sorts before "alarm"; equal names keep pack and entry
    // order.
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const auto& a, const auto& b) { return a->name() < b->name(); });
    {
        std::lock_guard<std::mutex> guard(lock_);
        sounds_ = std::move(loaded);
    }
    // Posted after the guard is gone: lock_ is not recursive, so an observer calling sounds()
    // under it would block.
    platform::NotificationCenter::defaultCenter().post(PZSoundManagerDidReloadNotification);
}

std::vector<std::shared_ptr<PZSound>> PZSoundManager::sounds() const {
    std::lock_guard<std::mutex> guard(lock_);
    return sounds_;
}

std::shared_ptr<PZSound> PZSoundManager::soundNamed(const std::string& fileName) const {
    // If two entries share a file name, the one whose display name sorts first wins.
    for (const auto& sound : sounds())
        if (sound->fileName() == fileName) return sound;
    return nullptr;
}

void PZSoundManager::playSoundNamed(const std::string& fileName) const {
    if (auto sound = soundNamed(fileName)) sound->play();
}

std::vector<std::shared_ptr<PZTableDataRow>> PZSoundManager::tableRowArray() const {
    std::vector<std::shared_ptr<PZTableDataRow>> rows;
    std::int32_t position = 0;
    for (const auto& sound : sounds()) {
        // Three sounds get group ids 100, 101 and 102. The ids follow the sorted position and can
        // shift after a load, so the file name is what leads back to a sound through soundNamed().
        auto item = PZItemDescriptor::pzItemDescripterWithTypeGroupID(kSoundItemKind, kFirstSoundGroupID + position++,
                                                                      sound->name(), 0);
        // The entry keeps the sound by its file name.
        item.setSound(platform::Value(sound->fileName()));
        item.setFileName(sound->fileName());
        rows.push_back(PZTableDataRow::pzTableViewRowWithTitle(sound->name(), item));
    }
    return rows;
}

void PZSoundManager::reset() {
    std::lock_guard<std::mutex> guard(lock_);
    sounds_.clear();
}
