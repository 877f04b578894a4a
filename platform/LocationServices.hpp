#pragma once
// The device's location services: whether they are enabled, fresh position
// requests and reverse geocoding. There is no positioning hardware here:
// requests wait until a position or an address is delivered (by a test, or
// by whatever feeds positions to the application), and their handlers then
// run on the delivering thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class LocationServices {
public:
    struct Position {
        double latitude = 0;
        double longitude = 0;
        double horizontalAccuracy = 0;
    };
    using PositionHandler = std::function<void(const Position&)>;
    // The address lines of a place; none when the look-up failed.
    using GeocodeHandler = std::function<void(const std::optional<std::vector<std::string>>& addressLines)>;

    static bool enabled();
    static void setEnabled(bool enabled);

    // Asks for one fresh position; the handler hears the next delivered one.
    static void requestPosition(PositionHandler handler);
    static std::size_t pendingPositionRequests();
    // Answers every waiting position request.
    static void deliverPosition(const Position& position);

    // Queues a reverse-geocode look-up of a coordinate.
    static void reverseGeocode(double latitude, double longitude, GeocodeHandler handler);
    static std::size_t pendingGeocodes();
    // The coordinate of the oldest waiting look-up.
    static std::optional<Position> nextGeocodeCoordinate();
    // Answers the oldest waiting look-up; false when none waits.
    static bool answerGeocode(const std::optional<std::vector<std::string>>& addressLines);

    // Disabled, nothing waiting.
    static void reset();
};

}  // namespace platform
