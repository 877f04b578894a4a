#pragma once
// A place shown on a map: the map's annotation for a Location record. Its
// coordinate, title (the place's name) and subtitle are the place's; a pin
// dragged to a new coordinate moves the place. The overlays a place may carry
// are drawn as circles: red around the place, green for its second circle.

#include <memory>
#include <string>

#include "platform/MapView.hpp"

class Location;

class LocationAnnotation : public platform::MapAnnotation {
public:
    explicit LocationAnnotation(std::shared_ptr<Location> location) : location_(std::move(location)) {}
    const std::shared_ptr<Location>& location() const { return location_; }

    platform::Coordinate2D coordinate() const override;
    std::string title() const override;
    std::string subtitle() const override;
    void setCoordinate(platform::Coordinate2D c) override;

private:
    std::shared_ptr<Location> location_;
};

// The circle overlays a place's map may show.
class RedCircle : public platform::MapCircle {
public:
    using platform::MapCircle::MapCircle;
};
class GreenCircle : public platform::MapCircle {
public:
    using platform::MapCircle::MapCircle;
};
