/*
 * Turns the text of a link into a path and typed fields, and narrows loosely typed ids to 32 bits.
 * parse cuts from the outside in: scheme and host, then the fragment, then the path from the
 * query, then the single items, whose values go to integer or percentDecode. No error is reported
 * on the way; a number that cannot be read comes back as 0, so callers test for 0.
 */
#include "app/PZIncomingLink.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "platform/Utf8.hpp"

namespace {

// A non-digit gives -1 and not 0, so percentDecode can tell a bad escape from the digit "0".
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The size test comes first because the subtraction after it would wrap around for a text shorter
// than the tail.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool PZIncomingLink::isTaskPage() const { return endsWith(path, "task.html"); }

// Works in two passes, since one character may be spread over several escapes: "%C3%A9" first
// becomes the bytes C3 A9 and only then reads as one character. A "+" stays a plus sign and does
// not become a space.
std::string PZIncomingLink::percentDecode(const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                bytes.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);   // a malformed escape stays as it was
    }
    std::string out;
    out.reserve(bytes.size());
    std::string_view rest(bytes);
    while (!rest.empty()) {
        const platform::UTF8Unit unit = platform::decodeUTF8OrByte(rest, platform::replacementCharacter);
        if (unit.wellFormed)
            out.append(rest.substr(0, unit.length));
        else
            platform::appendUTF8(out, unit.code);
        rest.remove_prefix(unit.length);
    }
    return out;
}

std::int64_t PZIncomingLink::integer(const std::string& text) {
    std::string_view digits(text);
    // std::from_chars accepts "-" but not "+", so the plus is removed here. A digit must follow
    // it, or "+-5" would read as -5.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() < '0' || digits.front() > '9') return 0;
    }
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Text left over after the number also counts as a failure: "12a" gives 0, not 12.
    if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
    return value;
}

std::uint32_t PZIncomingLink::idValue(std::int64_t value) {
    if (value < 1 || value > std::numeric_limits<std::uint32_t>::max()) return 0;
    return static_cast<std::uint32_t>(value);
}

std::uint32_t PZIncomingLink::idValue(const platform::Value& value) {
    if (value.isInteger()) return idValue(value.integerValue());
    if (value.isReal()) {
        double d = value.doubleValue();
        // The range is checked before the cast, because converting a double that does not fit is
        // undefined. 42.0 gives 42, while 42.5 gives 0.
        if (!std::isfinite(d) || d != std::floor(d) || d < 1 || d > std::numeric_limits<std::uint32_t>::max()) return 0;
        return static_cast<std::uint32_t>(d);
    }
    if (value.isString()) return idValue(integer(value.string()));
    return 0;
}

PZIncomingLink PZIncomingLink::parse(const std::string& url) {
    PZIncomingLink link;
    std::string rest = url;
    if (auto scheme = rest.find("://"); scheme != std::string::npos) {
        rest = rest.substr(scheme + 3);
        auto slash = rest.find_first_of("/?#");
        rest = slash == std::string::npos ? "" : rest.substr(slash);   // the host is ignored
    }
    // The fragment goes before "?" is looked for, so "/task.html#a?id=5" has the path "/task.html"
    // and no id.
    if (auto hash = rest.find('#'); hash != std::string::npos) rest.erase(hash);
    auto question = rest.find('?');
    link.path = rest.substr(0, question);
    if (question == std::string::npos) return link;
    const std::string query = rest.substr(question + 1);
    // For "id=5&pzid=7" the items start at 0 and 5, and start then becomes 12, past the size of
    // 11, which ends the loop. An empty item matches no key.
    for (std::size_t start = 0; start <= query.size();) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string item = query.substr(start, end - start);
        auto valueAfter = [&item](const char* key) -> std::optional<std::string> {
            std::string k(key);
            // The comparison is tied to the start of the item, so "id=" does not match inside
            // "pzid=7".
            if (item.compare(0, k.size(), k) != 0) return std::nullopt;
            return item.substr(k.size());
        };
        if (auto v = valueAfter("id=")) link.id = integer(*v);
        else if (auto v = valueAfter("pzid=")) link.pzid = integer(*v);
        else if (auto v = valueAfter("title=")) link.title = percentDecode(*v);
        else if (auto v = valueAfter("uuid=")) link.uuid = percentDecode(*v);
        start = end + 1;
    }
    return link;
}
