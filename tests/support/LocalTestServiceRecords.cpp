// The local test service's records: folders, contexts, goals, locations,
// tasks (with notes, paging, deletions and reassignment) and notebook pages,
// with the stamps of the account information. Each kind lives in the
// account's RecordTable of that name ("folders", "contexts", "goals",
// "locations", "tasks", "notes"); the users a task can be handed to live in
// "users" (record id = user id, field "name").
//
// Stamps: every add, edit and deletion moves its kind's stamp to the
// service's clock (now(): the shared clock moved by its offset, in whole
// seconds). Group and page stamps also move on deletion, task deletions
// have their own stamp.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tests/support/LocalTestService.hpp"

namespace {

using Request = LocalTestService::Request;
using Reply = LocalTestService::Reply;
using Account = LocalTestService::Account;
using Record = LocalTestService::Record;
using RecordTable = LocalTestService::RecordTable;

long longOf(const std::string& text) {
    try {
        return text.empty() ? 0 : std::stol(text);
    } catch (...) {
        return 0;
    }
}

std::string attr(const std::string& name, const std::string& value) {
    return " " + name + "=\"" + LocalTestService::xmlEscape(value) + "\"";
}

std::string fieldOf(const Record& r, const std::string& name, const std::string& fallback = "") {
    auto it = r.fields.find(name);
    return it == r.fields.end() ? fallback : it->second;
}

// Seconds of the day of a time text such as "3:45 PM" (any blank before the
// AM/PM, including U+202F); -1 when it is not one.
long secondsOfDay(const std::string& text) {
    int hour = 0, minute = 0;
    char rest[16] = {0};
    if (std::sscanf(text.c_str(), "%d:%d%15[^\n]", &hour, &minute, rest) < 2) return -1;
    std::string suffix(rest);
    bool pm = suffix.find("PM") != std::string::npos;
    bool am = suffix.find("AM") != std::string::npos;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return -1;
    if (pm && hour < 12) hour += 12;
    if (am && hour == 12) hour = 0;
    return hour * 3600L + minute * 60L;
}

// The time a task field is stored with: 0 for "0", else the time of day on the day of `date`.
std::string storedTime(const std::string& text, const std::string& date) {
    if (text.empty() || text == "0") return "0";
    long seconds = secondsOfDay(text);
    if (seconds < 0) return "0";
    long day = longOf(date);
    if (day > 0) seconds += day - day % 86400;
    return std::to_string(seconds);
}

// The fields of a task add or edit the service stores as they come.
constexpr const char* kTaskFields[] = {"title",        "tag",    "folder", "context",  "goal",      "location",
                                       "duedate",      "startdate", "rep_advanced", "status", "length", "priority",
                                       "star",         "completed", "datesig",  "parent", "reminder", "timer",
                                       "timeron"};

// The record fields a task add or edit sends, as the service stores them.
std::map<std::string, std::string> taskFields(const Request& r) {
    std::map<std::string, std::string> fields;
    for (const char* name : kTaskFields) {
        if (r.has(name)) fields[name] = r.field(name);
    }
    if (r.has("duetime")) fields["duetimegmt"] = storedTime(r.field("duetime"), r.field("duedate"));
    if (r.has("starttime")) fields["starttimegmt"] = storedTime(r.field("starttime"), r.field("startdate"));
    return fields;
}

// A field's text, or `fallback` when the record has none.
std::string_view fieldText(const Record& r, const char* name, std::string_view fallback) {
    auto it = r.fields.find(name);
    return it == r.fields.end() ? fallback : std::string_view(it->second);
}

// A task's element, written onto the end of `out`.
void appendTaskXML(std::string& out, const Record& t) {
    auto appendElement = LocalTestService::appendElement;
    out += "<task>";
    appendElement(out, "id", std::to_string(t.id));
    for (const char* name : {"parent", "children", "title", "tag", "folder", "context", "goal", "location"})
        appendElement(out, name, fieldText(t, name, "0"));
    appendElement(out, "added", std::to_string(t.added));
    appendElement(out, "modified", std::to_string(t.modified));
    appendElement(out, "startdate", fieldText(t, "startdate", "0"));
    out += "<duedate" + attr("modifier", fieldOf(t, "datesig", "0")) + ">";
    out += fieldText(t, "duedate", "0");
    out += "</duedate>";
    for (const char* name : {"duetimegmt", "starttimegmt", "reminder", "repeat", "rep_advanced", "status", "star",
                             "priority", "length", "timer", "timeron", "completed", "note", "morder", "shared",
                             "via", "hasattach", "added_by"}) {
        const bool text = std::string_view(name) == "rep_advanced" || std::string_view(name) == "note";
        appendElement(out, name, fieldText(t, name, text ? "" : "0"));
    }
    out += "</task>";
}

// A group kind's XML list element and its record element.
struct GroupKind {
    const char* table;
    const char* listElement;
    const char* recordElement;
    // The attributes of a record element (after id).
    std::string (*attributes)(const Record& r);
    // The fields a request carries (after id).
    std::vector<const char*> fields;
};

const std::vector<GroupKind>& groupKinds() {
    static const std::vector<GroupKind> kinds = {
        {"folders", "folders", "folder",
         [](const Record& r) {
             return attr("private", fieldOf(r, "private", "0")) + attr("archived", fieldOf(r, "archived", "0")) +
                    attr("order", fieldOf(r, "order", "0"));
         },
         {"title", "order"}},
        {"contexts", "contexts", "context", [](const Record&) { return std::string(); }, {"title"}},
        {"goals", "goals", "goal",
         [](const Record& r) {
             return attr("level", fieldOf(r, "level", "0")) + attr("contributes", fieldOf(r, "contributes", "0")) +
                    attr("arch", fieldOf(r, "archived", "0"));
         },
         {"title", "level"}},
        {"locations", "locations", "location",
         [](const Record& r) { return attr("lat", fieldOf(r, "lat", "0")) + attr("lon", fieldOf(r, "lon", "0")); },
         {"title", "lat", "lon"}},
    };
    return kinds;
}

std::string capitalized(std::string word) {
    word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word;
}

// A kind whose list is fetched whole (and its deletions with it) changes with every deletion too.
long groupStamp(const RecordTable& table) { return std::max(table.lastEdit, table.lastDelete); }

Reply success(long number) { return LocalTestService::xml(LocalTestService::element("success", std::to_string(number))); }
Reply added(long id) { return LocalTestService::xml(LocalTestService::element("added", std::to_string(id))); }

// A task's "children" is the number of its subtasks on the service: a
// subtask added, moved or deleted changes its parent's count, and with it
// the parent's stamp (the parent is fetched again).
void recountSubtasks(RecordTable& tasks, long parent, long now) {
    Record* counted = parent > 0 ? tasks.find(parent) : nullptr;
    if (!counted) return;
    long n = 0;
    for (const auto& [id, t] : tasks.records) n += longOf(fieldOf(t, "parent")) == parent ? 1 : 0;
    const std::string count = std::to_string(n);
    if (fieldOf(*counted, "children", "0") != count) tasks.edit(parent, {{"children", count}}, now);
}

// The day step of a repeat text the service understands; 0 for none.
long repeatStep(const std::string& rule) {
    if (rule.empty()) return 0;
    if (rule.find("Week") != std::string::npos || rule.find("week") != std::string::npos) return 7 * 86400;
    return 86400;
}

}  // namespace

std::map<std::string, std::string> LocalTestService::addedTaskFields(const std::map<std::string, std::string>& fields) {
    std::map<std::string, std::string> stored{{"duetimegmt", "0"}, {"starttimegmt", "0"}};
    for (const char* name : kTaskFields) {
        const std::string_view text = name;
        const bool isText = text == "title" || text == "tag" || text == "rep_advanced";
        stored.insert_or_assign(name, std::string(isText ? "" : "0"));
    }
    for (const auto& [name, value] : fields) stored[name] = value;
    return stored;
}

void LocalTestService::addRecordMethods() {
    // ---- account information: the stamps ----
    methods_["getAccountInfo"] = Method{[](const Request&, Account* a) {
        auto stamp = [a](const char* kind) { return std::to_string(groupStamp(a->kinds[kind])); };
        std::string body = "<account>";
        body += element("serveroffset", "0");
        body += element("lastfolderedit", stamp("folders"));
        body += element("lastcontextedit", stamp("contexts"));
        body += element("lastgoaledit", stamp("goals"));
        body += element("lastlocationedit", stamp("locations"));
        body += element("lastaddedit", std::to_string(a->kinds["tasks"].lastEdit));
        body += element("lastnotebookedit", stamp("notes"));
        body += element("lastdelete", std::to_string(a->kinds["tasks"].lastDelete));
        return xml(body + "</account>");
    }};

    // ---- folders, contexts, goals, locations ----
    for (const GroupKind& kind : groupKinds()) {
        const std::string noun = capitalized(kind.recordElement);
        methods_["get" + capitalized(kind.listElement)] = Method{[&kind](const Request&, Account* a) {
            const RecordTable& table = a->kinds[kind.table];
            std::string body;
            for (const auto& [id, r] : table.records) {
                // Appended piece by piece (a chain of + on temporaries gives a false restrict report).
                body += "<";
                body += kind.recordElement;
                body += attr("id", std::to_string(id));
                body += kind.attributes(r);
                body += ">";
                body += xmlEscape(fieldOf(r, "title"));
                body += "</";
                body += kind.recordElement;
                body += ">";
            }
            return xml("<" + std::string(kind.listElement) + attr("num", std::to_string(table.records.size())) + ">" +
                       body + "</" + kind.listElement + ">");
        }};
        methods_["add" + noun] = Method{[this, &kind](const Request& r, Account* a) {
            std::map<std::string, std::string> fields;
            for (const char* name : kind.fields) fields[name] = r.field(name);
            if (fields["title"].empty()) return error("Empty title");
            return added(a->kinds[kind.table].add(fields, now()).id);
        }};
        methods_["edit" + noun] = Method{[this, &kind](const Request& r, Account* a) {
            std::map<std::string, std::string> fields;
            for (const char* name : kind.fields)
                if (r.has(name)) fields[name] = r.field(name);
            // A changed folder or goal is taken back from the archive.
            fields["archived"] = "0";
            const long id = longOf(r.field("id"));
            if (!a->kinds[kind.table].edit(id, fields, now())) return error("Invalid ID number");
            return success(id);
        }};
        methods_["delete" + noun] = Method{[this, &kind](const Request& r, Account* a) {
            const long id = longOf(r.field("id"));
            if (!a->kinds[kind.table].remove(id, now())) return error("Invalid ID number");
            // Tasks and pages lose the reference (without a change of their own).
            const std::string column = kind.recordElement;
            for (auto& [taskID, t] : a->kinds["tasks"].records)
                if (fieldOf(t, column) == std::to_string(id)) t.fields[column] = "0";
            if (column == "folder")
                for (auto& [pageID, p] : a->kinds["notes"].records)
                    if (fieldOf(p, "folder") == std::to_string(id)) p.fields["folder"] = "0";
            return success(1);
        }};
    }

    // ---- tasks ----
    methods_["getTasks"] = Method{[](const Request& r, Account* a) {
        RecordTable& tasks = a->kinds["tasks"];
        const std::vector<long>& matching = tasks.changedAfter(longOf(r.field("modafter")));
        const long total = static_cast<long>(matching.size());
        const long start = std::clamp(longOf(r.field("start")), 0L, total);
        const long end = std::clamp(r.has("end") ? longOf(r.field("end")) : total, start, total);
        // Built in place: a page is hundreds of kilobytes.
        Reply reply;
        std::string& out = reply.body;
        out = kXMLDeclaration;
        out += "<tasks" + attr("num", std::to_string(end - start)) + attr("total", std::to_string(total)) + ">";
        for (long i = start; i < end; ++i) appendTaskXML(out, *tasks.find(matching[static_cast<std::size_t>(i)]));
        out += "</tasks>\n";
        return reply;
    }};
    methods_["addTask"] = Method{[this](const Request& r, Account* a) {
        RecordTable& tasks = a->kinds["tasks"];
        const long id = tasks.add(taskFields(r), now()).id;
        recountSubtasks(tasks, longOf(r.field("parent")), now());
        return added(id);
    }};
    methods_["editTask"] = Method{[this](const Request& r, Account* a) {
        RecordTable& tasks = a->kinds["tasks"];
        const long id = longOf(r.field("id"));
        Record* task = tasks.find(id);
        if (!task) return error("Invalid ID number");
        const bool wasOpen = longOf(fieldOf(*task, "completed")) == 0;
        const long formerParent = longOf(fieldOf(*task, "parent"));
        auto fields = taskFields(r);
        tasks.edit(id, fields, now());
        recountSubtasks(tasks, formerParent, now());
        recountSubtasks(tasks, longOf(fieldOf(*tasks.find(id), "parent")), now());
        task = tasks.find(id);
        const long step = repeatStep(fieldOf(*task, "rep_advanced"));
        if (r.field("reschedule") == "1" && wasOpen && longOf(fieldOf(*task, "completed")) != 0 && step != 0) {
            // The next occurrence: a new open task, moved on by the rule's step.
            auto next = task->fields;
            next["completed"] = "0";
            next.erase("children");   // no subtask names the new occurrence
            next["duedate"] = std::to_string(longOf(fieldOf(*task, "duedate")) + step);
            if (longOf(fieldOf(*task, "startdate")) != 0)
                next["startdate"] = std::to_string(longOf(fieldOf(*task, "startdate")) + step);
            if (longOf(fieldOf(*task, "duetimegmt")) != 0)
                next["duetimegmt"] = std::to_string(longOf(fieldOf(*task, "duetimegmt")) + step);
            const long nextID = tasks.add(next, now()).id;
            recountSubtasks(tasks, next.count("parent") ? longOf(next.at("parent")) : 0, now());
            return success(nextID);
        }
        return success(id);
    }};
    methods_["deleteTask"] = Method{[this](const Request& r, Account* a) {
        RecordTable& tasks = a->kinds["tasks"];
        const long id = longOf(r.field("id"));
        const long parent = tasks.find(id) ? longOf(fieldOf(*tasks.find(id), "parent")) : 0;
        if (!tasks.remove(id, now())) return error("Invalid ID number");
        recountSubtasks(tasks, parent, now());
        return success(1);
    }};
    methods_["addNote"] = Method{[this](const Request& r, Account* a) {
        if (!a->kinds["tasks"].edit(longOf(r.field("id")), {{"note", r.field("note")}}, now()))
            return error("Invalid ID number");
        return success(1);
    }};
    methods_["getDeleted"] = Method{[](const Request& r, Account* a) {
        const long after = longOf(r.field("after"));
        std::string body;
        long n = 0;
        for (const auto& [id, when] : a->kinds["tasks"].deleted) {
            if (when <= after) continue;
            body += "<task>" + element("id", std::to_string(id)) + element("stamp", std::to_string(when)) + "</task>";
            ++n;
        }
        return xml("<deleted" + attr("num", std::to_string(n)) + ">" + body + "</deleted>");
    }};
    methods_["getAssignables"] = Method{[](const Request&, Account* a) {
        std::string body;
        for (const auto& [id, u] : a->kinds["users"].records)
            body += "<user" + attr("id", std::to_string(id)) + ">" + xmlEscape(fieldOf(u, "name")) + "</user>";
        return xml("<users>" + body + "</users>");
    }};
    methods_["reassignTask"] = Method{[this](const Request& r, Account* a) {
        RecordTable& tasks = a->kinds["tasks"];
        const long id = longOf(r.field("id"));
        if (!tasks.find(id) || !a->kinds["users"].find(longOf(r.field("assign"))))
            return xml(element("success", "0"));
        // The task and its subtasks leave this account.
        std::vector<long> leaving{id};
        for (const auto& [taskID, t] : tasks.records)
            if (fieldOf(t, "parent") == std::to_string(id)) leaving.push_back(taskID);
        for (long gone : leaving) tasks.remove(gone, now());
        return xml(element("success", "1"));
    }};

    // ---- notebook pages ----
    auto pageFields = [](const Request& r) {
        return std::map<std::string, std::string>{
            {"folder", r.field("folder")}, {"title", r.field("title")}, {"text", r.field("note")}};
    };
    methods_["addNotebook"] = Method{[this, pageFields](const Request& r, Account* a) {
        return added(a->kinds["notes"].add(pageFields(r), now()).id);
    }};
    methods_["editNote"] = Method{[this, pageFields](const Request& r, Account* a) {
        if (!a->kinds["notes"].edit(longOf(r.field("id")), pageFields(r), now())) return error("Invalid ID number");
        return success(1);
    }};
    methods_["deleteNote"] = Method{[this](const Request& r, Account* a) {
        if (!a->kinds["notes"].remove(longOf(r.field("id")), now())) return error("Invalid note ID number");
        return success(1);
    }};
    methods_["getNotes"] = Method{[](const Request& r, Account* a) {
        RecordTable& notes = a->kinds["notes"];
        const std::vector<long>& matching = notes.changedAfter(longOf(r.field("modafter")));
        std::string body;
        for (long id : matching) {
            const Record* p = notes.find(id);
            body += "<note>" + element("id", std::to_string(p->id)) + element("folder", fieldOf(*p, "folder", "0")) +
                    element("title", fieldOf(*p, "title")) + element("added", std::to_string(p->added)) +
                    element("modified", std::to_string(p->modified)) + element("private", fieldOf(*p, "private", "0")) +
                    element("text", fieldOf(*p, "text")) + "</note>";
        }
        const std::string count = std::to_string(matching.size());
        return xml("<notes" + attr("num", count) + attr("total", count) + ">" + body + "</notes>");
    }};
    methods_["getDeletedNotes"] = Method{[](const Request& r, Account* a) {
        const long after = longOf(r.field("after"));
        std::string body;
        for (const auto& [id, when] : a->kinds["notes"].deleted)
            if (when > after) body += "<note>" + element("id", std::to_string(id)) + "</note>";
        return xml("<deleted>" + body + "</deleted>");
    }};
}
