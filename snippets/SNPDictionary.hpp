#pragma once
// Typed access to the untrusted dictionaries of the shared snippet settings:
// a value of the wrong type reads as absent (the default). Also the deep
// copy through a property-list round trip.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Value.hpp"

class SNPDictionary {
public:
    SNPDictionary() = delete;

    // A copy made by writing the value as a binary property list and reading
    // it back; it counts only when it is a dictionary.
    static std::optional<platform::Value> deeplyMutableCopy(const platform::Value& dictionary);
    // A dictionary read from property-list data / a property-list file.
    static std::optional<platform::Value> deeplyMutableDictionaryWithData(const platform::Data& data);
    static std::optional<platform::Value> deeplyMutableDictionaryWithContentsOfFile(const std::string& path);

    // A number or a text answers its truth / whole number; anything else the default.
    static bool boolForKey(const platform::Value& dictionary, const std::string& key, bool fallback = false);
    static std::int64_t integerForKey(const platform::Value& dictionary, const std::string& key,
                                      std::int64_t fallback = 0);
    static std::uint16_t unsignedShortForKey(const platform::Value& dictionary, const std::string& key);

    static void setBool(platform::Value& dictionary, const std::string& key, bool value);
    static void setInteger(platform::Value& dictionary, const std::string& key, std::int64_t value);
    static void tryToRemoveObjectForKey(platform::Value& dictionary, const std::string& key);

    // Typed readers of one entry: the value when it has that type, else none.
    // Numbers: integers, reals and booleans, whole and within the range asked.
    static std::optional<std::string> stringForKey(const platform::Value& dictionary, const std::string& key);
    static std::optional<platform::Data> dataForKey(const platform::Value& dictionary, const std::string& key);
    static std::optional<platform::Date> dateForKey(const platform::Value& dictionary, const std::string& key);
    static const platform::Array* arrayForKey(const platform::Value& dictionary, const std::string& key);
    static const platform::Value* dictionaryForKey(const platform::Value& dictionary, const std::string& key);
    static std::optional<std::int64_t> wholeNumberForKey(const platform::Value& dictionary, const std::string& key,
                                                         std::int64_t minimum, std::int64_t maximum);
    // A number or a text as a truth value; none for any other type.
    static std::optional<bool> truthForKey(const platform::Value& dictionary, const std::string& key);
};
