// The synchronisation runs: the full sync and the single-task and single-page syncs.
#include "sync/Network.hpp"

bool Network::synchronize() { return false; }
bool Network::getAccountInfo() { return false; }
void Network::updateAssignableUsers() {}
std::int32_t Network::smallSync(std::int32_t) { return 0; }
std::int32_t Network::smallNoteSync(std::int32_t) { return 0; }
std::int32_t Network::addOrEdit(std::int32_t) { return 0; }
std::int32_t Network::noteAddOrEdit(std::int32_t) { return 0; }
void Network::handleSyncFailure() { sendGroupsForFailReason(failReason_); }
