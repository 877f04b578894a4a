#pragma once
// The short sound played after an expansion. One instance per process,
// made on first use: it writes its sound (a short AIFF "bubble") to a file
// of its own in the temporary folder, created exclusively under a unique
// name and readable by the user only, and registers a system sound for it.
// The file is removed when the application terminates (or, failing that,
// when the process exits). A failure to make the sound is logged and the
// expansions go on silently. Main thread only.

#include <string>

#include "platform/SystemSound.hpp"

class SNPBubbleSound {
public:
    // The shared instance, made on first use.
    static SNPBubbleSound& bubbleSound();
    // Plays the sound once.
    void bloop();

    const std::string& bubbleSoundURL() const { return bubbleSoundURL_; }
    platform::SystemSoundID bubbleSoundID() const { return bubbleSoundID_; }

    // Releases the shared instance (its file goes with it); the next use makes a new one.
    static void appWillTerminate();

    // The embedded sound's bytes.
    static std::string soundData();

    ~SNPBubbleSound();
    SNPBubbleSound(const SNPBubbleSound&) = delete;
    SNPBubbleSound& operator=(const SNPBubbleSound&) = delete;

private:
    SNPBubbleSound();
    std::string bubbleSoundURL_;
    platform::SystemSoundID bubbleSoundID_ = 0;
};
