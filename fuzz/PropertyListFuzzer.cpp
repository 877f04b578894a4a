// libFuzzer target for the property-list reader (opt-in: configure with clang
// and -DPLINKORA_FUZZ=ON, then build fuzz_propertylist). Each input is read as
// a property list (XML or binary, told by its first bytes). What reads must
// write as a binary list that reads back as the same value, with no text to
// repair, and must write as an XML list that reads back.
//
// "The same" allows a date to move by a microsecond: libplist hands a date
// out cut to whole microseconds, so one written at 0.000003 s can read back
// at 0.000002 s.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Error.hpp"
#include "platform/Value.hpp"

namespace {

using platform::Value;

bool same(const Value& a, const Value& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Value::Type::Date:
            return std::fabs(a.date().secondsSince1970 - b.date().secondsSince1970) <= 1.5e-6;
        case Value::Type::Real:
            return a.doubleValue() == b.doubleValue() || (std::isnan(a.doubleValue()) && std::isnan(b.doubleValue()));
        case Value::Type::Array:
            if (a.count() != b.count()) return false;
            for (std::size_t i = 0; i < a.count(); ++i)
                if (!same(a.at(i), b.at(i))) return false;
            return true;
        case Value::Type::Dictionary:
            if (a.count() != b.count()) return false;
            for (const auto& [key, value] : a.dictionary())
                if (!b.contains(key) || !same(value, b[key])) return false;
            return true;
        default:
            return a == b;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    platform::Error error;
    auto value = Value::fromPropertyList(bytes, &error);
    if (!value) return 0;

    bool repaired = true;
    auto back = Value::fromPropertyList(value->toBinaryPropertyList(), &error, &repaired);
    if (!back || repaired || !same(*value, *back)) __builtin_trap();

    if (!Value::fromPropertyList(value->toXMLPropertyList(), &error)) __builtin_trap();
    return 0;
}
