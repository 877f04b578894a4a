#include "platform/UserDefaults.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/AtomicFile.hpp"
#include "platform/Console.hpp"
#include "platform/Error.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Paths.hpp"

namespace platform {

class UserDefaults::Impl {
public:
    mutable std::mutex mutex;
    Dictionary registered;
    Dictionary stored;
    bool loaded = false;
    // The keys set or removed since the file last took them: the value set,
    // or none for a removal. A save writes these onto the file as it is
    // then, so that another copy's keys, saved meanwhile, stay.
    std::map<std::string, std::optional<Value>> changed;
    std::atomic<std::uint64_t> changes{0};   // moved on under `mutex`
    std::mutex writeMutex;  // keeps writes to the file in order
    // The failure of a save last said on the console (its domain and code;
    // none since a save went through), under `writeMutex`: a save tried
    // again (the autosave's, every few seconds) that fails for the same
    // reason does not say it again.
    std::optional<std::pair<std::string, long>> failureSaid;

    // Reads the file the first time anything asks.
    void ensureLoaded() {
        if (loaded) return;
        loaded = true;
        stored = readFile();
    }

    const Value& lookup(const std::string& key) {
        ensureLoaded();
        if (auto it = stored.find(key); it != stored.end()) return it->second;
        if (auto it = registered.find(key); it != registered.end()) return it->second;
        static const Value null;
        return null;
    }

    static Dictionary readFile() {
        std::string path = filePath();
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) return {};
        Error error;
        auto bytes = AtomicFile::read(path, &error);
        std::optional<Value> contents;
        bool repaired = false;
        if (bytes) contents = Value::fromPropertyList(*bytes, &error, &repaired);
        if (contents && contents->isDictionary()) {
            if (repaired) replaceRepaired(path, *bytes, contents->dictionary());
            return contents->dictionary();
        }
        // Keep the unreadable file, as it was found, for inspection instead of overwriting it on the next save.
        Error moveError;
        auto aside = AtomicFile::moveAside(path, ".unreadable", &moveError);
        std::string why = error ? ": " + error.localizedDescription() : std::string();
        if (aside)
            Console::writeLine("Unreadable user defaults " + path + " moved to " + *aside + why);
        else
            Console::writeLine("Unreadable user defaults " + path + why + "; " + moveError.localizedDescription());
        return {};
    }

    // Texts that were not UTF-8 were repaired on reading: the file as found
    // is kept beside, and the repaired settings replace it, so that the next
    // launch reads them as they are now.
    static void replaceRepaired(const std::string& path, const std::vector<std::uint8_t>& found,
                                const Dictionary& repaired) {
        std::string aside = AtomicFile::freePathBeside(path, ".before-repair");
        Error error;
        if (AtomicFile::write(aside, found, 0600, &error) &&
            AtomicFile::write(path, Value(repaired).toBinaryPropertyList(), 0600, &error)) {
            Console::writeLine("User defaults " + path + " held text that is not UTF-8; it was repaired, and the file " +
                               "as found was kept as " + aside);
            return;
        }
        Console::writeLine("User defaults " + path + " held text that is not UTF-8; it was repaired for this run only: " +
                           error.localizedDescription());
    }

    // The settings the file holds now, for a save to write its changes
    // onto; none when there is no file or it cannot be read (the save then
    // writes every stored value, as at the first save).
    static std::optional<Dictionary> readForMerge(const std::string& path) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) return std::nullopt;
        auto bytes = AtomicFile::read(path);
        if (!bytes) return std::nullopt;
        auto contents = Value::fromPropertyList(*bytes);
        if (!contents || !contents->isDictionary()) return std::nullopt;
        return contents->dictionary();
    }

    // Held from reading the file to replacing it, so that two copies saving
    // at once do not each write the file without the other's changes: an
    // advisory lock on the folder (the file itself is replaced by each
    // write). Without a folder to lock, or when another copy holds it for
    // more than 2 s (stopped in its save, say), the save goes on unlocked:
    // a save never waits long for another process.
    class FolderLock {
    public:
        explicit FolderLock(const std::string& folder)
            : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
            if (fd_ < 0) return;
            for (int tries = 0; ::flock(fd_, LOCK_EX | LOCK_NB) != 0; ++tries) {
                if ((errno != EWOULDBLOCK && errno != EINTR) || tries == 200) {
                    Console::writeLine("The settings are saved without waiting longer for another copy's save.");
                    return;
                }
                ::usleep(10000);
            }
        }
        ~FolderLock() {
            if (fd_ >= 0) ::close(fd_);   // closing lets the lock go
        }
        FolderLock(const FolderLock&) = delete;
        FolderLock& operator=(const FolderLock&) = delete;

    private:
        int fd_;
    };

    static std::string filePath() { return Paths::preferences() + "/com.plinkora.plinkora.plist"; }
};

UserDefaults& UserDefaults::standard() {
    static auto* defaults = new UserDefaults();
    return *defaults;
}

UserDefaults::UserDefaults() : impl_(std::make_unique<Impl>()) {}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
    std::lock_guard lock(impl_->mutex);
    for (const auto& [key, value] : defaults) impl_->registered[key] = value;
    ++impl_->changes;
}

Value UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->lookup(key);
}

bool UserDefaults::hasStoredValue(const std::string& key) const {
    std::lock_guard lock(impl_->mutex);
    impl_->ensureLoaded();
    return impl_->stored.count(key) > 0;
}

// The typed getters read the value where it is kept, under the lock, and
// copy only what they answer: the screens ask for hundreds of settings
// while a list is drawn, and a copy of each value (a whole array for an
// array setting, copied again for the answer) cost more than the look-up.
std::int64_t UserDefaults::integerForKey(const std::string& key) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->lookup(key).integerValue();
}

bool UserDefaults::boolForKey(const std::string& key) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->lookup(key).boolValue();
}

double UserDefaults::doubleForKey(const std::string& key) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->lookup(key).doubleValue();
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    std::lock_guard lock(impl_->mutex);
    const Value& v = impl_->lookup(key);
    if (v.isString()) return v.string();
    if (v.isNumber()) return v.stringValue();
    return std::nullopt;
}

std::optional<Array> UserDefaults::arrayForKey(const std::string& key) const {
    std::lock_guard lock(impl_->mutex);
    const Value& v = impl_->lookup(key);
    return v.isArray() ? std::optional<Array>(v.array()) : std::nullopt;
}

std::optional<Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
    std::lock_guard lock(impl_->mutex);
    const Value& v = impl_->lookup(key);
    return v.isDictionary() ? std::optional<Dictionary>(v.dictionary()) : std::nullopt;
}

std::optional<Data> UserDefaults::dataForKey(const std::string& key) const {
    std::lock_guard lock(impl_->mutex);
    const Value& v = impl_->lookup(key);
    return v.isData() ? std::optional<Data>(v.data()) : std::nullopt;
}

void UserDefaults::setObject(const std::string& key, const Value& value) {
    if (value.isNull()) {
        removeObject(key);
        return;
    }
    {
        std::lock_guard lock(impl_->mutex);
        impl_->ensureLoaded();
        impl_->stored[key] = value;
        impl_->changed[key] = value;
        ++impl_->changes;
    }
    NotificationCenter::defaultCenter().post(kUserDefaultsDidChangeNotification, this);
}

void UserDefaults::removeObject(const std::string& key) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->ensureLoaded();
        impl_->stored.erase(key);
        impl_->changed[key] = std::nullopt;
        ++impl_->changes;
    }
    NotificationCenter::defaultCenter().post(kUserDefaultsDidChangeNotification, this);
}

bool UserDefaults::synchronize(Error* failure) {
    std::lock_guard writeLock(impl_->writeMutex);
    std::map<std::string, std::optional<Value>> changes;
    Dictionary whole;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->changed.empty()) return true;
        changes = impl_->changed;
        whole = impl_->stored;
    }
    const std::string path = Impl::filePath();
    // The changes of this process go onto the file as another copy of the
    // application may have left it: a key this process did not change
    // keeps what the file holds.
    Impl::FolderLock folderLock(Paths::preferences());
    Dictionary written;
    if (auto onDisk = Impl::readForMerge(path)) {
        written = std::move(*onDisk);
        for (const auto& [key, value] : changes) {
            if (value) written[key] = *value;
            else written.erase(key);
        }
    } else {
        written = std::move(whole);
    }
    Error error;
    if (!AtomicFile::write(path, Value(written).toBinaryPropertyList(), 0600, &error)) {
        // The changes stay pending: the next synchronize tries again. The
        // console says a failure once, again when its reason changes (the
        // description alone may differ, naming each try's temporary file)
        // or after a save has gone through.
        std::pair<std::string, long> reason{error.domain(), error.code()};
        if (impl_->failureSaid != reason) {
            Console::writeLine("Cannot save user defaults: " + error.localizedDescription());
            impl_->failureSaid = std::move(reason);
        }
        setError(failure, std::move(error));
        return false;
    }
    impl_->failureSaid.reset();
    std::lock_guard lock(impl_->mutex);
    // A key changed again since it was read here is still to be written.
    for (const auto& [key, value] : changes)
        if (auto it = impl_->changed.find(key); it != impl_->changed.end() && it->second == value)
            impl_->changed.erase(it);
    return true;
}

void UserDefaults::reload() {
    std::lock_guard writeLock(impl_->writeMutex);
    Dictionary fresh = Impl::readFile();
    std::lock_guard lock(impl_->mutex);
    impl_->stored = std::move(fresh);
    impl_->loaded = true;
    impl_->changed.clear();
    ++impl_->changes;
}

std::string UserDefaults::filePath() const { return Impl::filePath(); }

void UserDefaults::reset() {
    std::lock_guard writeLock(impl_->writeMutex);
    impl_->failureSaid.reset();
    std::lock_guard lock(impl_->mutex);
    impl_->registered.clear();
    impl_->stored.clear();
    impl_->loaded = false;
    impl_->changed.clear();
    ++impl_->changes;
}

std::uint64_t UserDefaults::changeCount() const { return impl_->changes.load(); }

}  // namespace platform
