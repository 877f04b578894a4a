/*
 * Wraps values in a small dictionary, stores that as a binary property list in the user defaults,
 * and gives the contents back only when the wrapper fits. archivedData() and unarchive() are the
 * two ends of the format; setArchive() and archiveForKey() put them behind a defaults key, and the
 * index path and location methods build on that pair. elementArchive() and elementFields() do the
 * same for one object inside an array archive. The field readers at the end check the kind of a
 * decoded value before they hand it over.
 */
#include "shell/UserObjects.hpp"

#include <cmath>
#include <limits>

#include "platform/UserDefaults.hpp"

using platform::Value;

namespace {
// Written into the archives and compared on reading: with another text here, archives already
// stored would read as nothing.
constexpr const char* kArchiver = "PZKeyedArchiver";
constexpr const char* kIndexPathClass = "NSIndexPath";
constexpr const char* kLocationFixClass = "LocationFix";
}  // namespace

platform::Data UserObjects::archivedData(const std::string& className, const Value& fields) {
    platform::Dictionary archive{{"$archiver", Value(kArchiver)}, {"$class", Value(className)}, {"root", fields}};
    return platform::Data{Value(archive).toBinaryPropertyList()};
}

std::optional<Value> UserObjects::unarchive(const platform::Data& data, const std::string& className) {
    if (data.bytes.empty()) return std::nullopt;
    auto archive = Value::fromPropertyList(data.bytes);
    if (!archive || !archive->isDictionary()) return std::nullopt;
    if ((*archive)["$archiver"].string() != kArchiver || (*archive)["$class"].string() != className)
        return std::nullopt;
    // The root comes back whatever its kind, so a caller has to check for the array or dictionary
    // it expects.
    return (*archive)["root"];
}

void UserObjects::setArchive(const std::string& key, const std::string& className, const Value& fields) {
    platform::UserDefaults::standard().setObject(key, Value(archivedData(className, fields)));
}

std::optional<Value> UserObjects::archiveForKey(const std::string& key, const std::string& className) {
    auto data = dataForKey(key);
    if (!data) return std::nullopt;
    return unarchive(*data, className);
}

void UserObjects::setData(platform::Data data, const std::string& key) {
    platform::UserDefaults::standard().setObject(key, Value(std::move(data)));
}

std::optional<platform::Data> UserObjects::dataForKey(const std::string& key) {
    return platform::UserDefaults::standard().dataForKey(key);
}

// Carries no "$archiver": the enclosing archive has it, and elementFields() checks only the class
// and that "fields" is a dictionary.
Value UserObjects::elementArchive(const std::string& className, Value fields) {
    return Value(platform::Dictionary{{"$class", Value(className)}, {"fields", std::move(fields)}});
}

std::optional<platform::Dictionary> UserObjects::elementFields(const Value& element, const std::string& className) {
    if (!element.isDictionary() || element["$class"].string() != className || !element["fields"].isDictionary())
        return std::nullopt;
    return element["fields"].dictionary();
}

// The path (2, 5) is stored as the array [2, 5]; an empty path is stored as an empty array and
// reads back as an empty vector, not as nullopt.
void UserObjects::setIndexPath(const std::vector<long>& indexPath, const std::string& key) {
    platform::Array indexes;
    for (long i : indexPath) indexes.emplace_back(i);
    setArchive(key, kIndexPathClass, Value(indexes));
}

std::optional<std::vector<long>> UserObjects::indexPathForKey(const std::string& key) {
    auto fields = archiveForKey(key, kIndexPathClass);
    if (!fields || !fields->isArray()) return std::nullopt;
    std::vector<long> out;
    for (const Value& v : fields->array()) out.push_back(static_cast<long>(v.integerValue()));
    return out;
}

void UserObjects::setCLLocation(const platform::LocationFix& fix, const std::string& key) {
    setArchive(key, kLocationFixClass,
               Value(platform::Dictionary{{"latitude", Value(fix.latitude)},
                                          {"longitude", Value(fix.longitude)},
                                          {"horizontalAccuracy", Value(fix.horizontalAccuracy)},
                                          {"timestamp", Value(fix.timestamp)}}));
}

std::optional<platform::LocationFix> UserObjects::cllocationForKey(const std::string& key) {
    auto fields = archiveForKey(key, kLocationFixClass);
    if (!fields || !fields->isDictionary()) return std::nullopt;
    const platform::Dictionary& d = fields->dictionary();
    auto number = [&d](const char* name) -> std::optional<double> {
        auto it = d.find(name);
        // A whole number may be stored as an integer: latitude 52 is taken as 52.0.
        if (it == d.end() || !(it->second.isReal() || it->second.isInteger())) return std::nullopt;
        const double v = it->second.doubleValue();
        // NaN has to go here: its comparisons are false, so the range check below would let it
        // through.
        if (!std::isfinite(v)) return std::nullopt;
        return v;
    };
    const auto latitude = number("latitude"), longitude = number("longitude");
    const auto accuracy = number("horizontalAccuracy"), timestamp = number("timestamp");
    if (!latitude || !longitude || !accuracy || !timestamp) return std::nullopt;
    // The limits themselves pass: 90 and -180 are kept, 90.5 is not. Accuracy and timestamp have
    // no range.
    if (std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180) return std::nullopt;
    return platform::LocationFix{*latitude, *longitude, *accuracy, *timestamp};
}

bool UserObjects::readInt32(const platform::Dictionary& fields, const char* key, std::int32_t& out) {
    auto it = fields.find(key);
    if (it == fields.end()) return true;
    if (!it->second.isInteger()) return false;
    // Read as 64 bits and checked before the cast, which could not keep 2147483648: that value is
    // refused and `out` stays as it was.
    std::int64_t v = it->second.integerValue();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

namespace {
// An optional field of the kind `is` answers for, read with `get`.
template <class T, class Is, class Get>
bool readOptional(const platform::Dictionary& fields, const char* key, std::optional<T>& out, Is is, Get get) {
    auto it = fields.find(key);
    if (it == fields.end()) return true;
    // `is` and `get` are pointers to members of Value, called on the value found; on a wrong kind
    // `out` keeps what it held.
    if (!(it->second.*is)()) return false;
    out = (it->second.*get)();
    return true;
}
}  // namespace

bool UserObjects::readText(const platform::Dictionary& fields, const char* key, std::optional<std::string>& out) {
    return readOptional(fields, key, out, &Value::isString, &Value::string);
}

bool UserObjects::readDate(const platform::Dictionary& fields, const char* key, std::optional<platform::Date>& out) {
    return readOptional(fields, key, out, &Value::isDate, &Value::date);
}
