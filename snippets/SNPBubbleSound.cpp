/*
 * Builds a short rising tone in memory as an AIFF file, writes it to a temporary file and plays it
 * as a system sound. bubbleSound() makes the one instance on demand; its constructor does the file
 * and sound work and leaves the sound id at 0 when a step fails, in which case bloop() plays
 * nothing. The terminate notification or the exit handler, whichever comes first, releases the
 * instance, and its destructor takes away the observer, the sound and the file.
 */
#include "snippets/SNPBubbleSound.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/ApplicationDelegate.hpp"
#include "platform/Console.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Paths.hpp"

namespace {

std::unique_ptr<SNPBubbleSound>& sharedInstance() {
    // Kept off the static destructors' path, so releaseAtExit() finds the holder whatever the
    // order at exit.
    static auto* instance = new std::unique_ptr<SNPBubbleSound>();   // never destroyed
    return *instance;
}

// Most significant byte first: 18 in four bytes is 00 00 00 12.
void appendBig(std::string& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Whatever happens to the application, the file does not outlive the process.
void releaseAtExit() { sharedInstance().reset(); }

}  // namespace

std::string SNPBubbleSound::soundData() {
    // 0.12 s of a rising, fading tone: 8-bit mono at 22,050 Hz.
    constexpr int kRate = 22050;
    // 2646 frames, one byte each. The count is even, so the sound chunk needs no pad byte; an odd
    // one would.
    constexpr int kFrames = kRate * 12 / 100;
    std::string samples;
    double phase = 0;
    for (int i = 0; i < kFrames; ++i) {
        double t = static_cast<double>(i) / kFrames;
        // The phase is summed step by step so that the pitch climbs from 600 towards 1500 Hz
        // without jumps.
        phase += 2 * M_PI * (600 + 900 * t) / kRate;
        double v = std::sin(phase) * (1 - t) * 100;
        samples.push_back(static_cast<char>(static_cast<signed char>(std::lround(v))));
    }
    std::string comm = "COMM";
    appendBig(comm, 18, 4);
    appendBig(comm, 1, 2);         // channels
    appendBig(comm, kFrames, 4);   // sample frames
    appendBig(comm, 8, 2);         // bits per sample
    // 22,050 as an 80-bit extended number.
    const unsigned char rate[10] = {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    comm.append(reinterpret_cast<const char*>(rate), sizeof rate);
    std::string ssnd = "SSND";
    appendBig(ssnd, static_cast<std::uint32_t>(8 + samples.size()), 4);
    appendBig(ssnd, 0, 4);   // offset
    appendBig(ssnd, 0, 4);   // block size
    ssnd += samples;
    std::string form = "FORM";
    // Counts all that follows this field: 4 for "AIFF", 26 and 2662 for the chunks, 2692 in all.
    appendBig(form, static_cast<std::uint32_t>(4 + comm.size() + ssnd.size()), 4);
    return form + "AIFF" + comm + ssnd;
}

SNPBubbleSound& SNPBubbleSound::bubbleSound() {
    auto& shared = sharedInstance();
    if (!shared) {
        // appWillTerminate() can empty the holder and a later use fill it again; the exit handler
        // is still registered once.
        static bool registered = false;
        if (!registered) {
            registered = true;
            std::atexit(releaseAtExit);
        }
        shared.reset(new SNPBubbleSound());
    }
    return *shared;
}

SNPBubbleSound::SNPBubbleSound() {
    platform::NotificationCenter::defaultCenter().addObserver(
        platform::kApplicationWillTerminateNotification, nullptr,
        [](const platform::Notification&) { appWillTerminate(); }, this);
    // Created exclusively (mkstemp: O_EXCL, mode 0600) under a unique name.
    std::string path = (std::filesystem::path(platform::Paths::temporary()) / "com.snipora.snipora.XXXXXX").string();
    // mkstemp() writes the chosen name over the X's, so it needs a buffer it can change.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        platform::Console::writeLine("AudioServicesCreateSystemSoundID error: " + std::to_string(errno));
        return;
    }
    const std::string data = soundData();
    bool written = true;
    for (size_t done = 0; done < data.size();) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    // Set even after a failed write, so that the destructor deletes the partial file.
    bubbleSoundURL_ = name.data();
    if (written) bubbleSoundID_ = platform::SystemSound::shared().createSystemSoundID(bubbleSoundURL_, "expansion");
    if (bubbleSoundID_ == 0) platform::Console::writeLine("AudioServicesCreateSystemSoundID error: -1");
}

SNPBubbleSound::~SNPBubbleSound() {
    platform::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
    if (bubbleSoundID_) platform::SystemSound::shared().disposeSystemSoundID(bubbleSoundID_);
    if (!bubbleSoundURL_.empty() && ::unlink(bubbleSoundURL_.c_str()) != 0 && errno != ENOENT)
        platform::Console::writeLine("Error deleting bubble sound file: " + std::string(std::strerror(errno)));
}

void SNPBubbleSound::bloop() {
    if (bubbleSoundID_) platform::SystemSound::shared().playSystemSound(bubbleSoundID_);
}

// On an empty holder reset() does nothing, so the exit handler may follow this.
void SNPBubbleSound::appWillTerminate() { sharedInstance().reset(); }
