// libFuzzer target for the keyed-archive readers of the saved navigation
// state and the recently used groups (opt-in: configure with clang and
// -DPLINKORA_FUZZ=ON, then build fuzz_archives). Each input is stored as the
// data under "RestoreStateArray" and under every recent-groups key, and read
// back as the next start reads them. Checks beyond the sanitizers:
// - the saved stack is exactly the array that reads whole, or nothing, and
//   consuming it ends restoring with animated pushes back on;
// - an array that reads archives again into data that reads back the same;
// - every recent-groups stack holds what reads whole (or nothing); reading
//   it against a database with a few groups and tags, and recording uses,
//   store stacks that read back whole.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "navigation/AppState.hpp"
#include "navigation/MostRecentlyUsedPrefs.hpp"
#include "fuzz/FuzzFolders.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/UserObjects.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/Tag.hpp"

namespace {

const char* const kRecentKeys[] = {"MostRecentlyUsedFolders",   "MostRecentlyUsedContexts", "MostRecentlyUsedGoals",
                                   "MostRecentlyUsedLocations", "MostRecentlyUsedTags",     "MostrecentlyUsedSavedSearch"};
const std::int32_t kRecentTypes[] = {1, 4097, 2, 3, 15, 10, 117};

// Two items read the same: equal fields, a date within a microsecond (libplist
// hands dates out cut to whole microseconds).
bool same(const StateItem& a, const StateItem& b) { return a == b; }
bool same(const UsedItem& a, const UsedItem& b) {
    if (a.rowid() != b.rowid() || a.title() != b.title() || a.usedCount() != b.usedCount() || a.type() != b.type())
        return false;
    if (a.lastUsed().has_value() != b.lastUsed().has_value()) return false;
    return !a.lastUsed() || std::fabs(a.lastUsed()->secondsSince1970 - b.lastUsed()->secondsSince1970) <= 1.5e-6;
}

template <class T>
void checkRoundTrip(const std::optional<std::vector<T>>& read) {
    if (!read) return;
    auto again = UserObjects::unarchiveArray<T>(UserObjects::archivedArray(*read));
    if (!again || again->size() != read->size()) __builtin_trap();
    for (std::size_t i = 0; i < read->size(); ++i)
        if (!same((*again)[i], (*read)[i])) __builtin_trap();
}

void checkSavedStack(const platform::Data& data) {
    AppState& state = AppState::sharedAppState();
    state.clearRestore();
    platform::UserDefaults::standard().setObject(AppState::kRestoreStateKey, platform::Value(data));
    state.resetRestore();
    auto read = UserObjects::unarchiveArray<StateItem>(data);
    if (!data.bytes.empty() && state.restoreStack() != read.value_or(std::vector<StateItem>())) __builtin_trap();
    checkRoundTrip(read);
    while (state.popNextRestoreState()) {
    }
    if (state.restoring() || !state.shouldAnimateControllerPushes()) __builtin_trap();
}

void checkRecentStacks(const platform::Data& data) {
    for (const char* key : kRecentKeys) platform::UserDefaults::standard().setObject(key, platform::Value(data));
    MostRecentlyUsedPrefs& recent = MostRecentlyUsedPrefs::sharedObject();
    recent.reset();
    auto read = UserObjects::unarchiveArray<UsedItem>(data);
    checkRoundTrip(read);
    const std::size_t expected = data.bytes.empty() || !read ? 0 : read->size();
    for (const char* key : kRecentKeys)
        if (recent.heldStack(key).size() != expected) __builtin_trap();
    for (std::int32_t type : kRecentTypes)
        if (!recent.mostRecentlyUsedGroupsOfType(type)) __builtin_trap();
    recent.removeDeletedTags();
    recent.setUsedGroupOfType(1, 1);
    recent.setUsedTag("home");
    // What a use stores reads back whole.
    if (!MostRecentlyUsedPrefs::stackForKey("MostRecentlyUsedFolders")) __builtin_trap();
    if (!MostRecentlyUsedPrefs::stackForKey("MostRecentlyUsedTags")) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzfolders::setUp("fuzz-archives");
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    if (!db.isOpen()) __builtin_trap();
    for (const char* sql : {"INSERT INTO folders (pk, name) VALUES (1, 'Work')",
                            "INSERT INTO folders (pk, name, archived) VALUES (2, 'Old', 1)",
                            "INSERT INTO contexts (pk, name) VALUES (3, 'Home')",
                            "INSERT INTO goals (pk, name) VALUES (4, 'Health')",
                            "INSERT INTO tasks (title, tag) VALUES ('milk', 'shop, home')"})
        db.executeSQL(sql);
    Tag::rebuildTagList();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const platform::Data data{std::vector<std::uint8_t>(bytes, bytes + size)};
    checkSavedStack(data);
    checkRecentStacks(data);
    return 0;
}
