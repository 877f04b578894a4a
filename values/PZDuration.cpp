/*
 * Turns a length code or a number of seconds into interface text by choosing an English phrase and
 * passing it to localized.
 */
#include "values/PZDuration.hpp"

#include "values/PZValueText.hpp"

using pzvalues::localized;

std::string PZDuration::localizedDescriptionForDurationSelector(int code) {
    static const char* names[] = {"None",         "1 Hour or Less", "1 to 2 Hours", "2 to 3 hours",
                                  "3 to 4 hours", "4 to 5 hours",   "5 to 6 hours", "6 to 7 hours",
                                  "7 to 8 hours", "8 or more hours"};
    // The bounds must match the ten names above.
    if (code < 0 || code > 9) return std::string();
    return localized(names[code]);
}

std::string PZDuration::localizedHoursAndMinutesForDuration(std::uint32_t seconds) {
    if (seconds == 0) return localized("None");
    std::int64_t hours = seconds / 3600;
    // Leftover seconds are dropped: 3725 gives 1 hour and 2 minutes.
    std::int64_t minutes = (seconds % 3600) / 60;
    // Hours and minutes choose singular or plural separately; 0 takes the plural.
    const char* fmt = hours == 1 ? (minutes == 1 ? "%1$d hr %2$d min" : "%1$d hr %2$d mins")
                                 : (minutes == 1 ? "%1$d hrs %2$d min" : "%1$d hrs %2$d mins");
    return pzvalues::format(localized(fmt), {hours, minutes});
}
