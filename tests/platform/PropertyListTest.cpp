#include <gtest/gtest.h>

#include "platform/Error.hpp"
#include "platform/Value.hpp"

using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::Error;
using platform::Value;

namespace {

Value everyType(double date) {
    return Value(Dictionary{
        {"bool", Value(true)},
        {"false", Value(false)},
        {"integer", Value(42)},
        {"negative", Value(-7)},
        {"large", Value(INT64_MAX)},
        {"real", Value(0.1)},
        {"string", Value("tâche <&> \"quoted\"")},
        {"empty", Value("")},
        {"data", Value(Data{{0, 1, 2, 0xfe, 0xff}})},
        {"date", Value(Date{date})},
        {"array", Value(Array{Value(1), Value("two"), Value(Array{}), Value(Dictionary{{"x", Value(3.5)}})})},
        {"dict", Value(Dictionary{{"inner", Value(Dictionary{{"deep", Value(Array{Value(false)})}})}})},
    });
}

}  // namespace

TEST(PropertyList, RoundTripsThroughXMLAndBinary) {
    // XML keeps whole seconds; binary keeps fractions as well.
    Value whole = everyType(1356998400.0);  // 2013-01-01 00:00:00 UTC
    Error error;
    auto fromXML = Value::fromPropertyList(whole.toXMLPropertyList(), &error);
    ASSERT_TRUE(fromXML) << error.description();
    EXPECT_EQ(*fromXML, whole) << fromXML->description();

    Value fractional = everyType(1356998400.25);
    auto fromBinary = Value::fromPropertyList(fractional.toBinaryPropertyList(), &error);
    ASSERT_TRUE(fromBinary) << error.description();
    EXPECT_EQ(*fromBinary, fractional) << fromBinary->description();
}

TEST(PropertyList, DatesAreSecondsSince1970) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>"
        "<date>1970-01-01T00:00:00Z</date><date>2001-01-01T00:00:00Z</date>"
        "<date>2013-01-01T00:00:00Z</date></array></plist>";
    auto v = Value::fromPropertyList(xml);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->at(0).date().secondsSince1970, 0.0);
    EXPECT_EQ(v->at(1).date().secondsSince1970, 978307200.0);
    EXPECT_EQ(v->at(2).date().secondsSince1970, 1356998400.0);
    EXPECT_NE(Value(Date{0}).toXMLPropertyList().find("<date>1970-01-01T00:00:00Z</date>"), std::string::npos);
}

TEST(PropertyList, NullsAreLeftOut) {
    Value v(Dictionary{{"keep", Value(1)}, {"drop", Value()}, {"list", Value(Array{Value(), Value(2)})}});
    auto back = Value::fromPropertyList(v.toBinaryPropertyList());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Value(Dictionary{{"keep", Value(1)}, {"list", Value(Array{Value(2)})}}));
    auto empty = Value::fromPropertyList(Value().toXMLPropertyList());
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, Value(Dictionary{}));
}

TEST(PropertyList, MalformedInputGivesAnError) {
    auto binary = Value(Dictionary{{"a", Value("b")}, {"n", Value(5)}}).toBinaryPropertyList();
    std::vector<std::uint8_t> truncated(binary.begin(), binary.begin() + binary.size() / 2);
    std::vector<std::uint8_t> corruptTrailer = binary;
    for (std::size_t i = corruptTrailer.size() - 26; i < corruptTrailer.size(); ++i) corruptTrailer[i] = 0xff;

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        long code;
    } cases[] = {
        {"empty", {}, platform::kPropertyListUnknownFormat},
        {"plain text", {'h', 'e', 'l', 'l', 'o'}, platform::kPropertyListUnknownFormat},
        {"header only", {'b', 'p', 'l', 'i', 's', 't', '0', '0'}, platform::kPropertyListMalformed},
        {"truncated binary", truncated, platform::kPropertyListMalformed},
        {"corrupt trailer", corruptTrailer, platform::kPropertyListMalformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        EXPECT_FALSE(Value::fromPropertyList(c.bytes, &error));
        EXPECT_EQ(error.domain(), platform::kPropertyListErrorDomain);
        EXPECT_EQ(error.code(), c.code);
    }
    for (const char* text : {"<plist><dict><key>a</key><string>unclosed", "<not a plist", "<<<>>>"}) {
        SCOPED_TRACE(text);
        Error error;
        EXPECT_FALSE(Value::fromPropertyList(std::string(text), &error));
        EXPECT_TRUE(error);
    }
}

namespace {

// A binary list of `levels` arrays, each holding `refs` references to the next
// (the last empty, or pointing back at the first when `cycle`).
std::vector<std::uint8_t> chainedArrays(std::uint32_t levels, int refs, bool cycle = false) {
    auto put32 = [](std::vector<std::uint8_t>& out, std::uint64_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    std::vector<std::uint8_t> out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t i = 0; i < levels; ++i) {
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        bool last = i + 1 == levels;
        if (last && !cycle) {
            out.push_back(0xA0);
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(0xA0 | refs));
        for (int r = 0; r < refs; ++r) put32(out, last ? 0 : i + 1);
    }
    std::uint64_t table = out.size();
    for (auto offset : offsets) put32(out, offset);
    out.insert(out.end(), {0, 0, 0, 0, 0, 0, 4, 4});
    for (std::uint64_t v : {std::uint64_t(levels), std::uint64_t(0), table}) {
        put32(out, v >> 32);
        put32(out, v & 0xffffffff);
    }
    return out;
}

std::string nestedXML(int levels) {
    std::string xml = "<?xml version=\"1.0\"?>\n<!-- <array> in a comment is not nesting -->\n<plist>";
    for (int i = 0; i < levels; ++i) xml += "<array>";
    for (int i = 0; i < levels; ++i) xml += "</array>";
    return xml + "</plist>";
}

}  // namespace

TEST(PropertyList, AnASCIIStringHoldingOtherBytesDoesNotStopTheReader) {
    // An archive whose class name "NSArray", an ASCII string, had its first
    // byte damaged to 0xef.
    const std::vector<std::uint8_t> bytes = {
        0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd3, 0x01, 0x03, 0x05,
        0x02, 0x04, 0x06, 0x59, 0x24, 0x61, 0x72, 0x63, 0x68, 0x69, 0x76, 0x65,
        0x72, 0x5f, 0x10, 0x0f, 0x50, 0x5a, 0x4b, 0x65, 0x79, 0x65, 0x64, 0x41,
        0x72, 0x63, 0x68, 0x69, 0x76, 0x65, 0x72, 0x56, 0x24, 0x63, 0x6c, 0x61,
        0x73, 0x73, 0x57, 0xef, 0x53, 0x41, 0x72, 0x72, 0x61, 0x79, 0x54, 0x72,
        0x6f, 0x6f, 0x74, 0xa2, 0x07, 0x12, 0xd2, 0x03, 0x09, 0x08, 0x0a, 0x58,
        0x55, 0x73, 0x65, 0x64, 0x49, 0x74, 0x65, 0x6d, 0x56, 0x66, 0x69, 0x65,
        0x6c, 0x64, 0x73, 0xd4, 0x0b, 0x0d, 0x0f, 0x11, 0x0c, 0x0e, 0x10, 0x10,
        0x58, 0x6c, 0x61, 0x73, 0x74, 0x75, 0x73, 0x65, 0x64, 0x33, 0x41, 0xc7,
        0xb0, 0x0e, 0x48, 0x00, 0x00, 0x00, 0x55, 0x72, 0x6f, 0x77, 0x69, 0x64,
        0x10, 0x02, 0x54, 0x74, 0x79, 0x70, 0x65, 0x10, 0x01, 0x59, 0x75, 0x73,
        0x65, 0x64, 0x63, 0x6f, 0x75, 0x6e, 0x74, 0xd2, 0x03, 0x09, 0x08, 0x13,
        0xd4, 0x0b, 0x0d, 0x0f, 0x11, 0x14, 0x10, 0x10, 0x10, 0x33, 0x41, 0xc7,
        0xb0, 0x0e, 0x2a, 0x00, 0x00, 0x00, 0x08, 0x0f, 0x19, 0x2b, 0x32, 0x3a,
        0x3f, 0x42, 0x47, 0x50, 0x57, 0x60, 0x69, 0x72, 0x68, 0x7a, 0x7f, 0x81,
        0x8b, 0x90, 0x99, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xa2,
    };
    auto value = Value::fromPropertyList(bytes);
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)["$class"].string().substr(1), "SArray");
}

TEST(PropertyList, HostileShapesAreRefusedBeforeParsing) {
    ASSERT_TRUE(Value::fromPropertyList(chainedArrays(100, 1)));
    ASSERT_TRUE(Value::fromPropertyList(chainedArrays(10, 2)));  // shared objects are fine in moderation
    ASSERT_TRUE(Value::fromPropertyList(nestedXML(100)));

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"deep binary", chainedArrays(100000, 1)},
        {"binary that doubles at every level", chainedArrays(60, 2)},
        {"binary array inside itself", chainedArrays(3, 1, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        EXPECT_FALSE(Value::fromPropertyList(c.bytes, &error));
        EXPECT_EQ(error.code(), platform::kPropertyListMalformed);
    }
    Error error;
    EXPECT_FALSE(Value::fromPropertyList(nestedXML(100000), &error));
    EXPECT_EQ(error.code(), platform::kPropertyListMalformed);
}
