// Location records in the user defaults, through the archiving operations
// of the Location record.

#include "shell/PZPrefs.hpp"
#include "shell/UserObjects.hpp"
#include "store/Location.hpp"

void UserObjects::setLocation(const Location& location, const std::string& key) { setObject(location, key); }
std::shared_ptr<Location> UserObjects::locationForKey(const std::string& key) { return objectForKey<Location>(key); }

// The getter and the setter below must use the same key text; changed in one alone, the stored
// location would no longer be found.
std::shared_ptr<Location> PZPrefs::manualLocation() { return UserObjects::locationForKey("LocationManual"); }
void PZPrefs::setManualLocation(const Location& v) { UserObjects::setLocation(v, "LocationManual"); }
// This pair has its own key, so storing it leaves the manual location as it is.
std::shared_ptr<Location> PZPrefs::lastKnownLocation() { return UserObjects::locationForKey("LocationLast"); }
void PZPrefs::setLastKnownLocation(const Location& v) { UserObjects::setLocation(v, "LocationLast"); }
