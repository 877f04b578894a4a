/*
 * Works out the text an edit would produce, measures and cuts it, and gives the one-time
 * vibration. No state is kept here: the caller owns the flag.
 */
#include "ui/PZTextLimit.hpp"

#include "platform/SystemSound.hpp"
#include "platform/TextInput.hpp"
#include "store/TextTools.hpp"

std::optional<std::string> PZTextLimit::textAfterChange(const std::string& current, platform::Range range,
                                                        const std::string& replacement) {
    std::string next = current;
    // The edit is made on a copy, so a failed replacement leaves the caller's text untouched.
    if (!platform::TextInput::replaceUtf16(next, range, replacement)) return std::nullopt;
    return next;
}

std::uint32_t PZTextLimit::length(const std::string& text) {
    return static_cast<std::uint32_t>(texttools::utf16Length(text));
}

std::string PZTextLimit::cut(const std::string& text, std::uint32_t limit) { return texttools::cutToLength(text, limit); }

void PZTextLimit::vibrateOnce(bool& exceeded) {
    if (exceeded) return;
    exceeded = true;
    platform::SystemSound::shared().playSystemSound(platform::kSystemSoundVibrate);
}
