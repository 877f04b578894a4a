// The note area on a real database: its height by note, record and system
// version, the "Show all" bar of a long task note, taps on the note and on
// links, refused loads, markup shown as text and reloads on a note change.

#include <gtest/gtest.h>

#include "platform/NotificationCenter.hpp"
#include "tests/screens/NoteFixture.hpp"
#include "ui/PZDirectionIndicatorView.hpp"

namespace {

// Drives a real note area over one task row and one notebook page row and checks the result
// through its public state: heights, hidden flags, page HTML, opened addresses and the presented
// editor. Tests build the area through one helper, which attaches it to the fixture's host, loads
// its view, gives it a record and drains the run loop. Height checks then call
// updateNoteViewAnimated(false) first, so the frames are final when read. The opened addresses and
// the notification center are shared by the whole process, so the tests compare counts against a
// baseline and unregister their observer.
class NoteAreaTest : public NoteFixture {
protected:
    // A task wins when both records are passed, and with neither the area stays without a record.
    // The view is loaded before the record is set, and queued work has run by the time the area is
    // returned.
    std::shared_ptr<PZNoteViewController> areaFor(std::shared_ptr<Task> task, std::shared_ptr<Notebook> page = nullptr) {
        auto area = std::make_shared<PZNoteViewController>();
        area->setParentController(host.get());
        area->view();
        if (task) area->setTask(std::move(task));
        else if (page) area->setNotebookPage(std::move(page));
        platform::RunLoop::main().runUntilIdle();
        return area;
    }
    static std::string nineLines() { return "1\n2\n3\n4\n5\n6\n7\n8\n9"; }
};

TEST_F(NoteAreaTest, HeightsFollowTheNoteTheRecordAndTheSystemVersion) {
    struct Case {
        const char* what;
        std::string note;
        bool page;
        const char* version;
        float text, height;
        bool bar;
    };
    const std::vector<Case> cases = {
        {"empty task note", "", false, "6.1", 0, 46, false},
        {"one Latin line", "Buy milk", false, "6.1", 20, 46, false},
        {"a kana line counts 25", "\xE3\x81\x8B milk", false, "6.1", 26, 48, false},
        {"long task note collapses", nineLines(), false, "6.1", 172, 176, true},
        {"long page note never collapses", nineLines(), true, "6.1", 172, 194, false},
        {"older system: lines plus one", "Buy milk", false, "5.1", 38, 60, false},
        {"older system: kana anywhere", "milk\n\xE3\x82\xAB", false, "5.1", 75, 97, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the area is built, because both the measuring and the layout depend on the
        // version.
        platform::Device::setSystemVersion(c.version);
        std::shared_ptr<PZNoteViewController> area;
        if (c.page) {
            auto page = Notebook::findNotebookWithID(1);
            page->setNote(c.note);
            area = areaFor(nullptr, page);
        } else {
            auto task = Task::taskWithID(1);
            task->setNote(c.note);
            area = areaFor(task);
        }
        // The text height in the empty row is not compared; that row checks just the area's height
        // and which parts are hidden.
        if (!c.note.empty()) {
            EXPECT_FLOAT_EQ(PZNoteViewController::textHeight(c.note, 279), c.text);
        }
        area->updateNoteViewAnimated(false);
        EXPECT_FLOAT_EQ(area->height(), c.height);
        EXPECT_EQ(area->showAll(), c.bar);
        EXPECT_EQ(area->showAllButton()->isHidden(), !c.bar);
        EXPECT_EQ(area->addNoteButton()->isHidden(), !c.note.empty());
        EXPECT_EQ(area->webViewContainer()->isHidden(), c.note.empty());
    }
}

TEST_F(NoteAreaTest, ShowAllExpandsALongTaskNoteAndCollapseFoldsItAgain) {
    auto task = Task::taskWithID(1);
    task->setNote(nineLines());
    auto area = areaFor(task);
    std::vector<platform::Size> sizes;
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationDetailViewDidChangeSize, nullptr,
        [&](const platform::Notification& n) { sizes.push_back(platform::sizeFromValue(n.userInfo.at("size"))); }, this);
    area->setTableViewHeight(100, false);
    area->updateNoteViewAnimated(false);
    // 1 is the folded state and 2 the unfolded one.
    EXPECT_EQ(area->expanded(), 1);
    EXPECT_EQ(area->showAllButton()->currentTitle(), "Show all");
    EXPECT_EQ(area->directionIndicator()->sortAccessoryType(), 1);
    // The bar takes 43 of the folded 176, which leaves 133 for the text.
    EXPECT_DOUBLE_EQ(area->webViewContainer()->frame().size.height, 176 - 43);

    area->showAllButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(area->expanded(), 2);
    // Unfolded, the area is the full text plus the bar, 215, without the 22 that a note with no
    // bar gets.
    EXPECT_FLOAT_EQ(area->height(), 172 + 43);
    EXPECT_EQ(area->showAllButton()->currentTitle(), "Collapse");
    EXPECT_EQ(area->directionIndicator()->sortAccessoryType(), -1);
    // The table starts under the note; the host hears the whole height.
    EXPECT_DOUBLE_EQ(area->view()->frame().size.height, 215 + 100 + 400);
    ASSERT_FALSE(sizes.empty());
    EXPECT_DOUBLE_EQ(sizes.back().height, 215 + 100 + 10);

    area->expandNoteAction();
    EXPECT_FLOAT_EQ(area->height(), 176);
    EXPECT_EQ(area->showAllButton()->currentTitle(), "Show all");
    // The handler writes to the local vector, so it must be gone before the vector is.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(NoteAreaTest, ALinkGoesToTheSystemOnlyWhenTappedAndThePlainTapOpensTheEditor) {
    auto area = areaFor(Task::taskWithID(1));
    auto& web = *area->webView();
    EXPECT_TRUE(web.html().find("Buy milk") != std::string::npos);
    EXPECT_EQ(web.clickAddress(), PZNoteViewController::kNoteTapAddress);

    // The tap on a link opens the link; the page's own click from the same touch does not open the editor.
    size_t opened = platform::Application::openedURLs().size();
    EXPECT_FALSE(web.followLink("http://example.org/", platform::WebViewNavigationType::LinkClicked));
    EXPECT_EQ(platform::Application::openedURLs().size(), opened + 1);
    EXPECT_EQ(platform::Application::openedURLs().back(), "http://example.org/");
    EXPECT_TRUE(area->lastWasURI());
    // The link tap leaves lastWasURI set; this page tap uses it up and is swallowed. If the flag
    // stayed set, the next real tap would be lost as well.
    EXPECT_FALSE(web.tapPage());
    EXPECT_EQ(host->modalViewController(), nullptr);
    EXPECT_FALSE(area->lastWasURI());

    // A load the user did not tap (a script, a redirect, a form) is refused and handed to no one.
    for (auto type : {platform::WebViewNavigationType::Other, platform::WebViewNavigationType::FormSubmitted,
                      platform::WebViewNavigationType::Reload})
        EXPECT_FALSE(web.followLink("http://tracker.example/", type));
    EXPECT_EQ(platform::Application::openedURLs().size(), opened + 1);
    EXPECT_TRUE(web.html().find("Buy milk") != std::string::npos);   // the page stays

    // The next plain tap opens the editor of this task.
    EXPECT_FALSE(web.tapPage());
    // The refused loads above must not set lastWasURI, or this tap would be swallowed too.
    ASSERT_NE(area->noteEditor(), nullptr);
    EXPECT_EQ(host->modalViewController(), area->noteEditor().get());
    EXPECT_EQ(area->noteEditor()->task(), area->task());
}

TEST_F(NoteAreaTest, MarkupInANoteShowsAsTextForTasksAndPages) {
    const std::string note = "<script>alert('x')</script> & <b>bold</b>\nnext";
    auto task = Task::taskWithID(1);
    task->setNote(note);
    auto page = Notebook::findNotebookWithID(1);
    page->setNote(note);
    for (auto area : {areaFor(task), areaFor(nullptr, page)}) {
        const std::string& html = area->webView()->html();
        EXPECT_EQ(html.find("<script>"), std::string::npos);
        // The ampersand has to be escaped before the other characters, or once per character:
        // escaped last, it would turn "&lt;" into "&amp;lt;". The newline becomes a break tag.
        EXPECT_NE(html.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &lt;b&gt;bold&lt;/b&gt;<br"),
                  std::string::npos)
            << html;
        EXPECT_EQ(area->webView()->plainText(), "<script>alert('x')</script> & <b>bold</b>\nnext");
    }
}

TEST_F(NoteAreaTest, ASavedNoteChangeReloadsThePageAndOtherChangesDoNot) {
    auto task = Task::taskWithID(1);
    auto area = areaFor(task);
    auto other = Task::taskWithPresets(nullptr);
    other->setTitle("other");
    other->setNote("Not mine");
    other->save();
    // Drained before the check, so that a reload still waiting in the queue cannot go unnoticed.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_NE(area->webView()->html().find("Buy milk"), std::string::npos);

    task->setTitle("milk and eggs");
    task->save();
    platform::RunLoop::main().runUntilIdle();
    EXPECT_NE(area->webView()->html().find("Buy milk"), std::string::npos);

    task->setNote("Buy eggs");
    task->save();
    platform::RunLoop::main().runUntilIdle();
    EXPECT_NE(area->webView()->html().find("Buy eggs"), std::string::npos);
}

TEST_F(NoteAreaTest, WithoutARecordTheAreaShowsOnlyTheAddButton) {
    auto area = areaFor(nullptr);
    EXPECT_FALSE(area->note());
    EXPECT_FALSE(area->pageHTML());
    area->updateNoteViewAnimated(false);
    // The same minimum height as for a task whose note is empty.
    EXPECT_FLOAT_EQ(area->height(), 46);
    EXPECT_FALSE(area->addNoteButton()->isHidden());
    area->addEditNoteAction();
    EXPECT_EQ(area->noteEditor(), nullptr);
}

}  // namespace
