// The reply parser: the platform's XML reader (libxml2's push parser; no
// namespace processing, no entity substitution, no DTD loading, no network;
// a document type declaration ends the parse), with rules chosen by the
// running method's code. Element names are matched against the names the
// rules know; texts go straight into the record being read (or into one
// reused buffer), so an element costs no allocation beyond what is kept.

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/Utf8.hpp"
#include "platform/XMLCharacters.hpp"
#include "shell/ErrorLogger.hpp"
#include "shell/PZPrefs.hpp"
#include "sync/Network.hpp"

using Field = ReplyRecord::Field;

// Every element name a rule looks at.
enum class Network::Element : std::uint8_t {
    Other, Error, Userid, Token,
    // account information
    Serveroffset, Lastfolderedit, Lastcontextedit, Lastgoaledit, Lastlocationedit, Lastaddedit, Lastnotebookedit,
    Lastdelete, Hotlistpriority, Hotlistduedate, Hotliststar, Hotliststatus, Hidemonths, Subtasks, Sorting, Alarms,
    // record children
    Id, Title, Priority, Star, Tag, Note, Length, Morder, Startdate, Duedate, Duetimegmt, Starttimegmt, Completed,
    Repeat, RepAdvanced, Folder, Context, Goal, Location, Status, Modified, Added, Parent, Children, Reminder, Timer,
    Timeron, Shared, Via, Hasattach, AddedBy, Private, Text,
    // results, records and lists
    Success, Task, Folders, Contexts, Goals, Deleted, Tasks, Notes, Users, User,
    Count   // not an element: the number of the ones above
};

namespace {

using Element = Network::Element;

struct NamedElement {
    std::string_view name;
    Element element;
};

constexpr NamedElement kElementNames[] = {
    {"error", Element::Error},
    {"userid", Element::Userid},
    {"token", Element::Token},
    {"serveroffset", Element::Serveroffset},
    {"lastfolderedit", Element::Lastfolderedit},
    {"lastcontextedit", Element::Lastcontextedit},
    {"lastgoaledit", Element::Lastgoaledit},
    {"lastlocationedit", Element::Lastlocationedit},
    {"lastaddedit", Element::Lastaddedit},
    {"lastnotebookedit", Element::Lastnotebookedit},
    {"lastdelete", Element::Lastdelete},
    {"hotlistpriority", Element::Hotlistpriority},
    {"hotlistduedate", Element::Hotlistduedate},
    {"hotliststar", Element::Hotliststar},
    {"hotliststatus", Element::Hotliststatus},
    {"hidemonths", Element::Hidemonths},
    {"subtasks", Element::Subtasks},
    {"sorting", Element::Sorting},
    {"alarms", Element::Alarms},
    {"id", Element::Id},
    {"title", Element::Title},
    {"priority", Element::Priority},
    {"star", Element::Star},
    {"tag", Element::Tag},
    {"note", Element::Note},
    {"length", Element::Length},
    {"morder", Element::Morder},
    {"startdate", Element::Startdate},
    {"duedate", Element::Duedate},
    {"duetimegmt", Element::Duetimegmt},
    {"starttimegmt", Element::Starttimegmt},
    {"completed", Element::Completed},
    {"repeat", Element::Repeat},
    {"rep_advanced", Element::RepAdvanced},
    {"folder", Element::Folder},
    {"context", Element::Context},
    {"goal", Element::Goal},
    {"location", Element::Location},
    {"status", Element::Status},
    {"modified", Element::Modified},
    {"added", Element::Added},
    {"parent", Element::Parent},
    {"children", Element::Children},
    {"reminder", Element::Reminder},
    {"timer", Element::Timer},
    {"timeron", Element::Timeron},
    {"shared", Element::Shared},
    {"via", Element::Via},
    {"hasattach", Element::Hasattach},
    {"added_by", Element::AddedBy},
    {"private", Element::Private},
    {"text", Element::Text},
    {"success", Element::Success},
    {"task", Element::Task},
    {"folders", Element::Folders},
    {"contexts", Element::Contexts},
    {"goals", Element::Goals},
    {"deleted", Element::Deleted},
    {"tasks", Element::Tasks},
    {"notes", Element::Notes},
    {"users", Element::Users},
    {"user", Element::User},
};

constexpr std::size_t kLongestName = [] {
    std::size_t longest = 0;
    for (const NamedElement& named : kElementNames) longest = std::max(longest, named.name.size());
    return longest;
}();

// Every element of a reply is looked up at its start, so the known names sit
// in a table of their own hash: a name is compared with at most one other.
// The hash mixes the length with the first, middle and last letters; its
// multipliers were picked so that no two known names share a slot (checked
// below: a name added later may need others).
constexpr std::size_t kNameSlots = 256;

constexpr std::size_t nameSlot(std::string_view name) {
    const auto letter = [&name](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(name[i])); };
    return (letter(0) + 8 * letter(name.size() - 1) + 12 * name.size() + 5 * letter(name.size() / 2)) % kNameSlots;
}

struct NameTable {
    std::array<NamedElement, kNameSlots> slots{};
    bool collides = false;
};

constexpr NameTable kNameTable = [] {
    NameTable table;
    for (NamedElement& slot : table.slots) slot = {std::string_view(), Element::Other};
    for (const NamedElement& named : kElementNames) {
        NamedElement& slot = table.slots[nameSlot(named.name)];
        if (!slot.name.empty()) table.collides = true;
        slot = named;
    }
    return table;
}();

static_assert(!kNameTable.collides, "two element names share a slot of the name table: change nameSlot's multipliers");

// Whether the first `size` bytes (1 to 16) of `a` and `b` are equal, read as
// two words that overlap where the size is not twice a word's.
bool sameShortText(const char* a, const char* b, std::size_t size) {
    auto sameAt = [a, b]<class Word>(Word, std::size_t at) {
        Word x, y;
        std::memcpy(&x, a + at, sizeof x);
        std::memcpy(&y, b + at, sizeof y);
        return x == y;
    };
    if (size >= 8) return sameAt(std::uint64_t{}, 0) && sameAt(std::uint64_t{}, size - 8);
    if (size >= 4) return sameAt(std::uint32_t{}, 0) && sameAt(std::uint32_t{}, size - 4);
    if (size >= 2) return sameAt(std::uint16_t{}, 0) && sameAt(std::uint16_t{}, size - 2);
    return a[0] == b[0];
}

static_assert(kLongestName <= 16, "sameShortText compares names of at most 16 bytes");

Element elementNamed(std::string_view name) {
    if (name.empty() || name.size() > kLongestName) return Element::Other;
    const NamedElement& slot = kNameTable.slots[nameSlot(name)];
    return slot.name.size() == name.size() && sameShortText(slot.name.data(), name.data(), name.size())
               ? slot.element
               : Element::Other;
}

bool isAccountInfo(Element e) { return e >= Element::Serveroffset && e <= Element::Alarms; }

// A child of a record and the field its text fills (trimmed or not).
struct Child {
    Field field{};
    bool trim = false;
};

// The children of a task (code 8).
constexpr bool taskChild(Element e, Child& child) {
    switch (e) {
        case Element::Id: child = {Field::ID, false}; return true;
        case Element::Title: child = {Field::Title, true}; return true;
        case Element::Priority: child = {Field::Priority, false}; return true;
        case Element::Star: child = {Field::Star, false}; return true;
        case Element::Tag: child = {Field::Tag, true}; return true;
        case Element::Note: child = {Field::Note, true}; return true;
        case Element::Length: child = {Field::Length, false}; return true;
        case Element::Morder: child = {Field::Morder, false}; return true;
        case Element::Startdate: child = {Field::Startdate, false}; return true;
        case Element::Duedate: child = {Field::Duedate, false}; return true;
        case Element::Duetimegmt: child = {Field::Duetime, false}; return true;
        case Element::Starttimegmt: child = {Field::Starttime, false}; return true;
        case Element::Completed: child = {Field::Completed, false}; return true;
        case Element::Repeat: child = {Field::Repeat, false}; return true;
        case Element::RepAdvanced: child = {Field::RepeatA, true}; return true;
        case Element::Folder: child = {Field::Folder, false}; return true;
        case Element::Context: child = {Field::Context, false}; return true;
        case Element::Goal: child = {Field::Goal, false}; return true;
        case Element::Location: child = {Field::Location, false}; return true;
        case Element::Status: child = {Field::Status, false}; return true;
        case Element::Added: child = {Field::Added, false}; return true;
        case Element::Modified: child = {Field::Modified, false}; return true;
        case Element::Parent: child = {Field::ParentID, false}; return true;
        case Element::Children: child = {Field::Children, false}; return true;
        case Element::Reminder: child = {Field::Reminder, false}; return true;
        case Element::Timer: child = {Field::Timer, false}; return true;
        case Element::Timeron: child = {Field::Timeron, false}; return true;
        case Element::Shared: child = {Field::Shared, false}; return true;
        case Element::Via: child = {Field::Via, false}; return true;
        case Element::Hasattach: child = {Field::HasFile, false}; return true;
        case Element::AddedBy: child = {Field::AddedBy, false}; return true;
        default: return false;
    }
}

// The children of a notebook page (code 11).
constexpr bool noteChild(Element e, Child& child) {
    switch (e) {
        case Element::Id: child = {Field::ID, false}; return true;
        case Element::Folder: child = {Field::Folder, false}; return true;
        case Element::Title: child = {Field::Title, true}; return true;
        case Element::Added: child = {Field::Added, false}; return true;
        case Element::Modified: child = {Field::Modified, false}; return true;
        case Element::Private: child = {Field::Private, false}; return true;
        case Element::Text: child = {Field::Text, true}; return true;
        default: return false;
    }
}

}  // namespace

// A child of a record by element (most elements of a long reply are one),
// so that an element's start and end find its field by indexing. The
// task's due date, which has an attribute, starts by the rules out of line.
struct Network::RecordChild {
    bool isChild = false;
    bool readAtStart = false;
    Child child;
};

namespace {

using RecordChildren = std::array<Network::RecordChild, static_cast<std::size_t>(Element::Count)>;

constexpr RecordChildren childTable(bool (*childOf)(Element, Child&)) {
    RecordChildren table{};
    for (std::size_t e = 0; e < table.size(); ++e) {
        table[e].isChild = childOf(static_cast<Element>(e), table[e].child);
        table[e].readAtStart = table[e].isChild && static_cast<Element>(e) != Element::Duedate;
    }
    return table;
}

constexpr RecordChildren kTaskChildren = childTable(taskChild);
constexpr RecordChildren kNoteChildren = childTable(noteChild);

// The children of the records the method's reply lists (tasks or notebook pages), or none.
const Network::RecordChild* recordChildren(int method) {
    return method == kMethodGetTasks ? kTaskChildren.data() : method == kMethodGetNotes ? kNoteChildren.data() : nullptr;
}

// An element's name tag for the XML reader (0 stays "not looked up yet").
static_assert(static_cast<std::size_t>(Element::Count) < 255, "an element and 1 fit a name tag");
constexpr std::uint8_t tagOf(Element e) { return static_cast<std::uint8_t>(static_cast<std::uint8_t>(e) + 1); }
constexpr Element elementOfTag(std::uint8_t tag) { return static_cast<Element>(tag - 1); }

// The text's leading integer, held to 32 bits.
std::int32_t intValue(std::string_view text) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(platform::Value::integerOfText(text), INT32_MIN, INT32_MAX));
}

std::int32_t intAttribute(const platform::XMLAttributes& attributes, std::string_view name) {
    return intValue(attributes.rawValue(name).value_or(std::string_view()));
}

// The attribute, when present, as the record's field; false when the record cannot hold it.
bool putAttribute(ReplyRecord& record, Field field, const platform::XMLAttributes& attributes, std::string_view name) {
    auto raw = attributes.rawValue(name);
    return !raw || record.set(field, platform::XMLAttributes::decoded(*raw));
}

// Texts read outside a record are few; their append stays out of the
// character handler, whose path into a record then saves no registers.
[[gnu::noinline]] void appendOutOfLine(std::string& to, std::string_view text) { to.append(text); }

// The error log's line for text a reply held outside its root element: the
// text quoted, its first 200 bytes when longer (whole characters), a line
// feed in it as its picture (the log shows every other control so), so that
// it stays one line.
std::string leftOutLine(const platform::XMLParser::LeftOut& leftOut) {
    constexpr std::size_t kShown = 200;
    std::string_view text = leftOut.text;
    std::string more;
    if (text.size() > kShown) {
        std::size_t cut = kShown;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        more = "... (" + std::to_string(text.size()) + " bytes)";
        text = text.substr(0, cut);
    }
    std::string shown;
    for (const char c : text) {
        if (c == '\n') platform::appendUTF8(shown, platform::xmlchars::standIn(U'\n'));
        else shown += c;
    }
    const char* where = leftOut.afterRoot           ? "after its root element"
                        : leftOut.beforeDeclaration ? "before its XML declaration"
                                                    : "before its root element";
    return std::string("XML reply: left out text ") + where + ": \"" + shown + "\"" + more;
}

}  // namespace

void Network::deferWrite(std::function<void()> write) { pendingWrites_.push_back(std::move(write)); }

const platform::Array& Network::fetched() const {
    if (!fetchedMade_) {
        fetched_.clear();
        for (const ReplyRecord& record : records_) {
            if (idList_)
                fetched_.emplace_back(record.string(Field::ID));
            else
                fetched_.emplace_back(record.dictionary());
        }
        fetchedMade_ = true;
    }
    return fetched_;
}

bool Network::parseReply(std::string_view bytes, OnCancel onCancel) {
    parseStopsOnCancel_ = onCancel == OnCancel::Abort;
    records_.clear();
    fetched_.clear();
    fetchedMade_ = true;
    idList_ = currentMethod_ == kMethodGetDeleted || currentMethod_ == kMethodGetDeletedNotes;
    pendingWrites_.clear();
    contentOfCurrentXMLTag_.clear();
    collecting_ = Collecting::Nothing;
    currentElement_.clear();
    insideTask_ = false;
    recordChildren_ = nullptr;
    receivedUserid_ = false;
    openCount_ = 0;

    platform::XMLParser parser;
    parser.setDelegate(this);
    const bool parsed = parser.parse(bytes);
    const bool ok = parsed && !(parseStopsOnCancel_ && cancelSync_.load());
    parseStopsOnCancel_ = true;
    parserCreated_ = parser.parserError().code() != platform::XMLParser::kErrorNoReader;
    contentOfCurrentXMLTag_.clear();
    collecting_ = Collecting::Nothing;
    currentElement_.clear();
    recordChildren_ = nullptr;
    openCount_ = 0;

    if (!ok) {
        if (!parserCreated_) {
            error_ = "XML error";
            if (!displayedAlert_ && !silentMode_) reportCommunicationError("Couldn't connect to Plinkora. Error #3045");
            records_.clear();
            pendingWrites_.clear();
            return false;
        }
        const platform::Error& e = parser.parserError();
        const std::string message = e.code() == platform::XMLParser::kErrorDocumentType
                                        ? "a document type declaration is not accepted"
                                    : parsed || e.code() == platform::XMLParser::kErrorAborted
                                        ? "the parse was stopped"
                                        : e.localizedDescription();
        error_ = "XML error";
        records_.clear();
        pendingWrites_.clear();
        ErrorLogger::sharedErrorLogger().log("XML parse error: " + message);
        return false;
    }
    for (const platform::XMLParser::LeftOut& leftOut : parser.leftOut())
        ErrorLogger::sharedErrorLogger().log(leftOutLine(leftOut));
    fetchedMade_ = records_.empty();
    auto writes = std::move(pendingWrites_);
    pendingWrites_.clear();
    for (auto& write : writes) write();
    return true;
}

void Network::parserFoundCharacters(platform::XMLParser& parser, std::string_view text) {
    if (collecting_ == Collecting::RecordField) {
        if (!currentElement_.append(text)) [[unlikely]]
            parser.abortParsing();
    } else if (collecting_ == Collecting::Text) {
        appendOutOfLine(contentOfCurrentXMLTag_, text);
    }
}

bool Network::startCollecting(Element e) const {
    const int m = currentMethod_;
    if (e == Element::Error) return true;
    if (e == Element::Userid) return m == kMethodGetUserid || m == kMethodCreateAccount;
    if (e == Element::Token) return m == kMethodGetToken;
    if (m == kMethodGetAccountInfo) return isAccountInfo(e);
    if ((m == kMethodGetDeleted || m == kMethodGetDeletedNotes) && insideTask_) return e == Element::Id;
    if (e == Element::Success) return m == kMethodReassignTask || m == kMethodEdit || m == kMethodDelete;
    if (e == Element::Added) return m == kMethodAdd;
    return false;
}

// Most elements of a long reply are children of a task or page: they are
// read here at once, the other rules out of line (startRules, endRules).
void Network::parserDidStartElement(platform::XMLParser& parser, std::string_view name,
                                    const platform::XMLAttributes& attributes) {
    if (cancelSync_.load() && parseStopsOnCancel_) [[unlikely]] {
        parser.abortParsing();
        return;
    }
    // A name is looked up at its first start in the reply; its later starts read it from the XML reader.
    Element e;
    if (const std::uint8_t tag = parser.nameTag()) {
        e = elementOfTag(tag);
    } else {
        e = elementNamed(name);
        parser.setNameTag(tagOf(e));
    }
    // The reader stops before elements nest deeper than this holds.
    if (openCount_ < openElements_.size()) openElements_[openCount_++] = e;
    if (recordChildren_ && recordChildren_[static_cast<std::size_t>(e)].readAtStart) {
        currentElement_.begin(recordChildren_[static_cast<std::size_t>(e)].child.field);
        collecting_ = Collecting::RecordField;
        return;
    }
    startRules(parser, e, attributes);
}

void Network::startRules(platform::XMLParser& parser, Element e, const platform::XMLAttributes& attributes) {
    const int m = currentMethod_;
    auto collectText = [this] {
        contentOfCurrentXMLTag_.clear();
        collecting_ = Collecting::Text;
        currentElement_.close();
    };
    auto collectField = [this](Field field) {
        currentElement_.begin(field);
        collecting_ = Collecting::RecordField;
    };
    auto collectNothing = [this] {
        collecting_ = Collecting::Nothing;
        currentElement_.close();
    };
    // The attribute as a field of the record being read; a record that cannot hold it ends the parse.
    auto put = [&](Field field, std::string_view name) {
        if (!putAttribute(currentElement_, field, attributes, name)) parser.abortParsing();
    };
    // A group's record collects its name as text.
    auto openGroup = [&](Field nameField) {
        currentElement_.clear();
        put(Field::ID, "id");
        switch (nameField) {
            case Field::Folder:
                put(Field::Private, "private");
                put(Field::Archived, "archived");
                put(Field::Order, "order");
                break;
            case Field::Goal:
                put(Field::Level, "level");
                put(Field::Contributes, "contributes");
                put(Field::Archived, "arch");
                break;
            case Field::Location:
                put(Field::Lat, "lat");
                put(Field::Lon, "lon");
                break;
            default:
                break;
        }
        collectField(nameField);
    };
    // A task's due date, the one child of a task with an attribute.
    if (e == Element::Duedate && m == kMethodGetTasks && insideTask_) {
        put(Field::DateSig, "modifier");
        collectField(Field::Duedate);
    } else if (startCollecting(e)) {
        collectText();
    } else if (e == Element::Folder && m == kMethodGetFolders) {
        openGroup(Field::Folder);
    } else if (e == Element::Context && m == kMethodGetContexts) {
        openGroup(Field::Context);
    } else if (e == Element::Goal && m == kMethodGetGoals) {
        openGroup(Field::Goal);
    } else if (e == Element::Location && m == kMethodGetLocations) {
        openGroup(Field::Location);
    } else if ((e == Element::Task && m == kMethodGetTasks) || (e == Element::Note && m == kMethodGetNotes)) {
        currentElement_.clear();
        insideTask_ = true;
        recordChildren_ = recordChildren(m);
        collectNothing();
    } else if ((e == Element::Task && m == kMethodGetDeleted) || (e == Element::Note && m == kMethodGetDeletedNotes)) {
        insideTask_ = true;
        collectNothing();
    } else if ((e == Element::Folders && m == kMethodGetFolders) || (e == Element::Contexts && m == kMethodGetContexts) ||
               (e == Element::Goals && m == kMethodGetGoals) || (e == Element::Deleted && m == kMethodGetDeleted)) {
        lastNum_ = intAttribute(attributes, "num");
        collectNothing();
    } else if (e == Element::Tasks && m == kMethodGetTasks) {
        lastNum_ = intAttribute(attributes, "num");
        lastTotal_ = intAttribute(attributes, "total");
        collectNothing();
    } else if (e == Element::Notes && m == kMethodGetNotes) {
        lastTotal_ = intAttribute(attributes, "total");
        collectNothing();
    } else if (e == Element::Users && m == kMethodGetAssignables) {
        assignableUsers_.clear();
        collectNothing();
    } else if (e == Element::User && m == kMethodGetAssignables) {
        collectText();
        userID_ = attributes.value("id");
    } else {
        collectNothing();
    }
}

void Network::endAccountInfo(Element e, const std::string& text) {
    const std::int32_t number = intValue(text);
    struct Stamp {
        Element element;
        std::int32_t Network::*field;
        long (*stored)();
        bool Network::*flag;
    };
    static const Stamp stamps[] = {
        {Element::Lastfolderedit, &Network::thisFolderEdit_, &PZPrefs::lastFolderEdit, &Network::doFolderSync_},
        {Element::Lastcontextedit, &Network::thisContextEdit_, &PZPrefs::lastContextEdit, &Network::doContextSync_},
        {Element::Lastgoaledit, &Network::thisGoalEdit_, &PZPrefs::lastGoalEdit, &Network::doGoalSync_},
        {Element::Lastlocationedit, &Network::thisLocationEdit_, &PZPrefs::lastLocationEdit, &Network::doLocationSync_},
        {Element::Lastaddedit, &Network::thisTaskEdit_, &PZPrefs::lastAddEdit, &Network::doTaskSync_},
        {Element::Lastnotebookedit, &Network::thisNoteEdit_, &PZPrefs::lastNotebook, &Network::doNotebookSync_},
        {Element::Lastdelete, &Network::thisTaskDelete_, &PZPrefs::lastDelete, &Network::doDeletedSync_},
    };
    for (const Stamp& s : stamps) {
        if (e != s.element) continue;
        this->*s.field = number;
        if (s.stored() < number) this->*s.flag = true;
        return;
    }
    switch (e) {
        case Element::Serveroffset:
            deferWrite([number] { PZPrefs::setAPIServerOffsetTimezone(number); });
            break;
        case Element::Hotlistpriority:
        case Element::Hotlistduedate:
        case Element::Hotliststar:
        case Element::Hotliststatus: {
            if (PZPrefs::hotlistOverride() != 0) return;
            void (*setter)(long) = e == Element::Hotlistpriority  ? &PZPrefs::setHotlistPriority
                                   : e == Element::Hotlistduedate ? &PZPrefs::setHotlistDueDate
                                   : e == Element::Hotliststar    ? &PZPrefs::setHotlistStar
                                                                  : &PZPrefs::setHotlistStatus;
            deferWrite([setter, number] { setter(number); });
            break;
        }
        case Element::Hidemonths:
            deferWrite([number] { PZPrefs::setHideMonths(number); });
            break;
        case Element::Subtasks:
        case Element::Sorting:
        case Element::Alarms: {
            const bool on = platform::Value::truthOfText(text);
            void (*setter)(bool) = e == Element::Subtasks ? &PZPrefs::setUsingSubtasks
                                   : e == Element::Sorting ? &PZPrefs::setManualSorting
                                                           : &PZPrefs::setUsingAlarms;
            deferWrite([setter, on] { setter(on); });
            break;
        }
        default:
            break;
    }
}

void Network::parserDidEndElement(platform::XMLParser& parser, std::string_view name) {
    if (cancelSync_.load() && parseStopsOnCancel_) [[unlikely]] {
        parser.abortParsing();
        return;
    }
    const Element e = openCount_ > 0 ? openElements_[--openCount_] : elementNamed(name);
    if (recordChildren_ && recordChildren_[static_cast<std::size_t>(e)].isChild) {
        const Child& child = recordChildren_[static_cast<std::size_t>(e)].child;
        currentElement_.end(child.field, child.trim);
        collecting_ = Collecting::Nothing;
        return;
    }
    endRules(parser, e);
}

void Network::endRules(platform::XMLParser& parser, Element e) {
    const int m = currentMethod_;
    // The element's collected text; none (an element inside it began since) reads as "".
    static const std::string kNone;
    const std::string& text = collecting_ == Collecting::Text ? contentOfCurrentXMLTag_ : kNone;

    if (e == Element::Error) {
        error_ = text;
    } else if (e == Element::Userid && (m == kMethodGetUserid || m == kMethodCreateAccount)) {
        receivedUserid_ = !text.empty();
        deferWrite([userid = text] { PZPrefs::setLoginUserid(userid); });
    } else if (e == Element::Token && m == kMethodGetToken) {
        token_ = text;
    } else if (m == kMethodGetAccountInfo) {
        endAccountInfo(e, text);
    } else if ((e == Element::Folder && m == kMethodGetFolders) || (e == Element::Context && m == kMethodGetContexts) ||
               (e == Element::Goal && m == kMethodGetGoals) || (e == Element::Location && m == kMethodGetLocations)) {
        const Field nameField = m == kMethodGetFolders    ? Field::Folder
                                : m == kMethodGetContexts ? Field::Context
                                : m == kMethodGetGoals    ? Field::Goal
                                                          : Field::Location;
        currentElement_.end(nameField, true);
        records_.push_back(currentElement_.take());
    } else if ((e == Element::Task && m == kMethodGetTasks) || (e == Element::Note && m == kMethodGetNotes)) {
        insideTask_ = false;
        recordChildren_ = nullptr;
        currentElement_.close();
        records_.push_back(currentElement_.take());
    } else if ((e == Element::Task && m == kMethodGetDeleted) || (e == Element::Note && m == kMethodGetDeletedNotes)) {
        insideTask_ = false;
    } else if (e == Element::Id && (m == kMethodGetDeleted || m == kMethodGetDeletedNotes) && insideTask_) {
        ReplyRecord id;
        if (!id.set(Field::ID, text)) parser.abortParsing();
        records_.push_back(std::move(id));
    } else if (e == Element::User && m == kMethodGetAssignables) {
        assignableUsers_[text] = platform::Value(userID_);
    } else if (e == Element::Success && m == kMethodReassignTask) {
        if (text == "1")
            error_.reset();
        else
            error_ = "failed";
    } else if ((e == Element::Success && (m == kMethodEdit || m == kMethodDelete)) ||
               (e == Element::Added && m == kMethodAdd)) {
        lastID_ = intValue(text);
    }
    collecting_ = Collecting::Nothing;
    currentElement_.close();
}
