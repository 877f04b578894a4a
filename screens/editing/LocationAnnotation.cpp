/*
 * Passes the map's reads and pin drags straight to the shared Location record, keeping no copy, so
 * both see one position; a missing title or subtitle reads as an empty string.
 */
#include "screens/editing/LocationAnnotation.hpp"

#include "store/Location.hpp"

platform::Coordinate2D LocationAnnotation::coordinate() const {
    return platform::Coordinate2D{location_->lat(), location_->lon()};
}

std::string LocationAnnotation::title() const { return location_->title().value_or(""); }

std::string LocationAnnotation::subtitle() const { return location_->subtitle().value_or(""); }

void LocationAnnotation::setCoordinate(platform::Coordinate2D c) {
    location_->setCoordinate(PZCoordinate{c.latitude, c.longitude});
}
