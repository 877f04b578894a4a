/*
 * Keeps the stored saved searches in step with the service and turns a search's encoded text into
 * an SQL condition. fetchSavedSearches() downloads the list, matches each search to a stored
 * record by service id, writes the differences and removes the records the reply no longer has.
 * parse() decodes the text into rule groups without touching the object;
 * parseEncodedSearchString() and sql() call it and then store the result. The groups and the two
 * joiners are shared between threads and guarded by rulesLock_.
 */
#include "lists/SavedSearch.hpp"

#include <algorithm>
#include <climits>
#include <functional>

#include "shell/PZFileLogger.hpp"
#include "shell/PZLocalization.hpp"
#include "lists/SavedSearchParser.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Device.hpp"
#include "platform/Value.hpp"
#include "store/PZErrors.hpp"
#include "values/PZValueText.hpp"
#include "store/StringSQL.hpp"
#include "sync/Network.hpp"
#include "sync/SyncBarController.hpp"

namespace {

// More groups than any search can hold: a larger group number is ignored.
constexpr std::int64_t kGroupLimit = 1000;

// Empty parts are kept, so "value1=" still splits into two parts and parse() sets an empty value.
// An empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Starting at position 0, rfind can match only there, so it does not scan the rest of the text.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The leading integer of a text, held to 32 bits.
std::int32_t integerOf(const std::string& text) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(platform::Value(text).integerValue(), INT32_MIN, INT32_MAX));
}

// A fetch failure: on the sync bar (on the main thread, not waiting) and in the network log.
void reportFetchError(const std::string& shown, const std::string& logged) {
    // The lambda takes its own copy of the text, since it may run after this function has
    // returned.
    platform::RunLoop::main().performOnMain([shown] { SyncBarController::sharedController().syncError(shown); }, false);
    PZFileLogger::sharedLogger().LogToFileWithTimestamp(logged);
}

// A rule value: "+" is a blank, then percent escapes decode as UTF-8. A NUL
// ("%00") is dropped: no SQL text can hold one.
std::optional<std::string> decodedValue(std::string text) {
    // The "+" has to go first: an escaped plus is still %2B at this point and survives, so a%2Bb+c
    // becomes "a+b c".
    std::replace(text.begin(), text.end(), '+', ' ');
    std::optional<std::string> value = stringByDecodingStringForURL(text);
    if (value) value->erase(std::remove(value->begin(), value->end(), '\0'), value->end());
    return value;
}

}  // namespace

const RecordClass& SavedSearch::recordClass() {
    // Three columns are listed. The groups and joiners are not among them, as parse() can rebuild
    // them from the search text.
    static const RecordClass cls("SavedSearch", &SyncableObject::recordClass(), [] { return std::make_shared<SavedSearch>(); },
                                 {
                                     RecordProperty::column("title", &SavedSearch::title_, "title"),
                                     RecordProperty::column("modified", &SavedSearch::modified_, "modified"),
                                     RecordProperty::column("search", &SavedSearch::search_, "search"),
                                 });
    return cls;
}

namespace {
// Calls recordClass() during static initialization, so the description is built before any code
// asks for a SavedSearch.
const bool savedSearchRegistered = (SavedSearch::recordClass(), true);
}  // namespace

const std::set<std::string>& SavedSearch::dirtyPropertySet() {
    static const std::set<std::string> columns = [] {
        std::set<std::string> set = SyncableObject::dirtyPropertySet();
        set.insert({"title", "modified", "search", "groups", "outerBool", "innerBool"});
        return set;
    }();
    return columns;
}

SavedSearch::SavedSearch(const SavedSearch& other) : SyncableRecord<SavedSearch, SyncableObject>(other) {
    setTitle(other.title());
    setModified(other.modified());
    setSearch(other.search());
    // Taking both locks in one scoped_lock avoids a deadlock when two threads copy two searches
    // from each other at once.
    std::scoped_lock lock(rulesLock_, other.rulesLock_);
    groups_ = other.groups_;
    outerBool_ = other.outerBool_;
    innerBool_ = other.innerBool_;
}

// --- class-level ----------------------------------------------------------------------------------

std::vector<std::shared_ptr<SavedSearch>> SavedSearch::savedSearchObjectsList() { return findAllSortedBy(""); }

std::string SavedSearch::noSearchesNotice() {
    return localized("Please visit Plinkora to create and edit saved searches.");
}

std::vector<std::vector<PZItemDescriptor>> SavedSearch::savedSearchDisplayItemsList() {
    std::vector<PZItemDescriptor> rows;
    for (const auto& search : findAllSortedBy("title COLLATE NOCASE ASC")) {
        PZItemDescriptor row = PZItemDescriptor::pzItemDescripterWithTypeGroupID(
            PZItemKindList, static_cast<std::int32_t>(search->rowid()), search->title(), PZListTypeSavedSearch);
        row.setModelObject(search);
        rows.push_back(std::move(row));
    }
    // With no searches, an iPad gets one row with id 0 that carries the notice; another device
    // gets an empty section. findNameOfSavedSearchWithID() answers id 0 with the same notice.
    if (rows.empty() && platform::Device::isPad()) {
        rows.push_back(PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, 0, noSearchesNotice(),
                                                                         PZListTypeSavedSearch));
    }
    return {std::move(rows)};
}

std::string SavedSearch::findNameOfSavedSearchWithID(std::uint32_t rowid) {
    if (rowid == 0) return noSearchesNotice();
    auto search = findObjectWithID(rowid);
    // An unknown id and a search without a title both give the empty text.
    return search ? search->title().value_or("") : std::string();
}

bool SavedSearch::fetchSavedSearches(platform::Error* errorSlot) {
    Network& network = Network::sharedNetwork();
    // The result is true when the fetch failed. Without a key nothing is fetched and no error is
    // set, so the caller gets false here too.
    if (!network.getKey()) return false;
    // The fetch's own slot: a failure is a failure whether or not the caller asked for the error.
    platform::Error error;
    auto finish = [&]() {
        const bool failed = static_cast<bool>(error);
        if (failed) platform::setError(errorSlot, error);
        return failed;
    };

    const std::optional<std::string> data = network.fetchDataAtURL(network.requestURL("getSearches", {}), &error);
    if (!data) {
        if (!error) error = platform::Error(PZPlinkoraErrorDomain, PZErrorServiceReply, localized("No reply"));
        reportFetchError(error.localizedDescription(), error.localizedDescription());
        return finish();
    }
    // An empty reply ends here, before the removal loop, so it leaves the stored searches alone.
    if (data->empty()) return finish();

    SavedSearchParser reader;
    PZXMLParser parser(*data);
    parser.setDelegate(&reader);
    parser.parse();
    // The result of parse() is not needed, as a parse error shows in parserError(). It goes before
    // an error the reader found in the content.
    error = parser.parserError() ? parser.parserError() : parser.error();
    if (error) {
        // An error of the service's own domain is shown as it is. For another one the user sees a
        // general message, and the code and description go to the log.
        if (error.domain() == PZPlinkoraErrorDomain) {
            reportFetchError(error.localizedDescription(), error.localizedDescription());
        } else {
            reportFetchError(localized("An error occured when communicating with Plinkora. #1211"),
                             pzvalues::format("Parser error:%d %@", {std::int64_t{error.code()},
                                                                      error.localizedDescription()}));
        }
        return finish();
    }

    // The row ids that survive the removal loop at the end. Each stored search that is still in
    // the reply has to get in here, or it is destroyed.
    std::set<std::uint32_t> kept;
    for (const auto& search : reader.savedSearchObjects()) {
        auto copy = std::static_pointer_cast<SavedSearch>(search->copy());
        auto stored = findObjectWithPZID(copy->pzid());
        // A search of the reply keeps its stored record, even when the new
        // version is refused or writes nothing.
        if (stored) kept.insert(stored->rowid());
        platform::Error refused;
        if (!copy->validateForInsert(&refused)) {
            // One refused search does not stop the others. The error stays set, so the fetch
            // returns true although the rest was stored; with several failures the last one is
            // reported.
            error = refused;
            continue;
        }
        if (stored) {
            if (stored->isEqual(*copy)) continue;
            stored->loadFromSavedSearch(*copy);
            // A save that returns 0 without an error wrote nothing and is no failure.
            if (stored->needsSaving() && stored->save(&refused) == 0 && refused) error = refused;
        } else {
            copy->setRowid(0);
            // Both 0 and kSaveRefused mean that no row was written. A real row id must join kept,
            // or the loop below would destroy the new search at once.
            if (const std::uint32_t rowid = copy->save(&refused); rowid != 0 && rowid != kSaveRefused) {
                kept.insert(rowid);
            } else {
                error = refused ? refused
                                : platform::Error(PZPlinkoraErrorDomain, PZErrorStatementFailed, "The search was not stored.");
            }
        }
    }
    // The stored searches missing from the reply are destroyed, so one deleted at the service
    // disappears here as well.
    for (const auto& search : savedSearchObjectsList()) {
        if (kept.count(search->rowid()) == 0) search->destroy();
    }
    return finish();
}

// --- fields ------------------------------------------------------------------------------------------

SavedSearch::Groups SavedSearch::groups() const {
    // The list is copied under the lock, so the caller can walk it without holding the lock. Each
    // accessor locks for itself; two calls in a row may therefore see different states.
    std::lock_guard lock(rulesLock_);
    return groups_;
}
void SavedSearch::setGroups(Groups groups) {
    std::lock_guard lock(rulesLock_);
    groups_ = std::move(groups);
}
SavedSearch::Text SavedSearch::outerBool() const {
    std::lock_guard lock(rulesLock_);
    return outerBool_;
}
void SavedSearch::setOuterBool(Text v) {
    std::lock_guard lock(rulesLock_);
    outerBool_ = std::move(v);
}
SavedSearch::Text SavedSearch::innerBool() const {
    std::lock_guard lock(rulesLock_);
    return innerBool_;
}
void SavedSearch::setInnerBool(Text v) {
    std::lock_guard lock(rulesLock_);
    innerBool_ = std::move(v);
}

void SavedSearch::loadFromSavedSearch(const SavedSearch& other) {
    // The service id and the row id are not taken over, so the stored record keeps its identity.
    // Each accessor releases its lock before the next one runs, so the two objects' locks are
    // never held together.
    setTitle(other.title());
    setModified(other.modified());
    setSearch(other.search());
    setGroups(other.groups());
    setInnerBool(other.innerBool());
    setOuterBool(other.outerBool());
}

// --- rules -------------------------------------------------------------------------------------------------

SavedSearch::Parsed SavedSearch::parse(const std::string& encoded) {
    // The text is a list of name=value pairs whose names end in a rule number. In
    // mygroup1=0&field1=19&type1=1&value1=milk the first pair puts rule 1 into group 0, and the
    // others make it "title contains milk". A mygroup pair has to come before the other pairs of
    // its rule, because only mygroup creates rules; a pair for an unknown number is ignored.
    Parsed parsed;
    std::shared_ptr<PZSearchRule> current;
    // The rule of a field, type or value pair: the current one when its number matches.
    auto ruleFor = [&](std::int32_t number) {
        if (!current || current->ruleNumber() != number) current = ruleWithNumber(parsed.groups, number);
        return current;
    };
    for (const std::string& pair : split(encoded, '&')) {
        const std::vector<std::string> parts = split(pair, '=');
        // A pair without exactly one "=" is skipped. A value holding that character has to be sent
        // escaped.
        if (parts.size() != 2) continue;
        const std::string& name = parts[0];
        const std::string& value = parts[1];
        if (startsWith(name, "numrules") || startsWith(name, "numgroups")) continue;
        if (startsWith(name, "andor")) {
            // The two joiners are always opposites: 2 joins the groups with OR and the rules
            // inside with AND, and any other number does the reverse.
            const bool any = integerOf(value) == 2;
            parsed.outerBool = any ? "OR" : "AND";
            parsed.innerBool = any ? "AND" : "OR";
        } else if (startsWith(name, "mygroup")) {
            const std::int32_t number = integerOf(name.substr(7));
            const std::int64_t group = integerOf(value);
            // The bound is checked before the list grows, so a huge number cannot fill the memory
            // and a negative one cannot become an index.
            if (group < 0 || group >= kGroupLimit) continue;
            // Groups may come in any order, so the list is filled up until the index used below
            // exists.
            while (parsed.groups.size() < static_cast<std::size_t>(group) + 1) {
                parsed.groups.push_back(PZSearchGroup::searchGroupWithID(static_cast<std::int32_t>(group)));
            }
            PZSearchGroup& owner = *parsed.groups[static_cast<std::size_t>(group)];
            // A repeated pair finds the existing rule again and adds no second one with the same
            // number.
            current = owner.ruleWithID(number);
            if (!current) current = owner.AddRuleWithNumber(number);
        } else if (startsWith(name, "field")) {
            if (auto rule = ruleFor(integerOf(name.substr(5)))) rule->setField(integerOf(value));
            current.reset();
        } else if (startsWith(name, "type")) {
            if (auto rule = ruleFor(integerOf(name.substr(4)))) rule->setCriteria(integerOf(value));
        } else if (startsWith(name, "value")) {
            // Decoding comes after the splitting, so an escaped & or = inside a value does not
            // break the pair.
            if (auto rule = ruleFor(integerOf(name.substr(5)))) rule->setValue(decodedValue(value));
        }
    }
    return parsed;
}

void SavedSearch::parseEncodedSearchString() {
    // Parsing happens outside the lock, and then all three fields change under one lock, so no
    // accessor sees new groups while an old joiner is still in place for the next writer to mix
    // in.
    Parsed parsed = parse(search().value_or(""));
    std::lock_guard lock(rulesLock_);
    groups_ = std::move(parsed.groups);
    outerBool_ = std::move(parsed.outerBool);
    innerBool_ = std::move(parsed.innerBool);
}

std::shared_ptr<PZSearchRule> SavedSearch::ruleWithNumber(const Groups& groups, std::int32_t number) {
    // Groups are searched in order, and the first rule with the number wins.
    for (const auto& group : groups) {
        if (auto rule = group->ruleWithID(number)) return rule;
    }
    return nullptr;
}

std::shared_ptr<PZSearchRule> SavedSearch::ruleWithNumber(std::int32_t number) const {
    return ruleWithNumber(groups(), number);
}

// Builds the condition from a fresh parse. Group 0 stands apart: its rules are joined with the
// outer word and get no parentheses, as if each were a group of its own. With andor=1, rules A and
// B in group 0 and C and D in group 1 give (A AND B AND (C OR D)).
std::string SavedSearch::sql() {
    // This call's own rules: another thread may be asking the same search.
    Parsed parsed = parse(search().value_or(""));
    // Without an "andor" pair the groups are joined as with andor=1.
    const std::string outer = parsed.outerBool.value_or("AND");
    const std::string inner = parsed.innerBool.value_or("OR");
    std::string condition;
    for (const auto& group : parsed.groups) {
        if (group->ruleCount() == 0) continue;
        std::string piece = group->sqlWithSeperator(group->groupNumber() == 0 ? outer : inner);
        // A group whose rules give no fragment is left out.
        if (piece.empty()) continue;
        if (group->groupNumber() != 0) piece = "(" + piece + ")";
        // The joiner depends on what has been written so far, not on the group's position, so
        // skipped groups leave no stray AND or OR.
        if (!condition.empty()) condition += " " + outer + " ";
        condition += piece;
    }
    {
        // The joiners were copied into outer and inner above, so moving the parsed values out is
        // harmless. Without an andor pair the stored joiners stay unset; the defaults serve this
        // call alone.
        std::lock_guard lock(rulesLock_);
        groups_ = std::move(parsed.groups);
        outerBool_ = std::move(parsed.outerBool);
        innerBool_ = std::move(parsed.innerBool);
    }
    // A search without a usable rule matches every task.
    if (condition.empty()) condition = "tasks.pk!=0";
    // The outer parentheses let a caller combine the result with further conditions.
    return "(" + condition + ")";
}

// --- validation and equality ---------------------------------------------------------------------------

bool SavedSearch::validateForInsert(platform::Error* error) {
    const char* reason = nullptr;
    // The first failing test gives the reason. An unset title or search passes here and only an
    // empty one is refused. The base class checks run once these have passed.
    if (pzid() == 0) reason = "Server ID is zero.";
    else if (title() && title()->empty()) reason = "Title is empty.";
    else if (modified() >= 0x7FFFFFFFu) reason = "Date out of range";
    else if (search() && search()->empty()) reason = "Search is empty.";
    if (reason) {
        platform::setError(error, platform::Error(PZPlinkoraErrorDomain, kErrorInvalid, localized(reason)));
        return false;
    }
    return SyncableObject::validateForInsert(error);
}

bool SavedSearch::isEqual(const DBModelObject& other) const {
    const auto* search = dynamic_cast<const SavedSearch*>(&other);
    if (!search) return false;
    // modified is not compared, so fetchSavedSearches() leaves a record alone when nothing but its
    // date differs.
    return pzid() == search->pzid() && title() == search->title() && this->search() == search->search() &&
           outerBool() == search->outerBool() && innerBool() == search->innerBool();
}

std::size_t SavedSearch::hash() const {
    // These texts are all part of isEqual(), so equal searches get equal hashes. Unset and empty
    // texts hash alike, which can cause a collision but no wrong result.
    const std::string text = title().value_or("") + search().value_or("") + outerBool().value_or("") +
                             innerBool().value_or("");
    return std::hash<std::string>{}(text);
}
