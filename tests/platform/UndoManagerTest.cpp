/*
 * Checks the order of undo and redo steps, their names, and nested disabling of registration. Each
 * test drives a small text holder whose single setter serves edits, undo and redo alike, so
 * running a step registers the opposite one.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/UndoManager.hpp"

using platform::UndoManager;

namespace {

// A document whose every change registers its inverse, as a text control's owner does.
struct Document {
    UndoManager undo;
    std::string text;
    void set(const std::string& next, const std::string& name = "Typing") {
        std::string old = text;
        // Captures the old text by value but the document by pointer, so a document must not be
        // copied or moved while it has steps.
        undo.registerUndo([this, old] { set(old, "Typing back"); });
        undo.setActionName(name);
        text = next;
    }
};

}  // namespace

TEST(UndoManagerTest, UndoRunsTheInverseAndRedoRunsWhatTheUndoRegistered) {
    Document doc;
    doc.set("a", "First");
    doc.set("ab", "Second");
    EXPECT_EQ(doc.undo.undoActionName(), "Second");
    ASSERT_TRUE(doc.undo.undo());
    EXPECT_EQ(doc.text, "a");
    EXPECT_TRUE(doc.undo.canRedo());
    EXPECT_EQ(doc.undo.redoActionName(), "Typing back") << "the name set while undoing goes with the redo step";
    ASSERT_TRUE(doc.undo.redo());
    EXPECT_EQ(doc.text, "ab");
    // The redo went through set again and registered a fresh undo step, so two undos lead from
    // "ab" through "a" to empty.
    ASSERT_TRUE(doc.undo.undo());
    ASSERT_TRUE(doc.undo.undo());
    EXPECT_EQ(doc.text, "");
    EXPECT_FALSE(doc.undo.undo()) << "nothing left";
    EXPECT_TRUE(doc.undo.canRedo());
    doc.set("x");
    EXPECT_FALSE(doc.undo.canRedo()) << "a new change outside undo empties the redo stack";
}

TEST(UndoManagerTest, DisabledRegistrationIsIgnoredAndNestsUntilEachDisableIsEnabled) {
    Document doc;
    doc.undo.disableUndoRegistration();
    doc.undo.disableUndoRegistration();
    doc.set("a");
    doc.undo.enableUndoRegistration();
    doc.set("ab");
    EXPECT_FALSE(doc.undo.isUndoRegistrationEnabled());
    EXPECT_FALSE(doc.undo.canUndo());
    doc.undo.enableUndoRegistration();
    doc.undo.enableUndoRegistration();   // one too many does no harm
    // The step holds "ab", left by the unregistered changes, so undo stops there.
    doc.set("abc");
    EXPECT_TRUE(doc.undo.undo());
    EXPECT_EQ(doc.text, "ab");
    doc.undo.removeAllActions();
    EXPECT_FALSE(doc.undo.canUndo());
    EXPECT_FALSE(doc.undo.canRedo());
}
