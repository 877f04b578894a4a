#include "services/PZBadgeCountManager.hpp"

PZBadgeCountManager& PZBadgeCountManager::sharedObject() {
    static PZBadgeCountManager* manager = new PZBadgeCountManager();
    return *manager;
}
