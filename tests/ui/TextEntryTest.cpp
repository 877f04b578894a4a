// The quick-add text controller and the text editor screen: length limits
// in UTF-16 units with one vibration, the coordinator's editing text, the
// add button, return handling and the delegates, reached through the
// snippet proxy.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/TextField.hpp"
#include "platform/TextView.hpp"
#include "platform/Window.hpp"
#include "snippets/SNPDelegateController.hpp"
#include "tests/ui/ControlsFixture.hpp"
#include "ui/PZTextController.hpp"
#include "ui/PZTextViewEditorController.hpp"

using namespace platform;

namespace {

// Stands in for the controller's delegate. Calls, over-limit lengths and changed texts go into
// three separate lists, so a test can compare one list exactly, but the order between lists is not
// recorded. By default editing may begin and end, while return is refused.
struct Recorder : PZTextControllerDelegate {
    std::vector<std::string> calls;
    std::vector<std::int32_t> exceeded;
    std::vector<std::string> texts;
    bool allowBegin = true;
    bool pzTextControllerShouldBeginEditing(PZTextController&) override {
        calls.push_back("should begin");
        return allowBegin;
    }
    void pzTextControllerDidBeginEditing(PZTextController&) override { calls.push_back("did begin"); }
    // The comma operator records the call first and then yields the answer, so the method logs and
    // replies in one expression. The should-return method does the same with false.
    bool pzTextControllerShouldEndEditing(PZTextController&) override { return calls.push_back("should end"), true; }
    void pzTextControllerDidEndEditing(PZTextController&) override { calls.push_back("did end"); }
    void pzTextControllerDidExceedLength(PZTextController&, std::int32_t length) override {
        exceeded.push_back(length);
    }
    void pzTextControllerTextDidChange(PZTextController&, const std::string& text) override { texts.push_back(text); }
    bool pzTextControllerShouldReturn(PZTextController&) override { return calls.push_back("should return"), false; }
};

class TextEntryTest : public ControlsFixture {
protected:
    // A quick-add field with an add button in a window, wired to a loaded controller.
    void makeFieldController(std::int32_t limit) {
        field = std::make_shared<TextField>(Rect(10, 10, 250, 30));
        button = std::make_shared<Button>(Rect(270, 10, 40, 30));
        button->setTitle("Add");
        button->setEnabled(false);
        auto frame = std::make_shared<View>(Rect(0, 0, 320, 50));
        frame->addSubview(field);
        frame->addSubview(button);
        window = windowWith(frame);
        controller = std::make_shared<PZTextController>();
        controller->setTextField(field);
        controller->setAddButton(button);
        controller->setQuickAddFrameView(frame);
        controller->setDelegate(&recorder);
        controller->setLimit(limit);
        // Loading comes last, once the field, button, frame, delegate and limit are all in place.
        controller->view();
    }
    void makeViewController(std::int32_t limit) {
        textView = std::make_shared<TextView>(Rect(0, 0, 320, 100));
        window = windowWith(textView);
        controller = std::make_shared<PZTextController>();
        controller->setTextView(textView);
        controller->setDelegate(&recorder);
        controller->setLimit(limit);
        controller->view();
    }

    // Members are destroyed in reverse order, so the recorder, declared first, outlives the
    // controller that was given its plain address.
    Recorder recorder;
    std::shared_ptr<TextField> field;
    std::shared_ptr<TextView> textView;
    std::shared_ptr<Button> button;
    std::shared_ptr<Window> window;
    std::shared_ptr<PZTextController> controller;
};

// Used here with ASCII letters only, where n bytes are also n UTF-16 units, so the same number
// serves for the paste and for the limit.
std::string repeated(char c, std::size_t n) { return std::string(n, c); }

}  // namespace

// ---- the text controller ----

TEST_F(TextEntryTest, APastePastTheLimitKeepsTheLimitAndVibratesOnceInTheControllersLife) {
    makeFieldController(255);
    EXPECT_EQ(controller->limit(), 255);
    ASSERT_TRUE(field->becomeFirstResponder());
    // The paste reports false even though part of it arrives: 255 of the 300 characters end up in
    // the field.
    EXPECT_FALSE(field->paste(repeated('x', 300)));
    EXPECT_EQ(field->text(), repeated('x', 255));
    // The delegate is told the full length the text would have had, 300, not the limit and not the
    // surplus of 45.
    EXPECT_EQ(recorder.exceeded, (std::vector<std::int32_t>{300}));
    EXPECT_EQ(vibrations(), 1);
    EXPECT_EQ(coordinator().currentEditingText(), repeated('x', 300)) << "the coordinator keeps the whole paste";
    // The text-change callback also gets the uncut text, so a delegate that needs what the field
    // really shows must read the field.
    EXPECT_EQ(recorder.texts.back(), repeated('x', 300));
    EXPECT_TRUE(controller->exceededFieldLength());

    // Emptied and pasted past the limit again: cut again, no second vibration.
    controller->clearText();
    // Clearing drops the coordinator's text altogether. That differs from deleting the last
    // character, which leaves an empty string there.
    EXPECT_EQ(coordinator().currentEditingText(), std::nullopt);
    EXPECT_FALSE(field->paste(repeated('y', 256)));
    EXPECT_EQ(field->text(), repeated('y', 255));
    // Each overlong paste is reported, and 256 is the smallest length that breaks a limit of 255.
    // Only the vibration is held to one for the controller.
    EXPECT_EQ(recorder.exceeded, (std::vector<std::int32_t>{300, 256}));
    EXPECT_EQ(vibrations(), 1);
}

TEST_F(TextEntryTest, LimitsCountUtf16UnitsAndNeverSplitASurrogatePair) {
    struct Case {
        const char* name;
        std::string paste;
        std::string kept;
        int vibrations;
    };
    const std::string face = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units
    // With a limit of 6, "abcd" and the face make 4 + 2 = 6 units and fit. "abcde" and the face
    // make 7, and a cut at 6 would fall inside the pair, so only 5 units stay. The six accented
    // letters take 12 bytes but 6 units, so counting bytes would wrongly cut them.
    const Case cases[] = {
        {"exactly at the limit", "abcd" + face, "abcd" + face, 0},
        {"a pair across the limit is left out whole", "abcde" + face, "abcde", 1},
        {"a pair that ends at the limit stays", "abcd" + face + "f", "abcd" + face, 1},
        {"accented letters are one unit each", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected counts are per case, so sounds played by the case before must be forgotten.
        SystemSound::shared().clearPlayed();
        // Each case needs a new controller as well, because one that has already vibrated would
        // stay silent in a later case.
        makeFieldController(6);
        ASSERT_TRUE(field->becomeFirstResponder());
        field->paste(c.paste);
        EXPECT_EQ(field->text(), c.kept);
        EXPECT_EQ(vibrations(), c.vibrations);
        // The coordinator holds the whole paste even in the cases where the field keeps less.
        EXPECT_EQ(coordinator().currentEditingText(), c.paste);
    }
}

TEST_F(TextEntryTest, TheAddButtonFollowsEmptinessAndAsksShouldReturn) {
    makeFieldController(255);
    ASSERT_TRUE(field->becomeFirstResponder());
    // Taking focus does not enable the button; it takes text to do that.
    EXPECT_FALSE(button->isEnabled());
    field->typeText("a");
    EXPECT_TRUE(button->isEnabled());
    field->deleteBackward();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(field->text(), "");
    // An emptied field leaves an empty string with the coordinator, not the absent value that
    // clearText leaves.
    EXPECT_EQ(coordinator().currentEditingText(), "");
    field->typeText("b");

    // Taking focus and typing have already been recorded, so the list is emptied to let the tap be
    // compared exactly.
    recorder.calls.clear();
    // The tap and the return key lead to the same single question to the delegate, so its answer
    // governs both ways of adding.
    tapView(*window, *button);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"should return"}));
    recorder.calls.clear();
    EXPECT_FALSE(field->pressReturn()) << "the field asks the delegate, which says no";
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"should return"}));
}

TEST_F(TextEntryTest, AChangeOutsideTheTextIsAcceptedWithTheCurrentText) {
    makeFieldController(5);
    field->setText("abc");
    // A marker value: if the call below passed any text on to the coordinator, "earlier" would be
    // replaced.
    coordinator().setCurrentEditingText("earlier");
    // The delegate method is called directly with a range starting at 7, past the end of the
    // three-letter text. The eight letters would also break the limit of 5, yet the change is
    // answered with true and no excess length is reported, because the current "abc" is what gets
    // handled.
    EXPECT_TRUE(controller->textFieldShouldChangeCharactersInRange(*field, Range{7, 2}, "zzzzzzzz"));
    EXPECT_EQ(field->text(), "abc");
    EXPECT_EQ(recorder.texts.back(), "abc");
    EXPECT_TRUE(recorder.exceeded.empty());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(coordinator().currentEditingText(), "earlier") << "the coordinator is not told";
}

TEST_F(TextEntryTest, QuickEntryCancelEndsEditingAndEmptiesTheField) {
    makeFieldController(255);
    ASSERT_TRUE(field->becomeFirstResponder());
    field->typeText("half typed");
    ASSERT_EQ(coordinator().currentEditingText(), "half typed");
    recorder.calls.clear();
    // The cancel arrives as a notification, with no call on the controller, so this also covers
    // that the loaded controller listens for it.
    NotificationCenter::defaultCenter().post(NotificationQuickEntryCancel);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(controller->text(), "");
    EXPECT_EQ(coordinator().currentEditingText(), std::nullopt);
    // Cancelling goes through the normal end of editing: the delegate is asked first and told
    // afterwards.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"should end", "did end"}));

    // Without a field or view it still clears the coordinator's text.
    PZTextController bare;
    bare.view();
    coordinator().setCurrentEditingText("x");
    bare.cancelEditing();
    EXPECT_EQ(coordinator().currentEditingText(), std::nullopt);
}

TEST_F(TextEntryTest, TextViewMessagesReachTheControllerThroughTheSnippetProxy) {
    makeViewController(10);
    ASSERT_TRUE(controller->snippetExpander());
    // The view talks to the proxy, and the proxy passes messages on to the controller. Setting the
    // view's delegate straight to the controller would bypass the snippet handling.
    EXPECT_EQ(textView->delegate(), controller->snippetExpander().get());
    EXPECT_EQ(controller->snippetExpander()->nextDelegate(), controller.get());

    recorder.allowBegin = false;
    EXPECT_FALSE(textView->becomeFirstResponder()) << "the delegate's answer comes back through the proxy";
    recorder.allowBegin = true;
    controller->beginEditing();
    EXPECT_TRUE(textView->isFirstResponder());
    textView->typeText("hi");
    EXPECT_EQ(textView->text(), "hi");
    // One entry for each typed character, holding the text as it is after that change. The refused
    // attempt to begin added none.
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"h", "hi"}));

    // A line break asks should-return and never enters the view.
    recorder.calls.clear();
    textView->typeText("\n");
    // The paste is refused as a whole: "more" does not enter the view either, and the delegate is
    // asked once for each attempt.
    textView->paste("\nmore");
    EXPECT_EQ(textView->text(), "hi");
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"should return", "should return"}));
    EXPECT_EQ(recorder.texts.back(), "hi");

    // The limit applies to the view's own text.
    textView->paste("123456789");
    // Two units are already there, so of the nine pasted only eight fit under the limit of 10, and
    // the 9 is dropped.
    EXPECT_EQ(textView->text(), "hi12345678");
    EXPECT_EQ(vibrations(), 1);
    controller->endEditing();
    EXPECT_EQ(recorder.calls.back(), "did end");

    // A controller that goes away leaves no delegate behind.
    controller.reset();
    // The view outlives the controller here, since the fixture and the window still hold it. A
    // delegate left set would point at a destroyed proxy.
    EXPECT_EQ(textView->delegate(), nullptr);
    EXPECT_EQ(textView->text(), "");
}

TEST_F(TextEntryTest, TheSnippetProxyWithoutANextDelegateAnswersAsNoDelegate) {
    SNPDelegateController proxy;
    TextView view(Rect(0, 0, 100, 100));
    view.setDelegate(&proxy);
    EXPECT_TRUE(view.becomeFirstResponder());
    // Nobody answers the should-return question now, so the line break goes in as ordinary text,
    // unlike in the test above.
    EXPECT_TRUE(view.typeText("a\n"));
    EXPECT_EQ(view.text(), "a\n");
    EXPECT_TRUE(view.resignFirstResponder());
    // With no next delegate this only has to return without failing, so there is nothing to
    // compare.
    proxy.willEnterForeground();
}

// ---- the text editor ----

namespace {

// Tells the two ways text leaves the editor apart: an explicit save, whose answer decides whether
// the editor closes, and the hand-over when the screen disappears.
struct EditorDelegate : PZTextViewEditorDelegate {
    bool accept = true;
    std::vector<std::string> saved;
    std::vector<std::string> disappeared;
    bool saveButtonPressedWithText(const std::string& text) override {
        saved.push_back(text);
        return accept;
    }
    void textViewWillDisappearWithText(const std::string& text) override { disappeared.push_back(text); }
};

class TextEditorTest : public ControlsFixture {
protected:
    void SetUp() override {
        // The base fixture is set up first, before any controller or window is made.
        ControlsFixture::SetUp();
        root = std::make_shared<ViewController>();
        nav = std::make_shared<NavigationController>(root);
        window = std::make_shared<Window>(Screen::bounds());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    std::shared_ptr<PZTextViewEditorController> pushEditor(const std::string& text) {
        auto editor = PZTextViewEditorController::textViewEditorControllerWithTitle("Note");
        editor->setText(text);
        editor->setDelegate(&delegate);
        // Pushed without animation, so the editor's view is loaded and on top when this returns
        // and the tests can use textView() at once.
        nav->pushViewController(editor, false);
        return editor;
    }

    // Declared before the controllers and so destroyed after them; the editors are given its plain
    // address.
    EditorDelegate delegate;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<Window> window;
};

}  // namespace

TEST_F(TextEditorTest, TheScreenShowsTheTextWithASaveButtonAndEditsAtOnce) {
    auto editor = pushEditor("first draft");
    ASSERT_TRUE(editor->textView());
    EXPECT_EQ(editor->title(), "Note");
    EXPECT_EQ(editor->textView()->text(), "first draft");
    EXPECT_TRUE(editor->textView()->isFirstResponder());
    EXPECT_EQ(editor->textView()->delegate(), editor->snippetExpander().get());
    ASSERT_EQ(editor->navigationItem().rightBarButtonItem(), editor->saveButton());
    EXPECT_EQ(editor->saveButton()->title(), "Save");
    EXPECT_EQ(editor->contentSizeForViewInPopover(), (Size{320, 300}));

    // Setting the text also reaches a view that is already loaded, and the save below takes this
    // newer text.
    editor->setText("second draft");
    EXPECT_EQ(editor->textView()->text(), "second draft");
    // The button saves at once, with no time advanced, while the return key saves after a delay.
    EXPECT_TRUE(editor->saveButton()->press());
    EXPECT_EQ(delegate.saved, (std::vector<std::string>{"second draft"}));
}

TEST_F(TextEditorTest, ReturnSavesAfterAHundredthOfASecondWithoutTheLineBreak) {
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "the delegate accepts" : "the delegate refuses");
        // Assignment empties the lists but keeps the object at its address, so the pointer handed
        // to an editor remains good.
        delegate = EditorDelegate();
        delegate.accept = accept;
        auto editor = pushEditor("line");
        EXPECT_FALSE(editor->textView()->typeText("\n"));
        EXPECT_EQ(editor->textView()->text(), "line");
        advance(0.005);
        EXPECT_TRUE(delegate.saved.empty());
        // The two steps add up to 0.011 seconds, just past the delay of 0.01, while the first
        // alone stays short of it.
        advance(0.006);
        EXPECT_EQ(delegate.saved, (std::vector<std::string>{"line"}));
        runUntilIdle();
        // An accepted save takes the editor off the stack, and a refused one leaves it on top.
        // Idle work is run first so that the closing is finished.
        EXPECT_EQ(nav->topViewController() == editor.get(), !accept);
        // A refused editor would otherwise still be on the stack when the next turn starts.
        nav->popToRootViewControllerAnimated(false);
    }
}

TEST_F(TextEditorTest, AnEditorClosedBeforeItsSaveIsNotCalled) {
    // Left by the back button: the text still goes to the delegate, the save does not run.
    auto editor = pushEditor("kept");
    editor->textView()->typeText("\n");
    ASSERT_TRUE(nav->navigationBar().pressBackButton());
    runUntilIdle();
    EXPECT_EQ(delegate.disappeared, (std::vector<std::string>{"kept"}));
    // Twice the save delay, so a save still pending would have run by now.
    advance(0.02);
    EXPECT_TRUE(delegate.saved.empty());

    // Destroyed without ever disappearing (never shown).
    editor = PZTextViewEditorController::textViewEditorControllerWithTitle("Loose");
    editor->setDelegate(&delegate);
    editor->view();
    ASSERT_TRUE(editor->textView()->becomeFirstResponder());
    editor->textView()->typeText("\n");
    // A weak pointer shows that the pending save does not keep the editor alive, which an owning
    // reference in the delayed call would do.
    std::weak_ptr<PZTextViewEditorController> gone = editor;
    editor.reset();
    EXPECT_TRUE(gone.expired());
    advance(0.02);
    EXPECT_TRUE(delegate.saved.empty());
}

TEST_F(TextEditorTest, TheLimitCutsAPasteAndVibratesOnce) {
    auto editor = pushEditor("");
    // Set after the screen is up, so the limit has to be read when text changes, not only at
    // loading.
    editor->setCharacterLimit(64);
    EXPECT_FALSE(editor->textView()->paste(repeated('n', 100)));
    EXPECT_EQ(editor->textView()->text(), repeated('n', 64));
    EXPECT_EQ(vibrations(), 1);
    // Emptying the view makes room but does not bring the vibration back, so the second cut, at 65
    // units against 64, is silent.
    editor->textView()->setText("");
    EXPECT_FALSE(editor->textView()->paste(repeated('m', 65)));
    EXPECT_EQ(editor->textView()->text(), repeated('m', 64));
    EXPECT_EQ(vibrations(), 1);
    EXPECT_TRUE(editor->exceededFieldLength());

    editor->setCharacterLimit(0);
    EXPECT_TRUE(editor->textView()->paste(repeated('o', 500))) << "0: no limit";
}

TEST_F(TextEditorTest, LeavingByTheBackButtonHandsOverTheText) {
    auto editor = pushEditor("start");
    editor->textView()->typeText(" and more");
    ASSERT_TRUE(nav->navigationBar().pressBackButton());
    EXPECT_EQ(delegate.disappeared, (std::vector<std::string>{"start and more"}));
    // Leaving is not saving: the delegate gets the text by the disappearing call alone.
    EXPECT_TRUE(delegate.saved.empty());
}
