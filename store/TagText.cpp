/*
 * Splits a comma-separated tag text into trimmed tags, unique without regard to case, and builds
 * changed texts from that list. tagsOfTagString does the splitting wherever more than a trim is
 * needed, and joinTags writes a list back with ", " between the tags. No state is kept between
 * calls, so a text is parsed anew each time.
 */
#include "store/TagText.hpp"

#include "store/TextTools.hpp"

std::vector<std::string> tagsOfTagString(const std::string& text) {
    std::vector<std::string> kept;
    std::vector<std::string> folded;
    std::size_t start = 0;
    // The bound includes text.size(), so an empty text, or one ending in a comma, gets a last pass
    // with an empty part, which is dropped.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        std::size_t end = comma == std::string::npos ? text.size() : comma;
        std::string part = texttools::trimWhitespace(text.substr(start, end - start));
        if (!part.empty()) {
            // `folded` holds the comparison key of each kept tag: "Home, work,, HOME" gives "Home"
            // and "work".
            std::string key = texttools::foldCase(part);
            bool seen = false;
            for (const auto& other : folded) seen = seen || other == key;
            if (!seen) {
                kept.push_back(std::move(part));
                folded.push_back(std::move(key));
            }
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return kept;
}

namespace {

std::string joinTags(const std::vector<std::string>& tags) {
    std::string joined;
    for (const auto& tag : tags) {
        if (!joined.empty()) joined += ", ";
        joined += tag;
    }
    return joined;
}

}  // namespace

std::string tagStringByNormalizingAndRemovingDuplicateTags(const std::string& text) {
    // One tag (the common case, and every task row a list loads goes through
    // here): its normal form is the tag trimmed, or nothing.
    if (text.find(',') == std::string::npos) return texttools::trimWhitespace(text);
    return joinTags(tagsOfTagString(text));
}

std::string tagStringByAppendingTag(const std::string& text, const std::string& tag) {
    return tagStringByNormalizingAndRemovingDuplicateTags(text + ", " + tag);
}

std::string tagStringByRemovingTag(const std::string& text, const std::string& tag) {
    std::string removed = texttools::trimWhitespace(tag);
    std::vector<std::string> kept;
    for (auto& part : tagsOfTagString(text)) {
        // A `tag` that itself holds a comma removes nothing, since no part can contain one.
        if (!texttools::equalsIgnoringCase(part, removed)) kept.push_back(std::move(part));
    }
    return joinTags(kept);
}

bool tagStringContainsTag(const std::string& text, const std::string& tag) {
    std::string wanted = texttools::trimWhitespace(tag);
    for (const auto& part : tagsOfTagString(text)) {
        if (texttools::equalsIgnoringCase(part, wanted)) return true;
    }
    return false;
}

std::string tagStringCutToWholeTags(const std::string& text, std::size_t limit) {
    // Both lengths count: "a,b" is 3 units as written but 4 in normal form, and must still fit
    // once normalised.
    if (texttools::utf16Length(text) <= limit &&
        texttools::utf16Length(tagStringByNormalizingAndRemovingDuplicateTags(text)) <= limit)
        return text;
    std::string kept;
    std::size_t length = 0;
    for (const auto& tag : tagsOfTagString(text)) {
        // The 2 is the separator. With limit 10, "alpha, beta" takes 5, then 2 + 4 more makes 11,
        // so only "alpha" stays.
        const std::size_t added = (kept.empty() ? 0 : 2) + texttools::utf16Length(tag);
        if (length + added > limit) {
            if (kept.empty()) kept = texttools::cutToLength(tag, limit);
            break;
        }
        if (!kept.empty()) kept += ", ";
        kept += tag;
        length += added;
    }
    return kept;
}
