#pragma once
// The process-wide store of the snippets the snippet application shares:
// the shared settings (a property-list dictionary read from the named
// pasteboard "com.snipora.touch.settings", else from the bundle's default
// settings "Default" / "SNPDefaultSettings" of type "snipora"), the snippet
// groups built from them, look-up of the snippets that end a typed text,
// typed access to the settings and transactions around changes. Everything
// in the shared settings is untrusted: it is read through
// Value::fromPropertyList and a value of the wrong type reads as absent.
//
// Reading the settings, loading and every transaction hold the recursive
// "settings access" lock; look-ups and the settings accessors are called on
// the main thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.hpp"
#include "platform/Value.hpp"
#include "snippets/SNPFakeTreeController.hpp"

class SNPSnippet;
class SNPSnippetGroup;

// One key of the snippets' sort order ("abbreviation", "label",
// "labelForSort", "plainText", "creationDate", "modificationDate",
// "lastUsed", "useCount").
struct SNPSortDescriptor {
    std::string key;
    bool ascending = true;
};

class SNPSnippetsController {
public:
    using GroupList = std::vector<std::shared_ptr<SNPSnippetGroup>>;
    using SnippetList = std::vector<std::shared_ptr<SNPSnippet>>;

    static constexpr const char* kSettingsPasteboard = "com.snipora.touch.settings";
    static constexpr const char* kSettingsUpdatedPasteboard = "com.snipora.touch.settings-updated";
    static constexpr const char* kArchivedDateType = "archivedDate";
    static constexpr const char* kResourceType = "snipora";
    // Fixed identifiers of the groups converted from the older lists.
    static constexpr const char* kConvertedSnippetsGroupUUID = "E76780C2-9039-40E3-B611-A9E7A0E95FDE";
    static constexpr const char* kConvertedRemoteGroupUUID = "EB899C03-B792-400D-B71D-1084AE23BC40";

    // Bounds of the shared settings, beyond which they are refused as too
    // large: their property-list text, and any one text in them (a
    // snippet's above all) in UTF-16 units, as long as a filled-in snippet
    // may grow. The number of snippets is bounded by the property-list
    // reader's count of elements.
    static constexpr std::size_t kMostSettingsBytes = 8 * 1024 * 1024;
    static constexpr long kMostTextLength = 100000;
    // Why shared settings, given as their property-list bytes, cannot be
    // kept and used ("" when they can; `settings` then receives them):
    // too large, no property list or no dictionary, or text that is not
    // UTF-8 (it would not read back as it was shared).
    static std::string unusableSettingsReason(const std::string& bytes, platform::Value* settings = nullptr);

    // The shared store, made on first use and never destroyed.
    static SNPSnippetsController& snippetsController();

    // Posted (object: the store) when the group list changes outside a load.
    static constexpr const char* kFilteredSnippetGroupsDidChangeNotification = "filteredSnippetGroups";

    // A snippet's trailing controls: "%-" and "%+" set the delimiter flags;
    // without a "%|", the trailing cursor keys ("%<", "%>", "%^", "%v", not
    // after a second "%") are peeled off into `cursor`.
    static void convertTrailingControls(SNPSnippet& snippet);

    // --- settings ---
    // The settings dictionary, read on first use: the pasteboard's text, else
    // the default settings; never null. The pointer stays valid after
    // clearSettings (a later read makes a new one).
    std::shared_ptr<platform::Value> settings() { return settings(nullptr); }
    std::shared_ptr<platform::Value> settings(const platform::Value* fallback);
    void setSettings(const platform::Value& settings);
    // Drops the settings, so that the next use reads them again.
    void clearSettings();
    std::optional<platform::Date> settingsLastLoaded() const;
    void setSettingsLastLoaded(std::optional<platform::Date> date);
    // The shared settings: the pasteboard's, else the "Default" resource's;
    // an empty dictionary when neither reads.
    platform::Value copySettingsFromMobileDevice();
    // Turns the settings into property-list text; the shared settings are never written.
    bool saveSettingsToMobileDevice(const platform::Value& settings, bool onQuit);
    // Writes the groups' and snippets' forms into the dictionary (the
    // store's settings when none is given) and saves it; with a path, the
    // text is also written to that file (as a whole). Refused while the
    // settings are being read.
    bool saveTo(platform::Value* settings, const std::string& optionalFilePath = {});
    // Writes now to the settings-updated pasteboard (kept across launches).
    void markSettingsAsUpdated();
    // The archivedDate form: a keyed archive of a date, and its reading
    // (anything unreadable gives no date).
    static platform::Data archivedDate(platform::Date date);
    static std::optional<platform::Date> dateFromArchive(const platform::Data& data);

    // Files under the home folder's Documents (nothing reads or writes them).
    static std::string settingsURL();
    static std::string dropboxURL();
    static std::string groupsProxyURL();

    // --- groups ---
    // Rebuilds the groups from the settings; true when any group was built.
    bool load() { return loadExceptNonRestorablesFrom(nullptr); }
    bool loadExceptNonRestorablesFrom(const platform::Value* from);
    GroupList snippetGroups() const;
    GroupList filteredSnippetGroups() const { return snippetGroups(); }
    void setFilteredSnippetGroups(GroupList groups);
    SnippetList allSnippets() const;
    // Appends a group (announced as a change of "filteredSnippetGroups").
    void appendGroup(const std::shared_ptr<SNPSnippetGroup>& group);
    std::shared_ptr<SNPSnippetGroup> groupByUUID(const std::string& uuid) const;
    std::shared_ptr<SNPSnippet> snippetByUUID(const std::string& uuid) const;
    bool removeSnippetWithUUID(const std::string& uuid);
    bool removeGroupWithUUID(const std::string& uuid);
    bool deleteGroup(const SNPSnippetGroup& group);
    // Rebuilds every group's abbreviation caches.
    void redoCaches();
    SNPFakeTreeController* treeController() const { return nullptr; }

    // --- look-up ---
    // The snippets whose abbreviation ends `typed`, longest abbreviation
    // first (the earliest group among equals, then later groups' of the same
    // length); empty when none.
    SnippetList snippetsForAbbreviation(const std::string& typed) const;
    // How many of the last typed characters a look-up reads: the longest
    // abbreviation, the character before it (the boundary rule) and the
    // few around them that lower-casing looks at (a final sigma). Whoever
    // keeps typed text for look-ups needs keep no more.
    std::size_t lookBehind() const;
    // Longer than one character, no delimiter in it, and some snippet ends it.
    bool hasValidSnippetFor(const std::string& text) const;

    // --- filter and order ---
    void setFilter(const std::string& filter);
    std::string filter() const;
    void setSortDescriptors(std::vector<SNPSortDescriptor> descriptors);
    std::vector<SNPSortDescriptor> sortDescriptors() const;

    // --- settings access (a value of another type gives the default) ---
    platform::Value valueForSetting(const std::string& key);
    bool boolForSetting(const std::string& key);
    bool boolForDefaultYesSetting(const std::string& key);
    std::int64_t integerForSetting(const std::string& key);
    // The setting "Default Abbreviation Mode" (0 when absent), as an abbreviation mode.
    std::int32_t defaultAbbreviationMode();
    // Store the value (a null value removes it) and, outside a transaction, save at once.
    void setValue(const platform::Value& value, const std::string& key);
    void setBool(bool value, const std::string& key) { setValue(platform::Value(value), key); }
    // The same under their first names.
    void setValueForSetting(const platform::Value& value, const std::string& key) { setValue(value, key); }
    void setBoolForSetting(bool value, const std::string& key) { setBool(value, key); }

    // --- transactions ---
    void beginSettingsTransaction();
    void completeTransactionSaveAndNotify(bool notify = true);
    void completeTransactionNoSave();
    void implicitTransactionSave();
    bool isWithinTransaction() const;
    std::optional<platform::Date> recentTransactionTimestamp() const;
    void lockSettings();
    void unlockSettingsNotifying(bool notify = true);
    void singleValueTransaction(const platform::Value& value, const std::string& key, bool notify = true);
    void singleValueNoNotifyTransaction(const platform::Value& value, const std::string& key);
    void singleValueTransientTransaction(const platform::Value& value, const std::string& key);
    void singleValueNoSave(const platform::Value& value, const std::string& key);

    // Clears the cached abbreviation warning of every snippet.
    void clearWarnings();

    // --- imports (other snippet formats and group files) ---
    // A group from a file, by its type ("TEXT") or extension: text file,
    // dictionary file, else clippings file; nullptr when it gives none.
    std::shared_ptr<SNPSnippetGroup> appendSnippetsFromFile(const std::string& path, std::int32_t defaultAbbreviationMode,
                                                            bool localCopy, const std::string& fileType = {});
    std::shared_ptr<SNPSnippetGroup> appendSnippetsFromTextFile(const std::string& path,
                                                                std::int32_t defaultAbbreviationMode, bool localCopy);
    std::shared_ptr<SNPSnippetGroup> appendSnippetsFromDictionaryFile(const std::string& path,
                                                                      std::int32_t defaultAbbreviationMode,
                                                                      bool localCopy);
    std::shared_ptr<SNPSnippetGroup> appendSnippetsFromDictionaryData(const platform::Data& data,
                                                                      std::int32_t defaultAbbreviationMode,
                                                                      bool localCopy, const std::string& name);
    std::shared_ptr<SNPSnippetGroup> appendSnippetsFromDictionary(const platform::Value& dictionary,
                                                                  std::int32_t defaultAbbreviationMode, bool localCopy,
                                                                  const std::string& name);
    std::shared_ptr<SNPSnippetGroup> appendSnippetsFromTypeIt4MeFile(const std::string& path,
                                                                     std::int32_t defaultAbbreviationMode,
                                                                     bool localCopy);
    // Each file's group is appended; true when at least one file gave a group.
    bool importSnippetsFromFiles(const std::vector<std::string>& paths, std::int32_t defaultAbbreviationMode);
    // A group from a file / a download / data / a group form, added to the
    // store (replacing the group with its identifier when asked).
    std::shared_ptr<SNPSnippetGroup> addGroupFromFile(const std::string& path, bool localCopy, bool replace = false,
                                                      const std::string& name = {});
    // The group file at an address, fetched over HTTPS only (through the
    // project's client, certificates checked); nothing in it runs.
    std::shared_ptr<SNPSnippetGroup> addGroupFromDownload(const std::string& at, bool replace = false);
    std::shared_ptr<SNPSnippetGroup> addGroupFromData(const platform::Data& data, const std::string& name);
    std::shared_ptr<SNPSnippetGroup> addGroupFromPlist(const platform::Value& plist);
    std::shared_ptr<SNPSnippetGroup> createAndAddNewGroup();
    // The older-list conversion: each entry becomes a snippet of `group`.
    void importSnippets(const platform::Array& entries, SNPSnippetGroup& group, bool readOnly,
                        std::int64_t expansionMode, bool canSelectWords);
    std::size_t totalNumberOfSnippets() const;
    std::size_t correctedTotalNumberOfSnippets() const;
    // The last import's failures, as a message ("" when none).
    std::string lastImportMessage() const;

    // Back to a store that has read nothing (tests).
    void reset();

private:
    SNPSnippetsController() = default;
    SNPSnippetsController(const SNPSnippetsController&) = delete;
    void buildGroupsLocked(const platform::Value& settings);
    void convertOlderListsLocked(platform::Value& settings);
    std::shared_ptr<SNPSnippetGroup> addGroup(const std::shared_ptr<SNPSnippetGroup>& group, bool replace);
    void announceGroupsChanged();
    void singleValueSaving(const platform::Value& value, const std::string& key, const char* failure, bool notify);

    mutable std::recursive_mutex transactionLock_;
    GroupList snippetGroups_;
    std::shared_ptr<platform::Value> settings_;
    std::vector<SNPSortDescriptor> currentSortDescriptors_;
    std::string currentFilter_;
    bool readingSettings_ = false;
    bool loadedOnce_ = false;
    int transactionLevel_ = 0;
    std::optional<platform::Date> lastTransactionTime_;
    std::optional<platform::Date> settingsLastLoaded_;
    std::optional<platform::Date> lastDropboxSync_;
    std::string lastImportMessage_;
};
