#pragma once
// The untyped object of the platform: dictionary entries, user-info,
// property-list values and result rows are all `Value`s.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform {

class Value;
class Error;

// Errors of property-list reading.
inline constexpr const char* kPropertyListErrorDomain = "PropertyListErrorDomain";
inline constexpr long kPropertyListUnknownFormat = 1;  // neither XML nor binary
inline constexpr long kPropertyListMalformed = 2;      // damaged or truncated

using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;

// Raw bytes (a property list's <data>).
struct Data {
    std::vector<std::uint8_t> bytes;
    bool operator==(const Data&) const = default;
};

// An absolute moment: seconds since 1970-01-01 00:00:00 UTC.
struct Date {
    double secondsSince1970 = 0;
    bool operator==(const Date&) const = default;
    // The moment the shared clock (platform/Clock) tells now.
    static Date now();
};

class Value {
public:
    enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    Value(T i) : v_(static_cast<std::int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(float f) : v_(static_cast<double>(f)) {}
    Value(const char* s) : v_(std::string(s ? s : "")) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(platform::Data d) : v_(std::move(d)) {}
    Value(platform::Date d) : v_(d) {}
    Value(platform::Array a) : v_(std::move(a)) {}
    Value(platform::Dictionary d) : v_(std::move(d)) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Conversions as the platform's number and string objects answer them:
    // a string gives its leading number ("12abc" -> 12, "abc" -> 0, "YES"/"true" -> true),
    // a number gives its decimal text, anything else 0, false or "".
    bool boolValue() const;
    std::int64_t integerValue() const;
    // The same readings of a text, without making a Value of it.
    static bool truthOfText(std::string_view text);
    static std::int64_t integerOfText(std::string_view text);
    static double realOfText(std::string_view text);
    int intValue() const { return static_cast<int>(integerValue()); }
    double doubleValue() const;
    std::string stringValue() const;

    // Typed access; a value of another type answers an empty one.
    const std::string& string() const;
    const platform::Data& data() const;
    platform::Date date() const;
    const platform::Array& array() const;
    const platform::Dictionary& dictionary() const;
    platform::Array& mutableArray();            // turns a non-array into an empty array first
    platform::Dictionary& mutableDictionary();  // turns a non-dictionary into an empty dictionary first

    // Dictionary look-up; a missing key or a non-dictionary answers a null value.
    const Value& operator[](const std::string& key) const;
    bool contains(const std::string& key) const;
    // Array element; out of range answers a null value.
    const Value& at(std::size_t index) const;
    std::size_t count() const;  // elements of an array or dictionary, else 0

    // Deep equality; an integer and a real of equal value are equal, as numbers are.
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    // A readable, stable description (dictionary keys sorted), for logs and tests.
    std::string description() const;

    // Property lists (XML or binary, told by their first bytes). A property
    // list has no null: null entries are left out when writing, and a null
    // value on its own is written as an empty dictionary. Dates keep whole
    // seconds in XML and microseconds in binary, between 1933 and 2069.
    // A list with a NUL character in any text (key or string) is refused as
    // malformed. Texts that are not well-formed UTF-8 are repaired (each
    // stray byte read as Latin-1, see platform/Utf8.hpp) both when reading,
    // where `repairedText` (when given) tells whether any was, and when
    // writing.
    static std::optional<Value> fromPropertyList(const std::vector<std::uint8_t>& bytes, Error* error = nullptr,
                                                 bool* repairedText = nullptr);
    static std::optional<Value> fromPropertyList(const std::string& text, Error* error = nullptr,
                                                 bool* repairedText = nullptr);
    // The property list in a file; none when it is missing, unreadable or no property list.
    static std::optional<Value> fromPropertyListFile(const std::string& path, Error* error = nullptr);
    std::string toXMLPropertyList() const;
    std::vector<std::uint8_t> toBinaryPropertyList() const;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, platform::Data, platform::Date,
                 platform::Array, platform::Dictionary>
        v_;
};

}  // namespace platform
