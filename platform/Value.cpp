/*
 * Converts a variant-held value between the types it can carry and reads, compares and prints it.
 * Conversions switch on the type tag, which is the variant's index, and fall back to zero, false
 * or empty text. Typed access does not convert: a mismatch answers a shared empty constant, so
 * chained look-ups need no checks. The description is built by a recursive walk that reads values
 * through these same accessors.
 */
#include "platform/Value.hpp"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/Clock.hpp"

namespace platform {

Date Date::now() { return Date{Clock::shared().now()}; }

namespace {
// Accessors that return by reference hand these out on a type mismatch, because a reference to a
// local would dangle. They are shared by all values, hence const.
const std::string kEmptyString;
const Data kEmptyData;
const Array kEmptyArray;
const Dictionary kEmptyDictionary;
const Value kNullValue;

// Whole numbers below 1e15 print without a point or exponent, so 3.0 gives "3". Others get 17
// significant digits, enough to read the same double back, so 0.1 gives "0.10000000000000001". The
// finite and size tests must come before the cast, which is undefined for a double outside the
// range of long long.
std::string formatReal(double d) {
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
        std::ostringstream out;
        out << static_cast<long long>(d);
        return out.str();
    }
    std::ostringstream out;
    out.precision(17);
    out << d;
    return out.str();
}

}  // namespace

// Leading number of a text, as the platform's string objects read it: leading
// white space skipped, an optional sign, digits; anything after is ignored.
std::int64_t Value::integerOfText(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        int digit = s[i] - '0';
        // Tests before multiplying, since signed overflow is undefined. After 922337203685477580,
        // a digit 7 still fits, but for 8 the limit drops to 922337203685477579 and the result
        // saturates. That also yields the exact answer for "-9223372036854775808", whose magnitude
        // does not fit as a positive number.
        if (value > (INT64_MAX - digit) / 10) return negative ? INT64_MIN : INT64_MAX;  // saturate
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// Decides on the first character that is not white space: Y or T in either case is true, whatever
// follows. Otherwise a sign and zeros are skipped and a digit 1 to 9 must come next, so "-007" is
// true, while "0.5" is false because the point stops the scan.
bool Value::truthOfText(std::string_view s) {
    std::size_t i = s.find_first_not_of(" \t\n\r");
    if (i == std::string_view::npos) return false;
    char c = s[i];
    if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
    if (c == '+' || c == '-') ++i;
    while (i < s.size() && s[i] == '0') ++i;
    return i < s.size() && s[i] >= '1' && s[i] <= '9';
}

// The copy supplies the terminating NUL that strtod needs and a string_view need not have. Text
// without a leading number gives 0.
double Value::realOfText(std::string_view s) { return std::strtod(std::string(s).c_str(), nullptr); }

bool Value::boolValue() const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_);
        case Type::Integer: return std::get<std::int64_t>(v_) != 0;
        case Type::Real: return std::get<double>(v_) != 0.0;
        case Type::String: return truthOfText(std::get<std::string>(v_));
        default: return false;
    }
}

std::int64_t Value::integerValue() const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
        case Type::Integer: return std::get<std::int64_t>(v_);
        case Type::Real: {
            double d = std::get<double>(v_);
            // NaN and the infinities must be caught before the cast, which is undefined for them.
            if (!std::isfinite(d)) return 0;
            // The limits lie just inside the 64-bit range of about 9.223e18, so whatever reaches
            // the cast fits. The cast drops the fraction: -2.7 becomes -2.
            if (d >= 9.2e18) return INT64_MAX;
            if (d <= -9.2e18) return INT64_MIN;
            return static_cast<std::int64_t>(d);
        }
        case Type::String: return integerOfText(std::get<std::string>(v_));
        default: return 0;
    }
}

double Value::doubleValue() const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_) ? 1.0 : 0.0;
        case Type::Integer: return static_cast<double>(std::get<std::int64_t>(v_));
        case Type::Real: return std::get<double>(v_);
        case Type::String: return std::strtod(std::get<std::string>(v_).c_str(), nullptr);
        // A date converts here to its seconds, though integerValue() answers 0 for it.
        case Type::Date: return std::get<Date>(v_).secondsSince1970;
        default: return 0.0;
    }
}

std::string Value::stringValue() const {
    switch (type()) {
        // Gives digits, unlike description(), which writes true and false.
        case Type::Bool: return std::get<bool>(v_) ? "1" : "0";
        case Type::Integer: return std::to_string(std::get<std::int64_t>(v_));
        case Type::Real: return formatReal(std::get<double>(v_));
        case Type::String: return std::get<std::string>(v_);
        default: return {};
    }
}

// No conversion takes place: for the integer 5 this is empty, while stringValue() gives "5". The
// reference points into this value and lasts no longer than its present content.
const std::string& Value::string() const {
    return isString() ? std::get<std::string>(v_) : kEmptyString;
}
const Data& Value::data() const { return isData() ? std::get<Data>(v_) : kEmptyData; }
Date Value::date() const { return isDate() ? std::get<Date>(v_) : Date{}; }
const Array& Value::array() const { return isArray() ? std::get<Array>(v_) : kEmptyArray; }
const Dictionary& Value::dictionary() const {
    return isDictionary() ? std::get<Dictionary>(v_) : kEmptyDictionary;
}
// On a mismatch the old content is dropped, and references taken from it earlier become invalid.
Array& Value::mutableArray() {
    if (!isArray()) v_ = Array{};
    return std::get<Array>(v_);
}
Dictionary& Value::mutableDictionary() {
    if (!isDictionary()) v_ = Dictionary{};
    return std::get<Dictionary>(v_);
}

// Uses find, so a look-up does not insert the key. As a miss answers a null value, v["a"]["b"]
// works even when "a" is absent.
const Value& Value::operator[](const std::string& key) const {
    if (!isDictionary()) return kNullValue;
    const auto& d = std::get<Dictionary>(v_);
    auto it = d.find(key);
    return it == d.end() ? kNullValue : it->second;
}

// A key stored with a null value counts as present, which operator[] cannot tell from a missing
// one.
bool Value::contains(const std::string& key) const {
    return isDictionary() && std::get<Dictionary>(v_).count(key) > 0;
}

const Value& Value::at(std::size_t index) const {
    if (!isArray()) return kNullValue;
    const auto& a = std::get<Array>(v_);
    return index < a.size() ? a[index] : kNullValue;
}

std::size_t Value::count() const {
    if (isArray()) return std::get<Array>(v_).size();
    if (isDictionary()) return std::get<Dictionary>(v_).size();
    return 0;
}

bool Value::operator==(const Value& other) const {
    bool thisNumeric = isInteger() || isReal();
    bool otherNumeric = other.isInteger() || other.isReal();
    if (thisNumeric && otherNumeric) {
        // Two integers are compared as integers because doubles cannot tell 2^53 from 2^53 + 1.
        // Only a pair with a real in it goes through double.
        if (isInteger() && other.isInteger()) return integerValue() == other.integerValue();
        return doubleValue() == other.doubleValue();
    }
    // A bool is not numeric here, so true differs from 1. Arrays and dictionaries compare their
    // elements with this same operator, so the integer and real rule holds at every depth.
    return v_ == other.v_;
}

namespace {
// Escapes the quote and the backslash so that the end of a text stays recognisable, and newline
// and tab so that they do not break the line. Other characters pass unchanged.
void quote(std::ostringstream& out, const std::string& s) {
    out << '"';
    for (char c : s) {
        switch (c) {
            case '"': out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\n': out << "\\n"; break;
            case '\t': out << "\\t"; break;
            default: out << c;
        }
    }
    out << '"';
}

// Recurses into containers, so an array holding 1 and true under the key a prints as {"a" = (1,
// true)}. A whole real prints like an integer.
void describe(std::ostringstream& out, const Value& v) {
    switch (v.type()) {
        case Value::Type::Null: out << "null"; break;
        case Value::Type::Bool: out << (v.boolValue() ? "true" : "false"); break;
        case Value::Type::Integer:
        case Value::Type::Real: out << v.stringValue(); break;
        case Value::Type::String: quote(out, v.string()); break;
        case Value::Type::Data: {
            static const char* hex = "0123456789abcdef";
            out << '<';
            // High half of the byte first, so 10 is written as 0a and each byte takes two digits.
            for (auto b : v.data().bytes) out << hex[b >> 4] << hex[b & 15];
            out << '>';
            break;
        }
        case Value::Type::Date: out << "@" << formatReal(v.date().secondsSince1970); break;
        case Value::Type::Array: {
            out << '(';
            bool first = true;
            for (const auto& e : v.array()) {
                if (!first) out << ", ";
                first = false;
                describe(out, e);
            }
            out << ')';
            break;
        }
        case Value::Type::Dictionary: {
            out << '{';
            bool first = true;
            for (const auto& [k, e] : v.dictionary()) {
                if (!first) out << "; ";
                first = false;
                quote(out, k);
                out << " = ";
                describe(out, e);
            }
            out << '}';
            break;
        }
    }
}
}  // namespace

std::string Value::description() const {
    std::ostringstream out;
    describe(out, *this);
    return out.str();
}

}  // namespace platform
