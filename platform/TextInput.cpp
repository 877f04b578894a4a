/*
 * Keeps the text as UTF-8 but counts positions in UTF-16 units, converting through ICU to measure
 * or replace. Typed characters, pastes and deletions all end in replaceRange, which tests the
 * range, asks the owner, applies the change, places the caret and then reports. storeText and
 * setSelectedRange change the same text and selection without asking or reporting.
 */
#include "platform/TextInput.hpp"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace platform {

long TextInput::utf16Length(const std::string& text) { return icu::UnicodeString::fromUTF8(text).length(); }

bool TextInput::replaceUtf16(std::string& text, Range range, const std::string& replacement) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
    if (range.location < 0 || range.length < 0 || range.end() > s.length()) return false;
    s.replace(static_cast<int32_t>(range.location), static_cast<int32_t>(range.length),
              icu::UnicodeString::fromUTF8(replacement));
    text.clear();
    s.toUTF8String(text);
    return true;
}

std::vector<std::string> TextInput::characters(const std::string& text) {
    std::vector<std::string> out;
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) {
        // Without an iterator the text is split by code point, stepping two units over a surrogate
        // pair; combining marks then come out on their own.
        for (int32_t i = 0; i < s.length();) {
            UChar32 c = s.char32At(i);
            std::string piece;
            icu::UnicodeString(c).toUTF8String(piece);
            out.push_back(piece);
            i += U16_LENGTH(c);
        }
        return out;
    }
    it->setText(s);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        std::string piece;
        s.tempSubStringBetween(start, end).toUTF8String(piece);
        out.push_back(piece);
    }
    return out;
}

// Clamps instead of refusing: in a text of 5 units, {3,9} becomes {3,2}, and a negative length
// selects to the end.
void TextInput::setSelectedRange(Range r) {
    long len = utf16Length(text_);
    if (r.location < 0) r.location = 0;
    if (r.location > len) r.location = len;
    if (r.length < 0 || r.end() > len) r.length = len - r.location;
    selected_ = r;
}

void TextInput::storeText(std::string t) {
    text_ = std::move(t);
    selected_ = Range{utf16Length(text_), 0};
}

bool TextInput::replaceRange(Range range, const std::string& replacement) {
    if (!textInputAcceptsEdits()) return false;
    // Tried on a copy first, so an impossible range is refused without asking the owner.
    std::string next = text_;
    if (!replaceUtf16(next, range, replacement)) return false;
    if (!textInputShouldChange(range, replacement)) return false;
    // The owner may have changed the text itself while answering: then its text stands.
    std::string current = text_;
    if (!replaceUtf16(current, range, replacement)) return false;
    text_ = std::move(current);
    // Set before the report, so listeners read the new caret: replacing {2,3} by "ab" puts it at
    // 4.
    selected_ = Range{range.location + utf16Length(replacement), 0};
    textInputDidChange();
    return true;
}

bool TextInput::moveSelection(Range range) {
    if (!textInputAcceptsEdits()) return false;
    Range before = selected_;
    setSelectedRange(range);
    if (selected_ != before) textInputDidChangeSelection();
    return true;
}

bool TextInput::typeText(const std::string& text) {
    bool all = true;
    for (const auto& ch : characters(text)) {
        // The iterator keeps CR LF as one cluster, so the pair counts as one line break.
        if (ch == "\n" || ch == "\r" || ch == "\r\n") {
            all = textInputTypedLineBreak() && all;
            continue;
        }
        // The call stands left of &&, so later characters are still tried after a refusal.
        all = replaceRange(selected_, ch) && all;
    }
    return all;
}

bool TextInput::paste(const std::string& text) { return replaceRange(selected_, text); }

bool TextInput::deleteBackward() {
    if (selected_.length > 0) return replaceRange(selected_, "");
    if (selected_.location == 0) return false;
    // The grapheme cluster before the caret.
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(text_);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    long start = selected_.location - 1;
    if (U_SUCCESS(status) && it) {
        it->setText(s);
        // The last boundary before the caret: for "e" plus a combining accent and the caret at 2
        // it is 0, so both units go.
        int32_t p = it->preceding(static_cast<int32_t>(selected_.location));
        if (p != icu::BreakIterator::DONE) start = p;
    }
    return replaceRange(Range{start, selected_.location - start}, "");
}

}  // namespace platform
