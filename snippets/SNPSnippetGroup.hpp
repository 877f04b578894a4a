#pragma once
// An ordered list of snippets with its matching rules and the two
// abbreviation caches (case-sensitive and case-insensitive), and its
// property-list form. The group keeps its caches in step with its list:
// snippets go in and out only through the operations here, and a snippet's
// abbreviation and mode setters tell its group.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Error.hpp"
#include "platform/Value.hpp"

class SNPSnippet;

// The end of a typed text as one look-up matches every group's
// abbreviations against it: the text, and its lower-cased tail, made on
// first need and reaching back only as far as the longest key it was asked
// for needs, so that a look-up lower-cases what the keys that can match
// need and not the whole look-behind.
class SNPTypedTail {
public:
    // The characters lower-casing may look at before a key (a final sigma).
    static constexpr std::size_t kCaseContext = 16;
    // What a key of `characters` needs read of a typed text: the key, the
    // character before it (the boundary rule) and the context of lower-casing.
    static constexpr std::size_t lookBehindOf(std::size_t characters) { return characters + 1 + kCaseContext; }

    // `longest`: the longest key of any group; nothing further back than its look-behind is read.
    SNPTypedTail(std::string_view typed, std::size_t longest) : typed_(typed), longest_(longest) {}
    std::string_view typed() const { return typed_; }
    std::size_t longest() const { return longest_; }
    // The lower-cased tail, reaching back at least as far as a key of `characters` needs.
    std::string_view lowered(std::size_t characters);
    // No lower-cased key longer than this can end the lower-cased text.
    std::size_t mostLoweredBytes() const;

private:
    std::string_view typed_;
    std::size_t longest_;
    std::string lowered_;
    std::size_t loweredFor_ = 0;  // the key length the lowered tail serves; 0 before it is made
    bool loweredWhole_ = false;   // the lowered tail is the whole text's
};

class SNPSnippetGroup : public std::enable_shared_from_this<SNPSnippetGroup> {
public:
    using SnippetList = std::vector<std::shared_ptr<SNPSnippet>>;
    using Cache = std::unordered_map<std::string, std::shared_ptr<SNPSnippet>>;

    // Source types.
    static constexpr std::uint32_t kLocalSource = 1;
    static constexpr std::uint32_t kFileSource = 2;
    static constexpr std::uint32_t kAddressSource = 3;

    // A new group: no snippets, writable, suggesting abbreviations, local, a
    // fresh identifier, named "(Untitled)".
    static std::shared_ptr<SNPSnippetGroup> group();
    // A group from its form (its snippets are added by the store).
    static std::shared_ptr<SNPSnippetGroup> fromPlist(const platform::Value& form);

    SNPSnippetGroup(const SNPSnippetGroup&) = delete;
    SNPSnippetGroup& operator=(const SNPSnippetGroup&) = delete;

    // --- fields ---
    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    const SnippetList& snippets() const { return snippets_; }
    // Replaces the whole list: each snippet joins the group, the caches are rebuilt.
    void setSnippets(SnippetList snippets);
    // Inserts at `index` (clamped to the end): the snippet joins the group and is cached.
    void insertSnippet(const std::shared_ptr<SNPSnippet>& snippet, std::size_t index);
    void appendSnippet(const std::shared_ptr<SNPSnippet>& snippet) { insertSnippet(snippet, snippets_.size()); }
    // Takes the snippet out of the list and the caches (the caches are rebuilt); false when not here.
    bool removeSnippet(const SNPSnippet& snippet);
    bool writable() const { return writable_; }
    void setWritable(bool writable) { writable_ = writable; }
    bool suggestAbbreviations() const { return suggestAbbreviations_; }
    void setSuggestAbbreviations(bool v) { suggestAbbreviations_ = v; }
    const std::string& source() const { return source_; }
    // Also sets the source type: empty 1, a file address 2, any other 3.
    void setSource(const std::string& source);
    const std::string& uuidString() const { return uuidString_; }
    void setUuidString(const std::string& uuid);
    std::uint32_t sourceType() const { return sourceType_; }
    std::uint32_t updateFrequency() const { return updateFrequency_; }
    void setUpdateFrequency(std::uint32_t v) { updateFrequency_ = v; }
    const std::optional<platform::Date>& lastUpdate() const { return lastUpdate_; }
    void setLastUpdate(std::optional<platform::Date> date) { lastUpdate_ = date; }
    const std::string& soundPreference() const { return soundPreference_; }
    void setSoundPreference(const std::string& v) { soundPreference_ = v; }
    const platform::Array& expanderExceptions() const { return expanderExceptions_; }
    void setExpanderExceptions(platform::Array v) { expanderExceptions_ = std::move(v); }
    std::int32_t expanderExceptionsMode() const { return expanderExceptionsMode_; }
    void setExpanderExceptionsMode(std::int32_t v) { expanderExceptionsMode_ = v; }
    // The identifiers read from the form (the store fills the list from them).
    const std::vector<std::string>& snippetUUIDs() const { return snippetUUIDs_; }
    const std::string& filter() const { return filter_; }
    // Stores the filter text and drops the filtered list.
    void setFilter(const std::string& filter);
    const Cache& sensitiveAbbrevs() const { return sensitiveAbbrevs_; }
    const Cache& agnosticAbbrevs() const { return agnosticAbbrevs_; }
    bool snippetsMenuNeedsUpdate() const { return snippetsMenuNeedsUpdate_; }
    void setSnippetsMenuNeedsUpdate(bool v) { snippetsMenuNeedsUpdate_ = v; }
    // 0: after a delimiter; 1: after anything but a letter or digit; 2: anywhere.
    std::uint32_t expandAfterMode() const { return expandAfterMode_; }
    void setExpandAfterMode(std::uint32_t mode) { expandAfterMode_ = mode; }

    // --- matching ---
    // The best snippet for a typed text: case-insensitive entries are tried
    // first (against the lower-cased text), then case-sensitive ones, each
    // longest key first; the first that passes the boundary rule wins. Only
    // the keys that end with the text's last byte are compared, from the end.
    std::shared_ptr<SNPSnippet> snippetForAbbreviation(SNPTypedTail& typed) const;
    // The boundary rule, with the snippet's abbreviation at the end of `typed`.
    bool expandAfterSucceedsWithin(std::string_view typed, const SNPSnippet& snippet) const;
    // The longest cache key, in characters (no typed suffix beyond it can match).
    std::size_t longestAbbreviationLength() const { return longestKey_; }

    // --- caches ---
    void redoCaches();
    // Before `snippet` takes the abbreviation `to`: moves its cache entry;
    // answers whether duplicates made the caches be rebuilt.
    bool changeAbbreviationFor(const SNPSnippet& snippet, const std::string& to);
    void abbreviationModeChanged(const SNPSnippet& snippet);
    // Appends, caches and saves through the store's implicit transaction.
    void addSnippet(const std::shared_ptr<SNPSnippet>& snippet);
    void deleteSnippet(const SNPSnippet& snippet) { removeSnippet(snippet); }
    void changeSnippet(SNPSnippet& snippet, const std::string& abbreviation);

    // --- filtered list ---
    // The snippets whose abbreviation, text or label holds the filter
    // (ignoring case and diacritics), sorted by the store's sort order; cached.
    const SnippetList& filteredSnippets();
    std::size_t snippetCount() { return filteredSnippets().size(); }
    // Replaces the filtered part of the list by `snippets` (the others stay where they are).
    void setFilteredSnippets(const SnippetList& snippets);

    // --- forms ---
    platform::Value plist() const;
    // The form with "snippetPlists" (the snippets' forms).
    platform::Value plistWithSnippets() const;
    // The export file: "snippetsTE2" and "groupInfo" ("groupName", "expandAfterMode").
    platform::Value exportPlist() const;
    // Writes the export file (as a whole, replacing the file at once); false and an error on failure.
    bool exportTo(const std::string& path, platform::Error* error = nullptr) const;
    bool doesSync() const;
    platform::Value syncRecord() const;

    // --- texts ---
    // The latest modification date of its snippets; the distant past when empty.
    platform::Date lastModified() const;
    std::string sourceString() const;
    std::string lastUpdateInfo() const;
    std::string groupSaveDuplicateTitle() const;
    std::string groupPrintTitle() const;
    // A writable copy without source, named "<name> copy", with copies of all snippets.
    std::shared_ptr<SNPSnippetGroup> mutableCopy() const;

    // Snippet questions, answered with fixed values.
    std::string label() const { return {}; }
    std::string abbreviation() const { return {}; }
    std::string labelForSort() const { return {}; }
    std::string plainSnippetReplacementWithSimplifications() const { return {}; }
    std::int32_t abbreviationMode() const { return 0; }
    std::uint32_t snippetType() const { return 0; }
    std::uint32_t useCount() const { return 0; }
    bool isFormattedSnippet() const { return false; }
    bool canDelete() const { return true; }
    // 1 January 2001.
    static platform::Date referenceDate() { return platform::Date{978307200.0}; }

private:
    SNPSnippetGroup();
    // A cache key as its cache's endings hold it.
    struct Ending {
        std::string key;
        std::size_t characters;
    };
    struct LongestFirst {
        bool operator()(const Ending& a, const Ending& b) const {
            return a.key.size() != b.key.size() ? a.key.size() > b.key.size() : a.key < b.key;
        }
    };
    // A cache's keys by their last byte, longest first.
    using Endings = std::unordered_map<unsigned char, std::set<Ending, LongestFirst>>;

    void cache(const std::shared_ptr<SNPSnippet>& snippet);
    void noteKeyLength(const std::string& key);
    // Every change of the caches goes through these, which keep the endings in step.
    void put(Cache& cache, std::string key, const std::shared_ptr<SNPSnippet>& snippet);
    void drop(Cache& cache, Cache::iterator entry);
    void clearCaches();
    Endings& endingsOf(const Cache& cache) { return &cache == &agnosticAbbrevs_ ? agnosticEndings_ : sensitiveEndings_; }
    // The entry of a key that ends the typed text, when it passes the boundary rule.
    std::shared_ptr<SNPSnippet> passing(const SNPTypedTail& typed, const Cache& cache, const std::string& key) const;

    std::string name_;
    SnippetList snippets_;
    bool writable_ = true;
    bool suggestAbbreviations_ = true;
    std::string source_;
    std::string uuidString_;
    std::uint32_t sourceType_ = kLocalSource;
    std::uint32_t updateFrequency_ = 0;
    std::optional<platform::Date> lastUpdate_;
    std::string soundPreference_;
    platform::Array expanderExceptions_;
    std::int32_t expanderExceptionsMode_ = 4;
    std::vector<std::string> snippetUUIDs_;
    std::string filter_;
    Cache sensitiveAbbrevs_;
    Cache agnosticAbbrevs_;
    Endings sensitiveEndings_;
    Endings agnosticEndings_;
    bool snippetsMenuNeedsUpdate_ = false;
    std::uint32_t expandAfterMode_ = 0;
    std::optional<SnippetList> filteredSnippets_;
    std::size_t longestKey_ = 0;
};
