#pragma once
// Bundle string tables: <bundle>/<language>.lproj/<table>.strings in the
// strings-file format ("key" = "value"; with \" \\ \n \t \r \Uxxxx escapes,
// /* */ and // comments), UTF-8 or UTF-16 with a byte-order mark. Tables are
// read once per language and table and kept.

#include <map>
#include <optional>
#include <string>

#include "platform/Error.hpp"

namespace platform {

inline constexpr const char* kStringTableErrorDomain = "StringTableErrorDomain";

class StringTable {
public:
    // The entry for `key` in the language's table; when there is none, the
    // default, or the key itself when the default is empty.
    static std::string localizedString(const std::string& key, const std::string& defaultValue,
                                       const std::string& language, const std::string& table = "Localizable");

    // Reads a strings file's contents; nullopt and an error (naming the line) when malformed.
    static std::optional<std::map<std::string, std::string>> parse(const std::string& bytes, Error* error = nullptr);

    // Forgets the tables read so far (tests, or after the bundle changed).
    static void clearCache();
};

}  // namespace platform
