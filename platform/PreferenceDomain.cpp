/*
 * Reading or storing a value turns the domain into a path, then takes one process-wide lock and
 * parses the file afresh; a store edits that copy and writes it back before the lock goes.
 */
#include "platform/PreferenceDomain.hpp"

#include <mutex>

#include "platform/AtomicFile.hpp"
#include "platform/Paths.hpp"

namespace platform {

namespace {

std::mutex& domainMutex() {
    static std::mutex mutex;
    return mutex;
}

// With no "/" and no leading ".", the name stays one entry of the preferences folder: "../x" fails
// at its first character, "a/b" at the slash.
bool allowedName(const std::string& domain) {
    if (domain.empty() || domain.front() == '.') return false;
    for (char c : domain) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                  c == '_';
        if (!ok) return false;
    }
    return true;
}

// The caller holds domainMutex(). A file that cannot be parsed counts as empty.
Dictionary readLocked(const std::string& path) {
    auto contents = Value::fromPropertyListFile(path);
    if (contents && contents->isDictionary()) return contents->dictionary();
    return {};
}

}  // namespace

std::string PreferenceDomain::filePath(const std::string& domain) {
    if (!allowedName(domain)) return {};
    return Paths::preferences() + "/" + domain + ".plist";
}

Value PreferenceDomain::valueForKey(const std::string& domain, const std::string& key) {
    std::string path = filePath(domain);
    if (path.empty()) return {};
    std::lock_guard<std::mutex> lock(domainMutex());
    Dictionary values = readLocked(path);
    auto it = values.find(key);
    return it == values.end() ? Value() : it->second;
}

bool PreferenceDomain::setValueForKey(const std::string& domain, const std::string& key, const Value& value) {
    std::string path = filePath(domain);
    if (path.empty()) return false;
    std::lock_guard<std::mutex> lock(domainMutex());
    // Read under the write's lock: otherwise two threads storing different keys could each write
    // back a copy lacking the other's.
    Dictionary values = readLocked(path);
    if (value.isNull())
        values.erase(key);
    else
        values[key] = value;
    return AtomicFile::write(path, Value(std::move(values)).toBinaryPropertyList(), 0600);
}

}  // namespace platform
