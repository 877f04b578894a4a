/*
 * Decides which language the interface uses and which locale applies to dates and measures, and
 * looks up the translated texts. The user's choice from PZPrefs comes before the system's first
 * preferred language; localizedString() uses the outcome on every call, so a new choice applies
 * from the next look-up. Static initialisation also hands localizedString() to the value types,
 * which therefore need no dependency on this layer.
 */
#include "shell/PZLocalization.hpp"

#include <unicode/datefmt.h>
#include <unicode/uchar.h>
#include <unicode/ulocdata.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

#include "platform/Clock.hpp"
#include "platform/Device.hpp"
#include "platform/StringTable.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/TextUtf8.hpp"
#include "values/PZValueText.hpp"

namespace {
// The value types below the shell look their visible texts up here.
[[maybe_unused]] const bool kValuesUseTheStringTables =
    (pzvalues::setTextLookup(&PZLocalization::localizedString), true);
}  // namespace

const std::vector<std::string>& PZLocalization::supportedLanguages() {
    static const std::vector<std::string> languages = {"en", "nl", "fr", "de", "ja", "it", "es", "ru"};
    return languages;
}

std::optional<std::string> PZLocalization::currentLanguage() {
    auto language = PZPrefs::userLanguage();
    if (!language || language->empty()) return std::nullopt;
    return language;
}

std::optional<std::string> PZLocalization::firstPreferredLanguage() {
    auto languages = platform::Device::preferredLanguages();
    if (languages.empty() || languages.front().empty()) return std::nullopt;
    return languages.front();
}

std::string PZLocalization::displayLanguage() {
    // The chosen language is taken without checking it against the supported list; only the
    // system's language is checked, by its whole code.
    if (auto chosen = currentLanguage()) return *chosen;
    if (auto preferred = firstPreferredLanguage()) {
        const auto& supported = supportedLanguages();
        if (std::find(supported.begin(), supported.end(), *preferred) != supported.end()) return *preferred;
    }
    return "en";
}

std::string PZLocalization::currentLocale() {
    auto language = currentLanguage();
    if (!language) language = firstPreferredLanguage();
    if (!language) return platform::Device::localeIdentifier();
    std::string upper = *language;
    // Turns "nl" into "nl_NL". The lambda takes unsigned char because toupper is undefined for
    // negative values.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return *language + "_" + upper;
}

std::string PZLocalization::currentLocaleForDates() { return platform::Device::localeIdentifier(); }

bool PZLocalization::usesMetricSystem() {
    UErrorCode status = U_ZERO_ERROR;
    UMeasurementSystem system = ulocdata_getMeasurementSystem(platform::Device::localeIdentifier().c_str(), &status);
    if (U_FAILURE(status)) return true;
    // Only UMS_SI counts, so the mixed British system answers false; a failed look-up answers
    // true.
    return system == UMS_SI;
}

bool PZLocalization::timeFormatIs24Hour() {
    icu::Locale locale(platform::Device::localeIdentifier().c_str());
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
    if (!format) return true;
    icu::UnicodeString out;
    // ICU expects milliseconds, hence the factor on the clock's seconds.
    format->format(platform::Clock::shared().now() * 1000.0, out);
    std::string text;
    out.toUTF8String(text);
    // A time like "3:05:00 PM" contains a blank, and "15:05:00" does not. The test uses the
    // Unicode property, so no-break spaces count too; decodeAt() moves i forward.
    for (std::size_t i = 0; i < text.size();)
        if (u_isUWhiteSpace(textutf8::decodeAt(text, i))) return false;
    return true;
}

std::string PZLocalization::localizedString(const std::string& englishText) {
    return platform::StringTable::localizedString(englishText, "", displayLanguage());
}
