#pragma once
// A small record class of the tests, stored in the table `widgets`: shows how
// a record class declares its table (by its name) and its properties.

#include <cstdint>
#include <optional>
#include <string>

#include "store/TitledModelObject.hpp"

// CREATE TABLE widgets(...): the SQL the tests add to the template.
inline constexpr const char* kWidgetsTable =
    "CREATE TABLE widgets (pk INTEGER PRIMARY KEY AUTOINCREMENT, name CHAR(64), note TEXT, "
    "priority INTEGER NOT NULL DEFAULT 0, rating FLOAT(10,6) NOT NULL DEFAULT 0, starred BOOLEAN NOT NULL DEFAULT 0, "
    "duedate INTEGER NOT NULL DEFAULT 0, startdate INTEGER NOT NULL DEFAULT 0, owner_id INTEGER NOT NULL DEFAULT 0, "
    "code TEXT UNIQUE)";

class Widget : public DBRecord<Widget, TitledModelObject> {
public:
    static const RecordClass& recordClass();

    std::optional<std::string> note() const { loadIfNeeded(); return note_; }
    void setNote(std::optional<std::string> v) { setColumnField(note_, std::move(v), "note"); }
    std::int32_t priority() const { loadIfNeeded(); return priority_; }
    // Keeps priorities within -1 to 3, and notes the thread that set it.
    void setPriority(std::int32_t v);
    double rating() const { loadIfNeeded(); return rating_; }
    void setRating(double v) { setColumnField(rating_, v, "rating"); }
    bool starred() const { loadIfNeeded(); return starred_; }
    void setStarred(bool v) { setColumnField(starred_, v, "starred"); }
    // The same kind of column read as a date and as an integer.
    std::optional<platform::Date> duedate() const { loadIfNeeded(); return duedate_; }
    void setDuedate(std::optional<platform::Date> v) { setColumnField(duedate_, v, "duedate"); }
    std::uint32_t startdate() const { loadIfNeeded(); return startdate_; }
    void setStartdate(std::uint32_t v) { setColumnField(startdate_, v, "startdate"); }
    std::uint32_t ownerID() const { loadIfNeeded(); return ownerID_; }
    void setOwnerID(std::uint32_t v) { setColumnField(ownerID_, v, "owner_id"); }
    std::optional<std::string> code() const { loadIfNeeded(); return code_; }
    void setCode(std::optional<std::string> v) { setColumnField(code_, std::move(v), "code"); }

    // Filled by list queries through result aliases; never stored.
    const std::optional<std::string>& sortGroup1() const { return sortGroup1_; }
    double group1SortValue() const { return group1SortValue_; }

    bool implementsUpdateCalculatedFields() const override { return true; }
    void updateCalculatedFields(const DBModelObject& other) override;

    // The name of the thread that last set a priority.
    static std::string lastPriorityThread();
    // How many priorities were set on the table cache's hydration thread
    // (a row load there runs the setters).
    static int prioritiesSetOnHydrationThread();
    // While not 0, a priority set on the hydration thread lingers that many
    // microseconds: a row load there stays in the middle of the row (the
    // note taken, the marks not yet put back) long enough for edits made
    // meanwhile on the main thread to meet it.
    static void setHydrationLinger(int microseconds);

private:
    std::optional<std::string> note_;
    std::int32_t priority_ = 0;
    double rating_ = 0;
    bool starred_ = false;
    std::optional<platform::Date> duedate_;
    std::uint32_t startdate_ = 0;
    std::uint32_t ownerID_ = 0;
    std::optional<std::string> code_;
    std::optional<std::string> sortGroup1_;
    double group1SortValue_ = 0;
};

// A record whose only column is an optional text (table `memos`).
inline constexpr const char* kMemosTable = "CREATE TABLE memos (pk INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT)";

class Memo : public DBRecord<Memo, DBModelObject> {
public:
    static const RecordClass& recordClass();
    std::optional<std::string> body() const { loadIfNeeded(); return body_; }
    void setBody(std::optional<std::string> v) { setColumnField(body_, std::move(v), "body"); }

private:
    std::optional<std::string> body_;
};

// A record whose key column is `id`, with a plain column named `pk` (table `gadgets`).
inline constexpr const char* kGadgetsTable =
    "CREATE TABLE gadgets (id INTEGER PRIMARY KEY AUTOINCREMENT, type INTEGER NOT NULL DEFAULT 0, pk INTEGER NOT NULL DEFAULT 0)";

class Gadget : public DBRecord<Gadget, DBModelObject> {
public:
    static const RecordClass& recordClass();
    std::int32_t pk() const { loadIfNeeded(); return pk_; }
    void setPk(std::int32_t v) { setColumnField(pk_, v, "pk"); }

private:
    std::int32_t type_ = 0;
    std::int32_t pk_ = 0;
};
