#pragma once
// A named place tasks can be filed under. Besides being a group it holds a
// position, an address found by reverse geocoding, and whether the device is
// inside the place's alert circle. The class measures distances in SQL, finds
// the places the device has just entered or left, offers the alert-distance
// and sensitivity choices, and serves the map screens as an annotation.
//
// The enter-and-leave state (`inside`, `entered_at`, `exited_at`) never makes
// a place dirty: it stays on the device.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lists/PZItemDescriptor.hpp"
#include "platform/Value.hpp"
#include "services/PZBadgeCounts.hpp"
#include "store/Group.hpp"
#include "ui/PZKeyValue.hpp"

// A latitude and longitude in degrees.
struct PZCoordinate {
    double latitude = 0;
    double longitude = 0;
};

// A measured position of the device: where, how exactly (metres), and when.
struct PZPosition {
    PZCoordinate coordinate;
    double horizontalAccuracy = 0;
    platform::Date timestamp;

    static PZPosition atCoordinate(PZCoordinate coordinate) { return PZPosition{coordinate, 0, {}}; }
    // The great-circle distance in metres.
    double distanceFromLocation(const PZPosition& other) const;
};

// A circle drawn on a map around a place.
struct PZMapCircle {
    PZCoordinate center;
    double radius = 0;   // metres
};

class Location : public GroupRecord<Location> {
public:
    Location();
    // A new place at a position: empty name, comment, geocode and subtitle, made now.
    Location(double latitude, double longitude);
    // The base copy (row id, table, changes, name, pzid, dirty), the position,
    // comment, type, flags, a new circle when the source's has a centre and a
    // radius, subtitle, disclosure, editable, made-at time and geocode. Not the
    // enter-and-leave state, the second circle, the user-position mark or the distance.
    Location(const Location& other);

    static const RecordClass& recordClass();
    // The group's set plus the position, description, type, flags and geocode.
    static const std::set<std::string>& dirtyPropertySet();

    // --- finders and lists -------------------------------------------------------------
    static std::shared_ptr<Location> emptyLocation();
    static std::vector<std::shared_ptr<Location>> findAllLocations();
    static std::vector<std::shared_ptr<Location>> findAllLocationsExcept(std::int32_t rowid);
    // "No Location" (0), "Any Location" (0xFFFFFFFF), "Unknown Distance"
    // (0xFFFFFFFE); else the name, or empty text when none.
    static std::string findNameOfLocationWithID(std::uint32_t rowid);
    // One list entry (kind 1, list type 15, the place attached) per place.
    static std::vector<PZItemDescriptor> locationDisplayItemsList();

    // The alert distances in the locale's unit (labels not localized, values in metres).
    static std::vector<PZKeyValue> listOfNamesAndDistances();
    static std::vector<PZKeyValue> listOfNamesAndSensitivity();
    // The label of exactly that many metres (metric first, then miles); empty when none.
    static std::string localizedStringForDistance(double metres);
    // "Low" for 2.0, "Medium" for 1.5, "High" for any other factor.
    static std::string localizedStringForSensitivity(double sensitivity);

    // --- positions and distances ---------------------------------------------------------
    // The device's position, or the one set by hand, as the preferences say; 0, 0 when missing.
    static PZPosition currentLocation();
    static double distanceBetweenLocations(const PZPosition& a, const PZPosition& b);
    // The mean position of the places that have one; 0, 0 when none has.
    static PZCoordinate meanLocationForAllLocations();
    // The great-circle distance from the coordinate to a row's lat, lon, in
    // the unit of the radius text (SQL expression).
    static std::string distanceSQLForCoordinate(PZCoordinate coordinate, const std::string& earthRadius);
    // In kilometres or miles, as the locale measures.
    static std::string localizedDistanceSQLForCoordinate(PZCoordinate coordinate);
    // The localized distance, places without a position last.
    static std::string distanceCaseSQLForCoordinate(PZCoordinate coordinate);
    // The radius in metres beyond which a place counts as left.
    static double hysteresisForAccuracy(double accuracy);

    // --- proximity -------------------------------------------------------------------------
    // Positioned places with at least one open task.
    static std::vector<std::shared_ptr<Location>> findLocationsToMonitor();
    // The places the position has just entered (marked inside and saved).
    static std::vector<std::shared_ptr<Location>> findLocationsCrossingIntoInnerCircleOfLocation(const PZPosition& position);
    // Marks the places the position has left (outside and saved).
    static void updateLocationsLeavingOuterCircleCenteredAt(const PZPosition& position);
    // The nearest place within the distance (in the locale's unit), or null.
    static std::shared_ptr<Location> findLocationWithinDistance(double distance, PZCoordinate coordinate);

    // --- counts --------------------------------------------------------------------------
    // Open tasks at the place (at any place for 0xFFFFFFFF and 0xFFFFFFFE):
    // all of them, and those the list of that type displays after the filters.
    static PZBadgeCounts taskCountsForID(std::uint32_t rowid, std::int32_t listType);

    // --- archiving (the user defaults keep the place set by hand) ----------------------------
    static const char* archiveClassName() { return "Location"; }
    platform::Dictionary encodeWithCoder() const;
    // A place with the archived position and geocode, no row id.
    static std::shared_ptr<Location> initWithCoder(const platform::Dictionary& fields);

    // --- stored fields ------------------------------------------------------------------------
    double lat() const { loadIfNeeded(); return lat_; }
    void setLat(double v) { setColumnField(lat_, v, "lat"); }
    double lon() const { loadIfNeeded(); return lon_; }
    void setLon(double v) { setColumnField(lon_, v, "lon"); }
    // The user's description (column `description`).
    std::optional<std::string> comment() const { loadIfNeeded(); return comment_; }
    void setComment(std::optional<std::string> v) { setColumnField(comment_, std::move(v), "description"); }
    std::optional<std::string> type() const { loadIfNeeded(); return type_; }
    void setType(std::optional<std::string> v) { setColumnField(type_, std::move(v), "type"); }
    std::int32_t flags() const { loadIfNeeded(); return flags_; }
    void setFlags(std::int32_t v) { setColumnField(flags_, v, "flags"); }
    std::optional<std::string> geocode() const { loadIfNeeded(); return geocode_; }
    // Stores the address; when the place waits for it (startGeocodeLookup),
    // the place is saved at once. Observers are told of a changed address.
    void setGeocode(std::optional<std::string> v);
    bool inside() const { loadIfNeeded(); return inside_; }
    void setInside(bool v) { setColumnField(inside_, v, "inside"); }
    std::optional<platform::Date> enteredAt() const { loadIfNeeded(); return enteredAt_; }
    void setEnteredAt(std::optional<platform::Date> v) { setColumnField(enteredAt_, v, "entered_at"); }
    std::optional<platform::Date> exitedAt() const { loadIfNeeded(); return exitedAt_; }
    void setExitedAt(std::optional<platform::Date> v) { setColumnField(exitedAt_, v, "exited_at"); }

    // --- transient fields ------------------------------------------------------------------
    const std::shared_ptr<PZMapCircle>& overlay() const { return overlay_; }
    void setOverlay(std::shared_ptr<PZMapCircle> v) { overlay_ = std::move(v); }
    const std::shared_ptr<PZMapCircle>& overlay2() const { return overlay2_; }
    void setOverlay2(std::shared_ptr<PZMapCircle> v) { overlay2_ = std::move(v); }
    const std::optional<std::string>& subtitle() const { return subtitle_; }
    void setSubtitle(std::optional<std::string> v) { subtitle_ = std::move(v); }
    bool showDisclosure() const { return showDisclosure_; }
    void setShowDisclosure(bool v) { showDisclosure_ = v; }
    bool editable() const { return editable_; }
    void setEditable(bool v) { editable_ = v; }
    bool userLocation() const { return userLocation_; }
    void setUserLocation(bool v) { userLocation_ = v; }
    // The last distance measured by a query (findLocationWithinDistance).
    double distance() const { return distance_; }
    void setDistance(double v) { distance_ = v; }
    bool implementsUpdateCalculatedFields() const override { return true; }
    void updateCalculatedFields(const DBModelObject& other) override;
    const std::optional<platform::Date>& timestamp() const { return timestamp_; }
    void setTimestamp(std::optional<platform::Date> v) { timestamp_ = v; }
    bool modelIsDirty() const { return modelIsDirty_; }
    void setModelIsDirty(bool v) { modelIsDirty_ = v; }
    bool automaticallySaveGeocode() const { return automaticallySaveGeocode_; }
    void setAutomaticallySaveGeocode(bool v) { automaticallySaveGeocode_ = v; }
    const std::optional<platform::Date>& waitUntil() const { return waitUntil_; }
    void setWaitUntil(std::optional<platform::Date> v) { waitUntil_ = v; }

    // --- map annotation ----------------------------------------------------------------------
    std::optional<std::string> title() const { return name(); }
    void setTitle(const std::optional<std::string>&) {}
    PZCoordinate coordinate() const { return PZCoordinate{lat(), lon()}; }
    // Moves the place (nothing for an equal coordinate); an editable place
    // forgets its address and looks the new one up. Observers are told.
    void setCoordinate(PZCoordinate coordinate);

    // --- per record ------------------------------------------------------------------------
    // Latitude and longitude both non-zero and within ±180.
    bool isValid() const;
    bool isZero() const { return lat() == 0 && lon() == 0; }
    // The address, else "33.5000° S, 151.2500° E", else empty text.
    std::string geocodeOrLatLon() const;
    // Looks the address up and saves the place when it arrives.
    void startGeocodeLookup();
    // Metres to the other place; -1 when it is missing or either has latitude 0.
    double distanceFromLocation(const Location* other) const;
    double distanceFromCoordinate(PZCoordinate coordinate) const;
    // Equal to the seventh decimal (truncated), signs included.
    static bool coordinatesAreEqual(PZCoordinate a, PZCoordinate b);
    bool isSameLocation(const DBModelObject& other) const;
    // A place with equal title, subtitle and coordinate.
    bool isEqual(const DBModelObject& other) const override;
    std::size_t hash() const override;
    // The task-field entry of the place (kind 1, row id, name, position).
    PZItemDescriptor taskPropertyListItem() const;
    std::string description() const override;

    std::int32_t displayType() const override { return 15; }

private:
    // Tells the observers on the main thread: at once there, else handed over
    // (and dropped when the place is gone by then).
    void announceChange();
    double lat_ = 0;
    double lon_ = 0;
    std::optional<std::string> comment_;
    std::optional<std::string> type_;
    std::int32_t flags_ = 0;
    std::optional<std::string> geocode_;
    bool inside_ = false;
    std::optional<platform::Date> enteredAt_;
    std::optional<platform::Date> exitedAt_;

    std::shared_ptr<PZMapCircle> overlay_;
    std::shared_ptr<PZMapCircle> overlay2_;
    std::optional<std::string> subtitle_;
    bool showDisclosure_ = false;
    bool editable_ = false;
    bool userLocation_ = false;
    double distance_ = 0;
    std::optional<platform::Date> timestamp_;
    bool modelIsDirty_ = false;
    bool automaticallySaveGeocode_ = false;
    std::optional<platform::Date> waitUntil_;
};
