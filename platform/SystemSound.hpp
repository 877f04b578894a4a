#pragma once
// System sounds: short sounds registered from files and played by id, and
// the vibration. Headless: nothing is heard; every play is recorded so that
// tests and the terminal driver can tell what would have sounded.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

using SystemSoundID = std::uint32_t;

// The id that makes the device vibrate.
constexpr SystemSoundID kSystemSoundVibrate = 4095;

class SystemSound {
public:
    struct Played {
        SystemSoundID soundID = 0;
        std::string path;     // the file the sound was made from ("" for the vibration)
        bool alert = false;   // played as an alert sound (may vibrate in silent mode)
    };

    static SystemSound& shared();

    // Registers the sound file at path; 0 when no such file exists. When
    // played it is noted by `shownAs`, or else by the file's name.
    SystemSoundID createSystemSoundID(const std::string& path, const std::string& shownAs = "");
    // Frees a registered sound; its id plays nothing afterwards.
    void disposeSystemSoundID(SystemSoundID soundID);
    // Plays a registered sound, or vibrates for kSystemSoundVibrate; other
    // ids (0 among them) play nothing and are not recorded.
    void playSystemSound(SystemSoundID soundID);
    void playAlertSound(SystemSoundID soundID);

    std::vector<Played> played() const;
    // How many times the device vibrated.
    int vibrations() const;
    void clearPlayed();

    // Forgets registrations and plays (tests).
    void reset();

private:
    SystemSound() = default;
    void play(SystemSoundID soundID, bool alert);

    mutable std::mutex lock_;
    struct Registered {
        SystemSoundID soundID;
        std::string path;
        std::string shownAs;
    };
    std::vector<Registered> registered_;
    SystemSoundID nextID_ = 1;
    std::vector<Played> played_;
};

}  // namespace platform
