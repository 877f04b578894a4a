#pragma once
// One record of a service reply (a folder, context, goal, location, task or
// notebook page, or the id of a deleted task or page): the reply's texts by
// field. The reader appends each text in place as it arrives, into one
// piece of storage per record; a field is a span of it.

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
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
        return has(field) && s.length > 0 ? std::string_view(text_.get() + s.start, s.length) : std::string_view();
    }
    std::string string(Field field) const { return std::string(text(field)); }
    // The text read as the platform's string objects read it.
    std::int64_t integer(Field field) const { return platform::Value::integerOfText(text(field)); }
    bool truth(Field field) const { return platform::Value::truthOfText(text(field)); }
    double real(Field field) const { return platform::Value::realOfText(text(field)); }
    // A text as a field read with trimming keeps it: without the white space
    // and line ends at either end.
    static std::string_view trimmed(std::string_view text);

    // Building. begin() opens a field (its text so far is dropped); the text
    // appended then is the field's until end() closes it, trimmed of white
    // space and line ends when asked. Ending a field that is not the open one
    // sets it empty (its text was interrupted by another element); either way
    // no field is open after.
    void begin(Field field) {
        open_ = field;
        spans_[field] = {size_, 0};
        present_ |= std::uint64_t{1} << field;
    }
    void end(Field field, bool trim) {
        if (open_ != field) [[unlikely]] {
            endInterrupted(field);
            return;
        }
        open_ = -1;
        Span& span = spans_[field];
        span.length = size_ - span.start;
        if (trim && span.length > 0) trimSpan(span);
    }
    // Appends to the open field (nothing when none is open). Every text of a
    // reply comes through here: the common case, room left, is a copy. False
    // (and nothing appended) when the record would hold more than kMaxText.
    bool append(std::string_view piece) {
        if (open_ < 0 || piece.empty()) return true;
        if (piece.size() > capacity_ - size_) return appendGrowing(piece);
        char* at = text_.get() + size_;
        size_ += static_cast<std::uint32_t>(piece.size());
        std::memcpy(at, piece.data(), piece.size());
        return true;
    }
    static constexpr std::size_t kMaxText = UINT32_MAX;
    // No field is open: text that arrives is not this record's.
    void close() { open_ = -1; }
    bool isOpen(Field field) const { return open_ == field; }
    // The field's text whole; false (the field empty) when the record cannot hold it.
    bool set(Field field, std::string_view text);
    void clear();
    // Moves the record out and leaves this one empty, its text storage
    // already as large as the record's was: the next record of a reply is
    // read into it without growing it piece by piece.
    ReplyRecord take();

    // The present fields as a dictionary of texts under their keys.
    platform::Dictionary dictionary() const;

    ReplyRecord() = default;
    // A moved-from record is empty.
    ReplyRecord(ReplyRecord&& other) noexcept { *this = std::move(other); }
    ReplyRecord& operator=(ReplyRecord&& other) noexcept;

private:
    struct Span {
        std::uint32_t start = 0;
        std::uint32_t length = 0;
    };
    bool appendGrowing(std::string_view piece);
    void endInterrupted(Field field);
    void trimSpan(Span& span) const;

    // The record's texts, one after another: size_ bytes used of capacity_.
    std::unique_ptr<char[]> text_;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
    std::array<Span, FieldCount> spans_{};
    std::uint64_t present_ = 0;
    int open_ = -1;
};
