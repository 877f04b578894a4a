#pragma once
// The text form of a task's tags: tags separated by commas; the normal form
// joins them with ", ", each trimmed of white space and line ends, empty ones
// dropped, unique without regard to case (the first spelling kept).

#include <cstddef>
#include <string>
#include <vector>

// The normal form of the text.
std::string tagStringByNormalizingAndRemovingDuplicateTags(const std::string& text);
// The text with ", " and the tag appended, then normalised.
std::string tagStringByAppendingTag(const std::string& text, const std::string& tag);
// The normal form without any tag equal (trimmed, without regard to case) to `tag`.
std::string tagStringByRemovingTag(const std::string& text, const std::string& tag);
// One of the text's tags, trimmed, equals the trimmed tag without regard to case.
bool tagStringContainsTag(const std::string& text, const std::string& tag);
// The tags of the normal form, in order.
std::vector<std::string> tagsOfTagString(const std::string& text);
// The text when its normal form is at most `limit` UTF-16 units long;
// otherwise the normal form with the tags at its end left out, so that only
// whole tags are kept. A first tag longer than the limit on its own is cut.
std::string tagStringCutToWholeTags(const std::string& text, std::size_t limit);
