#pragma once
// The catalogue of alarm sounds: the sound packs of the bundle (property
// lists "SoundPack0" and "SoundPack1", each naming a subdirectory and its
// sounds), every sound registered with the platform as a system sound when
// the catalogue loads. A sound is named by its file name with the extension
// ".caf" ("sub.caf"); names from preferences or push payloads are only ever
// matched against the catalogue, never used as paths. Main thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/SystemSound.hpp"

class PZTableDataRow;

// Posted (no object, no user info) after every load.
inline constexpr const char* PZSoundManagerDidReloadNotification = "PZSoundManagerDidReloadNotification";

class PZSound {
public:
    // A sound with a display name and a file name without extension.
    static std::shared_ptr<PZSound> pzSoundNamed(const std::string& name, const std::string& fileName);
    PZSound(std::string name, std::string fileName) : name_(std::move(name)), fileName_(std::move(fileName)) {}

    // The display name (localized when the catalogue made the sound).
    const std::string& name() const { return name_; }
    void setName(std::string v) { name_ = std::move(v); }
    // "<file name>.caf".
    std::string fileName() const { return fileName_ + ".caf"; }
    void setFileName(std::string v) { fileName_ = std::move(v); }
    const std::string& subDirectory() const { return subDirectory_; }
    void setSubDirectory(std::string v) { subDirectory_ = std::move(v); }
    // The platform's id of the sound; 0 until loaded, and for a missing file.
    platform::SystemSoundID soundID() const { return soundID_; }
    void setSoundID(platform::SystemSoundID v) { soundID_ = v; }

    // Registers the bundle's "<subdirectory>/<file name>.caf" as a system sound, when the file exists.
    void loadSound();
    // Plays the sound as an alert sound (nothing for id 0).
    void play() const;

private:
    std::string name_;
    std::string fileName_;   // without extension
    std::string subDirectory_;
    platform::SystemSoundID soundID_ = 0;
};

class PZSoundManager {
public:
    static PZSoundManager& sharedPZSoundManager();
    PZSoundManager(const PZSoundManager&) = delete;
    PZSoundManager& operator=(const PZSoundManager&) = delete;

    // Rebuilds the catalogue from the packs, in pack order up to the first
    // missing or unreadable one, sorted by name (plain comparison), then posts
    // PZSoundManagerDidReloadNotification.
    void load();
    // The catalogue, sorted by name; empty until the first load.
    std::vector<std::shared_ptr<PZSound>> sounds() const;
    // The first sound whose file name (with ".caf") is exactly the name; null when none.
    std::shared_ptr<PZSound> soundNamed(const std::string& fileName) const;
    // Plays the sound of that file name when the catalogue has it.
    void playSoundNamed(const std::string& fileName) const;
    // One table row per sound, in catalogue order: a list entry of kind 7
    // with group id 100 + position, the sound's name as title, list type 0,
    // and the sound's file name as its sound and file name.
    std::vector<std::shared_ptr<PZTableDataRow>> tableRowArray() const;

    // Empties the catalogue (tests, as a new process).
    void reset();

private:
    PZSoundManager() = default;
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<PZSound>> sounds_;
};
