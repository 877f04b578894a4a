/*
 * Builds the language page's two groups of rows and turns a chosen row into a stored preference.
 * The factory makes the rows, attaches the shared delegate and checks the row of the stored code;
 * after that the delegate handles each selection. The rows, the titles and the index lookup all
 * follow the order of PZLocalization::supportedLanguages(), so the three have to stay in step. An
 * empty language string stands for the system default throughout.
 */
#include "screens/notebook_settings/settings/AppLanguage.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "platform/Device.hpp"
#include "platform/NotificationCenter.hpp"
#include "shell/PZPrefs.hpp"
#include "ui/PZStyle.hpp"

namespace {

constexpr int kLanguagesGroup = 1;

// Cuts at the first hyphen or underscore, so "pt-BR" gives "pt" and "zh_Hans_CN" gives "zh"; a
// code with neither comes back whole.
std::string languageCode(const std::string& locale) {
    const auto cut = locale.find_first_of("-_");
    return cut == std::string::npos ? locale : locale.substr(0, cut);
}

// The display name of a language code in a locale, capitalized when asked.
std::string languageName(const std::string& code, const std::string& inLocale, bool capitalized) {
    icu::UnicodeString name;
    icu::Locale(code.c_str()).getDisplayLanguage(icu::Locale(inLocale.c_str()), name);
    // With a null break iterator ICU opens its standard title-case one; the locale matters because
    // casing rules differ between languages, as with the Turkish dotted i.
    if (capitalized) name.toTitle(nullptr, icu::Locale(inLocale.c_str()));
    std::string out;
    name.toUTF8String(out);
    return out;
}

std::string systemDefaultTitle(bool capitalized) {
    const std::string code = languageCode(PZLocalization::firstPreferredLanguage().value_or("en"));
    std::string format = PZLocalization::localizedString("System Default (%@)");
    const std::string name = languageName(code, PZLocalization::currentLocale(), capitalized);
    // The placeholder is filled by hand: "System Default (%@)" with "German" gives "System Default
    // (German)". A translation without the placeholder is returned unchanged.
    if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, name);
    return format;
}

class AppLanguageDelegate : public PZTableViewControllerDelegate {
public:
    bool respondsTo(Operation op) const override { return op == DidSelectRow; }
    bool pzTableViewControllerDidSelectRowWithData(PZTableViewController& screen, PZTableDataRow& row, bool) override {
        if (screen.identifier() != "UserLanguage" || !row.itemDescriptor()) return false;
        // The system-default row is built without a language, so it yields the empty string here,
        // the same value an absent preference yields on the next line.
        const std::string chosen = row.itemDescriptor()->language().value_or("");
        if (chosen == PZPrefs::userLanguage().value_or("")) return false;
        if (chosen.empty())
            PZPrefs::userLanguageRemove();
        else
            PZPrefs::setUserLanguage(chosen);
        screen.setAllUnchecked();
        row.setChecked(true);
        // Posted after the preference is written, so an observer that reads it sees the new
        // choice.
        platform::NotificationCenter::defaultCenter().post(platform::kCurrentLocaleDidChangeNotification);
        if (PZStyle::isTablet()) {
            // The qualified call skips virtual dispatch, so an override of setTitle further down
            // the hierarchy does not run.
            screen.platform::ViewController::setTitle(PZLocalization::localizedString("Language"));
            screen.updateTitles(AppLanguage::titlesForCurrentLocale());
        }
        return true;
    }
};

}  // namespace

AppLanguage::AppLanguage(std::string nibName, std::string title, Groups groups)
    : PZTableViewController(std::move(nibName), std::move(title), std::move(groups)),
      SettingsPageState("SettingsLanguage") {}

PZTableViewControllerDelegate& AppLanguage::classDelegate() {
    // Created on first use and never deleted, so the pointer given to setDelegate stays valid for
    // as long as a page exists.
    static auto* delegate = new AppLanguageDelegate();
    return *delegate;
}

PZTableViewController::Groups AppLanguage::groupListForCurrentLocale() {
    auto systemDefault = PZTableDataRow::pzTableViewRowForItemDescripter(PZItemDescriptor::pzItemDescripterWithTypeGroupID(
        PZItemKindSettingsRow, 0, systemDefaultTitle(true)));
    auto languages = std::make_shared<PZTableDataGroup>();
    // Id 0 is taken by the system-default row, so a language at position n of the supported list
    // gets id n + 1.
    std::int32_t id = 1;
    for (const auto& code : PZLocalization::supportedLanguages()) {
        auto descriptor =
            PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindSettingsRow, id++, languageName(code, code, true));
        descriptor.setLanguage(code);
        languages->addRow(PZTableDataRow::pzTableViewRowForItemDescripter(descriptor));
    }
    return {PZTableDataGroup::groupWithRowsFromArray({systemDefault}), languages};
}

std::vector<std::vector<std::string>> AppLanguage::titlesForCurrentLocale() {
    std::vector<std::string> languages;
    for (const auto& code : PZLocalization::supportedLanguages()) languages.push_back(languageName(code, code, true));
    return {{systemDefaultTitle(false)}, languages};
}

void AppLanguage::checkStoredLanguage() {
    const std::string stored = PZPrefs::userLanguage().value_or("");
    setAllUnchecked();
    if (stored.empty()) {
        selectRowAtIndexPath(platform::IndexPath::indexPathForRow(0, 0), false);
        return;
    }
    const auto& supported = PZLocalization::supportedLanguages();
    // The position found here is also the row in the languages group, since the rows were added in
    // the same order: the third supported language is row 2 of section 1.
    const auto at = std::find(supported.begin(), supported.end(), stored);
    if (at != supported.end())
        selectRowAtIndexPath(platform::IndexPath::indexPathForRow(static_cast<int>(at - supported.begin()), kLanguagesGroup),
                             false);
}

std::shared_ptr<AppLanguage> AppLanguage::appLanguageController() {
    auto page = SettingsPage::make<AppLanguage>("Language", groupListForCurrentLocale());
    // The delegate compares this identifier before acting; with another one, selections would be
    // ignored.
    page->setIdentifier("UserLanguage");
    page->setDelegate(&classDelegate());
    page->setAction(PZStyle::isTablet() ? ActionStay : ActionClose);
    page->setTableFooterText(PZLocalization::localizedString("Please contact us to assist with translating Plinkora into your language"));
    page->checkStoredLanguage();
    return page;
}
