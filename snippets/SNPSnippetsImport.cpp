// The store's imports: groups from files of other snippet formats (text
// files, dictionary files, clippings files), from group files on disk or at
// an HTTPS address, and from group forms.

#include <algorithm>
#include <exception>
#include <filesystem>

#include "platform/AtomicFile.hpp"
#include "platform/Utf8.hpp"
#include "snippets/SNPDictionary.hpp"
#include "snippets/SNPLogging.hpp"
#include "snippets/SNPSnippet.hpp"
#include "snippets/SNPSnippetGroup.hpp"
#include "snippets/SNPSnippetsController.hpp"
#include "snippets/SNPText.hpp"
#include "snippets/SNPUUID.hpp"
#include "sync/HTTPConnection.hpp"

namespace {

// Works on bytes and changes A to Z alone, so multi-byte UTF-8 sequences pass through whole and
// the result doesn't depend on the locale. That suits the two things compared here, file
// extensions and the address scheme.
std::string lowercaseASCII(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Drops the directories and the last extension, so "lists/typos.en.plist" gives "typos.en".
std::string fileStem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// The search goes on after the inserted text, so a replacement that itself contains `from` is not
// replaced again.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // An empty `from` is found at every position, and the loop would not end.
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Shared by the formats that supply little more than an abbreviation and a text.
// clearZeroCharacters comes after both setters so that it works on the snippet's final contents.
std::shared_ptr<SNPSnippet> newSnippet(const std::string& abbreviation, const std::string& text, std::int32_t mode) {
    auto s = SNPSnippet::snippet();
    s->setAbbreviation(abbreviation);
    s->setPlainText(text);
    s->setAbbreviationMode(mode);
    s->clearZeroCharacters();
    return s;
}

// The date placeholders of the placeholder-list format and their macros.
// The day without a leading zero is "%e": the date table has no "%1d".
const std::pair<const char*, const char*> kPlaceholders[] = {
    {"{YYYY}", "%Y"}, {"{YY}", "%y"}, {"{NN}", "%B"},  {"{N}", "%b"},   {"{MM}", "%m"}, {"{M}", "%1m"},
    {"{WW}", "%A"},   {"{W}", "%a"},  {"{DD}", "%d"},  {"{D}", "%e"},   {"{h24}", "%H"}, {"{h12}", "%I"},
    {"{m}", "%M"},    {"{s}", "%S"},  {"{a}", "%p"},
};

// "match" keeps the case, "ignore" ignores it, "apply" makes the result follow it.
std::int32_t caseMode(const platform::Value& entry, std::int32_t fallback) {
    // The comparison is exact: a missing "Case", or a value spelled otherwise such as "Match",
    // leaves the decision to the import's default mode.
    auto text = SNPDictionary::stringForKey(entry, "Case");
    if (!text) return fallback;
    if (*text == "match") return SNPSnippet::kCaseSensitive;
    if (*text == "ignore") return SNPSnippet::kCaseInsensitive;
    if (*text == "apply") return SNPSnippet::kCaseFollowsAbbreviation;
    return fallback;
}

// Some lists use a long key and others a short one; `other` is consulted only when `key` yields no
// string.
std::optional<std::string> firstString(const platform::Value& entry, const char* key, const char* other) {
    if (auto v = SNPDictionary::stringForKey(entry, key)) return v;
    return SNPDictionary::stringForKey(entry, other);
}

// "→{dateStyle=N;}←" and "→{timeStyle=N;}←" become "%date:<pattern of that style>%".
std::string convertStyleMarkers(std::string text) {
    // Styles 1 to 4 are short, medium, long and full. A marker with another number, such as 0 or
    // 5, stays in the text as it is.
    for (int style = 1; style <= 4; ++style) {
        const std::string n = std::to_string(style);
        // The escaped bytes are the UTF-8 arrows of the marker. The pattern is looked up now, in
        // the locale current during the import, and written out in the snippet's text, so a later
        // change of locale doesn't alter snippets already imported.
        replaceAll(text, "\xE2\x86\x92{dateStyle=" + n + ";}\xE2\x86\x90", "%date:" + snptext::stylePattern(style, 0) + "%");
        replaceAll(text, "\xE2\x86\x92{timeStyle=" + n + ";}\xE2\x86\x90", "%date:" + snptext::stylePattern(0, style) + "%");
    }
    return text;
}

}  // namespace

// Picks the reader and returns its group without adding it to the store; the callers do that. The
// extension is lower-cased first, so "LIST.CSV" is read as text.
std::shared_ptr<SNPSnippetGroup> SNPSnippetsController::appendSnippetsFromFile(const std::string& path,
                                                                               std::int32_t defaultAbbreviationMode,
                                                                               bool localCopy,
                                                                               const std::string& fileType) {
    const std::string extension = lowercaseASCII(std::filesystem::path(path).extension().string());
    static const char* const kText[] = {".txt", ".text", ".csv", ".tsv", ".rtf", ".rtfd"};
    static const char* const kDictionary[] = {".snipora", ".sniporabackup", ".snipander", ".plist", ".nlang", ".xml"};
    auto among = [&](const auto& list) {
        return std::any_of(std::begin(list), std::end(list), [&](const char* e) { return extension == e; });
    };
    // A file type of "TEXT" wins over the extension; other file types have no influence. Whatever
    // neither list names, including a file without an extension, goes to the clippings reader,
    // which returns null if it finds no "Clippings" array.
    if (fileType == "TEXT" || among(kText)) return appendSnippetsFromTextFile(path, defaultAbbreviationMode, localCopy);
    if (among(kDictionary)) return appendSnippetsFromDictionaryFile(path, defaultAbbreviationMode, localCopy);
    return appendSnippetsFromTypeIt4MeFile(path, defaultAbbreviationMode, localCopy);
}

// Makes one snippet from each line that has a non-empty abbreviation. The other lines are passed
// over without a message, so a readable file gives a group even when no line qualifies.
std::shared_ptr<SNPSnippetGroup> SNPSnippetsController::appendSnippetsFromTextFile(const std::string& path,
                                                                                   std::int32_t defaultAbbreviationMode,
                                                                                   bool) {
    auto bytes = platform::AtomicFile::read(path);
    if (!bytes) return nullptr;
    std::string text = platform::wellFormedUTF8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    // Lines end at the first kind of separator found in the text; a carriage
    // return followed by a line feed counts as one.
    static const char* const kSeparators[] = {"\xE2\x80\xA8", "\xE2\x80\xA9", "\r", "\n"};
    // Starting at npos lets any separator that is found win, while one that is absent, whose
    // position is npos too, never does. A text without separators keeps "\n" and is read as a
    // single line.
    std::size_t first = std::string::npos;
    std::string separator = "\n";
    for (const char* s : kSeparators)
        if (std::size_t at = text.find(s); at < first) {
            first = at;
            separator = s;
        }
    // For "a,b\r\nc,d" the carriage return is found at 3 and the pair at 3 as well, so the pair
    // becomes the separator. With "\r" alone, the second line would start with the line feed,
    // which would end up in its abbreviation. The chosen separator holds for the whole text;
    // breaks of another kind stay inside the lines.
    if (separator == "\r" && text.find("\r\n") == first) separator = "\r\n";
    auto group = SNPSnippetGroup::group();
    group->setName(fileStem(path));
    SNPSnippetGroup::SnippetList snippets;
    std::size_t start = 0;
    // The bound includes text.size() because a text that ends with a separator leaves `start`
    // exactly there. That last line is empty, has no cut and makes no snippet.
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The abbreviation ends at the first tab, else at the first comma.
        std::size_t cut = line.find('\t');
        // The comma counts only in a line without a tab: "brb<tab>back, soon" is cut at the tab
        // and keeps its comma, while "addr,Main St, 5" is cut at 4 and keeps the second comma in
        // its text.
        if (cut == std::string::npos) cut = line.find(',');
        // A cut at 0 would mean an empty abbreviation, so such a line is left out, as is a line
        // with neither tab nor comma.
        if (cut != std::string::npos && cut > 0)
            snippets.push_back(newSnippet(line.substr(0, cut), line.substr(cut + 1), defaultAbbreviationMode));
        if (end == std::string::npos) break;
        // Separators differ in length: one byte for a lone line feed, two for the pair, three for
        // U+2028 and U+2029.
        start = end + separator.size();
    }
    group->setSnippets(std::move(snippets));
    return group;
}

// Logs the full path when the file can't be read. Once it has been read, failures are logged by
// the methods it calls, which know only the file's stem.
std::shared_ptr<SNPSnippetGroup> SNPSnippetsController::appendSnippetsFromDictionaryFile(
    const std::string& path, std::int32_t defaultAbbreviationMode, bool localCopy) {
    auto bytes = platform::AtomicFile::read(path);
    if (!bytes) {
        SNPLogging::log(snptext::format("<%@> is not a valid settings dictionary", {path}));
        return nullptr;
    }
    return appendSnippetsFromDictionaryData(platform::Data{std::move(*bytes)}, defaultAbbreviationMode, localCopy,
                                            fileStem(path));
}

// Files, downloads and data in memory meet here, so the bytes are parsed the same way wherever
// they come from. `name` serves both as the group's first name and in the log messages.
std::shared_ptr<SNPSnippetGroup> SNPSnippetsController::appendSnippetsFromDictionaryData(
    const platform::Data& data, std::int32_t defaultAbbreviationMode, bool localCopy, const std::string& name) {
    auto dictionary = SNPDictionary::deeplyMutableDictionaryWithData(data);
    if (!dictionary) {
        SNPLogging::log(snptext::format("<%@> is not a valid settings dictionary", {name}));
        return nullptr;
    }
    return appendSnippetsFromDictionary(*dictionary, defaultAbbreviationMode, localCopy, name);
}

// Tells the formats apart by their top-level key, tried in a fixed order: "snippetsTE2",
// "Snippets", "Abbreviations", "entries", then "modifications". The first match decides alone, so
// a dictionary holding two of these keys is read only as the earlier one. The result isn't in the
// store yet.
std::shared_ptr<SNPSnippetGroup> SNPSnippetsController::appendSnippetsFromDictionary(
    const platform::Value& dictionary, std::int32_t defaultAbbreviationMode, bool, const std::string& name) {
    {
        // The message of an earlier import is cleared before anything is parsed, so that after
        // this call a non-empty message belongs to this import. The lock covers just the message,
        // not the parsing.
        std::lock_guard<std::recursive_mutex> lock(transactionLock_);
        lastImportMessage_.clear();
    }
    auto group = SNPSnippetGroup::group();
    if (!name.empty()) group->setName(name);
    SNPSnippetGroup::SnippetList snippets;

    if (const platform::Array* forms = SNPDictionary::arrayForKey(dictionary, "snippetsTE2")) {
        // A group's export file.
        if (const platform::Value* info = SNPDictionary::dictionaryForKey(dictionary, "groupInfo")) {
            // The name stored in the export replaces the one passed in, which usually comes from
            // the file name.
            if (auto groupName = SNPDictionary::stringForKey(*info, "groupName")) group->setName(*groupName);
            // The range asked for is that of the 32-bit unsigned type the number is cast to on the
            // next line.
            if (auto mode = SNPDictionary::wholeNumberForKey(*info, "expandAfterMode", 0, UINT32_MAX))
                group->setExpandAfterMode(static_cast<std::uint32_t>(*mode));
        }
        for (const platform::Value& form : *forms) {
            if (!form.isDictionary()) continue;
            auto s = SNPSnippet::fromPlist(form);
            // A new identifier replaces the one in the export, so importing a group twice, or back
            // into the store it came from, doesn't produce snippets that share a UUID.
            s->setUuidString(SNPUUID::createUUIDString());
            s->clearZeroCharacters();
            snippets.push_back(s);
        }
    } else if (const platform::Array* older = SNPDictionary::arrayForKey(dictionary, "Snippets")) {
        for (const platform::Value& entry : *older)
            if (entry.isDictionary()) snippets.push_back(SNPSnippet::initWithDictionary(entry, true, defaultAbbreviationMode));
    } else if (const platform::Array* entries = SNPDictionary::arrayForKey(dictionary, "Abbreviations")) {
        // A placeholder list: abbreviations with expansions holding braced date placeholders.
        long failures = 0;
        for (const platform::Value& entry : *entries) {
            // Picture entries are left out before the checks below, so they don't count as
            // failures.
            if (entry.isDictionary() && entry.contains("Picture")) continue;
            auto abbreviation = SNPDictionary::stringForKey(entry, "Abbreviation");
            auto expansion = SNPDictionary::stringForKey(entry, "Expansion");
            // An expansion that is present but empty is accepted; an empty abbreviation is not.
            if (!abbreviation || !expansion || abbreviation->empty()) {
                ++failures;
                continue;
            }
            std::string text = *expansion;
            // Each key carries both of its braces, so "{M}" can't match inside "{MM}" and the
            // order of the table doesn't matter. "{DD}.{MM}.{YYYY}" becomes "%d.%m.%Y".
            for (const auto& [from, to] : kPlaceholders) replaceAll(text, from, to);
            snippets.push_back(newSnippet(*abbreviation, text, caseMode(entry, defaultAbbreviationMode)));
        }
        // This format is all or nothing: with ten entries of which two lack an abbreviation, the
        // eight good ones are dropped too, the message starts with "2" and the caller gets null.
        if (failures > 0) {
            std::string message = std::to_string(failures) + snptext::localized(" error(s) while importing placeholder-list data");
            SNPLogging::log(message);
            // Taken again because the lock at the top was released before parsing; it is held
            // until the return.
            std::lock_guard<std::recursive_mutex> lock(transactionLock_);
            lastImportMessage_ = message;
            return nullptr;
        }
    } else if (const platform::Array* items = SNPDictionary::arrayForKey(dictionary, "entries")) {
        for (const platform::Value& entry : *items) {
            auto abbreviation = firstString(entry, "abbreviation", "abbr");
            auto expansion = firstString(entry, "expansion", "exp");
            // Incomplete entries are skipped without being counted here, and the rest are still
            // imported, unlike in the placeholder list.
            if (!abbreviation || !expansion || abbreviation->empty()) continue;
            snippets.push_back(newSnippet(*abbreviation, convertStyleMarkers(*expansion), defaultAbbreviationMode));
        }
    } else if (const platform::Value* modifications = SNPDictionary::dictionaryForKey(dictionary, "modifications");
               modifications && SNPDictionary::dictionaryForKey(*modifications, "typos") &&
               SNPDictionary::dictionaryForKey(*SNPDictionary::dictionaryForKey(*modifications, "typos"), "custom")) {
        // A typo list: typed words and their corrections.
        const platform::Value& custom = (*modifications)["typos"]["custom"];
        // The branch condition has already found "typos" and "custom" to be dictionaries, which
        // the chained lookup above relies on. The typed word is the key, so it becomes the
        // abbreviation and its correction the text.
        for (const auto& [word, replacement] : custom.dictionary())
            if (!word.empty() && replacement.isString())
                snippets.push_back(newSnippet(word, replacement.string(), defaultAbbreviationMode));
    } else {
        // Reached when none of the known keys holds the expected kind of value. For
        // addGroupFromPlist the name is empty, so the message begins with "<>".
        SNPLogging::log(snptext::format("<%@> is not a valid settings dictionary", {name}));
        return nullptr;
    }
    group->setSnippets(std::move(snippets));
    return group;
}

// Returns null without logging both when the file can't be parsed and when it has no "Clippings"
// array.
std::shared_ptr<SNPSnippetGroup> SNPSnippetsController::appendSnippetsFromTypeIt4MeFile(
    const std::string& path, std::int32_t defaultAbbreviationMode, bool) {
    auto dictionary = SNPDictionary::deeplyMutableDictionaryWithContentsOfFile(path);
    if (!dictionary) return nullptr;
    const platform::Array* clippings = SNPDictionary::arrayForKey(*dictionary, "Clippings");
    if (!clippings) return nullptr;
    auto group = SNPSnippetGroup::group();
    group->setName(fileStem(path));
    SNPSnippetGroup::SnippetList snippets;
    for (const platform::Value& entry : *clippings) {
        auto abbreviation = SNPDictionary::stringForKey(entry, "Abbreviation");
        auto text = SNPDictionary::stringForKey(entry, "Plain Text");
        // An entry needs a non-empty abbreviation, but its text may be empty as long as the key is
        // there.
        if (!abbreviation || abbreviation->empty() || !text) continue;
        snippets.push_back(newSnippet(*abbreviation, *text, defaultAbbreviationMode));
    }
    group->setSnippets(std::move(snippets));
    return group;
}

// Files are independent of each other: one that gives no group is skipped and the rest go on. With
// three paths and one failure, two groups are appended and the result is true; it is false only if
// no file gave a group.
bool SNPSnippetsController::importSnippetsFromFiles(const std::vector<std::string>& paths,
                                                    std::int32_t defaultAbbreviationMode) {
    bool any = false;
    for (const std::string& path : paths)
        if (auto group = appendSnippetsFromFile(path, defaultAbbreviationMode, true)) {
            appendGroup(group);
            any = true;
        }
    return any;
}

std::shared_ptr<SNPSnippetGroup> SNPSnippetsController::addGroup(const std::shared_ptr<SNPSnippetGroup>& group,
                                                                 bool replace) {
    {
        // The search and the change happen under one lock, so the position found can't go stale in
        // between. The block ends before the announcement, so this lock is not held while others
        // are told.
        std::lock_guard<std::recursive_mutex> lock(transactionLock_);
        auto same = std::find_if(snippetGroups_.begin(), snippetGroups_.end(),
                                 [&](const auto& g) { return g->uuidString() == group->uuidString(); });
        // Replacing puts the new group at the old one's position and so keeps the order of the
        // list. Without `replace`, or without a group of the same UUID, it goes to the end.
        if (replace && same != snippetGroups_.end())
            *same = group;
        else
            snippetGroups_.push_back(group);
    }
    announceGroupsChanged();
    return group;
}

std::shared_ptr<SNPSnippetGroup> SNPSnippetsController::addGroupFromFile(const std::string& path, bool localCopy,
                                                                         bool replace, const std::string& name) {
    // Reading, making the path absolute and adding can throw; callers see an exception as null,
    // like any other failure, and the details go to the log.
    try {
        auto group = appendSnippetsFromFile(path, defaultAbbreviationMode(),
                                            localCopy);
        if (!group) return nullptr;
        // A name given by the caller wins over both the file's stem and a name stored in the file.
        if (!name.empty()) group->setName(name);
        // The path is made absolute so that the source doesn't depend on the working directory of
        // the moment.
        group->setSource("file://" + std::filesystem::absolute(path).string());
        group->setLastUpdate(platform::Date::now());
        group->setUpdateFrequency(0);
        group->setWritable(localCopy);
        // Source, date and access are set before this call, because adding the group announces it
        // at once.
        return addGroup(group, replace);
    } catch (const std::exception& e) {
        SNPLogging::logException("addGroupFromFile encountered exception: %@, %@ %@", e);
        return nullptr;
    }
}

std::shared_ptr<SNPSnippetGroup> SNPSnippetsController::addGroupFromDownload(const std::string& at, bool replace) {
    try {
        if (!snptext::startsWith(lowercaseASCII(at.substr(0, 8)), "https://")) {
            SNPLogging::log("addGroupFromDownload refused an address that is not https: " + at);
            return nullptr;
        }
        HTTPConnection connection(at);
        connection.setTotalTimeout(60);
        connection.setIdleTimeout(30);
        // perform() has to run before the status is read. Only a finished transfer with status 200
        // is used; other success codes, such as 204, are treated as failures.
        if (connection.perform() != HTTPConnection::Outcome::Finished || connection.statusCode() != 200) {
            SNPLogging::log("addGroupFromDownload could not fetch " + at + ": " + connection.failureText());
            return nullptr;
        }
        const std::string& body = connection.responseBody();
        // The query and fragment go first, since they could otherwise end up in the name:
        // "lists/typos.plist?v=2" gives "typos". Without either, find_first_of returns npos and
        // the whole address is used.
        std::string name = fileStem(at.substr(0, at.find_first_of("?#")));
        // The body is read as a dictionary whatever the extension in the address, so text lists
        // can't be fetched this way.
        auto group = appendSnippetsFromDictionaryData(platform::Data{std::vector<std::uint8_t>(body.begin(), body.end())},
                                                      defaultAbbreviationMode(),
                                                      false, name);
        if (!group) return nullptr;
        // Keeps the address as it was given, including the query that was cut off for the name.
        group->setSource(at);
        group->setLastUpdate(platform::Date::now());
        group->setWritable(false);
        return addGroup(group, replace);
    } catch (const std::exception& e) {
        SNPLogging::logException("addGroupFromDownload encountered exception: %@, %@ %@", e);
        return nullptr;
    }
}

std::shared_ptr<SNPSnippetGroup> SNPSnippetsController::addGroupFromData(const platform::Data& data,
                                                                         const std::string& name) {
    // Every return below must close this transaction: the failing one without saving, the
    // successful one with a save and a notice. A new early return needs its own completing call.
    beginSettingsTransaction();
    std::shared_ptr<SNPSnippetGroup> group = appendSnippetsFromDictionaryData(
        data, defaultAbbreviationMode(), true, name);
    if (!group) {
        completeTransactionNoSave();
        return nullptr;
    }
    appendGroup(group);
    completeTransactionSaveAndNotify(true);
    return group;
}

// The empty name leaves a new group with the name it was created with, unless the dictionary's
// "groupInfo" supplies one. The group is added at the end of the list and replaces nothing.
std::shared_ptr<SNPSnippetGroup> SNPSnippetsController::addGroupFromPlist(const platform::Value& plist) {
    auto group = appendSnippetsFromDictionary(
        plist, defaultAbbreviationMode(), true, std::string());
    if (!group) return nullptr;
    return addGroup(group, false);
}

std::shared_ptr<SNPSnippetGroup> SNPSnippetsController::createAndAddNewGroup() {
    auto group = SNPSnippetGroup::group();
    appendGroup(group);
    return group;
}
