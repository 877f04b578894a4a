#pragma once
// Facts about the device the application runs on. Each has a default read
// from the machine and its environment, and a setter so that tests choose
// their own. The locale and the time zone are also ICU's defaults: setting
// them here makes ICU formatters, calendars and collators made afterwards follow.

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Posted (on the thread that set it) when the current locale changes.
inline constexpr const char* kCurrentLocaleDidChangeNotification = "NSCurrentLocaleDidChangeNotification";

enum class DeviceKind { Phone, Tablet };
// The interface idiom a device reports, when it can report one.
enum class InterfaceIdiom { Phone, Pad };

class Device {
public:
    // Phone by default.
    static DeviceKind kind();
    static void setKind(DeviceKind kind);
    static bool isPad() { return kind() == DeviceKind::Tablet; }
    // The interface idiom: the kind's, or none on a device that cannot report
    // one (an older system). Devices report it by default.
    static std::optional<InterfaceIdiom> userInterfaceIdiom();
    static void setReportsInterfaceIdiom(bool reports);

    // The hardware code ("hw.machine"; the machine architecture by default).
    static std::string machine();
    static void setMachine(const std::string& code);
    // The model name: "iPhone" or "iPad" by kind unless set.
    static std::string model();
    static void setModel(const std::string& name);
    // The system's name (the kernel's by default) and version text
    // ("major.minor[.patch]"; "7.0", the newest system the application knows, by default).
    static std::string systemName();
    static void setSystemName(const std::string& name);
    static std::string systemVersion();
    static void setSystemVersion(const std::string& version);
    // Whether background tasks are supported (yes by default).
    static bool multitaskingSupported();
    static void setMultitaskingSupported(bool supported);
    // Points per pixel of the main screen (2 by default).
    static double screenScale();
    static void setScreenScale(double scale);
    // The user's name (the login name by default).
    static std::string userName();
    static void setUserName(const std::string& name);

    // Preferred languages, most preferred first, as codes ("en", "fr").
    // Default: LANGUAGE, else LC_ALL, LC_MESSAGES, LANG; "en" when none names one.
    static std::vector<std::string> preferredLanguages();
    static void setPreferredLanguages(const std::vector<std::string>& codes);
    // The current locale ("en_US", "fr_FR"). Default: LC_ALL, else LANG; en_US for C/POSIX or none.
    // Setting another one posts kCurrentLocaleDidChangeNotification.
    static std::string localeIdentifier();
    static void setLocaleIdentifier(const std::string& identifier);
    // The current time zone ("Europe/Paris"). Default: TZ, else the system's zone, else UTC.
    // An identifier ICU does not know is taken as UTC.
    static std::string timeZoneIdentifier();
    static void setTimeZoneIdentifier(const std::string& identifier);

    // Forgets every setting: all facts return to their defaults (tests).
    static void reset();
};

}  // namespace platform
