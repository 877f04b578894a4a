/*
 * Wraps encoded fields in a dictionary with the archiver's name and the class name, turns it into
 * a binary property list and keeps that as data in the standard user defaults. Reading runs the
 * same steps backwards and hands back the fields only when both names match. Index paths take this
 * route as plain arrays of integers.
 */
#include "app/UserObjects.hpp"

#include "platform/UserDefaults.hpp"

using platform::Value;

namespace {
constexpr const char* kArchiver = "PZKeyedArchiver";
constexpr const char* kIndexPathClass = "NSIndexPath";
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
    // Only the two names have been checked here, not the type of the fields, so callers test for
    // an array or dictionary themselves.
    return (*archive)["root"];
}

void UserObjects::setArchive(const std::string& key, const std::string& className, const Value& fields) {
    platform::UserDefaults::standard().setObject(key, Value(archivedData(className, fields)));
}

std::optional<Value> UserObjects::archiveForKey(const std::string& key, const std::string& className) {
    auto data = platform::UserDefaults::standard().dataForKey(key);
    if (!data) return std::nullopt;
    return unarchive(*data, className);
}

void UserObjects::setIndexPath(const std::vector<long>& indexPath, const std::string& key) {
    platform::Array indexes;
    // Order is kept, so {2, 5} reads back as {2, 5}; an empty path comes back as an empty vector,
    // not as nullopt.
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
