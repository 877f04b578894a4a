#pragma once
// The interface language (chosen in the settings, else the system's first
// preferred language when supported, else "en") and the locales for texts,
// dates and measures. Every visible text is looked up through localizedString.

#include <optional>
#include <string>
#include <vector>

class PZLocalization {
public:
    PZLocalization() = delete;

    // "en", "nl", "fr", "de", "ja", "it", "es", "ru", in this order.
    static const std::vector<std::string>& supportedLanguages();
    // The language chosen in the settings; none when empty or absent.
    static std::optional<std::string> currentLanguage();
    // The system's first preferred language; none when it lists none.
    static std::optional<std::string> firstPreferredLanguage();
    // The language of the string tables.
    static std::string displayLanguage();
    // "%@_%@" of the chosen (else first preferred) language and its upper-case
    // form; the system's current locale when there is no language at all.
    static std::string currentLocale();
    // The system's current locale (dates do not follow the interface language).
    static std::string currentLocaleForDates();
    // The system's current locale uses the metric system.
    static bool usesMetricSystem();
    // The current time in the medium time style holds no blank (no AM/PM part).
    static bool timeFormatIs24Hour();

    // The text for an English key in the display language's string table;
    // the key itself when the table has no entry.
    static std::string localizedString(const std::string& englishText);
};

// PZLocalization::localizedString, as the screens and services spell it.
inline std::string localized(const std::string& englishText) { return PZLocalization::localizedString(englishText); }
