#pragma once
// Text services for SQL literals, XML, URLs and HTML.

#include <optional>
#include <string>

// Every ' doubled: the one way outside text enters an SQL literal ('...').
std::string stringByEscapingSingleQuotes(const std::string& text);
// The text inside single quotes, its own quotes doubled: a complete SQL literal.
std::string sqlQuotedLiteral(const std::string& text);
// Whether `part` (holding no quote) stands in the SQL text outside its quoted
// literals ('...', a doubled quote inside one).
bool sqlContainsOutsideLiterals(const std::string& sql, const std::string& part);
// Drops the control characters below 32 other than tab, line feed and carriage return.
std::string stringByRemovingInvalidXMLCharacters(const std::string& text);
// Percent-escapes (UTF-8) the characters that may not stand in a URL;
// reserved characters such as & = ; / ? stay as they are.
std::string stringByEncodingStringForURL(const std::string& text);
// Percent escapes replaced by their bytes; null when the bytes are not UTF-8.
std::optional<std::string> stringByDecodingStringForURL(const std::string& text);
// Every "\n" replaced by "<br/>".
std::string stringByTranslatingNewlinesForHTML(const std::string& text);
