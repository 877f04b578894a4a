#pragma once
// Preferences of another application's domain ("com.snipora.snipora"), for
// the current user and any host: a property-list dictionary in
// <preferences>/<domain>.plist, read on every call and written whole
// (through AtomicFile, 0600). A domain name is letters, digits, ".", "-"
// and "_" only; any other name reads as empty and is never written.
// Thread-safe.

#include <string>

#include "platform/Value.hpp"

namespace platform {

class PreferenceDomain {
public:
    PreferenceDomain() = delete;

    // The value stored under `key`; a null value when absent or unreadable.
    static Value valueForKey(const std::string& domain, const std::string& key);
    // Stores `value` under `key` (a null value removes it); true when written.
    static bool setValueForKey(const std::string& domain, const std::string& key, const Value& value);
    // The file of a domain; "" for a name that is not allowed.
    static std::string filePath(const std::string& domain);
};

}  // namespace platform
