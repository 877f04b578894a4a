#pragma once
// Shared helpers of the value types: the interface-language look-up of visible
// texts, printf-style formats with positional arguments, and the ICU objects
// (GMT calendar, date formatters) that are expensive to make and therefore
// kept per thread.
//
// The locale and time-zone readings go to ICU's process defaults, which the
// platform's device layer sets; tests set them directly.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace pzvalues {

// A visible text in the interface language, looked up with the English text as key.
std::string localized(const std::string& english);
// The look-up behind localized(): the application shell's localisation
// installs its string tables when the process starts; until then (and in a
// program without the shell) a text is its English key.
using TextLookup = std::string (*)(const std::string& english);
void setTextLookup(TextLookup lookup);

// The locale of dates (formatters and calendars that format dates or compute repeat dates).
icu::Locale dateLocale();
// The locale made from the interface language (localized weekday names of repeat rules).
icu::Locale interfaceLocale();
// True when the interface shows times on a 24-hour clock.
bool timeFormatIs24Hour();

// True seconds since 1970 from the injected clock.
double systemNow();
// The default time zone's offset from GMT, in seconds, at the true moment `seconds`.
std::int32_t defaultZoneOffsetAt(double seconds);

// Fills a printf-style format: %d/%i/%u and %@ (also with a "n$" position) and %%.
using FormatArg = std::variant<std::int64_t, std::string>;
std::string format(const std::string& fmt, const std::vector<FormatArg>& args);

// The calling thread's Gregorian calendar in the GMT zone, cleared. Not to be kept
// across calls of other helpers of this file.
icu::Calendar& gmtCalendar();

// The calling thread's formatter of a pattern, or of date and time styles
// (0 none, 1 short, 2 medium, 3 long, 4 full), in the GMT zone and the given locale.
icu::DateFormat& patternFormatter(const std::string& pattern, const icu::Locale& locale);
icu::DateFormat& styleFormatter(int dateStyle, int timeStyle, const icu::Locale& locale);
// Makes the styles' formatter now, on the calling thread, for the first thread
// that asks styleFormatter for it (a launch prepares the list rows' date
// formatter beside its other work: making one takes about a millisecond).
void prepareStyleFormatter(int dateStyle, int timeStyle, const icu::Locale& locale);

std::string toUtf8(const icu::UnicodeString& s);

// Standalone weekday names, Sunday first (7 entries), wide or abbreviated.
std::vector<std::string> standaloneWeekdayNames(const icu::Locale& locale, bool abbreviated);

}  // namespace pzvalues
