#pragma once
// The characters an XML 1.0 document can carry, and stand-ins for the ones
// it cannot. XML 1.0 carries tab, line feed, carriage return and every
// character from U+0020 on, except the surrogates and U+FFFE and U+FFFF; a
// document holding any other, raw or as a character reference ("&#27;"), is
// not well-formed, and the XML reader refuses it whole. Texts exchanged as
// XML therefore give each such character as its stand-in: a C0 control as
// its control picture (ESC as U+241B "␛", as the screen draws it), any other
// as U+FFFD. Bytes that make no UTF-8 character (a lone surrogate's bytes, an
// overlong form, a stray byte) count as such a character too.

#include <optional>
#include <string>
#include <string_view>

namespace platform::xmlchars {

// Whether an XML 1.0 document can carry the code point.
constexpr bool carried(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// What stands for a code point XML 1.0 cannot carry: a C0 control's picture
// (U+2400 plus the control), anything else U+FFFD.
constexpr char32_t standIn(char32_t c) { return c < 0x20 ? 0x2400 + c : 0xFFFD; }

// The UTF-8 text with each character XML 1.0 cannot carry, and each run of
// bytes that makes no UTF-8 character, given as its stand-in. A text that
// holds none comes back as it is.
std::string carriable(std::string_view text);

// An XML document (UTF-8) made readable: the same as carriable() for its
// raw bytes, and each character reference to a character XML 1.0 cannot
// carry ("&#27;", "&#x1B;", "&#xFFFF;", a number beyond U+10FFFF) replaced
// by its stand-in, outside CDATA sections, comments and processing
// instructions, where "&#" is text. A document in another encoding (one it
// declares, or a UTF-16 byte-order mark) is left as it is. None when nothing
// needs replacing, so a well-formed reply is read without a copy.
std::optional<std::string> readableDocument(std::string_view document);

}  // namespace platform::xmlchars
