/*
 * Looks up visible texts, fills format strings, and supplies the ICU calendar, date formatters and
 * zone offset behind displayed dates. Requests from patternFormatter() and styleFormatter() meet
 * in cached(), which searches the calling thread's map, then the formatters left by
 * prepareStyleFormatter(), and builds a new one last. Calendar, formatters and zone are kept per
 * thread because using an ICU formatter or calendar changes it. The text look-up and the prepared
 * formatters are shared between threads, the first through an atomic pointer, the second under a
 * mutex.
 */
#include "values/PZValueText.hpp"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "platform/Clock.hpp"
#include "platform/Device.hpp"

namespace pzvalues {

namespace {
// Null means no look-up is installed, and localized() then answers its key.
std::atomic<TextLookup> textLookup{nullptr};
}  // namespace

void setTextLookup(TextLookup lookup) { textLookup.store(lookup); }

std::string localized(const std::string& english) {
    // Loaded once, so the null test and the call see the same pointer even if another thread
    // installs a look-up in between.
    TextLookup lookup = textLookup.load();
    return lookup ? lookup(english) : english;
}

icu::Locale dateLocale() { return icu::Locale(platform::Device::localeIdentifier().c_str()); }

// Reads the same device identifier as dateLocale(), so both give the same locale as long as that
// identifier does not change.
icu::Locale interfaceLocale() { return icu::Locale(platform::Device::localeIdentifier().c_str()); }

bool timeFormatIs24Hour() {
    // The current time in the medium time style holds no blank (no AM/PM part).
    icu::DateFormat& f = styleFormatter(0, 2, dateLocale());
    icu::UnicodeString text;
    f.format(systemNow() * 1000.0, text);
    for (int32_t i = 0; i < text.length(); ++i) {
        // Tests for the plain, no-break, narrow no-break and thin space, since locale data may put
        // any of these before the AM/PM part. "5:30:00 PM" answers false, "17:30:00" true.
        UChar c = text.charAt(i);
        if (c == 0x20 || c == 0xA0 || c == 0x202F || c == 0x2009) return false;
    }
    return true;
}

double systemNow() { return platform::Clock::shared().now(); }

std::int32_t defaultZoneOffsetAt(double seconds) {
    // The device's zone, kept per thread while its identifier stays the same.
    thread_local std::string identifier;
    thread_local std::unique_ptr<icu::TimeZone> zone;
    std::string current = platform::Device::timeZoneIdentifier();
    // A changed device zone is noticed on the next call, because the identifier is read every time
    // and only the zone object is reused.
    if (!zone || current != identifier) {
        zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(current)));
        identifier = current;
    }
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // ICU works in milliseconds, and false says the moment is GMT, not local time. A raw offset of
    // 3600000 with 3600000 of daylight saving gives 7200 seconds.
    zone->getOffset(seconds * 1000.0, false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    return (raw + dst) / 1000;
}

std::string toUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Copies plain characters and replaces each conversion by its argument. With the arguments "a" and
// "b", "%2$@ %1$@" gives "b a". The argument's own type decides how it is written, not the
// conversion letter.
std::string format(const std::string& fmt, const std::vector<FormatArg>& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            out += fmt[i];
            continue;
        }
        std::size_t j = i + 1;
        if (j < fmt.size() && fmt[j] == '%') {
            out += '%';
            i = j;
            continue;
        }
        // Optional position "n$".
        std::size_t k = j;
        while (k < fmt.size() && fmt[k] >= '0' && fmt[k] <= '9') ++k;
        // A numbered conversion leaves the running counter alone, so unnumbered ones keep taking
        // arguments in order from the first.
        std::size_t index = next;
        if (k > j && k < fmt.size() && fmt[k] == '$') {
            index = std::stoul(fmt.substr(j, k - j)) - 1;
            j = k + 1;
        } else {
            ++next;
        }
        while (j < fmt.size() && fmt[j] == 'l') ++j;  // length modifiers
        // A format that ends inside a conversion keeps that unfinished tail as plain text.
        if (j >= fmt.size()) {
            out += fmt.substr(i);
            break;
        }
        char conv = fmt[j];
        // Other conversions are copied through unchanged up to this character.
        if (conv != 'd' && conv != 'i' && conv != 'u' && conv != '@') {
            out += fmt.substr(i, j - i + 1);
            i = j;
            continue;
        }
        // A position beyond the arguments writes nothing.
        if (index < args.size()) {
            const FormatArg& a = args[index];
            if (std::holds_alternative<std::int64_t>(a))
                out += std::to_string(std::get<std::int64_t>(a));
            else
                out += std::get<std::string>(a);
        }
        i = j;
    }
    return out;
}

// Every call hands out the same object for the thread and clears it, so fields set earlier are
// lost. Building a formatter calls this too, through made(), so fetch the formatter before filling
// in the calendar. Being lenient, it rolls fields over: 32 January becomes 1 February.
icu::Calendar& gmtCalendar() {
    thread_local std::unique_ptr<icu::Calendar> calendar;
    if (!calendar) {
        UErrorCode status = U_ZERO_ERROR;
        calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::getGMT()->clone(),
                                                            icu::Locale::getRoot(), status);
        calendar->setLenient(true);
    }
    calendar->clear();
    return *calendar;
}

namespace {

// Formatters made ahead of need on another thread (see prepareStyleFormatter),
// each taken by the first thread that asks for its key.
struct PreparedFormatters {
    std::mutex lock;
    std::map<std::string, std::unique_ptr<icu::DateFormat>> formatters;
};

PreparedFormatters& prepared() {
    static auto* shared = new PreparedFormatters();   // never destroyed: threads may outlive statics
    return *shared;
}

// Builds a formatter in GMT. When make() answers null, an empty pattern takes its place, so
// callers get a usable object that writes empty text. setCalendar() stores a copy, which leaves
// the formatter independent of this thread's calendar.
std::unique_ptr<icu::DateFormat> made(const icu::Locale& locale, const std::function<icu::DateFormat*()>& make) {
    std::unique_ptr<icu::DateFormat> f(make());
    if (!f) {
        UErrorCode status = U_ZERO_ERROR;
        f = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(), locale, status);
    }
    f->setTimeZone(*icu::TimeZone::getGMT());
    f->setCalendar(gmtCalendar());
    return f;
}

std::string keyOf(const std::string& key, const icu::Locale& locale) { return std::string(locale.getName()) + "|" + key; }

// The returned reference stays good for the life of the thread, since entries are not removed and
// the map holds pointers. A prepared formatter is moved out and erased under the lock, so it ends
// up with one thread; building a new one happens after the lock is released.
icu::DateFormat& cached(const std::string& key, const icu::Locale& locale,
                        const std::function<icu::DateFormat*()>& make) {
    thread_local std::map<std::string, std::unique_ptr<icu::DateFormat>> formatters;
    std::string full = keyOf(key, locale);
    auto it = formatters.find(full);
    if (it != formatters.end()) return *it->second;
    std::unique_ptr<icu::DateFormat> f;
    {
        PreparedFormatters& ready = prepared();
        std::lock_guard<std::mutex> guard(ready.lock);
        if (auto found = ready.formatters.find(full); found != ready.formatters.end()) {
            f = std::move(found->second);
            ready.formatters.erase(found);
        }
    }
    if (!f) f = made(locale, make);
    return *formatters.emplace(full, std::move(f)).first->second;
}

// The numbers must be mapped, not cast: ICU counts the other way, from kFull at 0 to kShort at 3.
icu::DateFormat::EStyle styleOf(int style) {
    switch (style) {
        case 1: return icu::DateFormat::kShort;
        case 2: return icu::DateFormat::kMedium;
        case 3: return icu::DateFormat::kLong;
        case 4: return icu::DateFormat::kFull;
        default: return icu::DateFormat::kNone;
    }
}

std::string styleKey(int dateStyle, int timeStyle) {
    return "s|" + std::to_string(dateStyle) + "|" + std::to_string(timeStyle);
}

icu::DateFormat* makeStyleFormatter(int dateStyle, int timeStyle, const icu::Locale& locale) {
    // Neither date nor time wanted: null leads made() to the formatter that writes empty text.
    if (dateStyle == 0 && timeStyle == 0) return nullptr;
    return icu::DateFormat::createDateTimeInstance(styleOf(dateStyle), styleOf(timeStyle), locale);
}

}  // namespace

icu::DateFormat& patternFormatter(const std::string& pattern, const icu::Locale& locale) {
    // The "p|" prefix keeps patterns apart from the "s|" keys of styles, so a pattern cannot hit a
    // style's entry.
    return cached("p|" + pattern, locale, [&]() -> icu::DateFormat* {
        UErrorCode status = U_ZERO_ERROR;
        auto* f = new icu::SimpleDateFormat(icu::UnicodeString::fromUTF8(pattern), locale, status);
        if (U_FAILURE(status)) {
            delete f;
            return nullptr;
        }
        return f;
    });
}

icu::DateFormat& styleFormatter(int dateStyle, int timeStyle, const icu::Locale& locale) {
    return cached(styleKey(dateStyle, timeStyle), locale,
                  [&]() -> icu::DateFormat* { return makeStyleFormatter(dateStyle, timeStyle, locale); });
}

void prepareStyleFormatter(int dateStyle, int timeStyle, const icu::Locale& locale) {
    // Built before the lock is taken, so other threads do not wait for it.
    std::unique_ptr<icu::DateFormat> f =
        made(locale, [&]() -> icu::DateFormat* { return makeStyleFormatter(dateStyle, timeStyle, locale); });
    PreparedFormatters& ready = prepared();
    std::lock_guard<std::mutex> guard(ready.lock);
    // If the key is already waiting here, emplace keeps the older formatter and the new one is
    // dropped.
    ready.formatters.emplace(keyOf(styleKey(dateStyle, timeStyle), locale), std::move(f));
}

std::vector<std::string> standaloneWeekdayNames(const icu::Locale& locale, bool abbreviated) {
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(locale, status);
    int32_t count = 0;
    const icu::UnicodeString* names = symbols.getWeekdays(
        count, icu::DateFormatSymbols::STANDALONE,
        abbreviated ? icu::DateFormatSymbols::ABBREVIATED : icu::DateFormatSymbols::WIDE);
    std::vector<std::string> out;
    // ICU's weekday array is indexed by UCAL_SUNDAY (1) to UCAL_SATURDAY (7).
    for (int32_t i = 1; i <= 7; ++i) out.push_back(i < count ? toUtf8(names[i]) : std::string());
    return out;
}

}  // namespace pzvalues
