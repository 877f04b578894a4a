#pragma once
// Text from outside (an address look-up's answer) made fit for a column.

#include <cstddef>
#include <string>

namespace texttools {

// The text for a column of `limit` characters: bytes that make no UTF-8
// character become U+FFFD, each byte on its own, and a surrogate pair's six
// the character they encode (as a link's title is read), control characters
// (NUL, line breaks, escapes) a space, and the rest is cut as cutToLength
// cuts.
std::string storableLine(const std::string& text, std::size_t limit);

}  // namespace texttools
