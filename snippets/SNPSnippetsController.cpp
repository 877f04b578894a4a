/*
 * Holds the list of snippet groups and the settings dictionary they are stored in, and finds the
 * snippets whose abbreviation ends a typed text. Loading reads the dictionary once, turns older
 * lists into group and snippet forms, then builds the groups from those forms; saving goes the
 * other way and writes the groups' forms back into the dictionary. One recursive mutex guards this
 * state, and a transaction keeps it locked from its begin to its completion, so both must run on
 * the same thread. A look-up works on a copy of the group list, asks each group for its best match
 * and keeps the longest ones.
 */
#include "snippets/SNPSnippetsController.hpp"

#include <algorithm>
#include <exception>
#include <unordered_map>
#include <unordered_set>

#include "platform/AtomicFile.hpp"
#include "platform/Console.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Pasteboard.hpp"
#include "platform/Paths.hpp"
#include "platform/TextInput.hpp"
#include "shell/UserObjects.hpp"
#include "snippets/SNPDictionary.hpp"
#include "snippets/SNPLogging.hpp"
#include "snippets/SNPSnippet.hpp"
#include "snippets/SNPSnippetGroup.hpp"
#include "snippets/SNPText.hpp"

namespace {

// Class name written into a date archive and expected when one is read back; archivedDate and
// dateFromArchive must agree on it and on the field "date".
const char* const kDateArchiveClass = "Date";

// A snippet settings file of the bundle, read only where the bundle is trusted (platform::Paths).
std::optional<platform::Value> bundleDictionary(const std::string& name) {
    auto bytes = platform::Paths::contentsOfResource(name, SNPSnippetsController::kResourceType);
    if (!bytes) return std::nullopt;
    return SNPDictionary::deeplyMutableDictionaryWithData(platform::Data{std::move(*bytes)});
}

}  // namespace

// The instance is created on the first call, which C++ makes thread-safe for a local static. It is
// never deleted, so code that runs during process exit can still use it.
SNPSnippetsController& SNPSnippetsController::snippetsController() {
    static SNPSnippetsController* shared = new SNPSnippetsController();
    return *shared;
}

// --- settings -------------------------------------------------------------------

std::shared_ptr<platform::Value> SNPSnippetsController::settings(const platform::Value* fallback) {
    // The mutex is recursive because methods that hold it call each other:
    // copySettingsFromMobileDevice, called below, takes it again.
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    // Once a dictionary is held, it is returned as it is and `fallback` is not looked at;
    // clearSettings or reset must come first for a new read.
    if (settings_) return settings_;
    // While this is set, saveTo without a dictionary of its own returns false. It would otherwise
    // call back into settings() before settings_ is filled and start a second read.
    readingSettings_ = true;
    platform::Value read = copySettingsFromMobileDevice();
    // Neither the pasteboard nor the first default file gave any setting.
    if (!read.isDictionary() || read.count() == 0) {
        std::optional<platform::Value> other;
        // A given fallback takes the place of the bundle's "SNPDefaultSettings"; that resource is
        // tried only when the caller gives none.
        if (fallback)
            other = SNPDictionary::deeplyMutableCopy(*fallback);
        else
            other = bundleDictionary("SNPDefaultSettings");
        if (other) read = std::move(*other);
    }
    // Whatever was read, settings_ ends up holding a dictionary, which singleValueNoSave relies on
    // when it changes the value in place.
    if (!read.isDictionary()) {
        SNPLogging::log("Cannot even access default settings -- something is wrong!");
        read = platform::Value(platform::Dictionary{});
    }
    readingSettings_ = false;
    settings_ = std::make_shared<platform::Value>(std::move(read));
    return settings_;
}

void SNPSnippetsController::setSettings(const platform::Value& settings) {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    // A value that is no dictionary is stored as an empty one. The new object replaces the old
    // pointer, so a caller still holding an earlier result of settings() keeps the old dictionary
    // and does not see this one. The groups are not rebuilt here.
    settings_ = std::make_shared<platform::Value>(settings.isDictionary() ? settings
                                                                          : platform::Value(platform::Dictionary{}));
}

void SNPSnippetsController::clearSettings() {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    // Only the cached dictionary goes; the groups stay, and the next call of settings() reads
    // everything anew.
    settings_.reset();
}

std::optional<platform::Date> SNPSnippetsController::settingsLastLoaded() const {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    return settingsLastLoaded_;
}

void SNPSnippetsController::setSettingsLastLoaded(std::optional<platform::Date> date) {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    settingsLastLoaded_ = date;
}

namespace {

// The first text in a value longer than the bound: its length and the key it stands under.
std::optional<std::pair<long, std::string>> overlongText(const platform::Value& value, const std::string& key) {
    // The bound counts UTF-16 units, but the byte length is checked first because it is cheap and
    // never smaller: "é" is two bytes and one unit, a character of four bytes is two units. Only a
    // text with more bytes than the bound needs the exact count.
    if (value.isString()) {
        // A text with fewer bytes than the bound has fewer UTF-16 units too.
        if (value.string().size() <= static_cast<std::size_t>(SNPSnippetsController::kMostTextLength)) return std::nullopt;
        long length = platform::TextInput::utf16Length(value.string());
        if (length > SNPSnippetsController::kMostTextLength) return std::make_pair(length, key);
    } else if (value.isArray()) {
        // Elements have no key of their own, so a text inside an array is reported under the key
        // of the array.
        for (const platform::Value& element : value.array())
            if (auto found = overlongText(element, key)) return found;
    } else if (value.isDictionary()) {
        for (const auto& [name, element] : value.dictionary()) {
            // The keys are texts too and are held to the same bound; a key that is too long is
            // reported under itself.
            if (auto found = overlongText(platform::Value(name), name)) return found;
            if (auto found = overlongText(element, name)) return found;
        }
    }
    return std::nullopt;
}

}  // namespace

// An empty answer means the settings can be used. `settings` is filled only in that case and is
// left untouched by every refusal; it may be null when only the verdict is wanted.
std::string SNPSnippetsController::unusableSettingsReason(const std::string& bytes, platform::Value* settings) {
    // The size is checked before parsing, so an oversized text costs no parse. A text of exactly
    // kMostSettingsBytes still passes.
    if (bytes.size() > kMostSettingsBytes)
        return "the settings are too large (" + std::to_string(bytes.size()) + " bytes; at most " +
               std::to_string(kMostSettingsBytes) + ")";
    platform::Error error;
    bool repaired = false;
    auto parsed = platform::Value::fromPropertyList(bytes, &error, &repaired);
    if (!parsed) return "the settings are no property list (" + error.localizedDescription() + ")";
    if (!parsed->isDictionary()) return "the settings are no dictionary";
    // The parser can succeed by repairing bad text. Such a result is refused all the same, since
    // its contents differ from what was stored.
    if (repaired) return "the settings hold text that is not UTF-8";
    // The search starts with an empty key, so the message leaves out the "under" part when the
    // text found stands under no key.
    if (auto text = overlongText(*parsed, ""))
        return "a text of the settings" + (text->second.empty() ? std::string() : " under \"" + text->second + "\"") +
               " is too large (" + std::to_string(text->first) + " characters; at most " +
               std::to_string(kMostTextLength) + ")";
    if (settings) *settings = std::move(*parsed);
    return {};
}

namespace {

// Shared settings a launch cannot use are set aside, so that no later
// launch meets them again, and the console says so.
void setAsideSharedSettings(const std::string& why) {
    auto aside = platform::Pasteboard::setAside(SNPSnippetsController::kSettingsPasteboard, ".unusable");
    platform::Console::writeLine("The shared snippet settings cannot be used: " + why +
                                 (aside ? "; they are set aside as " + *aside : std::string()) + ".");
}

}  // namespace

// Tries the shared pasteboard, then the bundle's "Default" resource, and ends with an empty
// dictionary. Each way out stamps settingsLastLoaded_, so the stamp tells when a read took place
// and not whether it found anything.
platform::Value SNPSnippetsController::copySettingsFromMobileDevice() {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    if (auto board = platform::Pasteboard::withName(kSettingsPasteboard, true)) {
        std::optional<std::string> text = board->string();
        // A missing or empty text is no error: it leads straight to the defaults, with nothing
        // logged or set aside.
        if (text && !text->empty()) {
            platform::Value parsed;
            const std::string why = unusableSettingsReason(*text, &parsed);
            if (why.empty()) {
                settingsLastLoaded_ = platform::Date::now();
                return parsed;
            }
            SNPLogging::log("Error creating settings dictionary from pasteboard");
            setAsideSharedSettings(why);
        }
    }
    if (auto defaults = bundleDictionary("Default")) {
        saveSettingsToMobileDevice(*defaults, false);
        settingsLastLoaded_ = platform::Date::now();
        return std::move(*defaults);
    }
    settingsLastLoaded_ = platform::Date::now();
    return platform::Value(platform::Dictionary{});
}

bool SNPSnippetsController::saveSettingsToMobileDevice(const platform::Value& settings, bool) {
    std::string text = settings.toXMLPropertyList();
    if (text.empty()) SNPLogging::log("create settings error: (no property-list text)");
    return true;
}

// With a null `settings` the controller's own dictionary is used. In either case the dictionary is
// changed: once groups have been loaded, its "groupsTE2" and "snippetsTE2" are replaced by the
// forms of the present groups. A file is written only when a path is given.
bool SNPSnippetsController::saveTo(platform::Value* settings, const std::string& optionalFilePath) {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    // Shares ownership of the controller's dictionary for as long as `target` points to it.
    std::shared_ptr<platform::Value> keep;
    platform::Value* target = settings;
    if (!target) {
        if (readingSettings_) return false;
        keep = this->settings();
        target = keep.get();
    }
    try {
        // Before the groups were ever loaded there is nothing to write back:
        // the settings' own lists are kept.
        if (loadedOnce_) {
            // Snippets go into one flat list in group order. On loading, buildGroupsLocked puts
            // them back into their groups by the identifiers that each group form lists.
            platform::Array groupForms, snippetForms;
            for (const auto& g : snippetGroups_) {
                groupForms.push_back(g->plist());
                for (const auto& s : g->snippets()) snippetForms.push_back(s->plist());
            }
            platform::Dictionary& d = target->mutableDictionary();
            d["groupsTE2"] = std::move(groupForms);
            d["snippetsTE2"] = std::move(snippetForms);
        }
        bool ok = saveSettingsToMobileDevice(*target, false);
        if (ok && !optionalFilePath.empty()) {
            platform::Error error;
            // Mode 0600 lets only the owning user read and write the file.
            ok = platform::AtomicFile::write(optionalFilePath, target->toXMLPropertyList(), 0600, &error);
            if (!ok) SNPLogging::log("create settings error: " + error.description());
        }
        return ok;
    } catch (const std::exception& e) {
        // An exception from building or writing the forms becomes a false result, so a caller that
        // completes a transaction still gets to release the lock.
        SNPLogging::logException("Exception while saving settings: %@, %@ %@", e);
        return false;
    }
}

void SNPSnippetsController::markSettingsAsUpdated() {
    auto board = platform::Pasteboard::withName(kSettingsUpdatedPasteboard, true);
    if (!board) return;
    board->setPersistent(true);
    board->setData(archivedDate(platform::Date::now()), kArchivedDateType);
}

platform::Data SNPSnippetsController::archivedDate(platform::Date date) {
    // The date is wrapped as the single field "date" of an archived object, the shape
    // dateFromArchive takes apart again.
    return UserObjects::archivedData(kDateArchiveClass, platform::Value(platform::Dictionary{{"date", date}}));
}

std::optional<platform::Date> SNPSnippetsController::dateFromArchive(const platform::Data& data) {
    auto fields = UserObjects::unarchive(data, kDateArchiveClass);
    if (!fields) return std::nullopt;
    return SNPDictionary::dateForKey(*fields, "date");
}

std::string SNPSnippetsController::settingsURL() { return "file://" + platform::Paths::documents() + "/Settings.snipora"; }

std::string SNPSnippetsController::dropboxURL() {
    return "file://" + platform::Paths::documents() + "/Settings from Dropbox.snipora";
}

std::string SNPSnippetsController::groupsProxyURL() { return "file://" + platform::Paths::documents() + "/Groups.proxy"; }

// --- loading --------------------------------------------------------------------------

void SNPSnippetsController::convertTrailingControls(SNPSnippet& snippet) {
    const std::string& text = snippet.plainText();
    if (snptext::endsWith(text, "%-")) snippet.setShouldAbandonDelimiter(true);
    if (snptext::endsWith(text, "%+")) snippet.setShouldRetainDelimiter(true);
    std::string rest = snippet.plainSnippetReplacementSimplifying(0);
    // A "%|" anywhere in the text rules out the conversion of trailing keys; the delimiter flags
    // set above remain.
    if (rest.find("%|") != std::string::npos) return;
    std::vector<std::string> peeled;
    // Takes one two-character mark off the end at a time. With "Hi%<%<%^" the passes collect "^",
    // "<", "<" and leave "Hi", so `peeled` holds the keys last first.
    while (rest.size() >= 2 && rest[rest.size() - 2] == '%') {
        char key = rest.back();
        if (key != '<' && key != '>' && key != '^' && key != 'v') break;
        if (rest.size() >= 3 && rest[rest.size() - 3] == '%') break;  // "%%<" is a literal
        peeled.emplace_back(1, key);
        rest.resize(rest.size() - 2);
    }
    if (peeled.empty()) return;
    // The keys go back in the order they were typed, so that loading never
    // changes the text.
    std::string rebuilt = rest;
    // Walking `peeled` backwards restores the typed order: "^", "<", "<" becomes "%<%<%^" again.
    for (auto it = peeled.rbegin(); it != peeled.rend(); ++it) rebuilt += "%" + *it;
    // The delimiter marks go back after the keys. The flag counts here and not the old ending, so
    // a snippet that importSnippets marked beforehand gains a "%-" even if its text had none,
    // provided a key was peeled.
    if (snippet.shouldAbandonDelimiter()) rebuilt += "%-";
    if (snippet.shouldRetainDelimiter()) rebuilt += "%+";
    snippet.setCursor(std::move(peeled));
    snippet.setPlainText(rebuilt);
}

// Rebuilds the groups from the settings and answers whether there is at least one. `from` serves
// only as the fallback of settings(), so it has no effect when a dictionary is already held or the
// regular read gives one with entries.
bool SNPSnippetsController::loadExceptNonRestorablesFrom(const platform::Value* from) {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    snippetGroups_.clear();
    // From here on saveTo writes the groups' forms over the stored lists; before it, an empty
    // group list only means that nothing was loaded yet.
    loadedOnce_ = true;
    try {
        std::shared_ptr<platform::Value> settings = this->settings(from);
        // The conversion leaves this date behind, so it runs once for a given dictionary. It must
        // come before buildGroupsLocked, which reads the lists it extends.
        if (!SNPDictionary::dateForKey(*settings, "Snippets Imported")) convertOlderListsLocked(*settings);
        buildGroupsLocked(*settings);
        treeController();  // no settings editor here
    } catch (const std::exception& e) {
        SNPLogging::logException("Encountered exception loading snippet settings: %@, %@ %@", e);
    }
    return !snippetGroups_.empty();
}

// Turns the older "Snippets" and "Remote Snippets" lists into two groups with fixed identifiers
// and adds their forms to the current lists. The group objects made here are temporary;
// buildGroupsLocked makes the lasting ones from the forms. The caller holds the lock.
void SNPSnippetsController::convertOlderListsLocked(platform::Value& settings) {
    const std::int64_t expansionMode = SNPDictionary::integerForKey(settings, "Expander Mode");
    const bool canSelectWords = !SNPDictionary::boolForKey(settings, "Always Select By Character");
    GroupList converted;
    struct Source {
        const char* key;
        const char* uuid;
        const char* name;
        bool readOnly;
    };
    for (const Source& source : {Source{"Snippets", kConvertedSnippetsGroupUUID, "Snipora Snippets", false},
                                 Source{"Remote Snippets", kConvertedRemoteGroupUUID, "Additional Snippets", true}}) {
        // `entries` points into `settings`, so the dictionary is left unchanged until both lists
        // have been imported.
        const platform::Array* entries = SNPDictionary::arrayForKey(settings, source.key);
        if (!entries || entries->empty()) continue;
        auto group = SNPSnippetGroup::group();
        group->setName(snptext::localized(source.name));
        group->setUuidString(source.uuid);
        group->setWritable(!source.readOnly);
        // The group joins the store before its snippets are imported, because importSnippets
        // judges each one with hasValidSnippetFor, which searches the groups of the store.
        snippetGroups_.push_back(group);
        importSnippets(*entries, *group, source.readOnly, expansionMode, canSelectWords);
        converted.push_back(group);
    }
    platform::Dictionary& d = settings.mutableDictionary();
    // The date is set even when there was nothing to convert, so an installation without older
    // lists is not examined again.
    d["Snippets Imported"] = platform::Date::now();
    // The converted groups are kept: their forms join the group and snippet
    // lists the groups are built from (a group already listed stays as it is).
    if (!converted.empty()) {
        if (!d["groupsTE2"].isArray()) d["groupsTE2"] = platform::Array{};
        if (!d["snippetsTE2"].isArray()) d["snippetsTE2"] = platform::Array{};
        platform::Array& groupForms = d["groupsTE2"].mutableArray();
        platform::Array& snippetForms = d["snippetsTE2"].mutableArray();
        for (const auto& group : converted) {
            // The fixed identifiers make a repeated conversion recognisable: if a group with the
            // same identifier is already listed, neither its form nor its snippets are added a
            // second time.
            bool listed = std::any_of(groupForms.begin(), groupForms.end(), [&](const platform::Value& form) {
                return form["uuidString"].isString() && form["uuidString"].string() == group->uuidString();
            });
            if (listed) continue;
            groupForms.push_back(group->plist());
            for (const auto& s : group->snippets()) snippetForms.push_back(s->plist());
        }
    }
    // Leaves the list empty for buildGroupsLocked, which appends to it; otherwise each converted
    // group would be there twice.
    snippetGroups_.clear();
}

// Builds all snippets first, keyed by identifier, then lets each group pick its members in the
// order of its own identifier list. Does nothing if either list is missing or both are empty. The
// caller holds the lock and has emptied snippetGroups_.
void SNPSnippetsController::buildGroupsLocked(const platform::Value& settings) {
    const platform::Array* groupForms = SNPDictionary::arrayForKey(settings, "groupsTE2");
    const platform::Array* snippetForms = SNPDictionary::arrayForKey(settings, "snippetsTE2");
    if (!groupForms || !snippetForms || (groupForms->empty() && snippetForms->empty())) return;
    std::unordered_map<std::string, std::shared_ptr<SNPSnippet>> table;
    for (const platform::Value& form : *snippetForms) {
        if (!form.isDictionary()) continue;
        auto snippet = SNPSnippet::fromPlist(form);
        snippet->clearZeroCharacters();
        // The stored flag is dropped so that the ending of the text alone decides; the next call
        // sets it again for a text that ends with "%-".
        snippet->setShouldAbandonDelimiter(false);
        convertTrailingControls(*snippet);
        // If two forms share an identifier, the later one replaces the earlier.
        table[snippet->uuidString()] = snippet;
    }
    std::unordered_set<const SNPSnippet*> claimed;
    for (const platform::Value& form : *groupForms) {
        if (!form.isDictionary()) continue;
        auto group = SNPSnippetGroup::fromPlist(form);
        snippetGroups_.push_back(group);
        SNPSnippetGroup::SnippetList members;
        for (const std::string& id : group->snippetUUIDs()) {
            auto it = table.find(id);
            // Unknown identifiers are skipped, and a snippet goes to the first group that names
            // it, since it can belong to one group only. With groups listing A, B and B, C, the
            // second gets just C. A snippet named by no group does not enter the store.
            if (it == table.end() || !claimed.insert(it->second.get()).second) continue;
            members.push_back(it->second);
        }
        // Setting the whole list at once lets the group take in its members and rebuild its
        // abbreviation caches a single time.
        group->setSnippets(std::move(members));
    }
    if (SNPFakeTreeController* tree = treeController()) tree->setContent(snippetGroups_);
}

// --- groups ------------------------------------------------------------------------------

SNPSnippetsController::GroupList SNPSnippetsController::snippetGroups() const {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    // Returns a copy, so callers can walk the list without the lock while others add or remove
    // groups. The groups themselves are shared, not copied.
    return snippetGroups_;
}

// Despite its name this replaces the whole group list, not a filtered part of it.
void SNPSnippetsController::setFilteredSnippetGroups(GroupList groups) {
    {
        std::lock_guard<std::recursive_mutex> lock(transactionLock_);
        // Null entries are removed because the loops over snippetGroups_ use each pointer without
        // checking it.
        groups.erase(std::remove(groups.begin(), groups.end(), nullptr), groups.end());
        snippetGroups_ = std::move(groups);
    }
    // Posted after the block has released its lock, so observers do not run under the lock taken
    // here; a caller inside a transaction still holds its own.
    announceGroupsChanged();
}

SNPSnippetsController::SnippetList SNPSnippetsController::allSnippets() const {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    SnippetList all;
    for (const auto& g : snippetGroups_) all.insert(all.end(), g->snippets().begin(), g->snippets().end());
    return all;
}

void SNPSnippetsController::appendGroup(const std::shared_ptr<SNPSnippetGroup>& group) {
    if (!group) return;
    {
        std::lock_guard<std::recursive_mutex> lock(transactionLock_);
        snippetGroups_.push_back(group);
    }
    announceGroupsChanged();
}

void SNPSnippetsController::announceGroupsChanged() {
    platform::NotificationCenter::defaultCenter().post(kFilteredSnippetGroupsDidChangeNotification, this);
}

std::shared_ptr<SNPSnippetGroup> SNPSnippetsController::groupByUUID(const std::string& uuid) const {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    for (const auto& g : snippetGroups_)
        if (g->uuidString() == uuid) return g;
    return nullptr;
}

std::shared_ptr<SNPSnippet> SNPSnippetsController::snippetByUUID(const std::string& uuid) const {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    std::shared_ptr<SNPSnippet> found;
    for (const auto& g : snippetGroups_)
        for (const auto& s : g->snippets())
            if (s->uuidString() == uuid) {
                found = s;
                // Leaves only the inner loop. Within a group the first match counts, but a match
                // in a later group replaces it.
                break;
            }
    return found;
}

bool SNPSnippetsController::removeSnippetWithUUID(const std::string& uuid) {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    bool removed = false;
    for (const auto& g : snippetGroups_) {
        // The matches are gathered first because removeSnippet changes the very list being walked.
        // The shared pointers also keep each snippet alive while it is taken out.
        std::vector<std::shared_ptr<SNPSnippet>> matching;
        for (const auto& s : g->snippets())
            if (s->uuidString() == uuid) matching.push_back(s);
        // removeSnippet stands on the left of the "or" so that it runs for each match, even after
        // one has already succeeded.
        for (const auto& s : matching) removed = g->removeSnippet(*s) || removed;
    }
    return removed;
}

bool SNPSnippetsController::removeGroupWithUUID(const std::string& uuid) {
    bool removed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(transactionLock_);
        auto it = std::remove_if(snippetGroups_.begin(), snippetGroups_.end(),
                                 [&](const auto& g) { return g->uuidString() == uuid; });
        // Must be read before the erase, which invalidates the iterator.
        removed = it != snippetGroups_.end();
        snippetGroups_.erase(it, snippetGroups_.end());
    }
    if (removed) announceGroupsChanged();
    return removed;
}

bool SNPSnippetsController::deleteGroup(const SNPSnippetGroup& group) {
    // A copy is needed: the store may hold the last reference to the group, and the identifier is
    // still being compared while groups are dropped from the list.
    std::string uuid = group.uuidString();
    bool removed = removeGroupWithUUID(uuid);
    // Saves whether or not a group was found.
    implicitTransactionSave();
    return removed;
}

void SNPSnippetsController::redoCaches() {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    for (const auto& g : snippetGroups_) g->redoCaches();
}

// --- look-up ----------------------------------------------------------------------------------

std::size_t SNPSnippetsController::lookBehind() const {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    std::size_t longest = 0;
    for (const auto& g : snippetGroups_) longest = std::max(longest, g->longestAbbreviationLength());
    // Adds the boundary character and the context for lower-casing to the longest key: a longest
    // key of 5 characters gives 5 + 1 + 16 = 22, and an empty store still gives 17.
    return SNPTypedTail::lookBehindOf(longest);
}

SNPSnippetsController::SnippetList SNPSnippetsController::snippetsForAbbreviation(const std::string& whole) const {
    if (whole.empty()) return {};
    // The longest key and the matches come from this one copy of the list, so a group added
    // meanwhile cannot give a key longer than `longest`.
    GroupList groups = snippetGroups();
    std::size_t longest = 0;
    for (const auto& g : groups) longest = std::max(longest, g->longestAbbreviationLength());
    if (longest == 0) return {};
    // No suffix of the typed text is built: each group compares, from the
    // text's end, only its keys that end with the text's last byte, so a
    // key that is longer than the text or differs near its end costs next
    // to nothing, and the text is lower-cased only as far back as the
    // case-insensitive keys so compared need.
    SNPTypedTail typed(whole, longest);
    SnippetList answers;
    for (const auto& g : groups)
        if (auto s = g->snippetForAbbreviation(typed)) answers.push_back(s);
    if (answers.empty()) return {};
    // Each group has given at most one answer. Only those with the longest abbreviation stay, in
    // group order: if three groups answer for "xbtw" with "btw", "tw" and "BTW", the first and
    // third are returned.
    std::size_t longestAnswer = 0;
    std::vector<std::size_t> lengths;
    for (const auto& s : answers) {
        lengths.push_back(snptext::length(s->abbreviation()));
        longestAnswer = std::max(longestAnswer, lengths.back());
    }
    SnippetList result;
    for (std::size_t i = 0; i < answers.size(); ++i)
        if (lengths[i] == longestAnswer) result.push_back(answers[i]);
    return result;
}

bool SNPSnippetsController::hasValidSnippetFor(const std::string& text) const {
    // A text of a single character is never valid, nor is one that contains a delimiter. The cheap
    // checks come first, so the look-up runs only when they pass.
    return snptext::length(text) > 1 && !snptext::containsDelimiter(text) && !snippetsForAbbreviation(text).empty();
}

// --- filter and order -------------------------------------------------------------------------

void SNPSnippetsController::setFilter(const std::string& filter) {
    {
        std::lock_guard<std::recursive_mutex> lock(transactionLock_);
        currentFilter_ = filter;
        for (const auto& g : snippetGroups_) g->setFilter(filter);
    }
    announceGroupsChanged();
}

std::string SNPSnippetsController::filter() const {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    return currentFilter_;
}

void SNPSnippetsController::setSortDescriptors(std::vector<SNPSortDescriptor> descriptors) {
    {
        std::lock_guard<std::recursive_mutex> lock(transactionLock_);
        currentSortDescriptors_ = std::move(descriptors);
        // The groups keep their filtered lists already sorted, so a new order shows only after
        // those lists are dropped and made again.
        for (const auto& g : snippetGroups_) g->setFilter(g->filter());  // drops the sorted lists
    }
    announceGroupsChanged();
}

std::vector<SNPSortDescriptor> SNPSnippetsController::sortDescriptors() const {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    return currentSortDescriptors_;
}

// --- settings access --------------------------------------------------------------------------

platform::Value SNPSnippetsController::valueForSetting(const std::string& key) { return (*settings())[key]; }

bool SNPSnippetsController::boolForSetting(const std::string& key) {
    return SNPDictionary::boolForKey(*settings(), key, false);
}

bool SNPSnippetsController::boolForDefaultYesSetting(const std::string& key) {
    return SNPDictionary::boolForKey(*settings(), key, true);
}

std::int64_t SNPSnippetsController::integerForSetting(const std::string& key) {
    return SNPDictionary::integerForKey(*settings(), key, 0);
}

std::int32_t SNPSnippetsController::defaultAbbreviationMode() {
    // Clamping before the cast keeps an out-of-range setting from wrapping: 5,000,000,000 becomes
    // 2,147,483,647 instead of 705,032,704.
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(integerForSetting("Default Abbreviation Mode"), INT32_MIN, INT32_MAX));
}

void SNPSnippetsController::setValue(const platform::Value& value, const std::string& key) {
    singleValueNoSave(value, key);
    // Outside a transaction each change is saved at once; inside one, the save is left to the
    // completion, so several changes share it.
    if (!isWithinTransaction()) implicitTransactionSave();
}

// --- transactions --------------------------------------------------------------------------------

void SNPSnippetsController::beginSettingsTransaction() {
    // The lock outlives this method and is released by the matching completion. Until then other
    // threads wait at each method that takes it. Transactions may nest, as the mutex is recursive
    // and the level counts them.
    transactionLock_.lock();
    ++transactionLevel_;
    lastTransactionTime_ = platform::Date::now();
}

void SNPSnippetsController::completeTransactionSaveAndNotify(bool) {
    // Takes the lock once more for the length of the call. After a single begin the count is 2
    // here; the explicit unlock brings it to 1 and the guard's end to 0. Another thread's call
    // waits here until the open transaction is over.
    std::lock_guard<std::recursive_mutex> hold(transactionLock_);
    // Without a begin there is no extra lock to give back, so the method leaves before the unlock
    // below.
    if (transactionLevel_ <= 0) {
        SNPLogging::log("Settings transaction completed without one begun");
        return;
    }
    // A failed save is only logged; the transaction ends all the same, as the lock would otherwise
    // stay held.
    if (!saveTo(nullptr)) SNPLogging::log("Failed to save settings!");
    lastTransactionTime_.reset();
    --transactionLevel_;
    transactionLock_.unlock();
}

void SNPSnippetsController::completeTransactionNoSave() {
    std::lock_guard<std::recursive_mutex> hold(transactionLock_);
    if (transactionLevel_ <= 0) {
        SNPLogging::log("Settings transaction completed without one begun");
        return;
    }
    // Unlike the saving completion, this leaves lastTransactionTime_ as it was, so
    // recentTransactionTimestamp still gives the time of the latest begin.
    --transactionLevel_;
    transactionLock_.unlock();
}

void SNPSnippetsController::implicitTransactionSave() {
    beginSettingsTransaction();
    completeTransactionSaveAndNotify(true);
}

bool SNPSnippetsController::isWithinTransaction() const {
    // Another thread's transaction holds this lock, so the call waits for it to end. A true answer
    // therefore means that the calling thread itself is inside a transaction.
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    return transactionLevel_ > 0;
}

std::optional<platform::Date> SNPSnippetsController::recentTransactionTimestamp() const {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    return lastTransactionTime_;
}

// Takes the lock without raising the transaction level, so a setValue made under it still saves at
// once. Needs one unlockSettingsNotifying on the same thread.
void SNPSnippetsController::lockSettings() { transactionLock_.lock(); }

void SNPSnippetsController::unlockSettingsNotifying(bool) { transactionLock_.unlock(); }

void SNPSnippetsController::singleValueSaving(const platform::Value& value, const std::string& key,
                                             const char* failure, bool notify) {
    beginSettingsTransaction();
    try {
        // The transaction is already open, so setValue changes the dictionary without saving, and
        // the completion below saves once. Exceptions are caught so that the completion, and with
        // it the unlock, is reached.
        setValue(value, key);
    } catch (const std::exception& e) {
        SNPLogging::logException(failure, e);
    }
    completeTransactionSaveAndNotify(notify);
}

void SNPSnippetsController::singleValueTransaction(const platform::Value& value, const std::string& key, bool notify) {
    singleValueSaving(value, key, "Encountered singleValueTransaction exception: %@, %@ %@", notify);
}

void SNPSnippetsController::singleValueNoNotifyTransaction(const platform::Value& value, const std::string& key) {
    singleValueSaving(value, key, "Encountered singleValueNoNotifyTransaction exception: %@, %@ %@", false);
}

void SNPSnippetsController::singleValueTransientTransaction(const platform::Value& value, const std::string& key) {
    singleValueSaving(value, key, "Encountered singleValueTransientTransaction exception: %@, %@ %@", false);
}

void SNPSnippetsController::singleValueNoSave(const platform::Value& value, const std::string& key) {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    // The temporary pointer ends with this statement, but settings_ keeps the dictionary alive,
    // and the lock keeps settings_ from being replaced by another thread while `d` is in use.
    platform::Dictionary& d = settings()->mutableDictionary();
    // A null value removes the key instead of storing a null.
    if (value.isNull())
        d.erase(key);
    else
        d[key] = value;
}

void SNPSnippetsController::clearWarnings() {
    for (const auto& s : allSnippets()) s->setWarning(std::nullopt);
}

// --- the older-list conversion ------------------------------------------------------------------

void SNPSnippetsController::importSnippets(const platform::Array& entries, SNPSnippetGroup& group, bool readOnly,
                                           std::int64_t expansionMode, bool) {
    const std::int32_t defaultMode = defaultAbbreviationMode();
    // Needs a group already owned by a shared pointer, as the one from SNPSnippetGroup::group()
    // is; shared_from_this throws otherwise.
    auto owner = group.shared_from_this();
    for (const platform::Value& entry : entries) {
        if (!entry.isDictionary()) continue;
        // A copy, because the "-" key is removed from it and the settings' own entry must stay as
        // it is.
        platform::Value dictionary = entry;
        SNPDictionary::tryToRemoveObjectForKey(dictionary, "-");
        auto snippet = SNPSnippet::initWithDictionary(dictionary, false, defaultMode);
        // Has to precede convertTrailingControls, which writes "%-" back into a rebuilt text when
        // this flag is set.
        if (expansionMode == 2) snippet->setShouldAbandonDelimiter(true);
        convertTrailingControls(*snippet);
        snippet->setHasUnwantedCharacters(!snptext::onlyLettersAndDigits(snippet->abbreviation()));
        owner->appendSnippet(snippet);
        // Comes after the append because the look-up searches the store's groups, and the snippet
        // can be found there only once its group has cached it.
        snippet->setValid(hasValidSnippetFor(snippet->abbreviation()));
    }
    owner->setWritable(!readOnly);
}

std::size_t SNPSnippetsController::totalNumberOfSnippets() const {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    std::size_t n = 0;
    // Counts list entries, so snippets sharing an identifier count separately: three entries of
    // which two share one give 3 here and 2 in correctedTotalNumberOfSnippets.
    for (const auto& g : snippetGroups_) n += g->snippets().size();
    return n;
}

std::size_t SNPSnippetsController::correctedTotalNumberOfSnippets() const {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    std::unordered_set<std::string> ids;
    for (const auto& g : snippetGroups_)
        for (const auto& s : g->snippets()) ids.insert(s->uuidString());
    return ids.size();
}

std::string SNPSnippetsController::lastImportMessage() const {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    return lastImportMessage_;
}

// Returns to the state before the first load; the next settings() reads again. transactionLevel_
// is left alone, so a transaction open at this point must still be completed.
void SNPSnippetsController::reset() {
    std::lock_guard<std::recursive_mutex> lock(transactionLock_);
    snippetGroups_.clear();
    settings_.reset();
    currentSortDescriptors_.clear();
    currentFilter_.clear();
    readingSettings_ = false;
    lastTransactionTime_.reset();
    settingsLastLoaded_.reset();
    lastImportMessage_.clear();
    // Goes with the emptied group list: if it stayed true, the next saveTo would replace the
    // stored lists with empty ones.
    loadedOnce_ = false;
}
