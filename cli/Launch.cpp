#include "cli/Launch.hpp"

#include "platform/Console.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/PZPrefs.hpp"
#include "store/PlinkoraDB.hpp"

bool launchApplication() {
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
