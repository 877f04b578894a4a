#pragma once
// The length limit shared by the text entry controller and the text editor:
// lengths in UTF-16 units (as the platform counts characters); a text past
// the limit is cut to it without splitting a surrogate pair, and the device
// vibrates the first time only.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Geometry.hpp"

class PZTextLimit {
public:
    PZTextLimit() = delete;

    // `current` with `range` replaced; none when the range lies outside it.
    static std::optional<std::string> textAfterChange(const std::string& current, platform::Range range,
                                                      const std::string& replacement);
    // The text's length in characters.
    static std::uint32_t length(const std::string& text);
    // The text's first `limit` characters.
    static std::string cut(const std::string& text, std::uint32_t limit);
    // Vibrates unless `exceeded` is already set, and sets it.
    static void vibrateOnce(bool& exceeded);
};
