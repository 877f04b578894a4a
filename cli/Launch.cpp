#include "cli/Launch.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "platform/Console.hpp"
#include "platform/Font.hpp"
#include "platform/Thread.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/PZPrefs.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/SQLiteMath.hpp"
#include "values/PZDate.hpp"
#include "values/PZValueText.hpp"

namespace {

// While the main thread reads the settings, opens the database and builds
// the screens, a worker makes what the first list's rows need of ICU: the
// short date formatter (handed to the main thread), and a collator and text
// breaks of the root locale, whose data ICU then has loaded and cached.
void prepareForFirstScreen() {
    platform::WorkerThread::start("com.plinkora.launch.prepare", [] {
        pzvalues::prepareStyleFormatter(PZDate::StyleShort, PZDate::StyleNone, pzvalues::dateLocale());
        SQLiteMath::compare(icu::UnicodeString::fromUTF8("a"), icu::UnicodeString::fromUTF8("b"),
                            SQLiteMath::kCompareCaseInsensitive | SQLiteMath::kCompareNonliteral,
                            icu::Locale::getRoot());
        platform::TextMeasure::sizeWithFont("a b", platform::Font::systemFont(17));
    });
}

}  // namespace

bool launchApplication() {
    prepareForFirstScreen();
    PZPrefs::registerDefaults();
    // Read the settings file now rather than at the first setting asked for.
    platform::UserDefaults::standard().reload();
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    if (!db.isOpen()) {
        platform::Console::writeLine("Plinkora cannot start without its database.");
        return false;
    }
    return true;
}
