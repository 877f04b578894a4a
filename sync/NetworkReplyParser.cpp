// The reply parser: libxml2's SAX parser (no namespace processing, no entity
// substitution, no DTD loading, no network; a document type declaration ends
// the parse), with rules chosen by the running method's code.

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

#include "app/ErrorLogger.hpp"
#include "app/PZPrefs.hpp"
#include "sync/Network.hpp"

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

std::string attribute(const Attributes& attributes, const char* name) {
    for (const auto& [n, v] : attributes)
        if (n == name) return v;
    return "";
}

bool hasAttribute(const Attributes& attributes, const char* name) {
    return std::any_of(attributes.begin(), attributes.end(), [&](const auto& a) { return a.first == name; });
}

// The text's leading integer, held to 32 bits.
std::int32_t intValue(const std::string& text) {
    std::int64_t v = platform::Value(text).integerValue();
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

bool boolValue(const std::string& text) { return platform::Value(text).boolValue(); }

std::string trimmed(const std::string& s) {
    const char* space = " \t\n\r\v\f";
    std::size_t b = s.find_first_not_of(space);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(space) - b + 1);
}

const std::set<std::string>& accountInfoElements() {
    static const std::set<std::string> names = {
        "serveroffset",    "lastfolderedit", "lastcontextedit", "lastgoaledit",   "lastlocationedit", "lastaddedit",
        "lastnotebookedit", "lastdelete",    "hotlistpriority", "hotlistduedate", "hotliststar",      "hotliststatus",
        "hidemonths",      "subtasks",       "sorting",         "alarms"};
    return names;
}

// Task children and the record key each one fills (trimmed or not).
struct TaskChild {
    const char* key;
    bool trim;
};
const std::map<std::string, TaskChild>& taskChildren() {
    static const std::map<std::string, TaskChild> children = {
        {"id", {kID, false}},           {"title", {kTitle, true}},         {"priority", {kPriority, false}},
        {"star", {kStar, false}},       {"tag", {kTag, true}},             {"note", {kNote, true}},
        {"length", {kLength, false}},   {"morder", {kMorder, false}},      {"startdate", {kStartdate, false}},
        {"duedate", {kDuedate, false}}, {"duetimegmt", {kDuetime, false}}, {"starttimegmt", {kStarttime, false}},
        {"completed", {kCompleted, false}}, {"repeat", {kRepeat, false}},  {"rep_advanced", {kRepeatA, true}},
        {"folder", {kFolder, false}},   {"context", {kContext, false}},    {"goal", {kGoal, false}},
        {"location", {kLocation, false}}, {"status", {kStatus, false}},    {"added", {kAdded, false}},
        {"modified", {kModified, false}}, {"parent", {kParentID, false}},  {"children", {kChildren, false}},
        {"reminder", {kReminder, false}}, {"timer", {kTimer, false}},      {"timeron", {kTimeron, false}},
        {"shared", {kShared, false}},   {"via", {kVia, false}},            {"hasattach", {kHasFile, false}},
        {"added_by", {kAddedBy, false}}};
    return children;
}

const std::map<std::string, TaskChild>& noteChildren() {
    static const std::map<std::string, TaskChild> children = {
        {"id", {kID, false}},       {"folder", {kFolder, false}},     {"title", {kTitle, true}},
        {"added", {kAdded, false}}, {"modified", {kModified, false}}, {"private", {kPrivate, false}},
        {"text", {kText, true}}};
    return children;
}

// ---- libxml2 callbacks ----

Network& owner(void* context) { return *static_cast<Network*>(static_cast<xmlParserCtxtPtr>(context)->_private); }

void onStartElement(void* context, const xmlChar* name, const xmlChar** attributes) {
    Attributes list;
    for (const xmlChar** a = attributes; a && a[0]; a += 2)
        list.emplace_back(reinterpret_cast<const char*>(a[0]), a[1] ? reinterpret_cast<const char*>(a[1]) : "");
    owner(context).parserDidStartElement(reinterpret_cast<const char*>(name), list);
}

void onEndElement(void* context, const xmlChar* name) {
    owner(context).parserDidEndElement(reinterpret_cast<const char*>(name));
}

void onCharacters(void* context, const xmlChar* text, int length) {
    if (length > 0) owner(context).parserFoundCharacters(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

void onInternalSubset(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    owner(context).parserFoundDocumentType();
}

}  // namespace

void Network::deferWrite(std::function<void()> write) { pendingWrites_.push_back(std::move(write)); }

void Network::parserFoundDocumentType() {
    refusedDocumentType_ = true;
    if (parserContext_) xmlStopParser(static_cast<xmlParserCtxtPtr>(parserContext_));
}

bool Network::parseReply(const std::string& bytes) {
    fetched_.clear();
    pendingWrites_.clear();
    contentOfCurrentXMLTag_.reset();
    currentElement_.clear();
    insideTask_ = false;
    receivedUserid_ = false;
    refusedDocumentType_ = false;

    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = 1;   // the plain (namespace-free) interface: element names as written
    sax.startElement = onStartElement;
    sax.endElement = onEndElement;
    sax.characters = onCharacters;
    sax.cdataBlock = onCharacters;
    sax.internalSubset = onInternalSubset;

    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
    parserCreated_ = context != nullptr;
    if (!context) {
        error_ = "XML error";
        if (!displayedAlert_ && !silentMode_) reportCommunicationError("Couldn't connect to Plinkora. Error #3045");
        return false;
    }
    context->_private = this;
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    parserContext_ = context;
    int result = xmlParseChunk(context, bytes.data(), static_cast<int>(bytes.size()), 1);
    bool ok = result == 0 && context->wellFormed && !refusedDocumentType_ && !cancelSync_.load();
    std::string message;
    if (!ok) {
        const xmlError* e = xmlCtxtGetLastError(context);
        message = refusedDocumentType_ ? "a document type declaration is not accepted"
                  : (e && e->message)   ? trimmed(e->message)
                                        : "the parse was stopped";
    }
    parserContext_ = nullptr;
    xmlFreeParserCtxt(context);
    contentOfCurrentXMLTag_.reset();

    if (!ok) {
        error_ = "XML error";
        fetched_.clear();
        pendingWrites_.clear();
        ErrorLogger::sharedErrorLogger().log("XML parse error: " + message);
        return false;
    }
    auto writes = std::move(pendingWrites_);
    pendingWrites_.clear();
    for (auto& write : writes) write();
    return true;
}

void Network::parserFoundCharacters(const char* text, std::size_t length) {
    if (contentOfCurrentXMLTag_) contentOfCurrentXMLTag_->append(text, length);
}

bool Network::startCollecting(const std::string& name) const {
    const int m = currentMethod_;
    if (name == "error") return true;
    if (name == "userid") return m == kMethodGetUserid || m == kMethodCreateAccount;
    if (name == "token") return m == kMethodGetToken;
    if (m == kMethodGetAccountInfo) return accountInfoElements().count(name) > 0;
    if (m == kMethodGetTasks && insideTask_) return taskChildren().count(name) > 0;
    if ((m == kMethodGetDeleted || m == kMethodGetDeletedNotes) && insideTask_) return name == "id";
    if (m == kMethodGetNotes && insideTask_) return noteChildren().count(name) > 0;
    if (name == "success") return m == kMethodReassignTask || m == kMethodEdit || m == kMethodDelete;
    if (name == "added") return m == kMethodAdd;
    return false;
}

void Network::parserDidStartElement(const std::string& name, const Attributes& attributes) {
    if (cancelSync_.load()) {
        if (parserContext_) xmlStopParser(static_cast<xmlParserCtxtPtr>(parserContext_));
        return;
    }
    const int m = currentMethod_;
    auto put = [&](const char* key, const char* attributeName) {
        if (hasAttribute(attributes, attributeName))
            currentElement_[key] = platform::Value(attribute(attributes, attributeName));
    };
    auto openRecord = [&] {
        currentElement_.clear();
        contentOfCurrentXMLTag_ = std::string();
    };

    if (name == "duedate" && m == kMethodGetTasks && insideTask_) {
        contentOfCurrentXMLTag_ = std::string();
        put(kDateSig, "modifier");
    } else if (startCollecting(name)) {
        contentOfCurrentXMLTag_ = std::string();
    } else if (name == "folder" && m == kMethodGetFolders) {
        openRecord();
        put(kID, "id");
        put(kPrivate, "private");
        put(kArchived, "archived");
        put(kOrder, "order");
    } else if (name == "context" && m == kMethodGetContexts) {
        openRecord();
        put(kID, "id");
    } else if (name == "goal" && m == kMethodGetGoals) {
        openRecord();
        put(kID, "id");
        put(kLevel, "level");
        put(kContributes, "contributes");
        put(kArchived, "arch");
    } else if (name == "location" && m == kMethodGetLocations) {
        openRecord();
        put(kID, "id");
        put(kLat, "lat");
        put(kLon, "lon");
    } else if ((name == "task" && m == kMethodGetTasks) || (name == "note" && m == kMethodGetNotes)) {
        currentElement_.clear();
        insideTask_ = true;
        contentOfCurrentXMLTag_.reset();
    } else if ((name == "task" && m == kMethodGetDeleted) || (name == "note" && m == kMethodGetDeletedNotes)) {
        insideTask_ = true;
        contentOfCurrentXMLTag_.reset();
    } else if ((name == "folders" && m == kMethodGetFolders) || (name == "contexts" && m == kMethodGetContexts) ||
               (name == "goals" && m == kMethodGetGoals) || (name == "deleted" && m == kMethodGetDeleted)) {
        lastNum_ = intValue(attribute(attributes, "num"));
        contentOfCurrentXMLTag_.reset();
    } else if (name == "tasks" && m == kMethodGetTasks) {
        lastNum_ = intValue(attribute(attributes, "num"));
        lastTotal_ = intValue(attribute(attributes, "total"));
        contentOfCurrentXMLTag_.reset();
    } else if (name == "notes" && m == kMethodGetNotes) {
        lastTotal_ = intValue(attribute(attributes, "total"));
        contentOfCurrentXMLTag_.reset();
    } else if (name == "users" && m == kMethodGetAssignables) {
        assignableUsers_.clear();
        contentOfCurrentXMLTag_.reset();
    } else if (name == "user" && m == kMethodGetAssignables) {
        contentOfCurrentXMLTag_ = std::string();
        userID_ = attribute(attributes, "id");
    } else {
        contentOfCurrentXMLTag_.reset();
    }
}

void Network::endAccountInfo(const std::string& name, const std::string& text) {
    const std::int32_t number = intValue(text);
    struct Stamp {
        const char* element;
        std::int32_t Network::*field;
        long (*stored)();
        bool Network::*flag;
    };
    static const Stamp stamps[] = {
        {"lastfolderedit", &Network::thisFolderEdit_, &PZPrefs::lastFolderEdit, &Network::doFolderSync_},
        {"lastcontextedit", &Network::thisContextEdit_, &PZPrefs::lastContextEdit, &Network::doContextSync_},
        {"lastgoaledit", &Network::thisGoalEdit_, &PZPrefs::lastGoalEdit, &Network::doGoalSync_},
        {"lastlocationedit", &Network::thisLocationEdit_, &PZPrefs::lastLocationEdit, &Network::doLocationSync_},
        {"lastaddedit", &Network::thisTaskEdit_, &PZPrefs::lastAddEdit, &Network::doTaskSync_},
        {"lastnotebookedit", &Network::thisNoteEdit_, &PZPrefs::lastNotebook, &Network::doNotebookSync_},
        {"lastdelete", &Network::thisTaskDelete_, &PZPrefs::lastDelete, &Network::doDeletedSync_},
    };
    for (const Stamp& s : stamps) {
        if (name != s.element) continue;
        this->*s.field = number;
        if (s.stored() < number) this->*s.flag = true;
        return;
    }
    if (name == "serveroffset") {
        deferWrite([number] { PZPrefs::setAPIServerOffsetTimezone(number); });
    } else if (name == "hotlistpriority" || name == "hotlistduedate" || name == "hotliststar" || name == "hotliststatus") {
        if (PZPrefs::hotlistOverride() != 0) return;
        void (*setter)(long) = name == "hotlistpriority" ? &PZPrefs::setHotlistPriority
                               : name == "hotlistduedate" ? &PZPrefs::setHotlistDueDate
                               : name == "hotliststar"    ? &PZPrefs::setHotlistStar
                                                          : &PZPrefs::setHotlistStatus;
        deferWrite([setter, number] { setter(number); });
    } else if (name == "hidemonths") {
        deferWrite([number] { PZPrefs::setHideMonths(number); });
    } else if (name == "subtasks" || name == "sorting" || name == "alarms") {
        bool on = boolValue(text);
        void (*setter)(bool) = name == "subtasks" ? &PZPrefs::setUsingSubtasks
                               : name == "sorting" ? &PZPrefs::setManualSorting
                                                   : &PZPrefs::setUsingAlarms;
        deferWrite([setter, on] { setter(on); });
    }
}

void Network::endTaskChild(const std::string& name, const std::string& text) {
    const auto& children = currentMethod_ == kMethodGetTasks ? taskChildren() : noteChildren();
    auto it = children.find(name);
    if (it == children.end()) return;
    currentElement_[it->second.key] = platform::Value(it->second.trim ? trimmed(text) : text);
}

void Network::parserDidEndElement(const std::string& name) {
    if (cancelSync_.load()) {
        if (parserContext_) xmlStopParser(static_cast<xmlParserCtxtPtr>(parserContext_));
        return;
    }
    const int m = currentMethod_;
    const std::string text = contentOfCurrentXMLTag_.value_or("");

    if (name == "error") {
        error_ = text;
    } else if (name == "userid" && (m == kMethodGetUserid || m == kMethodCreateAccount)) {
        receivedUserid_ = !text.empty();
        deferWrite([text] { PZPrefs::setLoginUserid(text); });
    } else if (name == "token" && m == kMethodGetToken) {
        token_ = text;
    } else if (m == kMethodGetAccountInfo) {
        endAccountInfo(name, text);
    } else if ((name == "folder" && m == kMethodGetFolders) || (name == "context" && m == kMethodGetContexts) ||
               (name == "goal" && m == kMethodGetGoals) || (name == "location" && m == kMethodGetLocations)) {
        const char* key = m == kMethodGetFolders ? kFolder : m == kMethodGetContexts ? kContext
                          : m == kMethodGetGoals ? kGoal : kLocation;
        currentElement_[key] = platform::Value(trimmed(text));
        fetched_.emplace_back(std::move(currentElement_));
        currentElement_.clear();
    } else if ((name == "task" && m == kMethodGetTasks) || (name == "note" && m == kMethodGetNotes)) {
        insideTask_ = false;
        fetched_.emplace_back(std::move(currentElement_));
        currentElement_.clear();
    } else if ((m == kMethodGetTasks || m == kMethodGetNotes) && insideTask_) {
        endTaskChild(name, text);
    } else if ((name == "task" && m == kMethodGetDeleted) || (name == "note" && m == kMethodGetDeletedNotes)) {
        insideTask_ = false;
    } else if (name == "id" && (m == kMethodGetDeleted || m == kMethodGetDeletedNotes) && insideTask_) {
        fetched_.emplace_back(text);
    } else if (name == "user" && m == kMethodGetAssignables) {
        assignableUsers_[text] = platform::Value(userID_);
    } else if (name == "success" && m == kMethodReassignTask) {
        if (text == "1")
            error_.reset();
        else
            error_ = "failed";
    } else if ((name == "success" && (m == kMethodEdit || m == kMethodDelete)) || (name == "added" && m == kMethodAdd)) {
        lastID_ = intValue(text);
    }
    contentOfCurrentXMLTag_.reset();
}
