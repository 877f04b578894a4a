/*
 * Keeps one process-wide record of facts about the device, built from the environment and the
 * system on the first call that needs it. Getters and setters pass a small lambda to withFacts,
 * which takes the lock, builds the record if there is none and hands it over. Locale and time zone
 * go through apply helpers that change the record and ICU's process-wide defaults together.
 * Building the record therefore sets ICU's defaults too, even when the first call is a plain
 * getter.
 */
#include "platform/Device.hpp"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/NotificationCenter.hpp"

namespace platform {

namespace {

// An unset variable reads the same as an empty one, so callers test only for empty.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// "fr_FR.UTF-8@euro" -> "fr_FR"; "", "C" and "POSIX" -> "".
std::string localePart(const std::string& value) {
    std::string id = value.substr(0, value.find_first_of(".@"));
    if (id == "C" || id == "POSIX") return {};
    return id;
}

// "fr_FR" / "pt-BR" -> "fr" / "pt" (lower case); "" when there is no language.
std::string languageOf(const std::string& value) {
    std::string id = localePart(value);
    std::string code = id.substr(0, id.find_first_of("_-"));
    // The cast to unsigned char keeps a negative char out of tolower, where it would be undefined
    // behaviour.
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return code;
}

// Each LANGUAGE entry is cut to its language code and kept at its first appearance: "pt_BR:pt:en"
// gives pt, en.
std::vector<std::string> defaultLanguages() {
    std::vector<std::string> codes;
    auto add = [&codes](const std::string& value) {
        std::string code = languageOf(value);
        if (code.empty()) return;
        for (const auto& c : codes)
            if (c == code) return;
        codes.push_back(code);
    };
    std::string list = env("LANGUAGE");
    // With `<=` an empty list still gets one pass, whose empty entry add discards. After the last
    // entry start is size + 1, which ends the loop.
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        add(list.substr(start, end - start));
        start = end + 1;
    }
    if (codes.empty()) {
        // The first variable that names a language wins. C names none and is passed over, so
        // LC_ALL=C with LANG=fr_FR still gives fr.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            std::string code = languageOf(env(name));
            if (!code.empty()) {
                add(code);
                break;
            }
        }
    }
    if (codes.empty()) codes.push_back("en");
    return codes;
}

// Unlike the language search, the first non-empty variable decides even when it is C: LC_ALL=C
// with LANG=fr_FR gives en_US.
std::string defaultLocale() {
    for (const char* name : {"LC_ALL", "LANG"}) {
        std::string value = env(name);
        if (value.empty()) continue;
        std::string id = localePart(value);
        return id.empty() ? "en_US" : id;
    }
    return "en_US";
}

// The zone name in a path such as /usr/share/zoneinfo/Europe/Paris.
std::string zoneFromPath(const std::string& path) {
    std::size_t at = path.find("zoneinfo/");
    // 9 is the length of "zoneinfo/", so the rest of the path is the zone name, here
    // "Europe/Paris".
    return at == std::string::npos ? std::string() : path.substr(at + 9);
}

// The name is not checked here; applyTimeZone passes it through knownZone, which turns an unknown
// one into UTC.
std::string defaultTimeZone() {
    std::string tz = env("TZ");
    // A leading colon is dropped, so ":Europe/Paris" and "Europe/Paris" name the same zone.
    if (!tz.empty() && tz[0] == ':') tz.erase(0, 1);
    if (!tz.empty()) return tz[0] == '/' ? zoneFromPath(tz) : tz;
    std::ifstream file("/etc/timezone");
    std::string line;
    if (file && std::getline(file, line) && !line.empty()) return line;
    std::error_code ec;
    // The error_code overload reports a missing file or one that is no link through ec instead of
    // throwing.
    auto target = std::filesystem::read_symlink("/etc/localtime", ec);
    if (!ec) {
        std::string zone = zoneFromPath(target.string());
        if (!zone.empty()) return zone;
    }
    return "UTC";
}

std::string defaultUserName() {
    // The entry belongs to the C library, which may overwrite it on a later call; returning a
    // std::string copies the name out first.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) return pw->pw_name;
    return env("USER");
}

// A zone ICU knows, with its canonical identifier; UTC for an unknown one.
std::unique_ptr<icu::TimeZone> knownZone(const std::string& identifier) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(identifier)));
    if (!zone || *zone == icu::TimeZone::getUnknown())
        zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8("UTC")));
    return zone;
}

struct Facts {
    DeviceKind kind = DeviceKind::Phone;
    bool reportsIdiom = true;
    std::string machine, model, systemName, systemVersion = "7.0";
    std::optional<std::string> userName;   // looked up when first asked (the user database is slow to read)
    bool multitasking = true;
    double scale = 2.0;
    std::vector<std::string> languages;
    std::string locale, timeZone;
};

// The mutex guards facts, which stays empty until the first access or reset.
struct DeviceState {
    std::mutex mutex;
    std::optional<Facts> facts;
};

// The state is never destroyed, so calls made from static destructors at exit still find it.
DeviceState& deviceState() {
    static auto* s = new DeviceState;
    return *s;
}

// The record keeps the identifier as it was given, not ICU's form of it.
void applyLocale(Facts& f, const std::string& identifier) {
    f.locale = identifier;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(identifier.c_str()), status);
}

// The ID is read back from the zone before release, because adoptDefault takes ownership of it. An
// unknown name is therefore recorded as UTC, matching ICU's default.
void applyTimeZone(Facts& f, const std::string& identifier) {
    auto zone = knownZone(identifier);
    std::string id;
    icu::UnicodeString name;
    zone->getID(name).toUTF8String(id);
    f.timeZone = id;
    icu::TimeZone::adoptDefault(zone.release());
}

// Runs with the state's lock held, so nothing called from here may use a Device method.
Facts defaults() {
    Facts f;
    utsname u{};
    if (::uname(&u) == 0) {
        f.machine = u.machine;
        f.systemName = u.sysname;
    } else {
        f.systemName = "Linux";
    }
    f.languages = defaultLanguages();
    applyLocale(f, defaultLocale());
    applyTimeZone(f, defaultTimeZone());
    return f;
}

// Runs `body` on the facts under the lock, making the defaults first.
template <class F>
auto withFacts(F body) {
    auto& s = deviceState();
    // The mutex is not recursive: a body that called a Device method would deadlock. The plain
    // `auto` return type makes results copies, which stay valid after the lock is released.
    std::lock_guard lock(s.mutex);
    if (!s.facts) s.facts = defaults();
    return body(*s.facts);
}

}  // namespace

DeviceKind Device::kind() { return withFacts([](Facts& f) { return f.kind; }); }
void Device::setKind(DeviceKind kind) { withFacts([&](Facts& f) { f.kind = kind; }); }

std::optional<InterfaceIdiom> Device::userInterfaceIdiom() {
    return withFacts([](Facts& f) -> std::optional<InterfaceIdiom> {
        if (!f.reportsIdiom) return std::nullopt;
        return f.kind == DeviceKind::Tablet ? InterfaceIdiom::Pad : InterfaceIdiom::Phone;
    });
}
void Device::setReportsInterfaceIdiom(bool reports) { withFacts([&](Facts& f) { f.reportsIdiom = reports; }); }

std::string Device::machine() { return withFacts([](Facts& f) { return f.machine; }); }
void Device::setMachine(const std::string& code) { withFacts([&](Facts& f) { f.machine = code; }); }

std::string Device::model() {
    return withFacts([](Facts& f) {
        // An empty name counts as unset, so setModel("") brings back the name that follows the
        // kind.
        if (!f.model.empty()) return f.model;
        return std::string(f.kind == DeviceKind::Tablet ? "iPad" : "iPhone");
    });
}
void Device::setModel(const std::string& name) { withFacts([&](Facts& f) { f.model = name; }); }

std::string Device::systemName() { return withFacts([](Facts& f) { return f.systemName; }); }
void Device::setSystemName(const std::string& name) { withFacts([&](Facts& f) { f.systemName = name; }); }
std::string Device::systemVersion() { return withFacts([](Facts& f) { return f.systemVersion; }); }
void Device::setSystemVersion(const std::string& version) {
    withFacts([&](Facts& f) { f.systemVersion = version; });
}

bool Device::multitaskingSupported() { return withFacts([](Facts& f) { return f.multitasking; }); }
void Device::setMultitaskingSupported(bool supported) { withFacts([&](Facts& f) { f.multitasking = supported; }); }

double Device::screenScale() { return withFacts([](Facts& f) { return f.scale; }); }
void Device::setScreenScale(double scale) { withFacts([&](Facts& f) { f.scale = scale; }); }

std::string Device::userName() {
    return withFacts([](Facts& f) {
        // An empty optional means not looked up yet; the result, even an empty name, is then kept
        // until setUserName or reset.
        if (!f.userName) f.userName = defaultUserName();
        return *f.userName;
    });
}
void Device::setUserName(const std::string& name) { withFacts([&](Facts& f) { f.userName = name; }); }

std::vector<std::string> Device::preferredLanguages() { return withFacts([](Facts& f) { return f.languages; }); }
void Device::setPreferredLanguages(const std::vector<std::string>& codes) {
    withFacts([&](Facts& f) { f.languages = codes; });
}

std::string Device::localeIdentifier() { return withFacts([](Facts& f) { return f.locale; }); }
void Device::setLocaleIdentifier(const std::string& identifier) {
    bool changed = withFacts([&](Facts& f) {
        std::string before = f.locale;
        applyLocale(f, identifier);
        return f.locale != before;
    });
    // Posted after withFacts has released the lock, so an observer can call Device methods, such
    // as localeIdentifier, without deadlock.
    if (changed) NotificationCenter::defaultCenter().post(kCurrentLocaleDidChangeNotification);
}

std::string Device::timeZoneIdentifier() { return withFacts([](Facts& f) { return f.timeZone; }); }
void Device::setTimeZoneIdentifier(const std::string& identifier) {
    withFacts([&](Facts& f) { applyTimeZone(f, identifier); });
}

// Builds the new record at once, which also puts ICU's locale and time zone back to the defaults.
// No locale notification is posted.
void Device::reset() {
    auto& s = deviceState();
    std::lock_guard lock(s.mutex);
    s.facts = defaults();
}

}  // namespace platform
