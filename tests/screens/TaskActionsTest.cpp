// The task details screen's actions on a seeded database, the screen pushed
// on the tasks stack of a phone window: the "Actions" sheet's buttons by their
// conditions with the index table, delete (and what it hands to the sync),
// the mail body and its escaping, the mailto address without a mail account,
// the short messages, clone, promote, and the reassign screen.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/AlertView.hpp"
#include "platform/Device.hpp"
#include "platform/MailComposeViewController.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/PopoverController.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/Window.hpp"
#include "screens/editing/ReassignViewController.hpp"
#include "screens/editing/TaskDetailsViewControllerS1.hpp"
#include "shell/PZPrefs.hpp"
#include "store/QueuedDelete.hpp"
#include "store/Task.hpp"
#include "tests/screens/ListScreenFixture.hpp"
#include "tests/support/HeldWrite.hpp"

namespace {

using platform::ActionSheet;
using platform::ComposeViewController;
using platform::MailComposeViewController;
using ButtonTitles = std::vector<std::string>;

// Each test seeds a small database and builds a real navigation stack inside a key window, then
// opens a task through openActions, which pushes the details screen and presses its action button.
// The sheet that comes up is found through ActionSheet's own list of visible sheets, and choose
// presses one of its buttons by title. A press only starts the action, so tests call runUntilIdle
// before they look at the rows, the stack, the modal screen or the sync queues. The composers,
// sheets, preferences and sync bar are reached through static functions, so their state must be
// set or reset around each test.
class TaskActionsTest : public ListScreenFixture {
protected:
    // The base fixture comes first because the rows are inserted into the database it prepares.
    // The composers and button sheets are reset here as well as in TearDown, so a test starts
    // without mails, posts or sheets from an earlier one.
    void SetUp() override {
        ListScreenFixture::SetUp();
        // 1 a plain task; 2 a parent with child 3; 4 shared; 5 synced (server id 77).
        prepare("INSERT INTO folders (pk, name) VALUES (1, 'Work <b>');"
                "INSERT INTO tasks (pk, title) VALUES (1, 'alpha');"
                "INSERT INTO tasks (pk, title, children) VALUES (2, 'parent', 1);"
                "INSERT INTO tasks (pk, title, parentid) VALUES (3, 'child', 2);"
                "INSERT INTO tasks (pk, title, shared) VALUES (4, 'shared', 1);"
                "INSERT INTO tasks (pk, title, pzid) VALUES (5, 'synced', 77);");
        PZPrefs::setUsingSubtasks(true);
        MailComposeViewController::reset();
        ComposeViewController::reset();
        platform::ButtonSheet::resetAll();
        root = std::make_shared<platform::ViewController>();
        navigation = std::make_shared<platform::NavigationController>(root);
        // showTaskWithID is given no stack by the tests, so the controller registered here has to
        // be the same one whose top and modal screens they check.
        PZPlinkoraSingleton::sharedPZPlinkora().setTaskNavigationController(navigation);
        window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        platform::Application::registerWindow(window);
    }
    // Undoes SetUp roughly backwards. The device kind goes back to Phone because the popover test
    // changes it, a modal screen still up is dismissed while its stack exists, and the singleton
    // lets go of the stack before the fixture drops its own pointers. The base fixture is torn
    // down last.
    void TearDown() override {
        platform::Device::setKind(platform::DeviceKind::Phone);
        platform::ButtonSheet::resetAll();
        if (navigation->modalViewController()) navigation->dismissModalViewControllerAnimated(false);
        PZPlinkoraSingleton::sharedPZPlinkora().setTaskNavigationController(nullptr);
        navigation.reset();
        root.reset();
        window.reset();
        MailComposeViewController::reset();
        ComposeViewController::reset();
        ListScreenFixture::TearDown();
    }

    // Opens the task's details and presses the action button.
    std::shared_ptr<TaskDetailsViewControllerS1> openActions(std::int32_t rowid) {
        auto screen = TaskDetailsViewControllerS1::showTaskWithID(rowid, 0, nullptr);
        runUntilIdle();
        // This helper returns a value, and the fatal ASSERT macros of GoogleTest only work in
        // functions returning void. It therefore records the failure with EXPECT and hands back
        // nullptr, and a caller that goes on to use the screen has to check for that.
        EXPECT_NE(screen, nullptr);
        if (!screen) return nullptr;
        EXPECT_EQ(screen->navigationItem().rightBarButtonItem(), screen->actionButton());
        screen->actionButton()->press();
        return screen;
    }
    // Takes the last entry of the visible sheets, or nullptr when none is up. The shared pointer
    // keeps the sheet usable for the caller even after it has closed.
    static std::shared_ptr<ActionSheet> sheet() {
        auto sheets = ActionSheet::visibleActionSheets();
        return sheets.empty() ? nullptr : sheets.back();
    }
    // Presses by title, so a test does not depend on the position of a button, which shifts with
    // the conditions. A failed ASSERT leaves only this helper: the test is marked as failed but
    // runs on after the call.
    static void choose(const std::string& title) {
        auto shown = sheet();
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(shown->pressButtonWithTitle(title)) << title;
    }
    std::shared_ptr<platform::ViewController> root;
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<platform::Window> window;
};

TEST_F(TaskActionsTest, TheSheetOffersTheActionsByTheirConditionsAndMapsEachIndexToItsAction) {
    // One row of the table. The three flags are turned into preferences and service availability
    // before the sheet is opened. The titles and codes run in parallel: codes[i] is the action
    // expected behind titles[i].
    struct Case {
        const char* name;
        std::int32_t task;
        bool users, subtasks, share;
        ButtonTitles titles;
        std::vector<int> codes;
    };
    // The codes name actions, not positions. In the last case button 3 is "Tweet" with code 5 and
    // button 5 is "Promote" with code 4, so a handler that took the button index for the action
    // would promote instead of tweet. "Promote" needs a parent and the subtask setting, and the
    // shared task 4 gets no "Reassign Task" although users are listed.
    const Case cases[] = {
        {"plain", 1, false, true, false, {"Delete Task", "Email Task", "Clone Task", "Cancel"}, {1, 2, 3, 8}},
        {"with children", 2, false, true, false, {"Delete Task + Subtasks", "Email Task", "Clone Task", "Cancel"},
         {1, 2, 3, 8}},
        {"subtask", 3, true, true, false,
         {"Delete Task", "Email Task", "Clone Task", "Promote", "Reassign Task", "Cancel"}, {1, 2, 3, 4, 7, 8}},
        {"subtask without subtasks in use", 3, false, false, false,
         {"Delete Task", "Email Task", "Clone Task", "Cancel"}, {1, 2, 3, 8}},
        {"shared", 4, true, true, false, {"Delete Task", "Email Task", "Clone Task", "Cancel"}, {1, 2, 3, 8}},
        {"share services", 3, true, true, true,
         {"Delete Task", "Email Task", "Clone Task", "Tweet", "Post to Facebook", "Promote", "Reassign Task", "Cancel"},
         {1, 2, 3, 5, 6, 4, 7, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All settings of a case are written on every pass, also the false ones, because they
        // outlive the pass and would otherwise leak into the next case. They have to be in place
        // before openActions presses the button.
        PZPrefs::setUsingSubtasks(c.subtasks);
        PZPrefs::setListOfAssignableUsers(c.users ? platform::Dictionary{{"Ann", platform::Value(7)}}
                                                  : platform::Dictionary{});
        ComposeViewController::setAvailableForServiceType(ComposeViewController::kServiceTypeTwitter, c.share);
        ComposeViewController::setAvailableForServiceType(ComposeViewController::kServiceTypeFacebook, c.share);
        auto screen = openActions(c.task);
        ASSERT_NE(screen, nullptr);
        auto shown = sheet();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->title(), "Actions");
        EXPECT_EQ(shown->buttonTitles(), c.titles);
        EXPECT_EQ(shown->destructiveButtonIndex(), 0);
        // Cancel is expected as the last button whatever the conditions add before it: index 3 for
        // the plain task, index 7 when all eight buttons are offered.
        EXPECT_EQ(shown->cancelButtonIndex(), static_cast<int>(c.titles.size()) - 1);
        // The index table is longer than the list of buttons, so only its first codes.size()
        // entries are compared and the entry after them must be 0. The eight-button case reads
        // index 8, so the table needs at least nine entries.
        std::vector<int> codes(screen->buttonIndexValues().begin(),
                               screen->buttonIndexValues().begin() + static_cast<long>(c.codes.size()));
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(screen->buttonIndexValues()[c.codes.size()], 0) << "nothing past the buttons";

        // A second press while the sheet is up shows no other; Cancel does nothing.
        screen->actionButton()->press();
        EXPECT_EQ(ActionSheet::visibleActionSheets().size(), 1u);
        choose("Cancel");
        runUntilIdle();
        EXPECT_EQ(screen->actionSheet(), nullptr);
        EXPECT_EQ(navigation->topViewController(), screen.get());
        EXPECT_EQ(navigation->modalViewController(), nullptr);
        // Returns to the root so that the next case pushes its screen on the same empty stack.
        navigation->popToRootViewControllerAnimated(false);
        runUntilIdle();
    }
}

// Runs three deletions in a row on one sync bar: a task without a server id, a synced one, and a
// parent with its child. The order matters, because the queues are expected to be empty until the
// second deletion.
TEST_F(TaskActionsTest, DeletingHandsTheSyncOnlyASyncedTasksServerIdAndLeavesTheScreen) {
    PZPrefs::setLoginUserid("u1");
    PZPrefs::setSyncOnEditType(false);
    auto& bar = SyncBarController::sharedController();
    bar.setSyncInProgress(true);   // requests wait in the queues
    // Values other than 0, so that the reset to 0 after the deletion can be seen.
    PZPrefs::setSavedStateList(3);
    PZPrefs::setSavedStateSubList(4);

    auto screen = openActions(1);
    choose("Delete Task");
    runUntilIdle();
    EXPECT_EQ(Task::taskWithID(1), nullptr);
    EXPECT_EQ(navigation->topViewController(), root.get());
    EXPECT_TRUE(bar.toSync().empty()) << "a task never synced is not handed over";
    EXPECT_TRUE(bar.taskDeletionsToSync().empty());
    EXPECT_EQ(PZPrefs::savedStateList(), 0);
    EXPECT_EQ(PZPrefs::savedStateSubList(), 0);

    screen = openActions(5);
    choose("Delete Task");
    runUntilIdle();
    EXPECT_EQ(Task::taskWithID(5), nullptr);
    EXPECT_EQ(navigation->topViewController(), root.get());
    // Task 5 has row id 5 and server id 77. The row is gone by now, so the sync can only be told
    // the server id, and it goes into the list for deletions. In toSync, which holds row ids, 77
    // would mean some other task.
    EXPECT_EQ(bar.taskDeletionsToSync(), (std::vector<std::int32_t>{77}));
    EXPECT_TRUE(bar.toSync().empty()) << "the server id is never read as a row id";
    // The deletion is also recorded through QueuedDelete, apart from the list the sync bar holds.
    EXPECT_TRUE(QueuedDelete::serverIDsQueuedWithType(QueuedDelete::kTask).count(77));

    // With subtasks in use the children go with their parent.
    screen = openActions(2);
    choose("Delete Task + Subtasks");
    runUntilIdle();
    EXPECT_EQ(Task::taskWithID(2), nullptr);
    EXPECT_EQ(Task::taskWithID(3), nullptr);
    // The sync bar is a shared object, so the flag that held the requests back is cleared again.
    bar.setSyncInProgress(false);
}

// "Delete Task" while another copy holds a write of the database: the
// deletion fails and says why; the details stay, nothing is handed to the
// sync and the saved place is kept.
TEST_F(TaskActionsTest, ATaskThatCouldNotBeDeletedSaysWhyAndItsDetailsStay) {
    PZPrefs::setLoginUserid("u1");
    PZPrefs::setSyncOnEditType(false);
    auto& bar = SyncBarController::sharedController();
    bar.setSyncInProgress(true);   // requests wait in the queues
    // A saved place that must survive. The successful deletion above sets it to 0, so a 3 at the
    // end shows that the failed one stopped before that step.
    PZPrefs::setSavedStateList(3);
    auto screen = openActions(5);
    {
        // The write is held for as long as this object lives, to the end of the block. The
        // assertion after it matters: if the write were not really held, the deletion would go
        // through and the test would check the wrong case.
        HeldWrite held;
        ASSERT_TRUE(held.held());
        choose("Delete Task");
        runUntilIdle();
        // The alert is checked inside the block, while the write is still held. The checks on the
        // task and the queues follow after its release.
        HeldWrite::expectNotDeletedAlert("The task could not be deleted.");
    }
    EXPECT_NE(Task::taskWithID(5), nullptr);
    EXPECT_EQ(navigation->topViewController(), screen.get());
    EXPECT_TRUE(bar.taskDeletionsToSync().empty());
    EXPECT_TRUE(QueuedDelete::serverIDsQueuedWithType(QueuedDelete::kTask).empty());
    EXPECT_EQ(PZPrefs::savedStateList(), 3);
    bar.setSyncInProgress(false);
}

TEST_F(TaskActionsTest, TheMailBodyHoldsTheShownFieldsAndEveryTextItInsertsEscaped) {
    // The title, tag, folder name and note all carry characters with a meaning in HTML. The task
    // is loaded after this update, because the body is built from the Task object.
    PlinkoraDB::sharedDB().executeSQL(
        "UPDATE tasks SET title = 'Buy <b>milk</b> & \"eggs\"', tag = 'x<i>', folder = 1, priority = 2, "
        "note = 'line <1>\nline 2' WHERE pk = 1");
    auto task = Task::taskWithID(1);
    ASSERT_NE(task, nullptr);

    // Every field hidden: the title line, the link line and the note block.
    PZPrefs::setFieldDisplayOrder({-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16});
    // Here the title is escaped for an address: a space becomes %20, < becomes %3C, & becomes %26
    // and the quote %22, while the slash stays. The & between id and title remains bare, since it
    // separates the two parameters.
    const std::string link = TaskDetailsViewControllerS1::taskLinkForTask(*task);
    EXPECT_EQ(link, "plinkora://plinkora.com/task.html?id=1&title=Buy%20%3Cb%3Emilk%3C/b%3E%20%26%20%22eggs%22");
    // The link goes through two escapings, first as an address and then as an HTML attribute. That
    // is why the separator reads &amp; inside the href, while the title's own & is already %26 and
    // stays so. In the note the line break turns into <br /> after the escaping, as an escaped
    // break would show up as text.
    EXPECT_EQ(TaskDetailsViewControllerS1::mailBodyForTask(*task),
              "Task: Buy &lt;b&gt;milk&lt;/b&gt; &amp; &quot;eggs&quot;<br />\n"
              "<br />\n<a href=\"plinkora://plinkora.com/task.html?id=1&amp;title=Buy%20%3Cb%3Emilk%3C/b%3E%20%26%20"
              "%22eggs%22\">Link to iOS App</a>\n"
              "<br /><br />\n\nNote:<br />\nline &lt;1&gt;<br />line 2<br />\n");

    // Shown fields with values get their lines, in the mail's order.
    PZPrefs::setFieldDisplayOrder({1, 9, 10, 5, -2, -3, -4, -6, -7, -8, -11, -12, -13, -14, -15, -16});
    const std::string body = TaskDetailsViewControllerS1::mailBodyForTask(*task);
    EXPECT_NE(body.find("<br />\nPriority: "), std::string::npos) << body;
    EXPECT_NE(body.find("Folder: Work &lt;b&gt;<br />\n"), std::string::npos) << body;
    EXPECT_NE(body.find("Tag: x&lt;i&gt;<br />\n"), std::string::npos) << body;
    EXPECT_EQ(body.find("Due Date"), std::string::npos) << "no due date, no line";
    // The lines keep the mail's own order, not that of the preference: field 1, the folder, stands
    // before field 9, the priority, in the list above, yet Priority has to come first in the body.
    EXPECT_LT(body.find("Priority"), body.find("Folder"));
    EXPECT_LT(body.find("Folder"), body.find("Tag"));
    // The markup of the mail itself uses <br /> and <a>, so a bare <b> or <i> could only come from
    // the title, the folder name or the tag.
    EXPECT_EQ(body.find("<b>"), std::string::npos);
    EXPECT_EQ(body.find("<i>"), std::string::npos);
}

TEST_F(TaskActionsTest, TheMailComposerShowsTheTaskAndIsLeftByCancelOrSend) {
    auto screen = openActions(1);
    choose("Email Task");
    runUntilIdle();
    // The composer sits on the details screen, not on the navigation controller. The cast gives
    // nullptr both when nothing is presented and when it is another kind of screen. The pointer
    // does not own the composer, so it is fetched anew after the composer has been closed and
    // opened again.
    auto* composer = dynamic_cast<MailComposeViewController*>(screen->modalViewController());
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->mail().subject, "alpha");
    EXPECT_TRUE(composer->mail().isHTML);
    const std::string shown = platform::ScreenRenderer::renderKeyWindow();
    EXPECT_NE(shown.find("Subject: alpha"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Task: alpha"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Link to iOS App"), std::string::npos) << shown;
    composer->pressCancel();
    runUntilIdle();
    EXPECT_EQ(screen->modalViewController(), nullptr);
    EXPECT_TRUE(MailComposeViewController::sentMails().empty());

    // The same screen must offer its sheet a second time after a cancelled mail, so the button is
    // pressed again without reopening the task.
    screen->actionButton()->press();
    choose("Email Task");
    runUntilIdle();
    composer = dynamic_cast<MailComposeViewController*>(screen->modalViewController());
    ASSERT_NE(composer, nullptr);
    composer->pressSend();
    runUntilIdle();
    EXPECT_EQ(screen->modalViewController(), nullptr);
    ASSERT_EQ(MailComposeViewController::sentMails().size(), 1u);
    // Compares with a body built from the freshly loaded task, so the mail that was sent has to be
    // the complete body and not just hold parts of it.
    EXPECT_EQ(MailComposeViewController::sentMails()[0].body, TaskDetailsViewControllerS1::mailBodyForTask(*Task::taskWithID(1)));
}

// With no account the text travels as an address. The body is HTML first and percent-escaped
// second: the & of the title becomes &amp; and then %26amp%3B, and the = becomes %3D. The subject
// is not HTML, so there the same & is plain %26.
TEST_F(TaskActionsTest, WithoutAMailAccountTheMailtoAddressGoesToTheSystemWithEachValueEscapedWhole) {
    MailComposeViewController::setCanSendMail(false);
    PlinkoraDB::sharedDB().executeSQL("UPDATE tasks SET title = 'a&b=c' WHERE pk = 1");
    auto screen = openActions(1);
    choose("Email Task");
    runUntilIdle();
    EXPECT_EQ(screen->modalViewController(), nullptr);
    const auto opened = platform::Application::openedURLs();
    ASSERT_EQ(opened.size(), 1u);
    const std::string& url = opened[0];
    // rfind with position 0 can only match at the very start, so this is a test for a prefix.
    EXPECT_EQ(url.rfind("mailto:?subject=a%26b%3Dc&body=Task:%20a%26amp%3Bb%3Dc%3Cbr%20/%3E%0A", 0), 0u) << url;
    // Searches on from just after the & that opens the body parameter. The body holds several & of
    // its own, from the title and from the link, and a bare one would end the value early in a
    // mail program.
    EXPECT_EQ(url.find('&', url.find("&body=") + 1), std::string::npos) << "the body is one value: " << url;
}

TEST_F(TaskActionsTest, TheShortMessagesCutALongTitleAtASpaceAndMarkACompletedTask) {
    auto task = Task::taskWithID(1);
    ASSERT_NE(task, nullptr);
    std::string words;   // "word word ..." of 200 units: spaces at 4, 9, ... 124, 129, ...
    while (words.size() < 200) words += "word ";
    words.resize(200);
    const std::string edge = std::string(127, 'a') + " " + std::string(72, 'b');   // one space, at 127
    const std::string unbroken(200, 'x');
    struct Case {
        const char* name;
        std::string title;
        bool completed;
        std::string tweet;
    };
    // The cut falls on the last space within the budget. In the repeated words that is 124 for
    // both 128 and 126 units. The space at 127 lies inside 128 but outside 126, so the completed
    // task finds no space and keeps its full text, as does the unbroken title. "wide" fills 2 +
    // 126 = 128 units before its space and is not cut, while "wide cut" has its space at 2 + 125 =
    // 127 and is.
    const Case cases[] = {
        {"short", "Buy milk", false, "Buy milk #plinkora"},
        {"completed", "Buy milk", true, "☑ Buy milk #plinkora"},
        {"long", words, false, words.substr(0, 124) + "… #plinkora"},
        {"long completed", words, true, "☑ " + words.substr(0, 124) + "… #plinkora"},
        // The budget is 128 units for an open task, 126 for a completed one.
        {"space at 127", edge, false, std::string(127, 'a') + "… #plinkora"},
        {"space at 127 completed", edge, true, "☑ " + edge + " #plinkora"},
        {"no space", unbroken, false, unbroken + " #plinkora"},
        // A character beyond the basic plane counts 2 units.
        {"wide", "😀" + std::string(126, 'a') + " b", false, "😀" + std::string(126, 'a') + " b #plinkora"},
        {"wide cut", "😀" + std::string(125, 'a') + " bcd", false, "😀" + std::string(125, 'a') + "… #plinkora"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The one Task object is changed for each case and never saved, since the text is built
        // from the object that is passed in. A completion time of 0 stands for an open task.
        task->setTitle(c.title);
        task->setCompleted(c.completed ? 1767225600 : 0);
        EXPECT_EQ(TaskDetailsViewControllerS1::tweetTextForTask(*task), c.tweet);
    }
    task->setTitle("Buy milk");
    task->setCompleted(0);
    // Facebook's text puts a space before the title in both states, and the check mark goes in
    // front of it. An open task therefore starts with a space, unlike in the tweet.
    EXPECT_EQ(TaskDetailsViewControllerS1::facebookTextForTask(*task), " Buy milk #plinkora");
    task->setCompleted(1767225600);
    EXPECT_EQ(TaskDetailsViewControllerS1::facebookTextForTask(*task), "☑ Buy milk #plinkora");
}

TEST_F(TaskActionsTest, TheShareSheetsShowTheTextAndCloseWhenDone) {
    ComposeViewController::setAvailableForServiceType(ComposeViewController::kServiceTypeTwitter, true);
    ComposeViewController::setAvailableForServiceType(ComposeViewController::kServiceTypeFacebook, true);
    auto screen = openActions(1);
    choose("Tweet");
    runUntilIdle();
    auto* tweet = dynamic_cast<ComposeViewController*>(screen->modalViewController());
    ASSERT_NE(tweet, nullptr);
    EXPECT_NE(platform::ScreenRenderer::renderKeyWindow().find("alpha #plinkora"), std::string::npos);
    tweet->pressSend();
    runUntilIdle();
    EXPECT_EQ(screen->modalViewController(), nullptr);

    screen->actionButton()->press();
    choose("Post to Facebook");
    runUntilIdle();
    auto* post = dynamic_cast<ComposeViewController*>(screen->modalViewController());
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->post().text, " alpha #plinkora");
    post->pressCancel();   // no handler: the sheet closes itself
    runUntilIdle();
    EXPECT_EQ(screen->modalViewController(), nullptr);
    // Only a post that was sent is recorded, so the cancelled one does not count. The missing
    // leading space also tells that the single entry is the tweet.
    const auto posts = ComposeViewController::sentPosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].text, "alpha #plinkora");
}

// Clone is tried on the parent to see that its child is copied too, then promote on the original
// child. Both are checked in the rows as well as on the screen or the Task objects.
TEST_F(TaskActionsTest, CloneKeepsTheShownTaskAndPromoteMakesASubtaskATask) {
    auto screen = openActions(2);
    choose("Clone Task");
    runUntilIdle();
    EXPECT_EQ(screen->taskID(), 2u);
    EXPECT_EQ(navigation->topViewController(), screen.get());
    // Ordered by row id, so the original child, row 3, comes first and the new one second. The
    // second must point to the new parent, which the next query finds by leaving out row 2.
    auto copies = PlinkoraDB::sharedDB().findBySQL("SELECT pk, parentid FROM tasks WHERE title = 'child' ORDER BY pk");
    ASSERT_EQ(copies.size(), 2u) << "the subtask is cloned under the copy";
    auto copy = PlinkoraDB::sharedDB().findBySQL("SELECT pk FROM tasks WHERE title = 'parent' AND pk <> 2");
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copies[1]["parentid"].integerValue(), copy[0]["pk"].integerValue());
    navigation->popToRootViewControllerAnimated(false);

    screen = openActions(3);
    choose("Promote");
    runUntilIdle();
    // Promoting has two sides: the child loses its parent, and the child count kept in the
    // parent's row drops from 1 to 0.
    EXPECT_EQ(Task::taskWithID(3)->parentid(), 0);
    EXPECT_EQ(Task::taskWithID(2)->children(), 0);
    // The same screen builds its sheet again from the changed task, which has no parent any more
    // and so no "Promote".
    screen->actionButton()->press();
    EXPECT_EQ(std::count(sheet()->buttonTitles().begin(), sheet()->buttonTitles().end(), "Promote"), 0);
}

TEST_F(TaskActionsTest, TheReassignScreenListsTheUsersByNameAndHandsTheTaskWithItsSubtasksToTheChosenOne) {
    // Names map to user ids and are given out of order, so the sorted rows can't come from the
    // order of entry.
    PZPrefs::setListOfAssignableUsers(
        {{"gamma", platform::Value(30)}, {"beta", platform::Value(20)}, {"Alpha", platform::Value(10)}});
    std::vector<std::uint32_t> deleted;
    // The observer collects the row ids named in the deletion notices. It writes to a local vector
    // by reference and is registered under this, the key that removeObserver uses on the last
    // line.
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationTaskDeleted, nullptr,
        [&deleted](const platform::Notification& n) {
            if (auto t = Task::taskFromNotification(n)) deleted.push_back(t->rowid());
        },
        this);

    auto screen = openActions(2);
    choose("Reassign Task");
    runUntilIdle();
    auto* reassign = dynamic_cast<ReassignViewController*>(navigation->modalViewController());
    ASSERT_NE(reassign, nullptr);
    EXPECT_EQ(reassign->titleSave(), "Reassign Task");
    auto group = reassign->groups().front();
    EXPECT_EQ(group->headerText(), "Reassign task to:");
    ButtonTitles names;
    for (int i = 0; i < group->visibleRowCount(); ++i) names.push_back(group->rowAtIndex(i)->title());
    EXPECT_EQ(names, (ButtonTitles{"Alpha", "beta", "gamma"}));
    const std::string shown = platform::ScreenRenderer::renderKeyWindow();
    EXPECT_NE(shown.find("[Cancel]"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Reassign Task"), std::string::npos) << shown;

    // Cancel leaves the task as it was.
    auto& bar = reassign->rightNavigationItem() ? *reassign->rightNavigationItem() : reassign->navigationItem();
    // The Cancel button may sit on a separate right navigation item or on the screen's own, so the
    // line above picks whichever is there.
    ASSERT_NE(bar.rightBarButtonItem(), nullptr);
    EXPECT_EQ(bar.rightBarButtonItem()->displayTitle(), "Cancel");
    bar.rightBarButtonItem()->press();
    runUntilIdle();
    EXPECT_EQ(navigation->modalViewController(), nullptr);
    EXPECT_EQ(Task::taskWithID(2)->assignedUserID(), 0u);

    screen->actionButton()->press();
    choose("Reassign Task");
    runUntilIdle();
    reassign = dynamic_cast<ReassignViewController*>(navigation->modalViewController());
    ASSERT_NE(reassign, nullptr);
    auto& table = *reassign->table();
    // Row 1 of the sorted names is beta, whose id is 20. The selection is passed straight to the
    // screen as its table would do it.
    reassign->tableViewDidSelectRowAtIndexPath(table, platform::IndexPath::indexPathForRow(1, 0));   // beta
    runUntilIdle();
    EXPECT_EQ(navigation->modalViewController(), nullptr);
    EXPECT_EQ(Task::taskWithID(2)->assignedUserID(), 20u);
    EXPECT_EQ(Task::taskWithID(3)->assignedUserID(), 20u) << "the subtask goes along";
    // The rows of tasks 2 and 3 still exist, as the two checks above read them. The deletion
    // notice is what makes lists drop a task that now belongs to someone else.
    EXPECT_NE(std::find(deleted.begin(), deleted.end(), 2u), deleted.end()) << "the task leaves the lists";
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// The test keeps the sheet alive and lets the screen go. The weak pointer has to expire, which
// shows that the open sheet doesn't own the screen. The press is still accepted and returns true,
// but with the screen gone nothing is deleted.
TEST_F(TaskActionsTest, ASheetLeftOpenByAScreenThatWentChoosesNothing) {
    auto screen = openActions(1);
    auto shown = sheet();
    ASSERT_NE(shown, nullptr);
    navigation->popToRootViewControllerAnimated(false);
    runUntilIdle();
    std::weak_ptr<TaskDetailsViewControllerS1> gone = screen;
    screen.reset();
    runUntilIdle();
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(shown->pressButtonWithTitle("Delete Task"));
    runUntilIdle();
    EXPECT_NE(Task::taskWithID(1), nullptr);
}

TEST_F(TaskActionsTest, OnATabletTheReassignScreenSitsInAPopoverThatItDoesNotKeepAlive) {
    platform::Device::setKind(platform::DeviceKind::Tablet);
    PZPrefs::setListOfAssignableUsers({{"Ann", platform::Value(7)}});
    platform::BarButtonItem from(platform::BarButtonSystemItem::Action);
    // Stays empty of ownership, so after the block it tells whether anything still holds the
    // screen.
    std::weak_ptr<ReassignViewController> gone;
    {
        auto screen = ReassignViewController::presentReassignModalViewForTask(Task::taskWithID(1), &from);
        ASSERT_NE(screen, nullptr);
        gone = screen;
        ASSERT_EQ(platform::PopoverController::visiblePopovers().size(), 1u);
        EXPECT_EQ(platform::PopoverController::visiblePopovers()[0]->contentViewController().get(), screen.get());
        EXPECT_EQ(screen->popover(), platform::PopoverController::visiblePopovers()[0]);
        EXPECT_EQ(screen->contentSizeForViewInPopover().height, 460);
        runUntilIdle();
        // The popover shows the screen as its content and the screen can reach its popover, so two
        // owning pointers would keep each other alive. Closing has to end that, and the test's own
        // pointer goes with the block before the check.
        screen->dismissSelf();   // Cancel
    }
    runUntilIdle();
    EXPECT_TRUE(platform::PopoverController::visiblePopovers().empty());
    EXPECT_TRUE(gone.expired()) << "neither the popover nor the screen is kept";
    EXPECT_EQ(Task::taskWithID(1)->assignedUserID(), 0u);
}

}  // namespace
