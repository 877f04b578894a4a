#pragma once
// One record of a service reply (a folder, context, goal, location, task or
// notebook page, or the id of a deleted task or page): the reply's texts by
// field. The reader appends each text in place as it arrives, into one
// buffer per record; a field is a span of that buffer.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Value.hpp"

class ReplyRecord {
public:
    // One field per key of the record dictionaries (Network::fetched()).
    enum Field : std::uint8_t {
        ID, Title, Folder, Context, Goal, Location, Private, Archived, Order, Level, Contributes, Lat, Lon, Text,
        Added, Modified, Priority, Star, Tag, Note, Length, Morder, Startdate, Duedate, Duetime, Starttime,
        Completed, Repeat, RepeatA, ParentID, Children, Reminder, Timer, Timeron, Shared, Via, HasFile, AddedBy,
        DateSig, Status, FieldCount
    };
    // The dictionary key of a field ("kID", "kTitle", ...).
    static const char* keyOf(Field field);

    bool has(Field field) const { return (present_ >> field) & 1u; }
    // The field's text; "" when absent.
    std::string_view text(Field field) const {
        const Span& s = spans_[field];
        return has(field) ? std::string_view(buffer_).substr(s.start, s.length) : std::string_view();
    }
    std::string string(Field field) const { return std::string(text(field)); }
    // The text read as the platform's string objects read it.
    std::int64_t integer(Field field) const { return platform::Value::integerOfText(text(field)); }
    bool truth(Field field) const { return platform::Value::truthOfText(text(field)); }
    double real(Field field) const { return platform::Value::realOfText(text(field)); }

    // Building. begin() opens a field (its text so far is dropped) and
    // answers the buffer to append its text to; end() closes it, trimmed of
    // white space and line ends when asked. Ending a field that is not the
    // open one sets it empty (its text was interrupted by another element).
    std::string& begin(Field field);
    void end(Field field, bool trim);
    // Appends to the open field (nothing when none is open).
    void append(std::string_view piece) {
        if (open_ >= 0) buffer_.append(piece);
    }
    // No field is open: text that arrives is not this record's.
    void close() { open_ = -1; }
    bool isOpen(Field field) const { return open_ == field; }
    void set(Field field, std::string_view text);
    void clear();
    // Moves the record out and leaves this one empty, its text buffer already
    // as large as the record's was: the next record of a reply is read into
    // it without growing it piece by piece.
    ReplyRecord take();

    // The present fields as a dictionary of texts under their keys.
    platform::Dictionary dictionary() const;

private:
    struct Span {
        std::uint32_t start = 0;
        std::uint32_t length = 0;
    };
    std::string buffer_;
    std::array<Span, FieldCount> spans_{};
    std::uint64_t present_ = 0;
    int open_ = -1;
};
