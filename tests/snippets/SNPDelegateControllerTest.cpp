// The typing watcher: abbreviations typed into a text view, a text field, a
// search bar and a web page expand into their snippets, with undo, the
// cursor mark, the sound, the next delegate's say, and the resets of the
// key log; and the foreground reload of the shared settings.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/ApplicationDelegate.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/OutsideEvents.hpp"
#include "platform/Pasteboard.hpp"
#include "platform/Paths.hpp"
#include "platform/SearchBar.hpp"
#include "platform/SystemSound.hpp"
#include "platform/TextField.hpp"
#include "platform/TextView.hpp"
#include "platform/WebView.hpp"
#include "snippets/SNPBubbleSound.hpp"
#include "snippets/SNPDelegateController.hpp"
#include "snippets/SNPText.hpp"
#include "tests/snippets/SnippetFixture.hpp"

using platform::Range;

namespace {

// A next delegate of every kind that records the changes it is asked about.
struct Next : platform::TextViewDelegate, platform::TextFieldDelegate, platform::SearchBarDelegate,
              platform::WebViewDelegate {
    // One entry for each change asked about, allowed or not: a b typed at 2 is recorded as 2,0
    // 'b'.
    std::vector<std::string> changes;
    bool allowExpansions = true;
    bool allowReturn = true;
    int selectionChanges = 0;
    std::vector<std::string> loads;
    std::string record(Range r, const std::string& text) {
        return std::to_string(r.location) + "," + std::to_string(r.length) + " '" + text + "'";
    }
    bool textViewShouldChangeTextInRange(platform::TextView&, Range r, const std::string& t) override {
        changes.push_back(record(r, t));
        // With allowExpansions off only a text of two bytes or more is refused, so single ASCII
        // letters still reach the view and the key log while the expansion they complete is turned
        // down.
        return allowExpansions || t.size() < 2;
    }
    void textViewDidChangeSelection(platform::TextView&) override { ++selectionChanges; }
    bool textFieldShouldChangeCharactersInRange(platform::TextField&, Range r, const std::string& t) override {
        changes.push_back(record(r, t));
        return allowExpansions || t.size() < 2;
    }
    bool textFieldShouldReturn(platform::TextField&) override { return allowReturn; }
    bool searchBarShouldChangeTextInRange(platform::SearchBar&, Range r, const std::string& t) override {
        changes.push_back(record(r, t));
        return allowExpansions || t.size() < 2;
    }
    bool webViewShouldStartLoadWithRequest(platform::WebView&, const std::string& url,
                                           platform::WebViewNavigationType) override {
        loads.push_back(url);
        return true;
    }
};

class SNPDelegateControllerTest : public SnippetFixture {
protected:
    void SetUp() override {
        SnippetFixture::SetUp();
        platform::SystemSound::shared().reset();
        SNPDelegateController::setExpansionEnabled(true);
        shareSnippets();
    }
    void TearDown() override {
        SNPBubbleSound::appWillTerminate();
        SNPDelegateController::setExpansionEnabled(true);
        platform::SystemSound::shared().reset();
        SnippetFixture::TearDown();
    }

    void shareSnippets(platform::Dictionary more = {}) {
        share(settingsWith({groupForm("G1", "Words", {"S1", "S2", "S3", "S4"})},
                           {snippetForm("S1", "brb", "be right back"), snippetForm("S2", "sig", "Dear %|,\nAnn"),
                            snippetForm("S3", "qt", "say \"hi\" \\o/"), snippetForm("S4", "tmw", "%@+1D%A", 2)},
                           std::move(more)));
        // The store keeps settings it has read; without this a second call in a test would go on
        // expanding from the earlier ones.
        store().clearSettings();
    }

    // A text view with the proxy before the next delegate, editing.
    std::shared_ptr<platform::TextView> editedView(bool withNext = false) {
        auto view = std::make_shared<platform::TextView>(platform::Rect(0, 0, 320, 200));
        view->setDelegate(&proxy);
        if (withNext) proxy.setNextDelegate(&next);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns the view.
        EXPECT_TRUE(view->becomeFirstResponder());
        return view;
    }
    std::shared_ptr<platform::TextField> editedField(bool withNext = false) {
        auto field = std::make_shared<platform::TextField>(platform::Rect(0, 0, 320, 31));
        field->setDelegate(&proxy);
        if (withNext) proxy.setNextDelegate(&next);
        EXPECT_TRUE(field->becomeFirstResponder());
        return field;
    }
    static size_t soundsPlayed() { return platform::SystemSound::shared().played().size(); }

    SNPDelegateController proxy;
    Next next;
};

TEST_F(SNPDelegateControllerTest, AnAbbreviationExpandsAsItsLastCharacterIsTyped) {
    auto view = editedView();
    view->typeText("I'll brb");
    EXPECT_EQ(view->text(), "I'll be right back");
    EXPECT_EQ(view->selectedRange(), (Range{18, 0}));
    EXPECT_EQ(proxy.keyLog(), std::string());
    EXPECT_EQ(proxy.lastRange(), (Range{7, 0}));
    EXPECT_EQ(proxy.snippetCount(), 1u);
    EXPECT_EQ(proxy.charactersSaved(), 10u);
    ASSERT_EQ(soundsPlayed(), 1u);
    EXPECT_EQ(platform::OutsideEvents::take(), std::vector<std::string>{"(sound: expansion)"});

    view->typeText(" xbrb");
    EXPECT_EQ(view->text(), "I'll be right back xbrb") << "after a letter the group's boundary rule says no";
    // 1 January 2026 is a Thursday; the snippet's +1D moves it to Friday before %A writes the
    // weekday.
    view->typeText(" tmw");
    EXPECT_EQ(view->text(), "I'll be right back xbrb Friday") << "the snippet's macros are filled in (1 January 2026)";
    // The snippet has mode 2, where capitals typed in the abbreviation can carry over to the
    // result, but "Friday" already holds a capital and so does not become "FRIDAY".
    view->typeText(" TMW");
    EXPECT_EQ(view->text(), "I'll be right back xbrb Friday Friday") << "a text with capitals keeps its case";
}

TEST_F(SNPDelegateControllerTest, WithExpandImmediatelyOffTheSpaceEndsTheAbbreviationAndGoesWithIt) {
    shareSnippets({{"ExpandImmediately", platform::Value(false)}, {"PlaySound", platform::Value(false)}});
    auto view = editedView();
    view->typeText("ok brb");
    EXPECT_EQ(view->text(), "ok brb");
    // The space completes the look-up: it is swallowed as brb is replaced, so the next word joins
    // straight on to "back".
    view->typeText(" then");
    EXPECT_EQ(view->text(), "ok be right backthen");
    view->typeText(" so ");
    EXPECT_EQ(view->text(), "ok be right backthen so ") << "no snippet: the space stays";
    EXPECT_EQ(proxy.keyLog(), std::string("then so "));
    EXPECT_EQ(soundsPlayed(), 0u) << "PlaySound is off";
}

TEST_F(SNPDelegateControllerTest, BackspaceShortensTheLogAndACursorMoveEmptiesIt) {
    auto view = editedView(true);
    view->typeText("brx");
    view->deleteBackward();
    EXPECT_EQ(proxy.keyLog(), std::string("br"));
    view->typeText("b");
    EXPECT_EQ(view->text(), "be right back") << "retyped after the backspace";

    view->typeText(" b");
    view->moveSelection(Range{0, 0});
    // Position 15 is the end of the 13 characters and the two typed after them, so the caret is
    // back where it was; the log stays empty all the same.
    view->moveSelection(Range{15, 0});
    EXPECT_EQ(proxy.keyLog(), std::string());
    // Counted from the start of the test: the typing, the backspace and the expansion sent no
    // selection message on, just the two moves.
    EXPECT_EQ(next.selectionChanges, 2) << "the selection messages go on";
    view->typeText("rb");
    EXPECT_EQ(view->text(), "be right back brb") << "typed half before and half after the move";
}

// A long note typed character by character: the key log keeps only the
// tail a look-up reads, so a keystroke costs the longest abbreviation and
// not what was typed before it; abbreviations at the end still expand.
TEST_F(SNPDelegateControllerTest, TheKeyLogKeepsOnlyTheTailALookUpReads) {
    auto view = editedView(true);
    // Each piece is 20 characters in 21 bytes, as é takes two, and 96 of them pass the 2000 bytes.
    // A log cut by bytes would come out shorter than the length compared below.
    std::string prose;
    while (prose.size() < 2000) prose += "typing on and on, é ";
    view->typeText(prose);
    ASSERT_TRUE(proxy.keyLog());
    EXPECT_EQ(snptext::length(*proxy.keyLog()), store().lookBehind());
    EXPECT_TRUE(snptext::endsWith(prose, *proxy.keyLog()));
    view->typeText("brx");
    view->deleteBackward();
    view->typeText("b");
    EXPECT_EQ(view->text(), prose + "be right back");
}

TEST_F(SNPDelegateControllerTest, ALongPasteIsNotWatchedAShorterOneIs) {
    auto view = editedView();
    view->paste("twenty chars is: brb");   // 20
    EXPECT_EQ(view->text(), "twenty chars is: brb");
    view->paste(" nineteen chars brb");    // 19
    EXPECT_EQ(view->text(), "twenty chars is: brb nineteen chars be right back");
}

TEST_F(SNPDelegateControllerTest, OneUndoPutsTheAbbreviationBackAndRedoExpandsAgain) {
    auto view = editedView();
    view->typeText("Hi brb");
    auto& undo = view->undoManager();
    EXPECT_EQ(undo.undoActionName(), "Snipora");
    EXPECT_TRUE(undo.isUndoRegistrationEnabled()) << "registration is on again after the change";
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(view->text(), "Hi brb");
    // The expansion is the one step there is: the six characters typed left none of their own, so
    // nothing remains to undo.
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.redoActionName(), "Snipora");
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(view->text(), "Hi be right back");

    // Typed after the expansion: an undo finds its span changed and leaves the text alone.
    view->setText("Hi be right");
    // The step was made for 13 characters at 3, and the text now ends after "be right". It changes
    // nothing, yet undo still answers true because there was a step to run.
    EXPECT_TRUE(undo.undo());
    EXPECT_EQ(view->text(), "Hi be right");

    // The proxy gone, its steps do nothing.
    auto field = std::make_shared<platform::TextField>();
    {
        // The field outlives this proxy, and its undo manager keeps the step the proxy registered.
        // The delegate is cleared inside the block, before the proxy goes, so the field is not
        // left pointing at it.
        SNPDelegateController shortLived;
        field->setDelegate(&shortLived);
        field->becomeFirstResponder();
        field->typeText("brb");
        field->setDelegate(nullptr);
    }
    EXPECT_EQ(field->text(), "be right back");
    EXPECT_TRUE(field->undoManager().undo());
    EXPECT_EQ(field->text(), "be right back");
}

TEST_F(SNPDelegateControllerTest, TheCursorStopsAtTheSnippetsMarkInATextView) {
    auto view = editedView();
    view->typeText("x sig");
    EXPECT_EQ(view->text(), "x Dear ,\nAnn");
    // The x and its space take 2 and "Dear " takes 5, so the mark puts the caret at 7, before the
    // comma. The scrolled range is the one character in front of it, at 6.
    EXPECT_EQ(view->selectedRange(), (Range{7, 0}));
    EXPECT_EQ(view->lastScrolledRange(), (Range{6, 1}));
    EXPECT_TRUE(view->isScrollEnabled());
    view->typeText("Bo");
    EXPECT_EQ(view->text(), "x Dear Bo,\nAnn");

    auto field = editedField();
    field->typeText("sig");
    EXPECT_EQ(field->text(), "Dear ,\nAnn");
    // The whole text is 10 units long, so the caret is at its end: the mark is removed but does
    // not move it.
    EXPECT_EQ(field->selectedRange(), (Range{10, 0})) << "a field keeps the caret where setting the text leaves it";
}

TEST_F(SNPDelegateControllerTest, TheNextDelegateIsAskedAboutTheAbbreviationsSpanAndMayRefuse) {
    auto view = editedView(true);
    view->typeText("a brb");
    EXPECT_EQ(view->text(), "a be right back");
    // The last b is not asked about as typed at 4,0. The question is about the whole replacement
    // instead, which covers the two letters already in the text and the one being typed: 2,3.
    EXPECT_EQ(next.changes, (std::vector<std::string>{"0,0 'a'", "1,0 ' '", "2,0 'b'", "3,0 'r'", "2,3 'be right back'"}));

    next.changes.clear();
    next.allowExpansions = false;
    view->typeText(" brb");
    EXPECT_EQ(view->text(), "a be right back brb") << "refused: the typed text stays, once";
    // The text was 15 long, so the space went in at 15 and brb begins at 16. No second question
    // follows for the b that is then let through.
    EXPECT_EQ(next.changes.back(), "16,3 'be right back'");
    EXPECT_EQ(soundsPlayed(), 1u);
}

TEST_F(SNPDelegateControllerTest, AFieldWhoseSpanDoesNotHoldTheAbbreviationIsNotChanged) {
    auto field = editedField(true);
    field->setText("xx");
    field->moveSelection(Range{0, 0});   // a field tells nobody
    field->typeText("b");
    field->moveSelection(Range{3, 0});
    // The text goes from "xx" to "bxx" to "bxxrb". The field does not report the move, so the log
    // joins b to rb, and only a comparison with the text in front of the caret can stop the
    // replacement.
    field->typeText("rb");
    EXPECT_EQ(field->text(), "bxxrb") << "the key log says brb, the text before the caret is xrb";
    EXPECT_EQ(proxy.keyLog(), std::string());
    EXPECT_EQ(next.changes.back(), "4,0 'b'") << "the change went through as typed";
    EXPECT_FALSE(field->undoManager().canUndo());

    // Moving back or replacing several characters starts the log afresh.
    field->setText("");
    field->typeText("br");
    // The last character went in at 1 and the next comes at 0. Going backwards drops br from the
    // log, unlike the forward move above.
    field->moveSelection(Range{0, 0});
    field->typeText("b");
    EXPECT_EQ(proxy.keyLog(), std::string("b"));
    field->setText("abc");
    field->typeText("br");
    field->moveSelection(Range{0, 5});
    field->typeText("b");
    EXPECT_EQ(proxy.keyLog(), std::string("b"));

    // Return and clear: the next delegate's refusal stands and keeps the log.
    field->typeText("r");
    next.allowReturn = false;
    EXPECT_FALSE(proxy.textFieldShouldReturn(*field));
    EXPECT_EQ(proxy.keyLog(), std::string("br"));
    next.allowReturn = true;
    EXPECT_TRUE(proxy.textFieldShouldReturn(*field));
    EXPECT_EQ(proxy.keyLog(), std::string());
}

TEST_F(SNPDelegateControllerTest, ASearchBarExpandsAndItsButtonsResetTheLog) {
    platform::SearchBar bar;
    bar.setDelegate(&proxy);
    proxy.setNextDelegate(&next);
    ASSERT_TRUE(bar.becomeFirstResponder());
    bar.searchField()->typeText("qt");
    EXPECT_EQ(bar.text(), "say \"hi\" \\o/");
    EXPECT_EQ(next.changes.back(), "0,2 'say \"hi\" \\o/'");
    EXPECT_EQ(bar.searchField()->undoManager().undoActionName(), "Snipora");
    bar.searchField()->typeText(" br");
    // The search button empties the log with "br" in it, so the b typed next makes brb in the text
    // but no expansion.
    proxy.searchBarSearchButtonClicked(bar);
    bar.searchField()->typeText("b");
    EXPECT_EQ(bar.text(), "say \"hi\" \\o/ brb");
}

TEST_F(SNPDelegateControllerTest, AWebPageGetsTheScriptAndAReplacementCallOnlyForAWholePosition) {
    auto page = std::make_shared<platform::WebView>();
    platform::WebView& web = *page;
    web.setDelegate(&proxy);
    proxy.setNextDelegate(&next);
    web.loadHTMLString("<input type=text>", "");
    runUntilIdle();
    EXPECT_EQ(next.loads, std::vector<std::string>{"about:blank"});
    next.loads.clear();
    ASSERT_EQ(web.evaluatedScripts().size(), 1u);
    EXPECT_NE(web.evaluatedScripts()[0].find("SOMMTXReplace"), std::string::npos);
    EXPECT_NE(web.evaluatedScripts()[0].find("x-com.snipora.touch:///"), std::string::npos);

    // Each key comes as an address of character, character code and position: q is 113 at 0, t is
    // 116 at 1. The proxy answers false because these addresses are messages and no page to load,
    // and the t completes qt.
    for (const char* key : {"q/113/0", "t/116/1"}) EXPECT_FALSE(web.followLink(std::string("x-com.snipora.touch:///") + key));
    ASSERT_EQ(web.evaluatedScripts().size(), 2u);
    // The first number is the position that came with the t. In the text %22 is the quote, %5C the
    // backslash and %2F the slash, so none of them can end the string early.
    EXPECT_EQ(web.evaluatedScripts()[1], "SOMMTXReplace(1, 2, \"say%20%22hi%22%20%5Co%2F\");")
        << "the quote and the backslash stay escaped inside the quotes";
    EXPECT_EQ(soundsPlayed(), 1u);

    // A position that is no whole number makes no call: the page's text never reaches the script.
    for (const char* key : {"q/113/0", "t/116/1);alert(document.cookie"}) web.followLink(std::string("x-com.snipora.touch:///") + key);
    // Here the q has a position that is no number and the t has an empty one; the two still spell
    // qt, so only the bad position holds the call back.
    web.followLink("x-com.snipora.touch:///q/113/x");
    web.followLink("x-com.snipora.touch:///t/116/");
    EXPECT_EQ(web.evaluatedScripts().size(), 2u);

    // A backspace, a focus change; other addresses go to the next delegate.
    web.followLink("x-com.snipora.touch:///b/98/0");
    web.followLink("x-com.snipora.touch:///%08/8/1");
    // This address empties the log by itself, so the pair after it checks the backspace alone: b
    // goes in and %08, code 8, takes it out again.
    web.followLink("x-com.snipora.touch:///clear");
    EXPECT_EQ(proxy.keyLog(), std::string());
    web.followLink("x-com.snipora.touch:///b/98/0");
    web.followLink("x-com.snipora.touch:///%08/8/1");
    EXPECT_EQ(proxy.keyLog(), std::string());
    EXPECT_TRUE(next.loads.empty());
    EXPECT_TRUE(web.followLink("https://example.com/"));
    EXPECT_EQ(next.loads.back(), "https://example.com/");
}

TEST_F(SNPDelegateControllerTest, NoExpansionWhileSwitchedOffOrWithoutSettings) {
    SNPDelegateController::setExpansionEnabled(false);
    auto view = editedView();
    view->typeText("brb");
    EXPECT_EQ(view->text(), "brb");
    std::shared_ptr<SNPSnippet> found;
    // The switch stops the answer and not the search: no text comes back, yet found is filled.
    EXPECT_EQ(proxy.handleAbbreviation("brb", &found, nullptr), std::nullopt);
    ASSERT_TRUE(found) << "still looked up";
    EXPECT_EQ(found->abbreviation(), "brb");
    // On again, so that the next brb stays as typed for want of snippets and not because of the
    // switch.
    SNPDelegateController::setExpansionEnabled(true);

    EXPECT_TRUE(SNPDelegateController::snippetsAreShared());
    // Settings without snippets: typing passes through.
    share(settingsWith({}, {}));
    // Unlike shareSnippets, share alone leaves the store's copy in place; the foreground message
    // makes it read the empty settings.
    proxy.willEnterForeground();
    view->typeText(" brb");
    EXPECT_EQ(view->text(), "brb brb");
    platform::Pasteboard::withName(SNPSnippetsController::kSettingsPasteboard)->setString("");
    EXPECT_FALSE(SNPDelegateController::snippetsAreShared());
}

TEST_F(SNPDelegateControllerTest, TheForegroundReloadsOnlyWhenTheSettingsChangedSinceTheyWereRead) {
    auto view = editedView();
    auto updated = platform::Pasteboard::withName(SNPSnippetsController::kSettingsUpdatedPasteboard, true);
    // Writes other settings together with the date they changed, without clearing the store, so
    // that a reload can come only from willEnterForeground.
    auto shareChange = [&](double at) {
        share(settingsWith({groupForm("G2", "Other", {"T1"})}, {snippetForm("T1", "brb", "back soon")}));
        updated->setData(SNPSnippetsController::archivedDate(platform::Date{at}),
                         SNPSnippetsController::kArchivedDateType);
    };
    shareChange(clock().now() - 60);   // written before the settings were read
    proxy.willEnterForeground();
    // The pasteboard already says "back soon", but its date is a minute old, so the earlier text
    // shows that the store's copy was kept.
    view->typeText("brb");
    EXPECT_EQ(view->text(), "be right back");

    // Moves the clock on so that the new date falls after the moment the first settings were read.
    clock().advance(10);
    shareChange(clock().now());
    proxy.willEnterForeground();
    view->typeText(" brb");
    EXPECT_EQ(view->text(), "be right back back soon");

    updated->setData(platform::Data{std::vector<unsigned char>{'x'}}, SNPSnippetsController::kArchivedDateType);
    shareSnippets();
    proxy.willEnterForeground();
    view->typeText(" brb");
    EXPECT_EQ(view->text(), "be right back back soon be right back") << "an unreadable date counts as none";
}

TEST_F(SNPDelegateControllerTest, TheSoundFileIsMadeExclusivelyForTheUserAndRemovedAtTheEnd) {
    SNPBubbleSound& sound = SNPBubbleSound::bubbleSound();
    const std::string path = sound.bubbleSoundURL();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(platform::Paths::temporary()));
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("com.snipora.snipora.", 0), 0u);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits; 0600 lets the owner read and write and gives group and
    // others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, SNPBubbleSound::soundData());
    // An AIFF file begins with FORM, then four bytes of size, then AIFF at 8.
    EXPECT_EQ(bytes.substr(0, 4), "FORM");
    EXPECT_EQ(bytes.substr(8, 4), "AIFF");

    // Each instance has a name of its own; termination removes the file.
    platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillTerminateNotification);
    EXPECT_FALSE(std::filesystem::exists(path));
    const std::string second = SNPBubbleSound::bubbleSound().bubbleSoundURL();
    EXPECT_NE(second, path);
    EXPECT_TRUE(std::filesystem::exists(second));
    SNPBubbleSound::bubbleSound().bloop();
    EXPECT_EQ(platform::SystemSound::shared().played().back().path, second);
    SNPBubbleSound::appWillTerminate();
    EXPECT_FALSE(std::filesystem::exists(second));
}

}  // namespace
