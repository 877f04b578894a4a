#pragma once
// A saved search: a task search the user defines on the service, fetched
// during a full synchronisation and stored in `savedSearches` with its rules
// as one encoded rule string ("numrules=2&andor=1&mygroup1=0&field1=19&
// type1=1&value1=milk&..."). The string parses into numbered rule groups;
// `sql` turns them into the condition of the search's task list.
//
// Threads: the list queries call `sql` on the main thread and on the count
// threads at once, so parsing fills the record's groups under the record's
// own lock and `sql` works on what it parsed itself.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lists/PZItemDescriptor.hpp"
#include "lists/PZSearchGroup.hpp"
#include "platform/Error.hpp"
#include "store/SyncableObject.hpp"

class SavedSearch : public SyncableRecord<SavedSearch, SyncableObject> {
public:
    using Text = std::optional<std::string>;
    using Groups = std::vector<std::shared_ptr<PZSearchGroup>>;

    // The rule string of a search the service sent without one.
    static constexpr const char* kEmptySearch = "numrules=0&numgroups=0&andor=1&mygroup1=0;&value=";
    // The error code of a refused search (domain PZPlinkoraErrorDomain).
    static constexpr long kErrorInvalid = 3;

    SavedSearch() = default;
    // The record part, then title, modified, search, the groups (a new list of
    // the same groups) and the joiners.
    SavedSearch(const SavedSearch& other);

    static const RecordClass& recordClass();
    // The base's set plus title, modified, search, groups and the joiners.
    static const std::set<std::string>& dirtyPropertySet();

    // --- class-level ----------------------------------------------------------------------
    static std::shared_ptr<SavedSearch> savedSearch() { return std::make_shared<SavedSearch>(); }
    // Every stored search, unordered.
    static std::vector<std::shared_ptr<SavedSearch>> savedSearchObjectsList();
    // One section: a list entry (kind 1, list type 117, the search attached)
    // per search by title; with none, on a tablet one entry asking the user
    // to create searches on the service, on a phone nothing.
    static std::vector<std::vector<PZItemDescriptor>> savedSearchDisplayItemsList();
    // The notice for 0; else the title of that search, or the empty text.
    static std::string findNameOfSavedSearchWithID(std::uint32_t rowid);
    static std::string noSearchesNotice();
    // Brings the stored searches in line with the service's (on the sync
    // worker). True when it failed: no reply, an error reply, an unreadable
    // reply (each shown on the sync bar and written to the network log; the
    // stored searches stay), or a search the service sent that was refused
    // or could not be stored (the others are still taken). The error goes
    // into the slot when one is given. False without a session key.
    static bool fetchSavedSearches(platform::Error* error);

    // --- fields --------------------------------------------------------------------------------
    Text title() const { loadIfNeeded(); return title_; }
    void setTitle(Text v) { setColumnField(title_, std::move(v), "title"); }
    std::uint32_t modified() const { loadIfNeeded(); return modified_; }
    void setModified(std::uint32_t v) { setColumnField(modified_, v, "modified"); }
    Text search() const { loadIfNeeded(); return search_; }
    void setSearch(Text v) { setColumnField(search_, std::move(v), "search"); }
    // Not stored: the groups and joiners of the last parse.
    Groups groups() const;
    void setGroups(Groups groups);
    Text outerBool() const;
    void setOuterBool(Text v);
    Text innerBool() const;
    void setInnerBool(Text v);

    // Takes the other search's title, modified, search, groups and joiners.
    void loadFromSavedSearch(const SavedSearch& other);

    // --- rules ----------------------------------------------------------------------------------
    // Rebuilds the groups and joiners from the rule string.
    void parseEncodedSearchString();
    // The first rule of that number in the groups, in order; null when none.
    std::shared_ptr<PZSearchRule> ruleWithNumber(std::int32_t number) const;
    // The condition of the search's task list, in parentheses (parses afresh).
    std::string sql();

    // --- validation and equality ------------------------------------------------------------------
    // Refuses a zero server id, an empty title, a modified time of 2^31 - 1 or
    // more and an empty rule string (code 3, the reason as description).
    bool validateForInsert(platform::Error* error) override;
    bool validateForUpdate(platform::Error* error) override { return validateForInsert(error); }
    bool validateConsistency(platform::Error* error) override { return validateForInsert(error); }
    // Same server id, title, rule string and joiners.
    bool isEqual(const DBModelObject& other) const override;
    std::size_t hash() const override;

private:
    struct Parsed {
        Groups groups;
        Text outerBool, innerBool;
    };
    static Parsed parse(const std::string& encoded);
    static std::shared_ptr<PZSearchRule> ruleWithNumber(const Groups& groups, std::int32_t number);

    Text title_;
    std::uint32_t modified_ = 0;
    Text search_;

    mutable std::mutex rulesLock_;   // the fields below
    Groups groups_;
    Text outerBool_;
    Text innerBool_;
};
