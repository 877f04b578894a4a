/*
 * Keeps an ordered list of snippets and finds the one whose abbreviation ends a typed text. Two
 * caches map abbreviations to snippets, one as written and one lower-cased, and beside each stands
 * an index of its keys by last byte, so a look-up tests only keys that share the typed text's last
 * byte. Changes to the list, an abbreviation or a mode update or rebuild the caches and discard
 * the filtered list, which is made again when next asked for. The order of the list matters: of
 * several snippets with the same key, the last one holds the entry. The rest converts the group to
 * and from its forms.
 */
#include "snippets/SNPSnippetGroup.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <limits>

#include "platform/AtomicFile.hpp"
#include "platform/Clock.hpp"
#include "snippets/SNPDictionary.hpp"
#include "snippets/SNPSnippet.hpp"
#include "snippets/SNPSnippetsController.hpp"
#include "snippets/SNPText.hpp"
#include "snippets/SNPUUID.hpp"

namespace {

// The character just before the last `count` characters of a UTF-8 text;
// none when the text has no more than `count` characters.
std::optional<char32_t> characterBeforeTail(std::string_view text, std::size_t count) {
    // Steps back over whole characters and then reads one more: for "x:sig" and a count of 4 the
    // index goes from 5 to 1 and the result is "x". With a count of 5 it reaches 0 and there is
    // none.
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t i = static_cast<int32_t>(text.size());
    for (std::size_t k = 0; k < count; ++k) {
        if (i <= 0) return std::nullopt;
        U8_BACK_1(s, 0, i);
    }
    if (i <= 0) return std::nullopt;
    UChar32 c;
    U8_PREV(s, 0, i, c);
    // ICU reports a malformed sequence as a negative value, which becomes U+FFFD so that callers
    // still see a character there.
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// Whether `key` ends `text` from the start of a character, compared from
// the end: a key that differs near its end costs no more than that.
bool endsWithKey(std::string_view text, const std::string& key) {
    if (key.size() > text.size()) return false;
    const std::size_t start = text.size() - key.size();
    for (std::size_t i = key.size(); i > 0; --i)
        if (text[start + i - 1] != key[i - 1]) return false;
    // A byte of the form 10xxxxxx continues a character, so a match starting on one would begin in
    // the middle of a character and is refused.
    return start == 0 || (static_cast<unsigned char>(text[start]) & 0xC0) != 0x80;
}

// Compares two snippets on one key of the sort order; <0, 0, >0.
int compareOn(const std::string& key, const SNPSnippet& a, const SNPSnippet& b) {
    auto dates = [](const std::optional<platform::Date>& x, const std::optional<platform::Date>& y) {
        // A missing date becomes a value below any real one, so such snippets come first in
        // ascending order and two of them compare equal.
        double dx = x ? x->secondsSince1970 : -1e300, dy = y ? y->secondsSince1970 : -1e300;
        return dx < dy ? -1 : dx > dy ? 1 : 0;
    };
    auto texts = [](const std::string& x, const std::string& y) {
        std::string lx = snptext::lowercased(x), ly = snptext::lowercased(y);
        return lx < ly ? -1 : lx > ly ? 1 : 0;
    };
    if (key == "abbreviation") return texts(a.abbreviation(), b.abbreviation());
    if (key == "label") return texts(a.label(), b.label());
    if (key == "labelForSort") return texts(a.labelForSort(), b.labelForSort());
    if (key == "plainText") return texts(a.plainText(), b.plainText());
    if (key == "creationDate") return dates(a.creationDate(), b.creationDate());
    if (key == "modificationDate") return dates(a.modificationDate(), b.modificationDate());
    if (key == "lastUsed") return dates(a.lastUsed(), b.lastUsed());
    if (key == "useCount") return a.useCount() < b.useCount() ? -1 : a.useCount() > b.useCount() ? 1 : 0;
    // An unknown key makes all snippets equal, so the next sort key decides.
    return 0;
}

}  // namespace

// --- the typed text's end ------------------------------------------------------------------

std::string_view SNPTypedTail::lowered(std::size_t characters) {
    // At least 1, because a loweredFor_ of 0 means that nothing has been lower-cased yet.
    characters = std::max<std::size_t>(characters, 1);
    // Reuses the earlier result when it covers as many characters or already the whole text. A
    // longer request overwrites lowered_, so a view returned before must not be used after another
    // call.
    if (loweredFor_ >= characters || (loweredFor_ > 0 && loweredWhole_)) return lowered_;
    const std::string_view tail = snptext::lastCharacters(typed_, lookBehindOf(characters));
    lowered_ = snptext::lowercased(tail);
    loweredFor_ = characters;
    loweredWhole_ = tail.size() == typed_.size();
    return lowered_;
}

// An upper bound that lets a look-up pass over a key without lower-casing more text: 4 typed bytes
// give 12, so a key of 20 bytes cannot match. Once the whole text is lower-cased, its real size is
// used.
std::size_t SNPTypedTail::mostLoweredBytes() const {
    // Lower-casing a character at most triples its bytes (the most, in any
    // locale, is an Ì in Lithuanian: two bytes to five).
    return loweredFor_ > 0 && loweredWhole_ ? lowered_.size() : 3 * typed_.size();
}

SNPSnippetGroup::SNPSnippetGroup()
    : name_(snptext::localized("(Untitled)")), uuidString_(SNPUUID::createUUIDString()) {}

std::shared_ptr<SNPSnippetGroup> SNPSnippetGroup::group() {
    return std::shared_ptr<SNPSnippetGroup>(new SNPSnippetGroup());
}

std::shared_ptr<SNPSnippetGroup> SNPSnippetGroup::fromPlist(const platform::Value& form) {
    auto g = group();
    if (!form.isDictionary()) return g;
    if (auto v = SNPDictionary::stringForKey(form, "name")) g->name_ = *v;
    // Only the identifiers are read here; the snippets themselves come through setSnippets().
    // Since plist() writes the identifiers of the snippets held, they have to be in place before
    // the group is written again.
    if (const platform::Array* ids = SNPDictionary::arrayForKey(form, "snippetUUIDs")) {
        g->snippetUUIDs_.clear();
        for (const platform::Value& id : *ids)
            if (id.isString()) g->snippetUUIDs_.push_back(id.string());
    }
    if (auto v = SNPDictionary::stringForKey(form, "uuidString"); v && !v->empty()) g->uuidString_ = *v;
    if (auto v = SNPDictionary::stringForKey(form, "source")) g->setSource(*v);
    if (auto v = SNPDictionary::truthForKey(form, "writable")) g->writable_ = *v;
    if (auto v = SNPDictionary::wholeNumberForKey(form, "updateFrequency", 0, std::numeric_limits<std::uint32_t>::max()))
        g->updateFrequency_ = static_cast<std::uint32_t>(*v);
    if (auto v = SNPDictionary::dateForKey(form, "lastUpdate")) g->lastUpdate_ = *v;
    if (auto v = SNPDictionary::stringForKey(form, "soundPreference")) g->soundPreference_ = *v;
    if (const platform::Array* v = SNPDictionary::arrayForKey(form, "expanderExceptions")) g->expanderExceptions_ = *v;
    if (auto v = SNPDictionary::wholeNumberForKey(form, "expanderExceptionsMode", std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max()))
        g->expanderExceptionsMode_ = static_cast<std::int32_t>(*v);
    if (auto v = SNPDictionary::wholeNumberForKey(form, "expandAfterMode", 0, std::numeric_limits<std::uint32_t>::max()))
        g->expandAfterMode_ = static_cast<std::uint32_t>(*v);
    if (auto v = SNPDictionary::truthForKey(form, "suggestAbbreviations")) g->suggestAbbreviations_ = *v;
    return g;
}

void SNPSnippetGroup::setSource(const std::string& source) {
    source_ = source;
    // The type is derived from the address alone, so source_ must be changed through this method
    // for the two to agree.
    sourceType_ = source.empty() ? kLocalSource : snptext::startsWith(source, "file:") ? kFileSource : kAddressSource;
}

void SNPSnippetGroup::setUuidString(const std::string& uuid) {
    uuidString_ = uuid;
    // Each snippet keeps a copy of the group's identifier, and calling setGroup() again refreshes
    // it. lock() gives null where shared_from_this() would throw.
    auto self = weak_from_this().lock();
    for (const auto& s : snippets_) s->setGroup(self);
}

// --- the list -----------------------------------------------------------------

void SNPSnippetGroup::setSnippets(SnippetList snippets) {
    // Later loops and look-ups use the entries without a check, so null pointers are taken out
    // here.
    snippets.erase(std::remove(snippets.begin(), snippets.end(), nullptr), snippets.end());
    snippets_ = std::move(snippets);
    // Throws std::bad_weak_ptr unless a shared_ptr already owns the group, so this cannot be
    // called from a constructor.
    auto self = shared_from_this();
    for (const auto& s : snippets_) s->setGroup(self);
    filteredSnippets_.reset();
    redoCaches();
}

void SNPSnippetGroup::insertSnippet(const std::shared_ptr<SNPSnippet>& snippet, std::size_t index) {
    if (!snippet) return;
    // An index past the end appends, which also takes the cheaper path of caching just the new
    // snippet.
    index = std::min(index, snippets_.size());
    snippets_.insert(snippets_.begin() + static_cast<std::ptrdiff_t>(index), snippet);
    snippet->setGroup(shared_from_this());
    filteredSnippets_.reset();
    // Appended, it is the latest with its abbreviation and takes the entry;
    // anywhere else a later snippet may hold the key, so the caches are rebuilt.
    if (index + 1 == snippets_.size())
        cache(snippet);
    else
        redoCaches();
}

bool SNPSnippetGroup::removeSnippet(const SNPSnippet& snippet) {
    // Compares addresses, not identifiers, so another object with the same identifier is not
    // removed in its place.
    auto it = std::find_if(snippets_.begin(), snippets_.end(), [&](const auto& s) { return s.get() == &snippet; });
    if (it == snippets_.end()) return false;
    // The list may hold the last reference, and the caller's argument refers to the same object,
    // so it is kept alive until the method is done with it.
    std::shared_ptr<SNPSnippet> keep = *it;
    snippets_.erase(it);
    keep->setGroup(nullptr);
    filteredSnippets_.reset();
    redoCaches();
    return true;
}

// --- caches ---------------------------------------------------------------------

void SNPSnippetGroup::noteKeyLength(const std::string& key) {
    // Only grows until clearCaches() resets it, since drop() does not lower it; it is therefore an
    // upper bound on the key lengths, in characters.
    longestKey_ = std::max(longestKey_, snptext::length(key));
}

void SNPSnippetGroup::put(Cache& cache, std::string key, const std::shared_ptr<SNPSnippet>& snippet) {
    noteKeyLength(key);
    if (key.empty()) {
        cache[key] = snippet;
        return;
    }
    // The ending and the last byte are taken before the key is moved into the cache below, after
    // which it can no longer be read.
    Ending ending{key, snptext::length(key)};
    const unsigned char last = static_cast<unsigned char>(key.back());
    // The second part of the result is true only for a new key. A key already present gets the
    // later snippet, and its ending is in the index already.
    if (cache.insert_or_assign(std::move(key), snippet).second) endingsOf(cache)[last].insert(std::move(ending));
}

void SNPSnippetGroup::drop(Cache& cache, Cache::iterator entry) {
    // A reference into the entry, so the index is cleaned first and the entry erased last.
    const std::string& key = entry->first;
    Endings& endings = endingsOf(cache);
    if (!key.empty())
        if (auto bucket = endings.find(static_cast<unsigned char>(key.back())); bucket != endings.end()) {
            // The count 0 is a placeholder, so the order of Ending must not depend on it for the
            // entry to be found. Empty buckets go too, which lets a look-up skip an index with
            // nothing in it.
            bucket->second.erase(Ending{key, 0});
            if (bucket->second.empty()) endings.erase(bucket);
        }
    cache.erase(entry);
}

void SNPSnippetGroup::clearCaches() {
    sensitiveAbbrevs_.clear();
    agnosticAbbrevs_.clear();
    sensitiveEndings_.clear();
    agnosticEndings_.clear();
    longestKey_ = 0;
}

// Files the snippet by the mode in effect, so under the ignore-case switch all go to the
// lower-cased cache. A snippet without an abbreviation gets no entry.
void SNPSnippetGroup::cache(const std::shared_ptr<SNPSnippet>& snippet) {
    const std::string& abbreviation = snippet->abbreviation();
    if (abbreviation.empty()) return;
    if (snippet->abbreviationMode() <= 0)
        put(sensitiveAbbrevs_, abbreviation, snippet);
    else
        put(agnosticAbbrevs_, snptext::lowercased(abbreviation), snippet);
}

void SNPSnippetGroup::redoCaches() {
    clearCaches();
    for (const auto& s : snippets_) cache(s);
}

// Runs before the snippet takes its new abbreviation, so the old one is read from the snippet and
// the new one from `to`. The result tells whether the caches had to be rebuilt; it is also false
// for a snippet that is not in the list.
bool SNPSnippetGroup::changeAbbreviationFor(const SNPSnippet& snippet, const std::string& to) {
    std::shared_ptr<SNPSnippet> held;
    std::size_t withAbbreviation = 0;
    for (const auto& s : snippets_) {
        if (s.get() == &snippet) held = s;
        // Counts as if the change had been made, to match the caches once they are updated below.
        const std::string& abbreviation = s.get() == &snippet ? to : s->abbreviation();
        if (!abbreviation.empty()) ++withAbbreviation;
    }
    if (!held) return false;
    // The old entry goes when it is this snippet's.
    Cache& cacheOfMode = snippet.abbreviationMode() <= 0 ? sensitiveAbbrevs_ : agnosticAbbrevs_;
    std::string oldKey =
        snippet.abbreviationMode() <= 0 ? snippet.abbreviation() : snptext::lowercased(snippet.abbreviation());
    // Another snippet with the same abbreviation may hold the entry, and then it must stay.
    if (auto it = cacheOfMode.find(oldKey); it != cacheOfMode.end() && it->second.get() == &snippet)
        drop(cacheOfMode, it);
    if (!to.empty()) put(cacheOfMode, snippet.abbreviationMode() <= 0 ? to : snptext::lowercased(to), held);
    filteredSnippets_.reset();
    // Fewer entries than abbreviations mean that a key is or was shared. If two snippets have
    // "sig" and the later becomes "tel", one entry is left for two abbreviations, and the rebuild
    // brings the first snippet's "sig" back.
    const bool duplicates = withAbbreviation != sensitiveAbbrevs_.size() + agnosticAbbrevs_.size();
    if (duplicates) {
        // Rebuilt once the snippet holds its new abbreviation: the entry made
        // above is right for it, and the rest follow the list's order.
        std::string previous = held->abbreviation();
        SnippetList order = snippets_;
        clearCaches();
        for (const auto& s : order) {
            if (s == held) {
                // The snippet still holds its old abbreviation here, so cache() would file it
                // under the wrong key; it is put in by `to` at its place in the list.
                if (to.empty()) continue;
                if (s->abbreviationMode() <= 0)
                    put(sensitiveAbbrevs_, to, s);
                else
                    put(agnosticAbbrevs_, snptext::lowercased(to), s);
            } else {
                cache(s);
            }
        }
    }
    return duplicates;
}

// A new mode moves the snippet from one cache to the other and may uncover a shared key, so all
// entries are made anew.
void SNPSnippetGroup::abbreviationModeChanged(const SNPSnippet&) {
    filteredSnippets_.reset();
    redoCaches();
}

void SNPSnippetGroup::addSnippet(const std::shared_ptr<SNPSnippet>& snippet) {
    appendSnippet(snippet);
    SNPSnippetsController::snippetsController().implicitTransactionSave();
}

// The setter reports to the snippet's own group, which updates its caches; nothing more is needed
// here.
void SNPSnippetGroup::changeSnippet(SNPSnippet& snippet, const std::string& abbreviation) {
    snippet.setAbbreviation(abbreviation);
}

// --- matching ---------------------------------------------------------------------

std::shared_ptr<SNPSnippet> SNPSnippetGroup::snippetForAbbreviation(SNPTypedTail& typed) const {
    // Abbreviations that ignore case are tried first, so they win over a case-sensitive one that
    // also ends the text. A key that fits but fails passing() does not end the search.
    if (!agnosticEndings_.empty()) {
        // For "hello :SIG" the lower-cased last byte is "g", so only keys ending in "g" are
        // tested. The key ":sig" fits, and passing() then looks at the space before it. The view
        // is not used once the loop asks for longer tails.
        const std::string_view last = typed.lowered(1);
        if (!last.empty())
            if (auto bucket = agnosticEndings_.find(static_cast<unsigned char>(last.back()));
                bucket != agnosticEndings_.end())
                for (const Ending& e : bucket->second)
                    if (e.key.size() <= typed.mostLoweredBytes() && endsWithKey(typed.lowered(e.characters), e.key))
                        if (auto s = passing(typed, agnosticAbbrevs_, e.key)) return s;
    }
    // Compared with the text as typed, so nothing is lower-cased for these keys.
    if (!sensitiveEndings_.empty() && !typed.typed().empty())
        if (auto bucket = sensitiveEndings_.find(static_cast<unsigned char>(typed.typed().back()));
            bucket != sensitiveEndings_.end())
            for (const Ending& e : bucket->second)
                if (endsWithKey(typed.typed(), e.key))
                    if (auto s = passing(typed, sensitiveAbbrevs_, e.key)) return s;
    return nullptr;
}

std::shared_ptr<SNPSnippet> SNPSnippetGroup::passing(const SNPTypedTail& typed, const Cache& cache,
                                                     const std::string& key) const {
    auto it = cache.find(key);
    if (it == cache.end()) return nullptr;
    // A look-up reads no further back than the look-behind: an abbreviation
    // reaching past it has nothing before it.
    if (snptext::length(it->second->abbreviation()) >= SNPTypedTail::lookBehindOf(typed.longest()) ||
        expandAfterSucceedsWithin(typed.typed(), *it->second))
        return it->second;
    return nullptr;
}

bool SNPSnippetGroup::expandAfterSucceedsWithin(std::string_view typed, const SNPSnippet& snippet) const {
    if (expandAfterMode_ == 2) return true;
    // Goes by the abbreviation's own length and not the key's, because the text is as typed and
    // lower-casing can change the number of characters. No character before it counts as a good
    // start.
    auto before = characterBeforeTail(typed, snptext::length(snippet.abbreviation()));
    if (!before) return true;
    // In mode 1 the abbreviation "sig" expands in "_sig" but not in "xsig" or "7sig". Other modes,
    // apart from 2, ask for a delimiter.
    if (expandAfterMode_ == 1) return !snptext::isLetter(*before) && !snptext::isDecimalDigit(*before);
    return snptext::isDelimiter(*before);
}

// --- filtered list -----------------------------------------------------------------

void SNPSnippetGroup::setFilter(const std::string& filter) {
    filter_ = filter;
    filteredSnippets_.reset();
}

// Made on the first call and kept until it is reset, so the returned reference must not be held
// across a change of the list or the filter.
const SNPSnippetGroup::SnippetList& SNPSnippetGroup::filteredSnippets() {
    if (filteredSnippets_) return *filteredSnippets_;
    SnippetList list;
    for (const auto& s : snippets_)
        if (filter_.empty() || snptext::containsIgnoringCaseAndDiacritics(s->abbreviation(), filter_) ||
            snptext::containsIgnoringCaseAndDiacritics(s->plainText(), filter_) ||
            snptext::containsIgnoringCaseAndDiacritics(s->label(), filter_))
            list.push_back(s);
    auto order = SNPSnippetsController::snippetsController().sortDescriptors();
    if (!order.empty())
        std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
            // The first sort key on which the two differ decides. Equal snippets must give false,
            // as the sort requires, and then keep their order in the list.
            for (const auto& d : order) {
                int c = compareOn(d.key, *a, *b);
                if (c != 0) return d.ascending ? c < 0 : c > 0;
            }
            return false;
        });
    filteredSnippets_ = std::move(list);
    return *filteredSnippets_;
}

// Fills the places of the snippets shown with the replacement, in order, and leaves hidden ones
// where they are. If the list is 1 2 3 4, the filter shows 2 and 4 and the replacement is 4 5 2,
// the result is 1 4 3 5 2. With only 4 it is 1 4 3, and 2 leaves the group.
void SNPSnippetGroup::setFilteredSnippets(const SnippetList& replacement) {
    SnippetList current = filteredSnippets();
    SnippetList result;
    std::size_t next = 0;
    for (const auto& s : snippets_) {
        if (std::find(current.begin(), current.end(), s) == current.end()) {
            result.push_back(s);
        } else if (next < replacement.size()) {
            result.push_back(replacement[next++]);
        }
    }
    for (; next < replacement.size(); ++next) result.push_back(replacement[next]);
    // Has to run before setSnippets(), which overwrites the old list and does not release the
    // snippets that drop out of it.
    for (const auto& s : snippets_)
        if (std::find(result.begin(), result.end(), s) == result.end()) s->setGroup(nullptr);
    setSnippets(std::move(result));
}

// --- forms ---------------------------------------------------------------------------

platform::Value SNPSnippetGroup::plist() const {
    platform::Dictionary form;
    if (!name_.empty()) form["name"] = name_;
    platform::Array ids;
    // Written even when empty, and in list order, which is the order that decides between equal
    // abbreviations.
    for (const auto& s : snippets_) ids.emplace_back(s->uuidString());
    form["snippetUUIDs"] = std::move(ids);
    if (!uuidString_.empty()) form["uuidString"] = uuidString_;
    if (!source_.empty()) form["source"] = source_;
    form["writable"] = writable_;
    form["updateFrequency"] = updateFrequency_;
    if (lastUpdate_) form["lastUpdate"] = *lastUpdate_;
    if (!soundPreference_.empty()) form["soundPreference"] = soundPreference_;
    if (!expanderExceptions_.empty()) form["expanderExceptions"] = expanderExceptions_;
    form["expanderExceptionsMode"] = expanderExceptionsMode_;
    form["expandAfterMode"] = expandAfterMode_;
    form["suggestAbbreviations"] = suggestAbbreviations_;
    return platform::Value(std::move(form));
}

platform::Value SNPSnippetGroup::plistWithSnippets() const {
    platform::Value form = plist();
    platform::Array forms;
    for (const auto& s : snippets_) forms.push_back(s->plist());
    form.mutableDictionary()["snippetPlists"] = std::move(forms);
    return form;
}

// Carries the snippets in full but of the group only its name and expand-after mode; its
// identifier, source and other settings stay out.
platform::Value SNPSnippetGroup::exportPlist() const {
    platform::Array forms;
    for (const auto& s : snippets_) forms.push_back(s->plist());
    platform::Dictionary info{{"groupName", platform::Value(name_)},
                              {"expandAfterMode", platform::Value(expandAfterMode_)}};
    return platform::Value(platform::Dictionary{{"snippetsTE2", platform::Value(std::move(forms))},
                                                {"groupInfo", platform::Value(std::move(info))}});
}

bool SNPSnippetGroup::exportTo(const std::string& path, platform::Error* error) const {
    return platform::AtomicFile::write(path, exportPlist().toXMLPropertyList(), 0644, error);
}

bool SNPSnippetGroup::doesSync() const {
    return sourceType_ == kLocalSource && SNPSnippetsController::snippetsController().boolForSetting("MobileMeSync");
}

platform::Value SNPSnippetGroup::syncRecord() const {
    platform::Value record = plist();
    record.mutableDictionary()["recordEntityName"] = "com.snipora.Snipora.SnippetGroup";
    return record;
}

// --- texts -----------------------------------------------------------------------------

platform::Date SNPSnippetGroup::lastModified() const {
    // Snippets without a modification date are passed over, and `any` tells a real latest date
    // from the starting value.
    double latest = -1e300;
    bool any = false;
    for (const auto& s : snippets_)
        if (s->modificationDate()) {
            latest = std::max(latest, s->modificationDate()->secondsSince1970);
            any = true;
        }
    // The platform's distant past: the year 1 of the common era.
    return any ? platform::Date{latest} : platform::Date{-62135769600.0};
}

std::string SNPSnippetGroup::sourceString() const {
    switch (sourceType_) {
        case kFileSource: return snptext::localized("External File");
        case kAddressSource: return snptext::localized("URL");
        default: return snptext::localized("Local");
    }
}

std::string SNPSnippetGroup::lastUpdateInfo() const {
    if (!lastUpdate_) return {};
    std::string when = snptext::formattedDate(lastUpdate_->secondsSince1970, 2, 1);
    return snptext::format(snptext::localized("Last updated: %@"), {when});
}

std::string SNPSnippetGroup::groupSaveDuplicateTitle() const {
    return snptext::format(snptext::localized("Save a copy of group \"%@\"..."), {name_});
}

std::string SNPSnippetGroup::groupPrintTitle() const {
    return snptext::format(snptext::localized("Print group \"%@\"..."), {name_});
}

// The copy has its own identifier, is writable whatever the original was, and takes over no source
// or update settings. Its snippets are copies with fresh identifiers, and setSnippets() links them
// to the new group and fills its caches.
std::shared_ptr<SNPSnippetGroup> SNPSnippetGroup::mutableCopy() const {
    auto g = group();
    g->name_ = name_ + snptext::localized(" copy");
    g->writable_ = true;
    g->suggestAbbreviations_ = suggestAbbreviations_;
    g->soundPreference_ = soundPreference_;
    g->expanderExceptions_ = expanderExceptions_;
    g->expanderExceptionsMode_ = expanderExceptionsMode_;
    g->expandAfterMode_ = expandAfterMode_;
    SnippetList copies;
    for (const auto& s : snippets_) copies.push_back(s->copy());
    g->setSnippets(std::move(copies));
    return g;
}
