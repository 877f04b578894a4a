/*
 * Keeps one abbreviation with its replacement text and converts it to and from property-list, sync
 * and older dictionary forms. The form readers write the fields directly, while the setters that
 * call touched() also stamp the modification date when observing is on. A new abbreviation is
 * reported to the owning group before the field changes and a new mode after it, because the group
 * reads the snippet to maintain its caches. The process-wide ignore-case switch overrides the
 * stored mode on reading, but the forms keep the stored value. Display texts and labels are
 * derived from the replacement text on demand.
 */
#include "snippets/SNPSnippet.hpp"

#include <limits>

#include "platform/Clock.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Utf8.hpp"
#include "snippets/SNPDictionary.hpp"
#include "snippets/SNPSnippetGroup.hpp"
#include "snippets/SNPSnippetsController.hpp"
#include "snippets/SNPText.hpp"
#include "snippets/SNPUUID.hpp"

// Overrides the stored mode of all snippets at once, so a change has to go with a rebuild of the
// caches, which are filed by the mode in effect.
std::atomic<bool> SNPSnippet::ignoresCase_{false};

namespace {

const char* const kObjectReplacement = "\xEF\xBF\xBC";  // U+FFFC

// Giving the limits of the target type to the look-up is what lets the cast narrow without
// changing the value.
std::optional<std::int32_t> int32ForKey(const platform::Value& form, const char* key) {
    auto n = SNPDictionary::wholeNumberForKey(form, key, std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max());
    if (!n) return std::nullopt;
    return static_cast<std::int32_t>(*n);
}

std::optional<std::uint32_t> uint32ForKey(const platform::Value& form, const char* key) {
    auto n = SNPDictionary::wholeNumberForKey(form, key, 0, std::numeric_limits<std::uint32_t>::max());
    if (!n) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

// Two abbreviations of which one starts with the other.
bool prefixRelated(const std::string& a, const std::string& b) {
    // Equal texts count as related, and so would an empty text with anything, so the caller drops
    // empty abbreviations first.
    return snptext::startsWith(a, b) || snptext::startsWith(b, a);
}

}  // namespace

SNPSnippet::SNPSnippet() : uuidString_(SNPUUID::createUUIDString()) {
    creationDate_ = platform::Date::now();
    modificationDate_ = creationDate_;
}

SNPSnippet::~SNPSnippet() = default;

std::shared_ptr<SNPSnippet> SNPSnippet::snippet() { return std::shared_ptr<SNPSnippet>(new SNPSnippet()); }

// Starts from a new snippet, so an absent key leaves the fresh identifier, the current dates and
// the other defaults in place.
std::shared_ptr<SNPSnippet> SNPSnippet::fromPlist(const platform::Value& form) {
    auto s = snippet();
    s->readForm(form, true);
    return s;
}

std::shared_ptr<SNPSnippet> SNPSnippet::initWithSyncRecord(const platform::Value& record) { return fromPlist(record); }

// Writes the abbreviation without telling a group, so it suits only a snippet that is not in one
// yet; otherwise the group's caches would keep the old key.
void SNPSnippet::readForm(const platform::Value& form, bool withType) {
    if (!form.isDictionary()) return;
    if (auto v = SNPDictionary::stringForKey(form, "abbreviation")) abbreviation_ = *v;
    if (auto v = SNPDictionary::stringForKey(form, "plainText")) plainText_ = *v;
    if (auto v = SNPDictionary::dataForKey(form, "richText")) richText_ = *v;
    if (auto v = SNPDictionary::stringForKey(form, "label")) label_ = *v;
    if (auto v = SNPDictionary::dateForKey(form, "creationDate")) creationDate_ = *v;
    if (auto v = SNPDictionary::dateForKey(form, "modificationDate")) modificationDate_ = *v;
    if (auto v = int32ForKey(form, "abbreviationMode")) abbreviationMode_ = *v;
    if (auto v = SNPDictionary::stringForKey(form, "uuidString"); v && !v->empty()) uuidString_ = *v;
    if (auto v = uint32ForKey(form, "flags")) flags_ = *v;
    // This setter ends in touched(), which does nothing on a new snippet because observing is off,
    // so the modification date read above stands.
    if (const platform::Value* info = SNPDictionary::dictionaryForKey(form, "extraInfo")) setExtraInfo(*info);
    if (auto v = SNPDictionary::dateForKey(form, "lastUsed")) lastUsed_ = *v;
    if (auto v = uint32ForKey(form, "useCount")) useCount_ = *v;
    // A stored type wins; without one, as in the output of plist(), the type follows from the
    // flags and then from the rich text. Bit 1 is tested before bit 0, so flags 3 give
    // kScriptType2, and flags 0 with rich text give kFormattedType.
    std::optional<std::uint32_t> type = withType ? uint32ForKey(form, "snippetType") : std::nullopt;
    if (type)
        snippetType_ = *type;
    else if (flags_ & 2u)
        snippetType_ = kScriptType2;
    else if (flags_ & 1u)
        snippetType_ = kScriptType;
    else if (richText_)
        snippetType_ = kFormattedType;
    else
        snippetType_ = kPlainType;
}

platform::Value SNPSnippet::plist() const {
    platform::Dictionary form;
    if (!abbreviation_.empty()) form["abbreviation"] = abbreviation_;
    if (!plainText_.empty()) form["plainText"] = plainText_;
    if (richText_) form["richText"] = *richText_;
    if (!label_.empty()) form["label"] = label_;
    if (creationDate_) form["creationDate"] = *creationDate_;
    if (modificationDate_) form["modificationDate"] = *modificationDate_;
    // Takes the field and not abbreviationMode(), so the ignore-case switch does not end up in
    // saved data.
    form["abbreviationMode"] = abbreviationMode_;
    if (!uuidString_.empty()) form["uuidString"] = uuidString_;
    form["flags"] = flags_;
    platform::Value info = extraInfo();
    if (info.count() > 0) form["extraInfo"] = info;
    if (lastUsed_) form["lastUsed"] = *lastUsed_;
    form["useCount"] = useCount_;
    return platform::Value(std::move(form));
}

// Built by editing the finished form, so a key added to plist() goes into the sync record too
// unless it is erased here.
platform::Value SNPSnippet::syncRecord() const {
    platform::Value record = plist();
    platform::Dictionary& d = record.mutableDictionary();
    d.erase("lastUsed");
    d.erase("useCount");
    d["snippetType"] = snippetType_;
    return record;
}

platform::Value SNPSnippet::extraInfo() const {
    platform::Dictionary info;
    if (RTF_) info["RTF"] = platform::wellFormedUTF8(std::string(RTF_->bytes.begin(), RTF_->bytes.end()));
    if (RTFD_) info["RTFD"] = *RTFD_;
    return platform::Value(std::move(info));
}

// Replaces both values: a key that is absent or of another type clears its field, whereas
// readForm() keeps what was there.
void SNPSnippet::setExtraInfo(const platform::Value& info) {
    const platform::Value& rtf = info["RTF"];
    if (rtf.isString())
        RTF_ = platform::Data{std::vector<std::uint8_t>(rtf.string().begin(), rtf.string().end())};
    else if (rtf.isData())
        RTF_ = rtf.data();
    else
        RTF_.reset();
    if (auto v = SNPDictionary::dataForKey(info, "RTFD"))
        RTFD_ = *v;
    else
        RTFD_.reset();
    touched();
}

// --- setters ----------------------------------------------------------------

void SNPSnippet::touched() {
    if (!observing_) return;
    double t = platform::Clock::shared().now();
    // Changes in quick succession share one stamp: with a date of 100.0, a change at 100.1 keeps
    // it and one at 100.3 replaces it. A clock that has gone back, say to 99.0, replaces it as
    // well.
    if (modificationDate_ && t - modificationDate_->secondsSince1970 < 0.2 &&
        t >= modificationDate_->secondsSince1970)
        return;
    modificationDate_ = platform::Date{t};
}

void SNPSnippet::setAbbreviation(const std::string& abbreviation) {
    // Must come before the assignment, because the group finds the old cache entry by the
    // abbreviation the snippet still holds.
    if (auto g = group()) g->changeAbbreviationFor(*this, abbreviation);
    abbreviation_ = abbreviation;
    touched();
    if (warning_ && !warning_->empty()) SNPSnippetsController::snippetsController().clearWarnings();
}

void SNPSnippet::setPlainText(const std::string& text) {
    plainText_ = text;
    touched();
}

void SNPSnippet::setRichText(std::optional<platform::Data> data) {
    richText_ = std::move(data);
    touched();
}

void SNPSnippet::setRTF(std::optional<platform::Data> data) {
    RTF_ = std::move(data);
    touched();
}

void SNPSnippet::setRTFD(std::optional<platform::Data> data) {
    RTFD_ = std::move(data);
    touched();
}

void SNPSnippet::setLabel(const std::string& label) {
    label_ = label;
    touched();
}

std::int32_t SNPSnippet::abbreviationMode() const { return ignoresCase_.load() ? kCaseInsensitive : abbreviationMode_; }

void SNPSnippet::setAbbreviationMode(std::int32_t mode) {
    abbreviationMode_ = mode;
    touched();
    // Must come after the assignment, the reverse of setAbbreviation(), because the group rebuilds
    // its caches from the mode now in effect.
    if (auto g = group()) g->abbreviationModeChanged(*this);
}

void SNPSnippet::setFlags(std::uint32_t flags) {
    flags_ = flags;
    touched();
}

void SNPSnippet::setSnippetTypeUpdatingFlags(std::uint32_t type) {
    snippetType_ = type;
    if (type == kScriptType2) flags_ |= 2u;
    if (type == kScriptType) flags_ |= 1u;
    touched();
}

// The group is held weakly, since it owns its snippets and a strong pointer back would keep both
// alive. The identifier is a copy, so the group calls this again when its own changes.
void SNPSnippet::setGroup(const std::shared_ptr<SNPSnippetGroup>& group) {
    group_ = group;
    groupUUIDString_ = group ? group->uuidString() : std::string();
}

bool SNPSnippet::writable() const {
    auto g = group();
    return g && g->writable();
}

void SNPSnippet::setGlobalAbbreviationModeIgnoresCase(bool ignoresCase) {
    // exchange() hands back the earlier value, so the caches are rebuilt only on a real change,
    // and the new value is already in place for the rebuild.
    if (ignoresCase_.exchange(ignoresCase) != ignoresCase) SNPSnippetsController::snippetsController().redoCaches();
}

bool SNPSnippet::globalAbbreviationModeIgnoresCase() { return ignoresCase_.load(); }

// --- texts ------------------------------------------------------------------

bool SNPSnippet::isFormattedSnippet() const { return snippetType_ == kFormattedType; }

// Turning it on changes just the type. Turning it off makes a formatted snippet plain, leaves a
// script type as it is, and drops the formatted data in either case.
void SNPSnippet::setIsFormattedSnippet(bool formatted) {
    if (formatted) {
        snippetType_ = kFormattedType;
        return;
    }
    if (snippetType_ == kFormattedType) snippetType_ = kPlainType;
    richText_.reset();
    RTF_.reset();
    RTFD_.reset();
    touched();
    platform::NotificationCenter::defaultCenter().post("SNPPreferencePaneUpdateSnippetContent", this);
}

std::string SNPSnippet::plainSnippetReplacementSimplifying(int mode) const {
    if (isFormattedSnippet() && plainText_ == kObjectReplacement) return snptext::localized("(Picture)");
    if (snippetType_ == kScriptType || snippetType_ == kScriptType2) return snptext::localized("(Script)");
    if (mode == 0) {
        // Only one ending is removed, and both are two bytes long: "Hi%-" gives "Hi", while
        // "Hi%-%+" gives "Hi%-".
        if (snptext::endsWith(plainText_, "%-") || snptext::endsWith(plainText_, "%+"))
            return plainText_.substr(0, plainText_.size() - 2);
        return plainText_;
    }
    // Pictures inside the text are described by where they stand.
    std::string text;
    const std::string marker = kObjectReplacement;
    // The step is three bytes over a picture mark and one byte otherwise; byte-wise copying is
    // sound because the mark cannot begin inside another UTF-8 character.
    for (std::size_t i = 0; i < plainText_.size();) {
        if (plainText_.compare(i, marker.size(), marker) == 0) {
            // With one ASCII letter on either side the text has 5 bytes and the mark stands at 1;
            // 1 + 3 is 4, so it is a middle one. A mark that is the whole text counts as at the
            // start.
            bool atStart = i == 0;
            bool atEnd = i + marker.size() == plainText_.size();
            text += snptext::localized(atStart ? "(Picture...)" : atEnd ? "(...Picture)" : "(...Picture...)");
            i += marker.size();
        } else {
            text += plainText_[i++];
        }
    }
    if (mode == 2) {
        for (char& c : text)
            if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        text = snptext::trimDelimiters(text);
    }
    return text;
}

void SNPSnippet::clearZeroCharacters() {
    std::string cleaned;
    cleaned.reserve(plainText_.size());
    for (char c : plainText_)
        if (c != '\0') cleaned += c;
    // Uses the setter only if something was removed, so a text without zero characters gets no new
    // modification date.
    if (cleaned.size() != plainText_.size()) setPlainText(cleaned);
}

std::string SNPSnippet::defaultLabel() const {
    std::string text = plainSnippetReplacementSimplifying(2);
    if (text.empty()) return snptext::localized("(White Space)");
    if (snptext::startsWith(text, "%title:")) {
        // Skips the 7 bytes of "%title:" and reads up to the next percent: "%title:Greeting%Hello"
        // gives "Greeting". Without another percent, find() returns npos and the whole rest is
        // taken.
        std::string rest = text.substr(7);
        return rest.substr(0, rest.find('%'));
    }
    return text;
}

std::string SNPSnippet::labelForSort() const {
    return label_.empty() ? plainSnippetReplacementSimplifying(0) : label_;
}

std::string SNPSnippet::name() const {
    std::string text = label_.empty() ? defaultLabel() : label_;
    return text.empty() ? snptext::localized("(Empty)") : text;
}

std::string SNPSnippet::description() const { return "SNPSnippet: " + abbreviation_ + " -> " + plainText_; }

std::string SNPSnippet::groupSaveDuplicateTitle() const {
    auto g = group();
    return g ? g->groupSaveDuplicateTitle() : std::string();
}

std::string SNPSnippet::groupPrintTitle() const {
    auto g = group();
    return g ? g->groupPrintTitle() : std::string();
}

// --- abbreviation errors ------------------------------------------------------

std::string SNPSnippet::teSnippetAbbreviationError() {
    if (abbreviation_.empty()) {
        // An empty string records that there is no error, while nullopt means the check has yet to
        // run.
        warning_ = std::string();
        return {};
    }
    if (!warning_) warning_ = createTESnippetErrorForAbbreviation(abbreviation_, abbreviationMode(), this);
    return *warning_;
}

std::string SNPSnippet::createTESnippetErrorForAbbreviation(const std::string& abbreviation, std::int32_t mode,
                                                            const SNPSnippet* existing) {
    if (abbreviation.empty()) return {};
    SNPSnippetsController& store = SNPSnippetsController::snippetsController();
    // A non-zero setting relates any two abbreviations, so two with the same case handling
    // conflict even with nothing in common.
    const bool anyTwo = store.integerForSetting("Expander Mode") != 0;
    const bool sensitive = mode <= 0;
    const std::string lower = snptext::lowercased(abbreviation);
    for (const auto& other : store.allSnippets()) {
        if (other.get() == existing || other->abbreviation().empty()) continue;
        const std::string& theirs = other->abbreviation();
        if (theirs == abbreviation)
            return snptext::format(snptext::localized("Error: The abbreviation \"%@\" is already in use!"),
                                   {abbreviation});
        // Equal case handling matters for the first test only. The lower-cased test applies to any
        // pair of modes, so "AB" and "abc" conflict whichever modes they have.
        const bool bothAlike = sensitive == (other->abbreviationMode() <= 0);
        const bool related = prefixRelated(abbreviation, theirs) || anyTwo;
        if ((related && bothAlike) || prefixRelated(lower, snptext::lowercased(theirs)))
            return snptext::format(
                snptext::localized("Error: The abbreviations \"%@\" and \"%@\" interfere with each other!"),
                {abbreviation, theirs});
    }
    return {};
}

// --- copies -------------------------------------------------------------------

std::shared_ptr<SNPSnippet> SNPSnippet::copy() const {
    auto s = snippet();
    // replaceWith() takes over the other snippet's identifier too, so the new one is set aside and
    // put back afterwards. The copy has no group, so no cache is involved.
    std::string fresh = s->uuidString_;
    s->replaceWith(*this);
    s->uuidString_ = fresh;
    return s;
}

void SNPSnippet::replaceWith(const SNPSnippet& other) {
    if (&other == this) return;
    // Comes first, while the snippet still shows the abbreviation and mode under which the group
    // filed it; the mode change is reported at the end, once the new mode is stored.
    if (auto g = group(); g && other.abbreviation_ != abbreviation_) g->changeAbbreviationFor(*this, other.abbreviation_);
    abbreviation_ = other.abbreviation_;
    plainText_ = other.plainText_;
    richText_ = other.richText_;
    RTF_ = other.RTF_;
    RTFD_ = other.RTFD_;
    label_ = other.label_;
    creationDate_ = other.creationDate_;
    modificationDate_ = other.modificationDate_;
    std::int32_t oldMode = abbreviationMode_;
    abbreviationMode_ = other.abbreviationMode_;
    uuidString_ = other.uuidString_;
    flags_ = other.flags_;
    snippetType_ = other.snippetType_;
    lastUsed_ = other.lastUsed_;
    useCount_ = other.useCount_;
    if (auto g = group(); g && oldMode != abbreviationMode_) g->abbreviationModeChanged(*this);
}

// --- older snippet dictionaries ---------------------------------------------------

std::shared_ptr<SNPSnippet> SNPSnippet::initWithDictionary(const platform::Value& dictionary, bool fromImport,
                                                           std::int32_t defaultAbbreviationMode) {
    auto s = snippet();
    s->updateFromDictionary(dictionary, fromImport, defaultAbbreviationMode);
    return s;
}

// Absent texts keep their values, but the dates and the mode are set regardless: the creation date
// becomes now, the modification date is unset and the mode takes the default.
void SNPSnippet::updateFromDictionary(const platform::Value& dictionary, bool fromImport,
                                      std::int32_t defaultAbbreviationMode) {
    if (auto v = SNPDictionary::stringForKey(dictionary, "Abbreviation")) abbreviation_ = *v;
    creationDate_ = SNPDictionary::dateForKey(dictionary, "Creation Date").value_or(platform::Date::now());
    modificationDate_ = SNPDictionary::dateForKey(dictionary, "Modification Date");
    if (auto v = SNPDictionary::stringForKey(dictionary, "Plain Text")) plainText_ = *v;
    if (auto v = SNPDictionary::stringForKey(dictionary, "Label")) label_ = *v;
    abbreviationMode_ = int32ForKey(dictionary, "Mode").value_or(defaultAbbreviationMode);
    if (auto v = SNPDictionary::dataForKey(dictionary, "Formatted Text")) {
        richText_ = *v;
        snippetType_ = kFormattedType;
    }
    // An import keeps the snippet's present identifier, so bringing in a dictionary whose snippet
    // is already held does not yield two with the same one.
    if (!fromImport)
        if (auto v = SNPDictionary::stringForKey(dictionary, "UUID"); v && !v->empty()) uuidString_ = *v;
    clearZeroCharacters();
}
