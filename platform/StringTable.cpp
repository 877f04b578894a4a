/*
 * Looks up localized strings in .strings files, which are read and parsed on first use and then
 * kept in a cache shared by the whole process. A lookup builds the table's relative path, finds or
 * loads that table under the cache's mutex, and falls back to the default value or the key.
 * Loading converts the bytes to UTF-8 and hands them to a small recursive-free parser that either
 * accepts the whole file or rejects it with a line number.
 */
#include "platform/StringTable.hpp"

#include <unicode/unistr.h>

#include <mutex>

#include "platform/AtomicFile.hpp"
#include "platform/Console.hpp"
#include "platform/Paths.hpp"
#include "platform/Utf8.hpp"

namespace platform {

namespace {

using Table = std::map<std::string, std::string>;

// The file's text as UTF-8: a UTF-16 byte-order mark selects UTF-16, a UTF-8 one is dropped.
std::string toUTF8(const std::string& bytes) {
    // Where char is signed, bytes such as 0xEF would compare as negative without this cast.
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return bytes.substr(3);
    if (bytes.size() >= 2 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))) {
        bool little = b(0) == 0xFF;
        std::u16string units;
        // After FF FE the bytes 41 00 give 0x0041, the letter A; after FE FF the same letter is 00
        // 41. An odd last byte is dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            units += static_cast<char16_t>(little ? (b(i) | b(i + 1) << 8) : (b(i) << 8 | b(i + 1)));
        std::string out;
        icu::UnicodeString(units.data(), static_cast<int32_t>(units.size())).toUTF8String(out);
        return out;
    }
    return bytes;
}

// Reads the text in one forward pass, with i_ as the position shared by all the methods. It keeps
// only a reference, so the text must outlive the parser. The first error ends the run and the
// entries read so far are discarded.
class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}

    std::optional<Table> run(Error* error) {
        Table table;
        for (;;) {
            if (!skipSpaceAndComments()) return fail(error, "unterminated comment");
            if (i_ >= s_.size()) return table;
            std::string key, value;
            if (!token(key)) return fail(error, "expected a key");
            if (!skipSpaceAndComments()) return fail(error, "unterminated comment");
            if (i_ < s_.size() && s_[i_] == ';') {  // "key"; stands for "key" = "key";
                ++i_;
                table[key] = key;
                continue;
            }
            if (i_ >= s_.size() || s_[i_] != '=') return fail(error, "expected '='");
            ++i_;
            if (!skipSpaceAndComments()) return fail(error, "unterminated comment");
            if (!token(value)) return fail(error, "expected a value");
            if (!skipSpaceAndComments()) return fail(error, "unterminated comment");
            if (i_ >= s_.size() || s_[i_] != ';') return fail(error, "expected ';'");
            ++i_;
            // A repeated key keeps its last value.
            table[key] = value;
        }
    }

private:
    std::optional<Table> fail(Error* error, const std::string& what) {
        // The line is counted from the newlines before i_, and doubles as the error code. An
        // unterminated comment is reported where it opens, because i_ has not moved; a missing
        // closing quote is reported at the end of the text.
        long line = 1;
        for (std::size_t k = 0; k < i_ && k < s_.size(); ++k)
            if (s_[k] == '\n') ++line;
        setError(error, Error(kStringTableErrorDomain, line, "Strings file line " + std::to_string(line) + ": " + what));
        return std::nullopt;
    }

    bool skipSpaceAndComments() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++i_;
            } else if (s_.compare(i_, 2, "//") == 0) {
                std::size_t end = s_.find('\n', i_);
                i_ = end == std::string::npos ? s_.size() : end + 1;
            } else if (s_.compare(i_, 2, "/*") == 0) {
                std::size_t end = s_.find("*/", i_ + 2);
                if (end == std::string::npos) return false;
                i_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    static bool bareChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '$' || c == '.' || c == '-' || c == ':' || c == '/';
    }

    // A token is quoted text or a run of bare characters. The bare form needs at least one
    // character, while "" is accepted. A slash is a bare character, so a // directly after a bare
    // key becomes part of the key.
    bool token(std::string& out) {
        if (i_ < s_.size() && s_[i_] == '"') return quoted(out);
        std::size_t start = i_;
        while (i_ < s_.size() && bareChar(s_[i_])) ++i_;
        out = s_.substr(start, i_ - start);
        return !out.empty();
    }

    // Gives 0 to 65535, or -1 if fewer than four hex digits follow; i_ is left for the caller to
    // move.
    int hex4(std::size_t at) const {
        if (at + 4 > s_.size()) return -1;
        int v = 0;
        for (std::size_t k = at; k < at + 4; ++k) {
            char c = s_[k];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return -1;
            v = v * 16 + d;
        }
        return v;
    }

    bool quoted(std::string& out) {
        ++i_;  // opening quote
        while (i_ < s_.size()) {
            char c = s_[i_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return false;
            char e = s_[i_++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'U': {
                    int unit = hex4(i_);
                    // Without four hex digits the U stands for itself and what follows is read as
                    // ordinary text.
                    if (unit < 0) {
                        out += 'U';
                        break;
                    }
                    i_ += 4;
                    char32_t code = static_cast<char32_t>(unit);
                    // Only looks ahead: a second escape that is not a low surrogate stays unread
                    // and is decoded on its own in the next round.
                    int low = s_.compare(i_, 2, "\\U") == 0 ? hex4(i_ + 2) : -1;
                    if (unit >= 0xD800 && unit < 0xDC00 && low >= 0xDC00 && low < 0xE000) {
                        // A surrogate pair makes one character: D83D and DE00 give 0x10000 +
                        // 0xF400 + 0x200 = 0x1F600. The 6 skips the backslash, the U and four
                        // digits.
                        code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                        i_ += 6;
                    } else if (unit >= 0xD800 && unit < 0xE000) {
                        code = 0xFFFD;  // a lone surrogate
                    }
                    appendUTF8(out, code);
                    break;
                }
                default: out += e;  // \" \\ and any other escaped character stand for themselves
            }
        }
        return false;  // no closing quote
    }

    const std::string& s_;
    std::size_t i_ = 0;
};

struct Cache {
    std::mutex mutex;
    std::map<std::string, Table> tables;  // by "<language>.lproj/<table>"
};

// Never freed, so lookups still work while static objects are being destroyed at exit.
Cache& stringTableCache() {
    static auto* c = new Cache;
    return *c;
}

// Failure gives an empty table, which the caller caches like any other, so a bad file is reported
// once and not at each lookup.
Table load(const std::string& relative) {
    const std::string path = Paths::bundle() + "/" + relative + ".strings";
    Error error;
    auto bytes = Paths::contentsOfResource(relative, "strings", &error);
    // A missing table has no entries; a refused one has been told of.
    if (!bytes && error.code() == kResourceUnreadable)
        Console::writeLine("Cannot read string table " + path + ": " + error.localizedDescription());
    if (!bytes) return {};
    auto table = StringTable::parse(std::string(bytes->begin(), bytes->end()), &error);
    if (!table) {
        Console::writeLine("Ignoring string table " + path + ": " + error.localizedDescription());
        return {};
    }
    return std::move(*table);
}

}  // namespace

std::optional<std::map<std::string, std::string>> StringTable::parse(const std::string& bytes, Error* error) {
    std::string text = toUTF8(bytes);
    return Parser(text).run(error);
}

std::string StringTable::localizedString(const std::string& key, const std::string& defaultValue,
                                         const std::string& language, const std::string& table) {
    std::string relative = language + ".lproj/" + table;
    auto& c = stringTableCache();
    // Held during the load too, so two threads cannot load the same table twice. The mutex is not
    // recursive: nothing called from load may come back to localizedString or clearCache.
    std::lock_guard lock(c.mutex);
    auto it = c.tables.find(relative);
    if (it == c.tables.end()) it = c.tables.emplace(relative, load(relative)).first;
    auto entry = it->second.find(key);
    // An entry with an empty value counts as found and is returned as it is; the fallback is for
    // absent keys.
    if (entry != it->second.end()) return entry->second;
    return defaultValue.empty() ? key : defaultValue;
}

// The next lookup reads its file again, including files that were missing or rejected before.
void StringTable::clearCache() {
    auto& c = stringTableCache();
    std::lock_guard lock(c.mutex);
    c.tables.clear();
}

}  // namespace platform
