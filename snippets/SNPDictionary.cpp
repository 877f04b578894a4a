/*
 * Reads and edits entries of property-list dictionaries whose values may have an unexpected type.
 * The loaders form a chain from file to bytes to parsed value, and a failure along it ends in
 * nullopt. The readers look a key up, test the stored type, and hand back the value or an absent
 * result. Numbers that are not text are checked in wholeNumberForKey, truth values in truthForKey.
 * No state is kept between calls.
 */
#include "snippets/SNPDictionary.hpp"

#include <cmath>
#include <limits>

#include "platform/AtomicFile.hpp"

std::optional<platform::Value> SNPDictionary::deeplyMutableCopy(const platform::Value& dictionary) {
    if (!dictionary.isDictionary()) return std::nullopt;
    // Writing the tree out and parsing it again builds new containers, so edits to the copy do not
    // reach the source.
    auto copy = platform::Value::fromPropertyList(dictionary.toBinaryPropertyList());
    if (!copy || !copy->isDictionary()) return std::nullopt;
    return copy;
}

std::optional<platform::Value> SNPDictionary::deeplyMutableDictionaryWithData(const platform::Data& data) {
    auto value = platform::Value::fromPropertyList(data.bytes);
    if (!value || !value->isDictionary()) return std::nullopt;
    return value;
}

std::optional<platform::Value> SNPDictionary::deeplyMutableDictionaryWithContentsOfFile(const std::string& path) {
    if (path.empty()) return std::nullopt;
    auto bytes = platform::AtomicFile::read(path);
    if (!bytes) return std::nullopt;
    return deeplyMutableDictionaryWithData(platform::Data{std::move(*bytes)});
}

std::optional<bool> SNPDictionary::truthForKey(const platform::Value& dictionary, const std::string& key) {
    const platform::Value& v = dictionary[key];
    if (v.isNumber() || v.isString()) return v.boolValue();
    return std::nullopt;
}

bool SNPDictionary::boolForKey(const platform::Value& dictionary, const std::string& key, bool fallback) {
    // A stored false is a present value and wins over a fallback of true.
    return truthForKey(dictionary, key).value_or(fallback);
}

std::int64_t SNPDictionary::integerForKey(const platform::Value& dictionary, const std::string& key,
                                          std::int64_t fallback) {
    const platform::Value& v = dictionary[key];
    // Text skips the wholeness and range checks, and the fallback is not used for it. A real such
    // as 2.5 goes on to wholeNumberForKey, is refused there and gives the fallback.
    if (v.isString()) return v.integerValue();
    return wholeNumberForKey(dictionary, key, std::numeric_limits<std::int64_t>::min(),
                             std::numeric_limits<std::int64_t>::max())
        .value_or(fallback);
}

std::uint16_t SNPDictionary::unsignedShortForKey(const platform::Value& dictionary, const std::string& key) {
    std::int64_t v = integerForKey(dictionary, key);
    // The cast keeps the low 16 bits: 65537 reads as 1, and -1 as 65535.
    return static_cast<std::uint16_t>(v);
}

void SNPDictionary::setBool(platform::Value& dictionary, const std::string& key, bool value) {
    dictionary.mutableDictionary()[key] = platform::Value(value);
}

void SNPDictionary::setInteger(platform::Value& dictionary, const std::string& key, std::int64_t value) {
    dictionary.mutableDictionary()[key] = platform::Value(value);
}

void SNPDictionary::tryToRemoveObjectForKey(platform::Value& dictionary, const std::string& key) {
    if (dictionary.isDictionary()) dictionary.mutableDictionary().erase(key);
}

std::optional<std::string> SNPDictionary::stringForKey(const platform::Value& dictionary, const std::string& key) {
    const platform::Value& v = dictionary[key];
    if (!v.isString()) return std::nullopt;
    return v.string();
}

std::optional<platform::Data> SNPDictionary::dataForKey(const platform::Value& dictionary, const std::string& key) {
    const platform::Value& v = dictionary[key];
    if (!v.isData()) return std::nullopt;
    return v.data();
}

std::optional<platform::Date> SNPDictionary::dateForKey(const platform::Value& dictionary, const std::string& key) {
    const platform::Value& v = dictionary[key];
    // NaN and the infinities count as absent, so callers can do arithmetic on the date they get.
    if (!v.isDate() || !std::isfinite(v.date().secondsSince1970)) return std::nullopt;
    return v.date();
}

const platform::Array* SNPDictionary::arrayForKey(const platform::Value& dictionary, const std::string& key) {
    const platform::Value& v = dictionary[key];
    // The pointer is borrowed, not a copy: use it only while the dictionary lives and this entry
    // is unchanged.
    return v.isArray() ? &v.array() : nullptr;
}

const platform::Value* SNPDictionary::dictionaryForKey(const platform::Value& dictionary, const std::string& key) {
    const platform::Value& v = dictionary[key];
    return v.isDictionary() ? &v : nullptr;
}

std::optional<std::int64_t> SNPDictionary::wholeNumberForKey(const platform::Value& dictionary, const std::string& key,
                                                             std::int64_t minimum, std::int64_t maximum) {
    const platform::Value& v = dictionary[key];
    std::int64_t n;
    if (v.isInteger() || v.isBool()) {
        n = v.integerValue();
    } else if (v.isReal()) {
        double d = v.doubleValue();
        // Only whole reals inside the 64-bit range convert.
        if (!std::isfinite(d) || d != std::floor(d) || d < -9.2e18 || d > 9.2e18) return std::nullopt;
        // The 9.2e18 limit lies just under 2^63, about 9.223e18, so the cast cannot overflow. 3.0
        // becomes 3, while 3.5 was refused above.
        n = static_cast<std::int64_t>(d);
    } else {
        return std::nullopt;
    }
    // Both bounds are inclusive.
    if (n < minimum || n > maximum) return std::nullopt;
    return n;
}
