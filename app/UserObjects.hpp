#pragma once
// Objects that are not property-list values, kept in the user defaults as
// keyed archives (data): a binary property list naming the archived class and
// holding its encoded fields. Reading checks the class and answers nothing for
// another class, for missing data and for data that does not decode.
//
// A class that can be archived offers
//     static const char* archiveClassName();
//     platform::Dictionary encodeWithCoder() const;
//     static std::shared_ptr<T> initWithCoder(const platform::Dictionary& fields);

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.hpp"

class Location;

class UserObjects {
public:
    UserObjects() = delete;

    // The archive of `fields` as an object of class `className`.
    static platform::Data archivedData(const std::string& className, const platform::Value& fields);
    // The fields of an archive of class `className`; none for another class or bad data.
    static std::optional<platform::Value> unarchive(const platform::Data& data, const std::string& className);

    // Stores an archive under a key (no save) / reads it back, checking the class.
    static void setArchive(const std::string& key, const std::string& className, const platform::Value& fields);
    static std::optional<platform::Value> archiveForKey(const std::string& key, const std::string& className);

    template <class T>
    static void setObject(const T& object, const std::string& key) {
        setArchive(key, T::archiveClassName(), platform::Value(object.encodeWithCoder()));
    }
    template <class T>
    static std::shared_ptr<T> objectForKey(const std::string& key) {
        auto fields = archiveForKey(key, T::archiveClassName());
        if (!fields || !fields->isDictionary()) return nullptr;
        return T::initWithCoder(fields->dictionary());
    }

    // Location records (defined with the Location record).
    static void setLocation(const Location& location, const std::string& key);
    static std::shared_ptr<Location> locationForKey(const std::string& key);

    // Index paths: (section, row, ...).
    static void setIndexPath(const std::vector<long>& indexPath, const std::string& key);
    static std::optional<std::vector<long>> indexPathForKey(const std::string& key);
};
