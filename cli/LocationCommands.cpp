/*
 * Turns typed argument text into calls on the location services and an answer in words. Both
 * handlers check their whole argument before they change anything, so a refused line leaves the
 * services as they were. They then note how many events are held, make the call, and compare the
 * count again to tell whether the application got the result at once or will later.
 */
#include "cli/LocationCommands.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Clock.hpp"
#include "platform/Driver.hpp"
#include "platform/LocationServices.hpp"
#include "shell/HeldEvents.hpp"

namespace {

using platform::DriverResult;

constexpr double kDefaultAccuracy = 10;  // metres

// True only when the whole of `s` is one finite number: "40.1x" stops short of the end, and "inf"
// or "nan" parse but are refused. `out` may have been written even when this is false ("40.1x"
// leaves 40.1), so use it only on true.
bool number(const std::string& s, double& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Always five decimals: 40.1 and -98.2 give "40.10000, -98.20000".
std::string coordinateText(double latitude, double longitude) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.5f, %.5f", latitude, longitude);
    return buf;
}

// What the line adds when the application held what came (a purge waits):
// `what` is taken once that is done. `heldBefore`: the events held before.
std::string takenLater(std::size_t heldBefore, const std::string& what) {
    // A count no higher than before means the call just made left nothing held, so the answer adds
    // nothing. The caller must therefore count before its call and ask here after it.
    if (HeldEvents::waiting() <= heldBefore) return "";
    return "; the application takes " + what + " once " + HeldEvents::heldUntil() + " is done";
}

// The device measures a position: the location services hand it to every
// manager that listens. Location services that were off are switched on
// first (a device that gives a position has them).
DriverResult fix(const std::string& arg) {
    const char* usage = "fix takes a latitude, a longitude and, if you like, an accuracy in metres: fix 40.1 -98.2 65";
    std::istringstream in(arg);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    platform::LocationFix f;
    // Set before parsing, so that it stands when only two words are given; a third word overwrites
    // it.
    f.horizontalAccuracy = kDefaultAccuracy;
    if (words.size() < 2 || words.size() > 3 || !number(words[0], f.latitude) || !number(words[1], f.longitude) ||
        (words.size() == 3 && !number(words[2], f.horizontalAccuracy)))
        return DriverResult::failure(usage);
    // The limits themselves are allowed: 90 and -180 pass, 90.1 does not.
    if (std::fabs(f.latitude) > 90 || std::fabs(f.longitude) > 180)
        return DriverResult::failure("latitude runs from -90 to 90 and longitude from -180 to 180");
    if (f.horizontalAccuracy < 0) return DriverResult::failure("the accuracy is a number of metres, 0 or more");
    f.timestamp = platform::Clock::shared().now();
    std::string note;
    if (!platform::LocationServices::enabled()) {
        platform::LocationServices::setEnabled(true);
        note = "location services switched on; ";
    }
    // Counted after the switch-on, so that events held because of that are not taken for the
    // position.
    const std::size_t held = HeldEvents::waiting();
    platform::LocationServices::deliverFix(f);
    char acc[32];
    std::snprintf(acc, sizeof acc, "%.0f", f.horizontalAccuracy);
    return DriverResult::success("(" + note + "the device is at " + coordinateText(f.latitude, f.longitude) + ", ±" +
                                 acc + " m" + takenLater(held, "the position") + ")");
}

// The oldest waiting reverse-geocode look-up is answered: with address lines
// (separated by "|"), or "none" for a look-up that found nothing.
DriverResult geocode(const std::string& arg) {
    const std::size_t waiting = platform::LocationServices::pendingGeocodes();
    const auto next = platform::LocationServices::nextGeocodeCoordinate();
    if (!next) return DriverResult::failure("no address look-up is waiting");
    // Written out before the answer is given, since the look-up answered may then no longer be the
    // next one.
    const std::string where = coordinateText(next->latitude, next->longitude);
    std::string text = trim(arg);
    if (text.empty())
        return DriverResult::failure("geocode takes address lines separated by |, or none; " +
                                     std::to_string(waiting) + (waiting == 1 ? " look-up waits" : " look-ups wait") +
                                     ", the oldest for " + where);
    // Left without a value, this means nothing was found; with one, it holds at least one address
    // line by the time it is handed over.
    std::optional<std::vector<std::string>> lines;
    if (text != "none") {
        lines.emplace();
        std::size_t from = 0;
        while (true) {
            std::size_t bar = text.find('|', from);
            std::string line = trim(text.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
            // Empty parts are dropped: "1 Main St || Springfield" gives two lines, and "|" alone
            // gives none and is refused below, with the look-up still unanswered.
            if (!line.empty()) lines->push_back(line);
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        if (lines->empty()) return DriverResult::failure("an address needs at least one line (or say none)");
    }
    const std::size_t held = HeldEvents::waiting();
    platform::LocationServices::answerGeocode(lines);
    const std::string later = takenLater(held, "the answer");
    return DriverResult::success(lines ? "(the address of " + where + " is found" + later + ")"
                                       : "(no address is found for " + where + later + ")");
}

}  // namespace

void addLocationCommands() {
    platform::Driver::addCommand("fix", "fix LAT LON [METRES]    the device measures its position (accuracy 10 m)",
                                 fix);
    platform::Driver::addCommand(
        "geocode", "geocode LINE|LINE|none  answer the oldest address look-up (none: nothing found)", geocode, true);
}
