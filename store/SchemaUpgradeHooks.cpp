#include "store/SchemaUpgradeHooks.hpp"

#include "platform/UserDefaults.hpp"

void resetLastGoalEditStamp() {
    // The preference "lastgoaledit" of the application's preferences.
    platform::UserDefaults::standard().setInteger("lastgoaledit", 0);
}
