#pragma once
// The characters an XML 1.0 document can carry, and stand-ins for the ones
// it cannot. XML 1.0 carries tab, line feed, carriage return and every
// character from U+0020 on, except the surrogates and U+FFFE and U+FFFF; a
// document holding any other, raw or as a character reference ("&#27;"), is
// not well-formed, and the XML reader refuses it whole. Texts exchanged as
// XML therefore give each such character as its stand-in: a C0 control as
// its control picture (ESC as U+241B "␛", as the screen draws it), any other
// as U+FFFD. Bytes that make no UTF-8 character (a lone surrogate's bytes, an
// overlong form, a stray byte) count as such a character too in a text that
// goes out; in a text read from a document (another client's Latin-1) each
// of them is read as its letter instead (platform::windows1252Character).
// Either way a surrogate pair's six bytes (a character beyond U+FFFF written
// as two UTF-16 units) are the one character they encode.

#include <optional>
#include <string>
#include <string_view>

namespace platform::xmlchars {

// Whether an XML 1.0 document can carry the code point.
constexpr bool carried(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Whether the byte is XML's white space: space, tab, line feed or carriage return.
constexpr bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What stands for a code point XML 1.0 cannot carry: a C0 control's picture
// (U+2400 plus the control), anything else U+FFFD.
constexpr char32_t standIn(char32_t c) { return c < 0x20 ? 0x2400 + c : 0xFFFD; }

// The UTF-8 text with each character XML 1.0 cannot carry, and each run of
// bytes that makes no UTF-8 character, given as its stand-in (one U+FFFD for
// each run, as far as its bytes could have made one character: see
// platform::decodeUTF8); a surrogate pair's six bytes go as the character
// they encode (platform::decodeUTF8Repairing). A text that holds none comes
// back as it is.
std::string carriable(std::string_view text);

// The text as it is read from a reply: as carriable() gives it, except that
// each byte that makes no UTF-8 character reads as its letter (0xE9 "é",
// 0x80 "€": platform::decodeUTF8OrWindows1252), never taking a byte after it
// that cannot continue it, and a surrogate pair's six bytes as the character
// they encode. Nothing another client wrote becomes U+FFFD.
std::string carriableAsRead(std::string_view text);

// Where a document's XML declaration starts. At the start, or after a
// UTF-8 byte-order mark there, "<?xml" and white space are the document's
// declaration, whatever follows. Otherwise it is the last whole declaration
// ("<?xml", white space, version="1.n", at most the encoding and standalone
// declarations, "?>") that stands outside CDATA sections, comments and
// processing instructions as the document is read from its start: what
// stands before it (a line feed, a notice a server script printed, PHP's
// HTML warning, a web page, even one that shows a declaration) no document
// may hold there, and the XML reader leaves it out; a declaration that a
// document's content can hold is never one. npos when there is none: a
// document with no declaration is read as it is.
std::size_t declarationStart(std::string_view document);

// The encoding an XML document is written in when it is not UTF-8: UTF-16
// or UTF-32 as its first bytes show (a byte-order mark, "<?" in it), else the
// one its XML declaration names (after any text before it: declarationStart).
// None for UTF-8, for a document that names no encoding, and for one that
// names UTF-16 or UTF-32 while its bytes are of 8 bits (not in the encoding
// it names: the XML library refuses it).
std::optional<std::string> otherEncoding(std::string_view document);

// A document in another encoding (as otherEncoding() names it) as UTF-8,
// its XML declaration then naming UTF-8: bytes that make no character of
// that encoding read as U+FFFD. None, and why in `problem` (when given), for
// a name that is no encoding's (an XML encoding name: a letter, then
// letters, digits, ".", "_" and "-") or one that is not known.
std::optional<std::string> documentInUTF8(std::string_view document, const std::string& encoding,
                                          std::string* problem = nullptr);

// An XML document made readable.
struct Readable {
    // The document to read in its place; none when it reads as it is (a
    // well-formed reply is read without a copy).
    std::optional<std::string> replaced;
    // Why it cannot be read at all (its encoding is not known); empty when it can.
    std::string problem;
};
// A document in another encoding is first given in UTF-8 (documentInUTF8).
// Then each of its raw bytes as carriableAsRead() gives them (a byte that
// makes no UTF-8 character its letter), and each character
// reference to a character XML 1.0 cannot carry ("&#27;", "&#x1B;",
// "&#xFFFF;", a number beyond U+10FFFF) replaced by its stand-in, outside
// CDATA sections, comments and processing instructions, where "&#" is text.
// Only the bytes that can need it are looked at closely (controls, bytes
// from 0x80 on, "&"): the rest is passed over many bytes at a time.
Readable readableDocument(std::string_view document);

}  // namespace platform::xmlchars
