#pragma once
// One snippet: an abbreviation and its replacement text (with macros), as
// the snippet application shares it, and its property-list form. Snippets
// live in a group (SNPSnippetGroup), which keeps the abbreviation caches up
// to date through the setters here. Every value read from a form is
// untrusted: a value of the wrong type reads as absent.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.hpp"

class SNPSnippetGroup;

class SNPSnippet : public std::enable_shared_from_this<SNPSnippet> {
public:
    // Abbreviation modes.
    static constexpr std::int32_t kCaseSensitive = 0;
    static constexpr std::int32_t kCaseInsensitive = 1;
    static constexpr std::int32_t kCaseFollowsAbbreviation = 2;
    // Stored types.
    static constexpr std::uint32_t kPlainType = 0;
    static constexpr std::uint32_t kFormattedType = 1;
    static constexpr std::uint32_t kScriptType = 2;
    static constexpr std::uint32_t kScriptType2 = 3;

    // A new snippet: a fresh identifier, both dates now, an empty abbreviation.
    static std::shared_ptr<SNPSnippet> snippet();
    // A snippet from its property-list form (a non-dictionary gives an empty new snippet).
    static std::shared_ptr<SNPSnippet> fromPlist(const platform::Value& form);
    // A snippet from an older snippet dictionary ("Abbreviation", "Plain Text", ...);
    // from an import the fresh identifier is kept. `defaultAbbreviationMode`
    // is used when the dictionary gives no "Mode".
    static std::shared_ptr<SNPSnippet> initWithDictionary(const platform::Value& dictionary, bool fromImport,
                                                          std::int32_t defaultAbbreviationMode = 0);
    // A snippet from its sync record (the form with "snippetType").
    static std::shared_ptr<SNPSnippet> initWithSyncRecord(const platform::Value& record);

    virtual ~SNPSnippet();
    SNPSnippet(const SNPSnippet&) = delete;
    SNPSnippet& operator=(const SNPSnippet&) = delete;

    // --- stored fields ---
    const std::string& abbreviation() const { return abbreviation_; }
    void setAbbreviation(const std::string& abbreviation);
    const std::string& plainText() const { return plainText_; }
    void setPlainText(const std::string& text);
    const std::optional<platform::Data>& richText() const { return richText_; }
    void setRichText(std::optional<platform::Data> data);
    const std::optional<platform::Data>& RTF() const { return RTF_; }
    void setRTF(std::optional<platform::Data> data);
    const std::optional<platform::Data>& RTFD() const { return RTFD_; }
    void setRTFD(std::optional<platform::Data> data);
    const std::string& label() const { return label_; }
    void setLabel(const std::string& label);
    const std::optional<platform::Date>& creationDate() const { return creationDate_; }
    void setCreationDate(std::optional<platform::Date> date) { creationDate_ = date; }
    const std::optional<platform::Date>& modificationDate() const { return modificationDate_; }
    void setModificationDate(std::optional<platform::Date> date) { modificationDate_ = date; }
    // Answers 1 for every snippet while the process-wide ignore-case switch is on.
    std::int32_t abbreviationMode() const;
    std::int32_t storedAbbreviationMode() const { return abbreviationMode_; }
    void setAbbreviationMode(std::int32_t mode);
    const std::string& uuidString() const { return uuidString_; }
    void setUuidString(const std::string& uuid) { uuidString_ = uuid; }
    std::uint32_t flags() const { return flags_; }
    void setFlags(std::uint32_t flags);
    // "RTF" (the RTF data as UTF-8 text) and "RTFD", each only when set.
    platform::Value extraInfo() const;
    void setExtraInfo(const platform::Value& info);
    // Always 0; the stored type serves the replacement text only.
    std::uint32_t snippetType() const { return 0; }
    std::uint32_t storedSnippetType() const { return snippetType_; }
    // Stores the type and sets flags bit 1 for type 3, bit 0 for type 2.
    void setSnippetTypeUpdatingFlags(std::uint32_t type);
    const std::optional<platform::Date>& lastUsed() const { return lastUsed_; }
    void setLastUsed(std::optional<platform::Date> date) { lastUsed_ = date; }
    std::uint32_t useCount() const { return useCount_; }
    void setUseCount(std::uint32_t count) { useCount_ = count; }

    // --- not stored ---
    const std::optional<platform::Data>& cachedPNGImage() const { return cachedPNGImage_; }
    void setCachedPNGImage(std::optional<platform::Data> data) { cachedPNGImage_ = std::move(data); }
    const std::string& groupUUIDString() const { return groupUUIDString_; }
    // The owning group (not owned); nullptr without one.
    std::shared_ptr<SNPSnippetGroup> group() const { return group_.lock(); }
    // Also sets groupUUIDString. Called by the group when it takes the snippet in.
    void setGroup(const std::shared_ptr<SNPSnippetGroup>& group);
    bool hasUnwantedCharacters() const { return hasUnwantedCharacters_; }
    void setHasUnwantedCharacters(bool v) { hasUnwantedCharacters_ = v; }
    bool shouldAbandonDelimiter() const { return shouldAbandonDelimiter_; }
    void setShouldAbandonDelimiter(bool v) { shouldAbandonDelimiter_ = v; }
    bool shouldRetainDelimiter() const { return shouldRetainDelimiter_; }
    void setShouldRetainDelimiter(bool v) { shouldRetainDelimiter_ = v; }
    bool valid() const { return valid_; }
    void setValid(bool v) { valid_ = v; }
    // Trailing cursor keys peeled off the text ("<", ">", "^", "v"), in the order peeled.
    const std::vector<std::string>& cursor() const { return cursor_; }
    void setCursor(std::vector<std::string> keys) { cursor_ = std::move(keys); }
    const std::optional<std::string>& warning() const { return warning_; }
    void setWarning(std::optional<std::string> warning) { warning_ = std::move(warning); }
    double lastMenuItemWidth() const { return lastMenuItemWidth_; }
    void setLastMenuItemWidth(double width) { lastMenuItemWidth_ = width; }
    bool observing() const { return observing_; }

    // --- the process-wide ignore-case switch (the setting "IgnoreCase") ---
    // Turning it on or off rebuilds the store's abbreviation caches, so that
    // matching follows the switch at once.
    static void setGlobalAbbreviationModeIgnoresCase(bool ignoresCase);
    static bool globalAbbreviationModeIgnoresCase();

    // --- texts ---
    // The replacement: mode 0 without a trailing "%-" or "%+"; modes 1 and 2
    // with pictures described; mode 2 also on one line and trimmed.
    std::string plainSnippetReplacementSimplifying(int mode) const;
    std::string plainSnippetReplacementWithSimplifications() const { return plainSnippetReplacementSimplifying(2); }
    void setPlainSnippetReplacement(const std::string& text) { setPlainText(text); }
    // Removes every character of code 0 from the replacement.
    void clearZeroCharacters();
    std::string defaultLabel() const;
    std::string labelForSort() const;
    std::string name() const;
    std::string description() const;
    bool isFormattedSnippet() const;
    // NO drops the formatted texts and posts "SNPPreferencePaneUpdateSnippetContent".
    void setIsFormattedSnippet(bool formatted);

    // The group's `writable` (NO without a group).
    bool canDelete() const { return writable(); }
    bool writable() const;

    // The abbreviation error of this snippet against every other snippet of
    // the store (cached in `warning`); empty when there is none or the
    // abbreviation is empty.
    std::string teSnippetAbbreviationError();
    static std::string createTESnippetErrorForAbbreviation(const std::string& abbreviation, std::int32_t mode,
                                                           const SNPSnippet* existing);

    // Group questions, answered with empty values so that a snippet can stand
    // in a list beside groups.
    std::string sourceString() const { return {}; }
    std::string lastUpdateInfo() const { return {}; }
    std::uint32_t updateFrequency() const { return 0; }
    bool suggestAbbreviations() const { return false; }
    std::string groupSaveDuplicateTitle() const;
    std::string groupPrintTitle() const;

    // Watching its own fields: while on, any change of the replacement,
    // abbreviation, label, mode, extra info or flags sets the modification
    // date to now, unless it was set less than 0.2 s ago.
    void observe() { observing_ = true; }
    void doneObserving() { observing_ = false; }

    // --- forms ---
    platform::Value plist() const;
    // The sync record: the form's keys with "snippetType" in place of "lastUsed" and "useCount".
    platform::Value syncRecord() const;
    // Sets each key of an older snippet dictionary that is present (Part of the imports).
    void updateFromDictionary(const platform::Value& dictionary, bool fromImport, std::int32_t defaultAbbreviationMode);
    platform::Value encodeWithCoder() const { return plist(); }
    static std::shared_ptr<SNPSnippet> initWithCoder(const platform::Value& form) { return fromPlist(form); }
    // A copy of the stored fields under a fresh identifier.
    std::shared_ptr<SNPSnippet> copy() const;
    // Takes over the stored fields of another snippet (its identifier too).
    void replaceWith(const SNPSnippet& other);

    // Equal identifiers.
    bool operator==(const SNPSnippet& other) const { return uuidString_ == other.uuidString_; }

protected:
    SNPSnippet();

private:
    void readForm(const platform::Value& form, bool withType);
    void touched();

    std::string abbreviation_;
    std::string plainText_;
    std::optional<platform::Data> richText_;
    std::optional<platform::Data> RTF_;
    std::optional<platform::Data> RTFD_;
    std::string label_;
    std::optional<platform::Date> creationDate_;
    std::optional<platform::Date> modificationDate_;
    std::int32_t abbreviationMode_ = 0;
    std::string uuidString_;
    std::uint32_t flags_ = 0;
    std::uint32_t snippetType_ = 0;
    std::optional<platform::Date> lastUsed_;
    std::uint32_t useCount_ = 0;

    std::optional<platform::Data> cachedPNGImage_;
    std::string groupUUIDString_;
    std::weak_ptr<SNPSnippetGroup> group_;
    bool hasUnwantedCharacters_ = false;
    bool shouldAbandonDelimiter_ = false;
    bool shouldRetainDelimiter_ = false;
    bool valid_ = true;
    std::vector<std::string> cursor_;
    std::optional<std::string> warning_;
    double lastMenuItemWidth_ = 0;
    bool observing_ = false;

    static std::atomic<bool> ignoresCase_;
};
