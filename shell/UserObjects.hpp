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

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/LocationServices.hpp"
#include "platform/Value.hpp"

class Location;
class StateItem;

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

    // Arrays of objects of one class: an archive of class "NSArray" whose root
    // holds, for each object, its class name and its encoded fields.
    template <class T>
    static platform::Data archivedArray(const std::vector<T>& objects) {
        platform::Array archives;
        for (const T& object : objects)
            archives.emplace_back(elementArchive(T::archiveClassName(), platform::Value(object.encodeWithCoder())));
        return archivedData(kArrayClass, platform::Value(std::move(archives)));
    }
    // The objects of an array archive; none for bad data, an archive of
    // another class, or any element that is not a readable object of class T.
    template <class T>
    static std::optional<std::vector<T>> unarchiveArray(const platform::Data& data) {
        auto root = unarchive(data, kArrayClass);
        if (!root || !root->isArray()) return std::nullopt;
        std::vector<T> objects;
        for (const platform::Value& element : root->array()) {
            auto fields = elementFields(element, T::archiveClassName());
            if (!fields) return std::nullopt;
            auto object = T::initWithCoder(*fields);
            if (!object) return std::nullopt;
            objects.push_back(std::move(*object));
        }
        return objects;
    }
    template <class T>
    static void setObjectArray(const std::vector<T>& objects, const std::string& key) {
        setData(archivedArray(objects), key);
    }
    // None also for a key without data.
    template <class T>
    static std::optional<std::vector<T>> objectArrayForKey(const std::string& key) {
        auto data = dataForKey(key);
        if (!data) return std::nullopt;
        return unarchiveArray<T>(*data);
    }

    // Reading the fields of an archive: an absent field leaves `out` as it
    // is and answers true; a field of another kind (or a number beyond 32
    // bits) answers false.
    static bool readInt32(const platform::Dictionary& fields, const char* key, std::int32_t& out);
    static bool readText(const platform::Dictionary& fields, const char* key, std::optional<std::string>& out);
    static bool readDate(const platform::Dictionary& fields, const char* key, std::optional<platform::Date>& out);

    // Saved screens of the navigation state.
    static void setStateItem(const StateItem& item, const std::string& key);
    static std::optional<StateItem> stateItemForKey(const std::string& key);

    // Location records (defined with the Location record).
    static void setLocation(const Location& location, const std::string& key);
    static std::shared_ptr<Location> locationForKey(const std::string& key);

    // Location fixes of the location service: coordinate, accuracy and time.
    // A fix with a field missing or not a finite number, or a coordinate off
    // the globe, reads as none.
    static void setCLLocation(const platform::LocationFix& fix, const std::string& key);
    static std::optional<platform::LocationFix> cllocationForKey(const std::string& key);

    // Index paths: (section, row, ...).
    static void setIndexPath(const std::vector<long>& indexPath, const std::string& key);
    static std::optional<std::vector<long>> indexPathForKey(const std::string& key);

private:
    static constexpr const char* kArrayClass = "NSArray";
    static platform::Value elementArchive(const std::string& className, platform::Value fields);
    static std::optional<platform::Dictionary> elementFields(const platform::Value& element,
                                                             const std::string& className);
    static void setData(platform::Data data, const std::string& key);
    static std::optional<platform::Data> dataForKey(const std::string& key);
};
