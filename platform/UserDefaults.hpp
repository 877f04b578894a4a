#pragma once
// User settings: stored values over registered defaults, persisted as a
// property list in the preferences folder. Thread-safe.
//
// Several copies of the application may share the file. Each keeps the
// values it read at its start and its own changes; a save writes only the
// keys this process set or removed since its last save onto the file as it
// is then (read under a lock on the folder, so that two saves never cross),
// and a key it did not change keeps what another copy saved. Where the file
// is missing or unreadable, the save writes every stored value.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Error.hpp"
#include "platform/Value.hpp"

namespace platform {

// Posted (synchronously, on the changing thread) after any set or remove.
inline constexpr const char* kUserDefaultsDidChangeNotification = "NSUserDefaultsDidChangeNotification";

class UserDefaults {
public:
    static UserDefaults& standard();

    // Defaults that answer when nothing is stored under a key; never persisted.
    void registerDefaults(const Dictionary& defaults);

    Value objectForKey(const std::string& key) const;  // null value when absent
    bool hasStoredValue(const std::string& key) const;
    std::int64_t integerForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;  // strings and numbers
    std::optional<Array> arrayForKey(const std::string& key) const;
    std::optional<Dictionary> dictionaryForKey(const std::string& key) const;
    std::optional<Data> dataForKey(const std::string& key) const;

    void setObject(const std::string& key, const Value& value);  // a null value removes
    void setInteger(const std::string& key, std::int64_t v) { setObject(key, Value(v)); }
    void setBool(const std::string& key, bool v) { setObject(key, Value(v)); }
    void setDouble(const std::string& key, double v) { setObject(key, Value(v)); }
    void setString(const std::string& key, const std::string& v) { setObject(key, Value(v)); }
    void removeObject(const std::string& key);

    // Writes pending changes to disk (see above); true on success. On a
    // failure (a full disk, a folder that cannot be written) `error` says
    // why, and the changes stay pending for the next save. A change made
    // while the write runs is written by the next one. The console says a
    // failure once ("Cannot save user defaults: ..."), again only when its
    // reason changes or after a save has gone through.
    bool synchronize(Error* error = nullptr);
    // Drops everything in memory and reads the file again (registered defaults are kept).
    void reload();
    // The file: <preferences folder>/com.plinkora.plinkora.plist
    std::string filePath() const;
    // Drops stored values and registered defaults in memory, and what the
    // console has said of a failed save (tests).
    void reset();
    // Moves on with every change of what a key may answer (a set, a remove,
    // defaults registered, a reload, a reset): a value read at one count
    // still holds while the count is the same.
    std::uint64_t changeCount() const;

    class Impl;

private:
    UserDefaults();
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
