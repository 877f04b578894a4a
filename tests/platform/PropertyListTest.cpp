/*
 * Checks that values survive being written as XML or binary property lists and read again, and
 * that damaged or hostile lists give an error or repaired text. Bytes or text go into
 * Value::fromPropertyList, whose result is tested before it is dereferenced; an Error and a repair
 * flag can be passed along to learn what happened. Shapes the writer would not produce are made by
 * hand: binaryDate and chainedArrays lay out header, objects, offset table and trailer, nestedXML
 * strings tags together, and the damaged helpers supply broken texts. The tests share no state, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "platform/Error.hpp"
#include "platform/Utf8.hpp"
#include "platform/Value.hpp"
#include "tests/support/DamagedPropertyLists.hpp"

using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::Error;
using platform::Value;

namespace {

// The entries are picked for what a format could lose: INT64_MAX needs all 64 bits, 0.1 needs
// enough digits in XML to come back as the same double, and the string holds characters XML must
// escape. The date is a parameter because the two formats keep different precision.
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

    // A quarter of a second is exact both in a double and in whole microseconds, so this can ask
    // for equality where a fraction such as 0.1 would need a tolerance.
    Value fractional = everyType(1356998400.25);
    auto fromBinary = Value::fromPropertyList(fractional.toBinaryPropertyList(), &error);
    ASSERT_TRUE(fromBinary) << error.description();
    EXPECT_EQ(*fromBinary, fractional) << fromBinary->description();
}

TEST(PropertyList, DatesAreSecondsSince1970) {
    // The middle date fixes the distance between the two epochs: 31 years of 365 days plus 8 leap
    // days are 11323 days, times 86400 gives 978307200 seconds.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>"
        "<date>1970-01-01T00:00:00Z</date><date>2001-01-01T00:00:00Z</date>"
        "<date>2013-01-01T00:00:00Z</date></array></plist>";
    auto v = Value::fromPropertyList(xml);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->at(0).date().secondsSince1970, 0.0);
    EXPECT_EQ(v->at(1).date().secondsSince1970, 978307200.0);
    EXPECT_EQ(v->at(2).date().secondsSince1970, 1356998400.0);
    // The other direction: zero must be written as the start of 1970, not of 2001, the epoch
    // binary lists count from.
    EXPECT_NE(Value(Date{0}).toXMLPropertyList().find("<date>1970-01-01T00:00:00Z</date>"), std::string::npos);
}

namespace {

// A binary list holding one date, `since2001` seconds from 2001-01-01 UTC.
std::vector<std::uint8_t> binaryDate(double since2001) {
    // After the eight header bytes comes the object's marker: high nibble 3 for a date, low nibble
    // 3 for 2^3 = 8 bytes of data.
    std::vector<std::uint8_t> out{'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x33};
    std::uint64_t bits = 0;
    std::memcpy(&bits, &since2001, sizeof bits);
    // The format is big-endian, so the double's bits go out from the highest byte down, whatever
    // the byte order of the machine.
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(bits >> shift));
    out.push_back(8);  // the offset table: the date at 8
    // The 32-byte trailer: six bytes unused here, offsets and references one byte wide, then three
    // 64-bit numbers: one object, object 0 on top, and the table at 17, which is 8 header bytes +
    // 1 marker + 8 bytes of date.
    out.insert(out.end(), {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 17});
    return out;
}

}  // namespace

TEST(PropertyList, BinaryDatesReadAsWrittenAndStayWhenWrittenAgain) {
    // The binary form counts from 2001 and Value from 1970, so this is added to each expected
    // date. A day and 0.75 s before 2001 becomes 978220799.25.
    const double k2001 = 978307200.0;
    struct Case {
        const char* name;
        double since2001;
        std::optional<double> expected;  // seconds since 1970, when the date is in libplist's range
    } cases[] = {
        {"after 2001 with a fraction", 378691072.25, k2001 + 378691072.25},
        {"before 2001 with a fraction", -86400.75, k2001 - 86400.75},
        // Beyond libplist's 32-bit fields the date it hands out is made up; it then stays.
        {"far beyond 2069", 1e300, std::nullopt},
        {"not a number", std::nan(""), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = Value::fromPropertyList(binaryDate(c.since2001));
        ASSERT_TRUE(v);
        // Without an expected date, the case asks just that reading succeeds and that the next
        // round trip changes nothing.
        if (c.expected) {
            EXPECT_NEAR(v->date().secondsSince1970, *c.expected, 2e-6);
        }
        // Compared with the first reading, not with the expected date, so the check also holds for
        // dates out of range.
        auto back = Value::fromPropertyList(v->toBinaryPropertyList());
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->date().secondsSince1970, v->date().secondsSince1970, 2e-6);
    }
}

TEST(PropertyList, NullsAreLeftOut) {
    // A null takes its key with it in a dictionary; in an array the later elements move up, so 2
    // ends at index 0.
    Value v(Dictionary{{"keep", Value(1)}, {"drop", Value()}, {"list", Value(Array{Value(), Value(2)})}});
    auto back = Value::fromPropertyList(v.toBinaryPropertyList());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Value(Dictionary{{"keep", Value(1)}, {"list", Value(Array{Value(2)})}}));
    // A null on top has no container to be left out of, and a list needs a root, so it is written
    // as an empty dictionary.
    auto empty = Value::fromPropertyList(Value().toXMLPropertyList());
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, Value(Dictionary{}));
}

TEST(PropertyList, MalformedInputGivesAnError) {
    auto binary = Value(Dictionary{{"a", Value("b")}, {"n", Value(5)}}).toBinaryPropertyList();
    // The first half keeps the header, so the bytes are still recognised as binary, but the
    // trailer at the end is lost: malformed, not an unknown format.
    std::vector<std::uint8_t> truncated(binary.begin(), binary.begin() + binary.size() / 2);
    std::vector<std::uint8_t> corruptTrailer = binary;
    // The last 26 of the trailer's 32 bytes are everything after its first six: both widths become
    // 255 and the object count, top object and table offset the largest 64-bit number, which
    // overflows careless bounds arithmetic.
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
    // For broken XML the test asks for some error, without fixing its code.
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
    // Writes the low 32 bits of v, highest byte first; wider numbers have to be split by the
    // caller.
    auto put32 = [](std::vector<std::uint8_t>& out, std::uint64_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    std::vector<std::uint8_t> out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t i = 0; i < levels; ++i) {
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        bool last = i + 1 == levels;
        // The chain ends in 0xA0, an array (high nibble A) of no elements. With cycle set, the
        // last level gets references like the others, and they lead to object 0.
        if (last && !cycle) {
            out.push_back(0xA0);
            continue;
        }
        // The count sits in the low nibble, where 15 would mean that a longer count follows, so
        // refs must stay below 15.
        out.push_back(static_cast<std::uint8_t>(0xA0 | refs));
        // References take four bytes because 100000 levels would not fit in two.
        for (int r = 0; r < refs; ++r) put32(out, last ? 0 : i + 1);
    }
    std::uint64_t table = out.size();
    // The table follows the objects, so its place is known once they are written. For three levels
    // of one reference, the objects of 5 bytes start at 8, 13 and 18 and the table at 23.
    for (auto offset : offsets) put32(out, offset);
    out.insert(out.end(), {0, 0, 0, 0, 0, 0, 4, 4});
    // Object count, top object and table offset are 64 bits wide, so each goes out as two halves,
    // the high one first.
    for (std::uint64_t v : {std::uint64_t(levels), std::uint64_t(0), table}) {
        put32(out, v >> 32);
        put32(out, v & 0xffffffff);
    }
    return out;
}

// Each array opened is closed again, so a refusal of the result can come from its depth alone.
std::string nestedXML(int levels) {
    std::string xml = "<?xml version=\"1.0\"?>\n<!-- <array> in a comment is not nesting -->\n<plist>";
    for (int i = 0; i < levels; ++i) xml += "<array>";
    for (int i = 0; i < levels; ++i) xml += "</array>";
    return xml + "</plist>";
}

}  // namespace

TEST(PropertyList, AnASCIIStringHoldingOtherBytesDoesNotStopTheReader) {
    // An archive whose class name "NSArray", an ASCII string, had its first
    // byte damaged to 0xef (the rest of the archive is whole).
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
        0x3f, 0x42, 0x47, 0x50, 0x57, 0x60, 0x69, 0x72, 0x69, 0x7a, 0x7f, 0x81,
        0x8b, 0x90, 0x99, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xa2,
    };
    // Starts false, so the check at the end proves the reader reported the change. 0xef has its
    // high bit set, which no ASCII character has.
    bool repaired = false;
    auto value = Value::fromPropertyList(bytes, nullptr, &repaired);
    ASSERT_TRUE(value);
    // The stray byte reads as Latin-1.
    EXPECT_EQ((*value)["$class"].string(), "\u00efSArray");
    EXPECT_TRUE(repaired);
}

TEST(PropertyList, HostileShapesAreRefusedBeforeParsing) {
    // These three must be accepted, or a limit set too tight would pass the refusals below
    // unnoticed.
    ASSERT_TRUE(Value::fromPropertyList(chainedArrays(100, 1)));
    ASSERT_TRUE(Value::fromPropertyList(chainedArrays(10, 2)));  // shared objects are fine in moderation
    ASSERT_TRUE(Value::fromPropertyList(nestedXML(100)));

    // Each shape costs a reader something else: stack for depth, memory for doubling, an endless
    // walk for the cycle. At 60 levels of two references the list takes 812 bytes, yet expanded it
    // would hold the last array 2^59 times.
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

TEST(PropertyList, ATextWithANulIsRefusedNotAborted) {
    // libplist aborts when it hands out such a text; the list is refused before.
    for (const auto& file : damaged::settingsFiles()) {
        // The helper's files come in two kinds; the repairable ones are read in the next test.
        if (file.repairable) continue;
        SCOPED_TRACE(file.name);
        Error error;
        EXPECT_FALSE(Value::fromPropertyList(file.bytes, &error));
        EXPECT_EQ(error.code(), platform::kPropertyListMalformed);
    }
    // The same lists without the NUL read.
    using damaged::narrow;
    using damaged::wide;
    // The control: built by the same helpers, these lists must read, which shows that the refusals
    // above do not come from how the helpers lay a list out.
    auto clean = Value::fromPropertyList(damaged::binaryDictionary(wide(u"cl\u00e9"), wide(u"t\u00e2che")));
    ASSERT_TRUE(clean);
    EXPECT_EQ(*clean, Value(platform::Dictionary{{"cl\u00e9", Value("t\u00e2che")}}));
    EXPECT_TRUE(Value::fromPropertyList(damaged::xmlDictionary("LoginEmail", "me@example.com")));
}

TEST(PropertyList, TextThatIsNotUTF8IsRepairedAndWritesBackReadably) {
    for (const auto& file : damaged::settingsFiles()) {
        if (!file.repairable) continue;
        SCOPED_TRACE(file.name);
        bool repaired = false;
        auto read = Value::fromPropertyList(file.bytes, nullptr, &repaired);
        ASSERT_TRUE(read);
        EXPECT_TRUE(repaired);
        EXPECT_EQ(*read, Value(platform::Dictionary{{file.key, Value(file.value)}}));
        // Written and read again, binary or XML, it is the same and needs no repair.
        for (const auto& bytes : {read->toBinaryPropertyList(), [&] {
                 // Both elements of the loop's braced list must have one type, so the XML text is
                 // copied into a byte vector like the binary form.
                 std::string xml = read->toXMLPropertyList();
                 return std::vector<std::uint8_t>(xml.begin(), xml.end());
             }()}) {
            // Starts true, so the reader has to clear the flag itself when it repairs nothing.
            bool again = true;
            auto back = Value::fromPropertyList(bytes, nullptr, &again);
            ASSERT_TRUE(back);
            EXPECT_EQ(*back, *read);
            EXPECT_FALSE(again);
        }
    }
    bool repaired = true;
    // The emoji lies above U+FFFF and takes a surrogate pair in UTF-16 (D83D DE00), which must not
    // be mistaken for damage.
    ASSERT_TRUE(Value::fromPropertyList(Value("t\u00e2che \U0001F600").toBinaryPropertyList(), nullptr, &repaired));
    EXPECT_FALSE(repaired) << "well-formed text is left alone";

    // A value that is not UTF-8 when it is written is written repaired, never as a text that cannot be read.
    Value broken(platform::Dictionary{{"k\xe9y", Value("caf\xe9")}, {"n", Value(1)}});
    // The repair covers keys as well as values: the lone byte 0xe9 becomes U+00E9 in both, and the
    // number beside them is untouched.
    auto back = Value::fromPropertyList(broken.toBinaryPropertyList());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Value(platform::Dictionary{{"k\u00e9y", Value("caf\u00e9")}, {"n", Value(1)}}));
}

TEST(PropertyList, WellFormedUTF8KeepsCharactersAndReadsStrayBytesAsLatin1) {
    // A byte that belongs to no valid character becomes the character of the same number. So C0
    // AF, a two-byte spelling of the slash 2F, gives U+00C0 U+00AF and not a slash; ED A0 80 would
    // be U+D800, and F4 90 80 80 would be U+110000, one past the end. E2 82 lacks the last byte of
    // a three-byte character.
    struct Case {
        const char* name;
        std::string bytes, expected;
    } cases[] = {
        {"ASCII and every length of character", "a\u00e9\u20ac\U0001F600", "a\u00e9\u20ac\U0001F600"},
        {"a Latin-1 byte", "caf\xe9", "caf\u00e9"},
        {"an overlong form", "\xc0\xaf", "\u00c0\u00af"},
        {"an encoded surrogate", "\xed\xa0\x80", "\u00ed\u00a0\u0080"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\u00f4\u0090\u0080\u0080"},
        {"a character cut off at the end", "ab\xe2\x82", "ab\u00e2\u0082"},
        {"a continuation byte alone", "\x80x", "\u0080x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool repaired = false;
        EXPECT_EQ(platform::wellFormedUTF8(c.bytes, &repaired), c.expected);
        // The flag must be raised exactly when the text changed; it is set by the call above, so
        // this check has to come second.
        EXPECT_EQ(repaired, c.bytes != c.expected);
    }
}
