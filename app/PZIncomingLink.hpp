#pragma once
// The reader of links of the application's own scheme, and of the ids in
// push payloads. A link is plinkora:// + host + path + "?" + items separated
// by "&"; the host is ignored, the page is told by the path's ending. An
// item is known by its key as a prefix ("id=", "pzid=", "title=", "uuid=")
// and its value is the rest of the item; unknown items are ignored, the last
// of a key counts. Integers are decimal with an optional sign; a non-number
// or one out of range reads as 0. The title is percent-decoded as UTF-8:
// a malformed escape stays as it was, bytes that make no UTF-8 character
// become U+FFFD, each byte on its own, and a surrogate pair's six bytes
// (a character beyond U+FFFF written as two UTF-16 units) the character
// they encode.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Value.hpp"

struct PZIncomingLink {
    std::string path;                 // up to "?" or "#", after the host
    std::int64_t id = 0;              // the task's row id on the writing device
    std::int64_t pzid = 0;            // the task's server id
    std::string title;                // decoded
    std::optional<std::string> uuid;  // the writing device's installation identifier

    // Whether the page is the task page ("task.html").
    bool isTaskPage() const;

    static PZIncomingLink parse(const std::string& url);
    static std::string percentDecode(const std::string& text);
    // Decimal with an optional sign; 0 for anything else or out of range.
    static std::int64_t integer(const std::string& text);
    // A server or row id from a number or decimal text: 1 to 2^32-1, else 0.
    static std::uint32_t idValue(const platform::Value& value);
    static std::uint32_t idValue(std::int64_t value);
};
