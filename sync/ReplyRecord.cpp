/*
 * Stores the field texts of a reply back to back in one character buffer, with a span of start and
 * length per field and a bit in present_ for those that are set. Spans are offsets, not pointers,
 * so they survive the move to a larger buffer. Moving or clearing a record resets size_ and
 * present_, and the bits decide which spans count.
 */
#include "sync/ReplyRecord.hpp"

#include <algorithm>
#include <utility>

#include "sync/Network.hpp"

// The table is indexed by Field, so its order must match the enum; a key left out would shift the
// later ones and leave a null at the end.
const char* ReplyRecord::keyOf(Field field) {
    static constexpr const char* keys[FieldCount] = {
        kID,       kTitle,     kFolder,   kContext,  kGoal,     kLocation, kPrivate, kArchived,  kOrder,   kLevel,
        kContributes, kLat,    kLon,      kText,     kAdded,    kModified, kPriority, kStar,     kTag,     kNote,
        kLength,   kMorder,    kStartdate, kDuedate, kDuetime,  kStarttime, kCompleted, kRepeat, kRepeatA, kParentID,
        kChildren, kReminder,  kTimer,    kTimeron,  kShared,   kVia,      kHasFile, kAddedBy,   kDateSig, kStatus};
    return field < FieldCount ? keys[field] : "";
}

bool ReplyRecord::appendGrowing(std::string_view piece) {
    // Subtracting avoids the overflow that size_ + piece.size() could have; it relies on size_
    // never passing kMaxText. A refusal changes nothing.
    if (piece.size() > kMaxText - size_) return false;
    const std::size_t needed = size_ + piece.size();
    // Doubles, unless the piece needs more: with capacity 100 and size 90, 30 more characters give
    // 200, but 200 more give 290. kMaxText caps both.
    const std::size_t capacity = std::min<std::size_t>(kMaxText, std::max<std::size_t>(needed, 2 * std::size_t{capacity_}));
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(grown.get(), text_.get(), size_);
    std::memcpy(grown.get() + size_, piece.data(), piece.size());
    // Replaced only after both copies, so a piece that points into the old buffer is still
    // readable above.
    text_ = std::move(grown);
    capacity_ = static_cast<std::uint32_t>(capacity);
    size_ = static_cast<std::uint32_t>(needed);
    return true;
}

// Leaves the field present but empty and closes it; size_ is not rewound.
void ReplyRecord::endInterrupted(Field field) {
    spans_[field] = {size_, 0};
    present_ |= std::uint64_t{1} << field;
    open_ = -1;
}

std::string_view ReplyRecord::trimmed(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Moves only the span's edges, not the text: start 10, length 6 over " ab   " becomes start 11,
// length 2. An all-blank text still yields a pointer into the buffer, which the subtraction needs.
void ReplyRecord::trimSpan(Span& span) const {
    const std::string_view text = trimmed(std::string_view(text_.get() + span.start, span.length));
    span.start = static_cast<std::uint32_t>(text.data() - text_.get());
    span.length = static_cast<std::uint32_t>(text.size());
}

bool ReplyRecord::set(Field field, std::string_view text) {
    begin(field);
    const bool held = append(text);
    // Runs even when append refused the text, so the field does not stay open.
    end(field, false);
    return held;
}

// Keeps the buffer and its capacity for the next record.
void ReplyRecord::clear() {
    size_ = 0;
    present_ = 0;
    open_ = -1;
}

ReplyRecord ReplyRecord::take() {
    // Read before the move, which resets size_. The fresh buffer then fits another record of this
    // size without growing.
    const std::uint32_t used = size_;
    ReplyRecord taken = std::move(*this);
    if (used > 0) text_ = std::make_unique_for_overwrite<char[]>(used);
    capacity_ = used;
    return taken;
}

ReplyRecord& ReplyRecord::operator=(ReplyRecord&& other) noexcept {
    text_ = std::move(other.text_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    spans_ = other.spans_;
    present_ = std::exchange(other.present_, 0);
    open_ = std::exchange(other.open_, -1);
    return *this;
}

platform::Dictionary ReplyRecord::dictionary() const {
    platform::Dictionary fields;
    for (int f = 0; f < FieldCount; ++f) {
        const auto field = static_cast<Field>(f);
        // A present but empty field gets an empty string, while an absent one gets no entry.
        if (has(field)) fields.emplace(keyOf(field), platform::Value(std::string(text(field))));
    }
    return fields;
}
