/*
 * Builds each result in a single pass over the bytes of the text, without shared state. Quoting an
 * SQL literal rests on the quote-doubling function, and the search outside literals relies on that
 * same doubling. UTF-8 passes through bytewise; only the URL decoder checks that its result is
 * well formed.
 */
#include "store/StringSQL.hpp"

#include <unicode/utf8.h>

#include <cstring>

std::string stringByEscapingSingleQuotes(const std::string& text) {
    std::string result;
    result.reserve(text.size() + 8);
    for (char c : text) {
        result.push_back(c);
        if (c == '\'') result.push_back('\'');
    }
    return result;
}

std::string sqlQuotedLiteral(const std::string& text) {
    // Appended: GCC 12 at -O2 misreports "literal" + string&& (-Wrestrict).
    std::string quoted = "'";
    // it's becomes 'it''s', and an empty text becomes ''.
    quoted.append(stringByEscapingSingleQuotes(text)).push_back('\'');
    return quoted;
}

bool sqlContainsOutsideLiterals(const std::string& sql, const std::string& part) {
    // An empty part would otherwise match at the first character outside a literal.
    if (part.empty()) return false;
    // A doubled quote closes the literal and opens it again at once.
    bool inLiteral = false;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] == '\'') {
            // In 'a''b' the two middle quotes flip the state off and on again, so b still counts
            // as inside.
            inLiteral = !inLiteral;
        } else if (!inLiteral && sql.compare(i, part.size(), part) == 0) {
            return true;
        }
    }
    return false;
}

std::string stringByRemovingInvalidXMLCharacters(const std::string& text) {
    if (text.empty()) return text;
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        // Where char is signed, UTF-8 bytes from 128 up are negative and would fail the comparison
        // with 32 without this cast.
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 || byte == 9 || byte == 10 || byte == 13) result.push_back(c);
    }
    return result;
}

// A percent sign is itself escaped, so encoding twice changes the text again: a space gives %20,
// then %2520.
std::string stringByEncodingStringForURL(const std::string& text) {
    // Letters, digits and the characters URLs allow, reserved ones included.
    static const char* const kAllowed = "-._~!*'();:@&=+$,/?#[]";
    static const char* const kHex = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size() * 3);
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // strchr also finds the terminating NUL, so a zero byte is excluded first and comes out as
        // %00.
        bool allowed = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                       (byte != 0 && std::strchr(kAllowed, c) != nullptr);
        if (allowed) {
            result.push_back(c);
        } else {
            result.push_back('%');
            result.push_back(kHex[byte >> 4]);
            result.push_back(kHex[byte & 15]);
        }
    }
    return result;
}

std::optional<std::string> stringByDecodingStringForURL(const std::string& text) {
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            // %41 gives 4 * 16 + 1 = 65, the letter A.
            bytes.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            // A percent sign without two hex digits after it stays as it is, and a plus sign is
            // not turned into a space.
            bytes.push_back(text[i]);
        }
    }
    // The bytes must form valid UTF-8.
    int32_t length = static_cast<int32_t>(bytes.size());
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // U8_NEXT advances i itself and sets c negative for an ill-formed sequence, so %FF alone
        // yields null.
        U8_NEXT(data, i, length, c);
        if (c < 0) return std::nullopt;
    }
    return bytes;
}

std::string stringByTranslatingNewlinesForHTML(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        // Of a CR LF pair only the line feed is replaced; the carriage return stays before the
        // tag.
        if (c == '\n') {
            result += "<br/>";
        } else {
            result.push_back(c);
        }
    }
    return result;
}
