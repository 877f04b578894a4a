#pragma once
// Property lists as a damaged settings file holds them: texts with a NUL
// character (8-bit or UTF-16, key or string; binary or XML) and texts in
// Latin-1 instead of UTF-8. Built byte by byte, since no writer makes them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace damaged {

// A text object of a binary list: 8-bit (one byte per unit) or UTF-16.
struct Text {
    std::u16string units;
    bool utf16 = false;
};

inline Text narrow(std::string_view bytes) {
    Text t;
    for (unsigned char c : bytes) t.units.push_back(c);
    return t;
}

inline Text wide(std::u16string units) { return Text{std::move(units), true}; }

// A binary list of one dictionary with one key and one string.
inline std::vector<std::uint8_t> binaryDictionary(const Text& key, const Text& value) {
    std::vector<std::uint8_t> out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint8_t> offsets;
    offsets.push_back(static_cast<std::uint8_t>(out.size()));
    out.insert(out.end(), {0xD1, 1, 2});  // a dictionary: key object 1, value object 2
    for (const Text* text : {&key, &value}) {
        offsets.push_back(static_cast<std::uint8_t>(out.size()));
        std::uint8_t kind = text->utf16 ? 0x60 : 0x50;
        std::size_t n = text->units.size();
        if (n < 15) {
            out.push_back(static_cast<std::uint8_t>(kind | n));
        } else {
            out.insert(out.end(), {static_cast<std::uint8_t>(kind | 0xF), 0x10, static_cast<std::uint8_t>(n)});
        }
        for (char16_t u : text->units) {
            if (text->utf16) out.push_back(static_cast<std::uint8_t>(u >> 8));
            out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        }
    }
    std::uint8_t table = static_cast<std::uint8_t>(out.size());
    out.insert(out.end(), offsets.begin(), offsets.end());
    // Trailer: offset and reference sizes 1, three objects, the first on top, then the table's offset.
    out.insert(out.end(), {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           table});
    return out;
}

// An XML list of one dictionary with one key and one string, both written raw.
inline std::vector<std::uint8_t> xmlDictionary(std::string_view key, std::string_view value) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>";
    xml.append(key);
    xml += "</key><string>";
    xml.append(value);
    xml += "</string></dict></plist>\n";
    return {xml.begin(), xml.end()};
}

struct SettingsFile {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // Latin-1 text is repaired; a NUL makes the file unreadable.
    bool repairable = false;
    // A repaired file's key and the value it reads as.
    std::string key, value;
};

inline std::vector<SettingsFile> settingsFiles() {
    using namespace std::string_view_literals;
    return {
        {"NUL in an 8-bit key", binaryDictionary(narrow("Login\0Email"sv), narrow("me@example.com")), false, "", ""},
        {"NUL in a UTF-16 key", binaryDictionary(wide(std::u16string(u"cl\u00e9\0x", 5)), narrow("1")), false, "", ""},
        {"NUL in an 8-bit string", binaryDictionary(narrow("LoginEmail"), narrow("me\0@example.com"sv)), false, "", ""},
        {"NUL in a UTF-16 string", binaryDictionary(narrow("LoginEmail"), wide(std::u16string(u"t\u00e2che\0x", 7))), false, "", ""},
        {"raw NUL in an XML string", xmlDictionary("LoginEmail", "me\0@example.com"sv), false, "", ""},
        {"raw NUL in an XML key", xmlDictionary("Login\0Email"sv, "me@example.com"), false, "", ""},
        {"Latin-1 in an 8-bit string", binaryDictionary(narrow("LoginEmail"), narrow("caf\xe9@example.com")), true,
         "LoginEmail", "caf\u00e9@example.com"},
        {"Latin-1 in an XML string", xmlDictionary("LoginEmail", "caf\xe9@example.com"), true, "LoginEmail",
         "caf\u00e9@example.com"},
        {"Latin-1 in an XML key", xmlDictionary("cl\xe9", "x"), true, "cl\u00e9", "x"},
    };
}

}  // namespace damaged
