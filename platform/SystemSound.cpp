/*
 * Keeps a process-wide register of sound files and a log of plays. createSystemSoundID hands out
 * ids, and both play methods meet in play, which looks the id up, appends to the log and notes the
 * event through OutsideEvents. One mutex guards the register, the log and the id counter.
 */
#include "platform/SystemSound.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/OutsideEvents.hpp"

namespace platform {

SystemSound& SystemSound::shared() {
    static SystemSound* instance = new SystemSound();   // never destroyed
    return *instance;
}

SystemSoundID SystemSound::createSystemSoundID(const std::string& path, const std::string& shownAs) {
    std::error_code ec;
    // The error_code overload reports a failed look-up as false instead of throwing, so a path
    // that cannot be examined also yields 0.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return 0;
    std::lock_guard<std::mutex> guard(lock_);
    SystemSoundID id = nextID_++;
    // 4095 means vibrate, so the counter steps over it: the sound after id 4094 gets 4096.
    if (id == kSystemSoundVibrate) id = nextID_++;
    registered_.push_back({id, path, shownAs.empty() ? std::filesystem::path(path).filename().string() : shownAs});
    return id;
}

void SystemSound::disposeSystemSoundID(SystemSoundID soundID) {
    std::lock_guard<std::mutex> guard(lock_);
    std::erase_if(registered_, [&](const auto& entry) { return entry.soundID == soundID; });
}

void SystemSound::playSystemSound(SystemSoundID soundID) { play(soundID, false); }

void SystemSound::playAlertSound(SystemSoundID soundID) { play(soundID, true); }

void SystemSound::play(SystemSoundID soundID, bool alert) {
    std::lock_guard<std::mutex> guard(lock_);
    if (soundID == kSystemSoundVibrate) {
        played_.push_back({soundID, "", alert});
        OutsideEvents::note("(vibration)");
        return;
    }
    auto it = std::find_if(registered_.begin(), registered_.end(),
                           [&](const auto& entry) { return entry.soundID == soundID; });
    // A disposed or unknown id leaves here, before anything is logged.
    if (it == registered_.end()) return;
    played_.push_back({soundID, it->path, alert});
    OutsideEvents::note("(sound: " + it->shownAs + ")");
}

std::vector<SystemSound::Played> SystemSound::played() const {
    std::lock_guard<std::mutex> guard(lock_);
    return played_;
}

int SystemSound::vibrations() const {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(std::count_if(played_.begin(), played_.end(), [](const Played& p) {
        return p.soundID == kSystemSoundVibrate;
    }));
}

void SystemSound::clearPlayed() {
    std::lock_guard<std::mutex> guard(lock_);
    played_.clear();
}

void SystemSound::reset() {
    std::lock_guard<std::mutex> guard(lock_);
    registered_.clear();
    played_.clear();
    // Ids restart at 1, so an id kept from before a reset may come to name a different sound.
    nextID_ = 1;
}

}  // namespace platform
