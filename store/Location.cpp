/*
 * Keeps places as records of the `locations` table and answers what depends on distance: which
 * places are near, which were just entered or left, and how many open tasks belong to one. Two
 * positions in hand are measured in C++, while rows are filtered and sorted by a distance formula
 * written into the SQL, on the same earth radius. Entering and leaving turn on the `inside`
 * column: one query takes rows where it is 0, the other rows where it is 1, and both pass their
 * finds to one helper that stamps, flips and saves them. A latitude or longitude of 0 mostly
 * counts as "not set". An editable place whose coordinate changes loses its address and has a new
 * one looked up.
 */
#include "store/Location.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include <unicode/unistr.h>

#include "lists/ListSelectionProperties.hpp"
#include "lists/TaskListQuery.hpp"
#include "platform/RunLoop.hpp"
#include "services/PZLocationManager.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/DBDatabase.hpp"
#include "store/StorableLine.hpp"
#include "values/PZDate.hpp"

namespace {

// Mean radius of the earth in metres, the radius of every distance here.
constexpr double kEarthRadiusMetres = 6371009.0;
// The same radius as text for the SQL, in three units: the one chosen sets the unit of the query's
// distance. They must change together with kEarthRadiusMetres, or the distances from SQL and from
// greatCircleMetres drift apart.
constexpr const char* kRadiusMetres = "6371009";
constexpr const char* kRadiusKilometres = "6371.009";
constexpr const char* kRadiusMiles = "3958.76145657";
// NOCASE in SQLite folds the 26 ASCII letters only, so "bar" and "Bar" sort together while "é" and
// "É" do not.
constexpr const char* kNameOrder = "name COLLATE NOCASE ASC";
constexpr std::size_t kGeocodeLengthLimit = 255;   // the column's declared length

struct DistanceChoice {
    const char* label;
    double metres;
};
constexpr std::array<DistanceChoice, 10> kMetricDistances{{{"1 km", 1000},
                                                           {"1.5 km", 1500},
                                                           {"2 km", 2000},
                                                           {"3 km", 3000},
                                                           {"4 km", 4000},
                                                           {"5 km", 5000},
                                                           {"10 km", 10000},
                                                           {"15 km", 15000},
                                                           {"20 km", 20000},
                                                           {"25 km", 25000}}};
// Whole metres, cut off and not rounded: 2 miles are 3218.688 m and stand here as 3218.
// localizedStringForDistance compares with ==, so a distance kept under an old number loses its
// label when the number here changes.
constexpr std::array<DistanceChoice, 10> kMileDistances{{{"1 mile", 1609},
                                                         {"1.5 miles", 2414},
                                                         {"2 miles", 3218},
                                                         {"3 miles", 4828},
                                                         {"4 miles", 6437},
                                                         {"5 miles", 8046},
                                                         {"10 miles", 16093},
                                                         {"15 miles", 24140},
                                                         {"20 miles", 32186},
                                                         {"25 miles", 40233}}};

// A number in fixed notation with `decimals` places, whatever the C locale says.
std::string fixed(double value, int decimals) {
    // Room for a sign, the point, ten decimals and 52 digits before the point. to_chars writes no
    // closing null, so the string is cut at result.ptr.
    std::array<char, 64> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

// For numbers that go into SQL text: NaN or infinity would be printed as a word there, not as a
// number.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

constexpr double radians(double degrees) { return degrees * M_PI / 180.0; }
constexpr double degrees(double radians) { return radians * 180.0 / M_PI; }

// Haversine formula: it stays exact for places close together, where the cosine of the angle is
// almost 1 and loses digits. One degree of latitude on one meridian gives h = sin²(0.5°), so 2 *
// 6371009 * 0.0087266, about 111195 m.
double greatCircleMetres(PZCoordinate a, PZCoordinate b) {
    double dLat = radians(b.latitude - a.latitude);
    double dLon = radians(b.longitude - a.longitude);
    double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
               std::cos(radians(a.latitude)) * std::cos(radians(b.latitude)) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can lift h just above 1 for points on opposite sides of the earth, and asin would
    // then return NaN.
    return 2 * kEarthRadiusMetres * std::asin(std::min(1.0, std::sqrt(h)));
}

// A query without a result becomes an empty list, so callers can loop over it unchecked.
std::vector<std::shared_ptr<Location>> asLocations(std::optional<std::vector<std::shared_ptr<DBModelObject>>> records) {
    return Location::cast(records.value_or(std::vector<std::shared_ptr<DBModelObject>>{}));
}

// Marks the places entered (or left) at one moment, now, and saves them; a
// place that fails validation keeps its new state in memory only.
void markPassage(const std::vector<std::shared_ptr<Location>>& places, bool entered) {
    // Taken once before the loop, so that places passed together carry the same time.
    const platform::Date moment = platform::Date::now();
    for (const auto& place : places) {
        if (entered) {
            place->setEnteredAt(moment);
        } else {
            place->setExitedAt(moment);
        }
        place->setInside(entered);
        // A failed save is not reported. The row then still holds its old `inside`, so a later
        // position can find the place again.
        platform::Error ignored;
        place->save(&ignored);
    }
}

}  // namespace

double PZPosition::distanceFromLocation(const PZPosition& other) const {
    return greatCircleMetres(coordinate, other.coordinate);
}

// --- record --------------------------------------------------------------------------

Location::Location() : subtitle_(std::string()) {}

Location::Location(double latitude, double longitude)
    : lat_(latitude),
      lon_(longitude),
      comment_(std::string()),
      geocode_(std::string()),
      subtitle_(std::string()),
      timestamp_(platform::Date::now()) {
    // An inherited field cannot stand in this class's initialiser list, so it is set in the body.
    name_ = std::string();
}

// Copies what describes the place. Whether the device is inside, when it entered and left, the
// measured distance and a pending automatic save are not taken over; the copy starts with their
// defaults.
Location::Location(const Location& other)
    : GroupRecord<Location>(other),
      lat_(other.lat_),
      lon_(other.lon_),
      comment_(other.comment_),
      type_(other.type_),
      flags_(other.flags_),
      geocode_(other.geocode_),
      subtitle_(other.subtitle_),
      showDisclosure_(other.showDisclosure_),
      editable_(other.editable_),
      timestamp_(other.timestamp_) {
    // The copy gets a circle of its own, so changing one place's overlay leaves the other's alone.
    // A circle with no centre or no radius is dropped.
    if (const auto& circle = other.overlay_;
        circle && circle->center.latitude != 0 && circle->center.longitude != 0 && circle->radius != 0) {
        overlay_ = std::make_shared<PZMapCircle>(*circle);
    }
}

// Built on the first call and shared from then on. Each entry ties a property name to a field and
// a column, and the two names can differ: `comment` is stored in `description`, which is the name
// the SQL must use. `distance` is transient: it belongs to a query and has no column.
const RecordClass& Location::recordClass() {
    static const RecordClass cls(
        "Location", &Group::recordClass(), [] { return std::make_shared<Location>(); },
        {
            RecordProperty::column("lat", &Location::lat_, "lat"),
            RecordProperty::column("lon", &Location::lon_, "lon"),
            RecordProperty::column("comment", &Location::comment_, "description"),
            RecordProperty::column("type", &Location::type_, "type"),
            RecordProperty::column("flags", &Location::flags_, "flags"),
            RecordProperty::column("geocode", &Location::geocode_, "geocode"),
            RecordProperty::column("inside", &Location::inside_, "inside"),
            RecordProperty::column("enteredAt", &Location::enteredAt_, "entered_at"),
            RecordProperty::column("exitedAt", &Location::exitedAt_, "exited_at"),
            RecordProperty::transient("distance", &Location::distance_),
        });
    return cls;
}

const std::set<std::string>& Location::dirtyPropertySet() {
    // `inside`, `entered_at` and `exited_at` are left out, so walking into or out of a place is
    // not counted among these columns.
    static const std::set<std::string> columns =
        columnSetAdding(Group::dirtyPropertySet(), {"lat", "lon", "description", "type", "flags", "geocode"});
    return columns;
}

// --- finders and lists ---------------------------------------------------------------

std::shared_ptr<Location> Location::emptyLocation() { return std::make_shared<Location>(); }

std::vector<std::shared_ptr<Location>> Location::findAllLocations() { return findAllSortedBy(kNameOrder); }

std::vector<std::shared_ptr<Location>> Location::findAllLocationsExcept(std::int32_t rowid) {
    DBTable* table = recordTable();
    if (!table) return {};
    return asLocations(table->find("rowid!=" + std::to_string(rowid), kNameOrder, true));
}

std::string Location::findNameOfLocationWithID(std::uint32_t rowid) {
    // 0xFFFFFFFE is no row but the entry for places at an unknown distance. It is answered first
    // because the shared look-up is given texts for "none" and "any" only.
    if (rowid == 0xFFFFFFFEu) return PZLocalization::localizedString("Unknown Distance");
    return findNameOfGroupWithID(recordClass(), rowid, "No Location", "Any Location");
}

std::vector<PZItemDescriptor> Location::locationDisplayItemsList() {
    std::vector<PZItemDescriptor> items;
    for (const auto& place : findAllLocations()) items.push_back(displayItem(place, PZListTypeLocation, true));
    return items;
}

std::vector<PZKeyValue> Location::listOfNamesAndDistances() {
    const auto& choices = PZLocalization::usesMetricSystem() ? kMetricDistances : kMileDistances;
    std::vector<PZKeyValue> list;
    for (const auto& choice : choices) list.push_back(PZKeyValue::keyValueWithKey(choice.label, platform::Value(choice.metres)));
    return list;
}

// The values are the factors hysteresisForAccuracy puts on the accuracy, so a lower sensitivity
// means a wider margin before a place counts as left.
std::vector<PZKeyValue> Location::listOfNamesAndSensitivity() {
    return {PZKeyValue::keyValueWithKey(PZLocalization::localizedString("Low"), platform::Value(2.0)),
            PZKeyValue::keyValueWithKey(PZLocalization::localizedString("Medium"), platform::Value(1.5)),
            PZKeyValue::keyValueWithKey(PZLocalization::localizedString("High"), platform::Value(1.0))};
}

std::string Location::localizedStringForDistance(double metres) {
    // Both tables are searched whatever the current measuring system, so a distance picked in
    // miles keeps its label after a switch to metric. Only exact values match: 1609 gives "1
    // mile", 1600 gives an empty text.
    for (const auto* choices : {&kMetricDistances, &kMileDistances}) {
        for (const auto& choice : *choices) {
            if (choice.metres == metres) return choice.label;
        }
    }
    return "";
}

std::string Location::localizedStringForSensitivity(double sensitivity) {
    if (sensitivity == 2.0) return PZLocalization::localizedString("Low");
    if (sensitivity == 1.5) return PZLocalization::localizedString("Medium");
    // Any factor other than 2.0 and 1.5 reads as High.
    return PZLocalization::localizedString("High");
}

// --- positions and distances -----------------------------------------------------------

PZPosition Location::currentLocation() {
    std::shared_ptr<Location> place = PZPrefs::useLocationManager() ? PZLocationManager::sharedLocation().lastLocation()
                                                                    : PZPrefs::manualLocation();
    // Without a known place the position stays at 0, 0. The accuracy is 0, for which
    // hysteresisForAccuracy adds no margin, and the date is the time of this call, not of the
    // measurement.
    PZPosition position{{0, 0}, 0, platform::Date::now()};
    if (place) position.coordinate = {place->lat(), place->lon()};
    return position;
}

double Location::distanceBetweenLocations(const PZPosition& a, const PZPosition& b) { return a.distanceFromLocation(b); }

// Adds the places up as unit vectors and takes the direction of the sum. Averaging degrees would
// fail across the date line: longitudes 179 and -179 at one latitude average to 0, while their
// vectors point to 180. No division by the count is needed, since only the direction matters.
PZCoordinate Location::meanLocationForAllLocations() {
    double x = 0, y = 0, z = 0;
    bool any = false;
    for (const auto& place : findAllLocations()) {
        if (place->lat() == 0 || place->lon() == 0) continue;
        double lat = radians(place->lat()), lon = radians(place->lon());
        x += std::cos(lat) * std::cos(lon);
        y += std::cos(lat) * std::sin(lon);
        z += std::sin(lat);
        any = true;
    }
    if (!any) return {};
    return {degrees(std::atan2(z, std::sqrt(x * x + y * y))), degrees(std::atan2(y, x))};
}

// Builds an SQL expression for the distance from `coordinate` to a row, by the cosine rule. The
// query must offer `lat` and `lon` in degrees, and the connection must know acos, sin, cos and
// radians. The result has the unit of `earthRadius`.
std::string Location::distanceSQLForCoordinate(PZCoordinate coordinate, const std::string& earthRadius) {
    // fixed() always writes a decimal point; a decimal comma would split the number into two SQL
    // arguments. Ten decimals of a degree are about a hundredth of a millimetre.
    const std::string lat = fixed(finiteOrZero(coordinate.latitude), 10);
    const std::string lon = fixed(finiteOrZero(coordinate.longitude), 10);
    // The cosine sum is held within acos's domain: rounded, it can pass 1 for
    // a place at the very position, and acos would give no distance at all.
    return "(acos(max(-1,min(1,sin(radians(lat))*sin(radians(" + lat + "))+cos(radians(lat))*cos(radians(" + lat +
           "))*cos(radians((" + lon + ")-lon)))))*" + earthRadius + ")";
}

std::string Location::localizedDistanceSQLForCoordinate(PZCoordinate coordinate) {
    return distanceSQLForCoordinate(coordinate, PZLocalization::usesMetricSystem() ? kRadiusKilometres : kRadiusMiles);
}

// Gives places without a position a number larger than any distance on earth, so an ascending sort
// puts them last: first those at 0, 0, then those with no latitude at all.
std::string Location::distanceCaseSQLForCoordinate(PZCoordinate coordinate) {
    return "CASE WHEN lat IS NULL THEN 999999999 WHEN lat = 0 AND lon = 0 THEN 99999999 ELSE " +
           localizedDistanceSQLForCoordinate(coordinate) + " END";
}

// The distance beyond which a place counts as left. It starts from the radius for entering, so
// that jitter at the edge does not flip the state back and forth. With a radius of 200 and a
// sensitivity of 1.5, an accuracy of 50 gives 240, one of 100 gives 350, and one of 0 or less
// gives 200.
double Location::hysteresisForAccuracy(double accuracy) {
    double radius = PZPrefs::locationInsideRadius();
    if (accuracy <= 0) return radius;
    if (accuracy <= 50) return radius * 1.2;
    return radius + PZPrefs::locationSensitivity() * accuracy;
}

// --- proximity ---------------------------------------------------------------------------

std::vector<std::shared_ptr<Location>> Location::findLocationsToMonitor() {
    DBTable* table = recordTable();
    if (!table) return {};
    // The join yields a row for each open task, so DISTINCT brings a place back once. The records
    // carry only the four columns selected.
    return asLocations(table->findBySQL(
        "SELECT DISTINCT locations.pk,name,lat,lon FROM locations, tasks WHERE lat != 0 AND lon != 0 AND "
        "tasks.location=locations.pk AND completed=0 ORDER BY lat DESC, lon"));
}

// Finds the places just entered and marks them inside before returning them, so the call changes
// state: asked again at the same position, it no longer returns a place whose mark was saved.
std::vector<std::shared_ptr<Location>> Location::findLocationsCrossingIntoInnerCircleOfLocation(
    const PZPosition& position) {
    DBTable* table = recordTable();
    if (!table) return {};
    const std::int64_t midnight = PZDate::unixTimeOfMidnightToday();
    // A place counts only with an open task that is due before 14 days (1209600 s) after today's
    // midnight and starts before 24 hours (86400 s) after it. A date stored as 0 passes both
    // tests. The state columns are selected because the setters in markPassage compare with the
    // record's values.
    const std::string sql =
        "SELECT DISTINCT locations.pk,name,lat,lon,description,type,flags,locations.dirty,locations.pzid,geocode,"
        "entered_at,exited_at,inside FROM locations, tasks WHERE lat != 0 AND lon != 0 AND " +
        distanceSQLForCoordinate(position.coordinate, kRadiusMetres) + " < " +
        fixed(PZPrefs::locationInsideRadius(), 10) +
        " AND inside = 0 AND tasks.location=locations.pk AND completed=0 AND duedate < " +
        std::to_string(midnight + 1209600) + " AND startdate < " + std::to_string(midnight + 86400);
    auto places = asLocations(table->findBySQL(sql));
    markPassage(places, true);
    return places;
}

// Tasks play no part here, unlike on entering: a place whose tasks were completed during the visit
// is still marked as left.
void Location::updateLocationsLeavingOuterCircleCenteredAt(const PZPosition& position) {
    DBTable* table = recordTable();
    if (!table) return;
    // Loaded rows: the setters compare with the values the records hold.
    auto places = asLocations(table->find("lat != 0 AND lon != 0 AND " +
                                              distanceSQLForCoordinate(position.coordinate, kRadiusMetres) + " > " +
                                              fixed(hysteresisForAccuracy(position.horizontalAccuracy), 10) +
                                              " AND inside = 1",
                                          "", true));
    markPassage(places, false);
}

// `distance` is in the user's unit, kilometres or miles, not metres, because the SQL distance is
// the localized one. The nearest place strictly below it is returned, holding only its key and
// distance. NaN or infinity becomes 0 and finds nothing.
std::shared_ptr<Location> Location::findLocationWithinDistance(double distance, PZCoordinate coordinate) {
    DBTable* table = recordTable();
    if (!table) return nullptr;
    return std::dynamic_pointer_cast<Location>(table->findFirstBySQL(
        "SELECT pk, " + distanceCaseSQLForCoordinate(coordinate) + " AS distance FROM locations WHERE distance < " +
        fixed(finiteOrZero(distance), 6) + " ORDER BY distance ASC LIMIT 1"));
}

// --- counts -----------------------------------------------------------------------------

PZBadgeCounts Location::taskCountsForID(std::uint32_t rowid, std::int32_t listType) {
    DBTable* tasks = DBDatabase::sharedDB().tableWithName("tasks");
    if (!tasks) return PZBadgeCounts::taskCountsWithDisplayedCount(0, 0);
    // The two highest ids stand for any place at all. Others are written as signed numbers, and id
    // 0 counts the tasks whose location is 0.
    const std::string place = rowid == 0xFFFFFFFFu || rowid == 0xFFFFFFFEu
                                  ? "location!=0"
                                  : "location=" + std::to_string(static_cast<std::int32_t>(rowid));
    // The total ignores the list's settings; the displayed count below applies them too, so it can
    // be smaller.
    const auto total = static_cast<std::int32_t>(tasks->countWithConditions(place + " AND completed=0"));
    std::string filter = TaskListQuery::filterSQLForSelectionProperties(
        ListSelectionProperties::selectionProperties(listType, 0, PZPrefs::usingSubtasks()));
    // The filter is joined without brackets, so an OR at its top level has to bring its own.
    if (!filter.empty()) filter = "AND " + filter;
    const auto displayed = static_cast<std::int32_t>(tasks->countWithConditions(place + " " + filter + " AND completed=0"));
    return PZBadgeCounts::taskCountsWithDisplayedCount(displayed, total);
}

// --- archiving -----------------------------------------------------------------------------

platform::Dictionary Location::encodeWithCoder() const {
    // Only the coordinate and the address are archived. Name, comment, row id and the passage
    // state do not survive the round trip.
    return {{"coordinate_lat", platform::Value(lat())},
            {"coordinate_lon", platform::Value(lon())},
            {"geocode", geocode() ? platform::Value(*geocode()) : platform::Value()}};
}

std::shared_ptr<Location> Location::initWithCoder(const platform::Dictionary& fields) {
    // A missing number reads as 0, which the rest of the class takes as "not set".
    auto number = [&fields](const char* key) {
        auto it = fields.find(key);
        return it == fields.end() ? 0.0 : it->second.doubleValue();
    };
    auto place = std::make_shared<Location>(number("coordinate_lat"), number("coordinate_lon"));
    // Written straight to the field, so restoring neither notifies observers nor saves. An
    // archived null is not a string and comes back as an empty address.
    if (auto it = fields.find("geocode"); it != fields.end() && it->second.isString()) place->geocode_ = it->second.string();
    return place;
}

// --- per record -----------------------------------------------------------------------------

void Location::setGeocode(std::optional<std::string> v) {
    // An address comes from outside: kept as well-formed text within its
    // column (CHAR(255)), control characters made spaces.
    if (v) v = texttools::storableLine(*v, kGeocodeLengthLimit);
    // Compared before the field is set, since afterwards the two would be equal and no change
    // would be announced.
    const bool changed = geocode() != v;
    setColumnField(geocode_, std::move(v), "geocode");
    if (changed) announceChange();
    if (automaticallySaveGeocode_) {
        // Cleared before save(), so one request leads to one save. The save happens even when the
        // address did not change.
        automaticallySaveGeocode_ = false;
        save();
    }
}

void Location::updateCalculatedFields(const DBModelObject& other) {
    // Takes over only the distance another record was loaded with; a record of another class is
    // ignored.
    if (const auto* measured = dynamic_cast<const Location*>(&other)) distance_ = measured->distance_;
}

void Location::setCoordinate(PZCoordinate coordinate) {
    // A move too small for coordinatesAreEqual to see ends here, so the address is kept and no new
    // look-up starts.
    if (coordinatesAreEqual(this->coordinate(), coordinate)) return;
    setLat(coordinate.latitude);
    setLon(coordinate.longitude);
    modelIsDirty_ = true;
    // A place that cannot be edited takes the new coordinate but keeps its address, and no look-up
    // is started.
    if (!editable_) {
        announceChange();
        return;
    }
    // The old address belongs to the old coordinate, so it is emptied before the look-up rather
    // than shown until the answer comes.
    setColumnField(geocode_, std::optional<std::string>(std::string()), "geocode");
    announceChange();
    if (automaticallySaveGeocode_) {
        automaticallySaveGeocode_ = false;
        save();
    }
    if (lat() == 0 || lon() == 0) {
        subtitle_ = std::string();
    } else if (auto self = std::static_pointer_cast<Location>(weak_from_this().lock())) {
        PZLocationManager::sharedLocation().startGeocodeLookupForLocation(self);
    }
}

// Observers are called on the main thread: at once when already there, otherwise posted, so they
// may run after the setter has returned.
void Location::announceChange() {
    if (platform::RunLoop::isMainThread()) {
        notifyObserversOfChange();
        return;
    }
    // Held weakly, so the posted call does not keep the record alive and does nothing once it is
    // gone. Off the main thread, a record no shared_ptr owns announces nothing.
    std::weak_ptr<DBModelObject> weak = weak_from_this();
    if (weak.expired()) return;
    platform::RunLoop::main().post([weak] {
        if (auto place = weak.lock()) place->notifyObserversOfChange();
    });
}

// NaN fails as well, because its comparison with 180 is false.
bool Location::isValid() const {
    double latitude = lat(), longitude = lon();
    return latitude != 0 && longitude != 0 && std::fabs(latitude) <= 180 && std::fabs(longitude) <= 180;
}

std::string Location::geocodeOrLatLon() const {
    if (auto address = geocode(); address && !address->empty()) return *address;
    double latitude = lat(), longitude = lon();
    if (latitude == 0 || longitude == 0) return "";
    // The sign becomes a letter: -33.5 and 151.25 give "33.5000° S, 151.2500° E".
    return fixed(std::fabs(latitude), 4) + "\u00B0 " + (latitude >= 0 ? "N" : "S") + ", " + fixed(std::fabs(longitude), 4) +
           "\u00B0 " + (longitude >= 0 ? "E" : "W");
}

void Location::startGeocodeLookup() {
    // Raised before the look-up starts, so that setGeocode finds it set and saves the address.
    automaticallySaveGeocode_ = true;
    // The look-up answers later, to the shared record.
    if (auto self = std::static_pointer_cast<Location>(weak_from_this().lock())) {
        PZLocationManager::sharedLocation().startGeocodeLookupForLocation(self);
    }
}

double Location::distanceFromLocation(const Location* other) const {
    // -1 means "cannot be measured". Callers must test for it before comparing with a radius,
    // since it is smaller than any.
    if (!other || lat() == 0 || other->lat() == 0) return -1.0;
    return distanceFromCoordinate(other->coordinate());
}

double Location::distanceFromCoordinate(PZCoordinate coordinate) const {
    return greatCircleMetres(this->coordinate(), coordinate);
}

bool Location::coordinatesAreEqual(PZCoordinate a, PZCoordinate b) {
    // Cuts to steps of a ten-millionth of a degree, about 1 cm of latitude: 12.34567891 and
    // 12.34567899 both become 123456789. Two values on either side of a step differ, however close
    // they are.
    auto units = [](double degrees) { return static_cast<std::int64_t>(degrees * 10000000.0); };
    return units(a.latitude) == units(b.latitude) && units(a.longitude) == units(b.longitude);
}

bool Location::isSameLocation(const DBModelObject& other) const {
    const auto* place = dynamic_cast<const Location*>(&other);
    return place && coordinatesAreEqual(coordinate(), place->coordinate());
}

// Compares what the user sees and not the row id, so records of two different rows can be equal.
bool Location::isEqual(const DBModelObject& other) const {
    const auto* place = dynamic_cast<const Location*>(&other);
    return place && title() == place->title() && subtitle_ == place->subtitle_ &&
           coordinatesAreEqual(coordinate(), place->coordinate());
}

std::size_t Location::hash() const {
    // For coordinates up to 180 the sum is at most 3600000000, which fits in 32 bits; adding the
    // subtitle's characters may wrap round. Places that differ only in sign or title share a hash,
    // and isEqual tells them apart.
    auto value = static_cast<std::uint32_t>(std::fabs(lat()) * 10000000.0 + std::fabs(lon()) * 10000000.0);
    if (subtitle_) {
        icu::UnicodeString units = icu::UnicodeString::fromUTF8(*subtitle_);
        for (int32_t i = 0; i < units.length(); ++i) value += units.charAt(i);
    }
    return value;
}

PZItemDescriptor Location::taskPropertyListItem() const {
    PZItemDescriptor item =
        PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, static_cast<std::int32_t>(rowid()), name());
    item.setLatitude(lat());
    item.setLongitude(lon());
    return item;
}

std::string Location::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    // Shows a missing text as "(null)", so that it can be told from an empty one.
    auto text = [](const std::optional<std::string>& value) { return value.value_or("(null)"); };
    return "<Location: " + std::string(address) + "; location = " + fixed(lat(), 6) + " x " + fixed(lon(), 6) +
           "; name = '" + text(name()) + "'; geocode = '" + text(geocode()) + "'; subtitle = '" + text(subtitle_) +
           "'; comment = '" + text(comment()) + "'; show disclosure = " + (showDisclosure_ ? "YES" : "NO") +
           "; editable = " + (editable_ ? "YES" : "NO") + ";>";
}

namespace {
// Calls recordClass() while the program starts, so the class object is built before anything has
// used a Location. The comma operator drops the result and gives the constant its value.
const bool locationRegistered = (Location::recordClass(), true);
}  // namespace
