#pragma once
// The editing core shared by text fields and text views: the text, the
// selection (in UTF-16 units, as the platform counts), and the user's edits.
// Each edit is one change request that the owner may refuse; typing makes one
// request per character (grapheme cluster), pasting one for the whole text.

#include <string>
#include <vector>

#include "platform/Geometry.hpp"
#include "platform/UndoManager.hpp"

namespace platform {

class TextInput {
public:
    virtual ~TextInput() = default;

    const std::string& text() const { return text_; }
    // The caret or selection; after setText the caret is at the end.
    Range selectedRange() const { return selected_; }
    void setSelectedRange(Range r);

    // User edits; each answers false when a change was refused or could not be made.
    bool typeText(const std::string& text);
    bool paste(const std::string& text);
    bool deleteBackward();
    // One change of `range` into `replacement`, asked of the owner first.
    bool replaceRange(Range range, const std::string& replacement);
    // The user puts the caret (or a selection) elsewhere while editing; the
    // owner is told when it moved (a text view tells its delegate). False when
    // not editing.
    bool moveSelection(Range range);

    // The control's undo manager (registrations come from the code that
    // changes the text; typing registers nothing).
    UndoManager& undoManager() { return undoManager_; }

    // UTF-16 helpers.
    static long utf16Length(const std::string& text);
    // Replaces [range] of text (UTF-16 units); false when the range lies outside the text.
    static bool replaceUtf16(std::string& text, Range range, const std::string& replacement);
    // The text's grapheme clusters.
    static std::vector<std::string> characters(const std::string& text);

protected:
    // Sets the text as code does: no questions, no change events.
    void storeText(std::string t);
    // Asked before each user change; false refuses it.
    virtual bool textInputShouldChange(Range range, const std::string& replacement) = 0;
    // Told after each accepted change.
    virtual void textInputDidChange() = 0;
    // Whether user edits are possible now (editing and editable).
    virtual bool textInputAcceptsEdits() const = 0;
    // A typed line break: text views insert it, fields treat it as return.
    virtual bool textInputTypedLineBreak() = 0;
    // Told after the user moved the selection.
    virtual void textInputDidChangeSelection() {}

private:
    std::string text_;
    Range selected_;
    UndoManager undoManager_;
};

}  // namespace platform
