#include "sync/ReplyRecord.hpp"

#include "sync/Network.hpp"

const char* ReplyRecord::keyOf(Field field) {
    static constexpr const char* keys[FieldCount] = {
        kID,       kTitle,     kFolder,   kContext,  kGoal,     kLocation, kPrivate, kArchived,  kOrder,   kLevel,
        kContributes, kLat,    kLon,      kText,     kAdded,    kModified, kPriority, kStar,     kTag,     kNote,
        kLength,   kMorder,    kStartdate, kDuedate, kDuetime,  kStarttime, kCompleted, kRepeat, kRepeatA, kParentID,
        kChildren, kReminder,  kTimer,    kTimeron,  kShared,   kVia,      kHasFile, kAddedBy,   kDateSig, kStatus};
    return field < FieldCount ? keys[field] : "";
}

std::string& ReplyRecord::begin(Field field) {
    open_ = field;
    spans_[field].start = static_cast<std::uint32_t>(buffer_.size());
    spans_[field].length = 0;
    present_ |= std::uint64_t{1} << field;
    return buffer_;
}

void ReplyRecord::end(Field field, bool trim) {
    Span& span = spans_[field];
    present_ |= std::uint64_t{1} << field;
    if (open_ != field) {
        span = {static_cast<std::uint32_t>(buffer_.size()), 0};
        return;
    }
    open_ = -1;
    span.length = static_cast<std::uint32_t>(buffer_.size() - span.start);
    if (!trim) return;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (span.length > 0 && isSpace(buffer_[span.start])) ++span.start, --span.length;
    while (span.length > 0 && isSpace(buffer_[span.start + span.length - 1])) --span.length;
}

void ReplyRecord::set(Field field, std::string_view text) {
    begin(field).append(text);
    end(field, false);
}

void ReplyRecord::clear() {
    buffer_.clear();
    present_ = 0;
    open_ = -1;
}

ReplyRecord ReplyRecord::take() {
    const std::size_t used = buffer_.size();
    ReplyRecord taken = std::move(*this);
    buffer_ = std::string();
    buffer_.reserve(used);
    present_ = 0;
    open_ = -1;
    return taken;
}

platform::Dictionary ReplyRecord::dictionary() const {
    platform::Dictionary fields;
    for (int f = 0; f < FieldCount; ++f) {
        const auto field = static_cast<Field>(f);
        if (has(field)) fields.emplace(keyOf(field), platform::Value(std::string(text(field))));
    }
    return fields;
}
