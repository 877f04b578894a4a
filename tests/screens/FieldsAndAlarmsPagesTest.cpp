// The "Fields & Defaults", "Alarms" and "Reminders Syncing" settings pages,
// reached from the settings root and driven as a user would: which fields
// are used and in which order, what hiding a field repairs, the default
// values; how alarms are delivered and which sound they play; the reminders
// import switches.

#include <gtest/gtest.h>

#include "navigation/AppState.hpp"
#include "platform/EventStore.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/OutsideEvents.hpp"
#include "platform/RemoteNotifications.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/SystemSound.hpp"
#include "platform/Thread.hpp"
#include "screens/editing/FieldDetailEditor.hpp"
#include "screens/notebook_settings/settings/FieldAndDefaultsCell.hpp"
#include "screens/notebook_settings/settings/FieldDefaultsS1.hpp"
#include "screens/notebook_settings/settings/RemindersViewController.hpp"
#include "screens/notebook_settings/settings/Sounds.hpp"
#include "services/PZEventKit.hpp"
#include "services/PZSoundManager.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/UserObjects.hpp"
#include "store/Tag.hpp"
#include "sync/SyncBarController.hpp"
#include "tests/screens/SettingsFixture.hpp"

namespace {

using platform::IndexPath;
using Titles = std::vector<std::vector<std::string>>;

// Gives the page tests a settings shell, a loaded sound list and small helpers. The helpers report
// failures through EXPECT and hand back a null pointer or false, so a test has to wrap them in
// ASSERT before it uses what they return.
class FieldsAndAlarmsPagesTest : public SettingsFixture {
protected:
    // The base is set up first, then the sounds are loaded, because the alarm tests compare the
    // page's sound rows with PZSoundManager's list and tap sounds by title.
    void SetUp() override {
        SettingsFixture::SetUp();
        PZSoundManager::sharedPZSoundManager().load();
    }
    // Order matters here: worker threads are cancelled and joined before the singletons are reset,
    // so no worker can still be using the reminders object or the sounds while they are cleared.
    // The shell of the base fixture goes last. sharedObject() may be null, hence the check.
    void TearDown() override {
        platform::WorkerThread::cancelAndJoinAll();
        if (auto* reminders = PZEventKit::sharedObject()) reminders->reset();
        PZSoundManager::sharedPZSoundManager().reset();
        SettingsFixture::TearDown();
    }

    // Opens a page from the root by its row's title, scrolling down to it when needed.
    template <class Page>
    Page* openPage(const std::string& row) {
        // The first tap fails when the row lies below the visible part of the root, so a second
        // try scrolls down and taps again. The cast also rejects a tap that landed on some other
        // page.
        if (!tap(row) || !dynamic_cast<Page*>(top())) {
            EXPECT_TRUE(platform::Driver::scroll("down").ok && tap(row)) << row;
        }
        auto* page = dynamic_cast<Page*>(top());
        // A function that returns a value can't use ASSERT, so a wrong page is recorded here, with
        // the title and text of the screen, and null goes back to the caller, who must stop on it.
        EXPECT_NE(page, nullptr) << row << " " << (top() ? top()->title() : "") << "\n" << screenText();
        return page;
    }
    static bool run(const std::string& command) {
        // The message names the command and the driver's reason. The returned flag lets a caller
        // write ASSERT_TRUE(run(...)) and stop at once, where a later check would fail for a less
        // obvious cause.
        auto result = platform::Driver::run(command);
        EXPECT_TRUE(result.ok) << command << ": " << result.message;
        return result.ok;
    }
    static std::string screenText() { return platform::ScreenRenderer::renderKeyWindow(); }
};

// ---- Fields & Defaults ----------------------------------------------------------------------------

TEST_F(FieldsAndAlarmsPagesTest, FieldRowsShowTheDefaultsOfUsedFieldsOnly) {
    const auto work = insertRow("INSERT INTO folders (name, pzid, dirty) VALUES ('Work', 71, 0)");
    // The sign of an entry says whether the field is used and its place gives the row order within
    // its group. So 1, 5, 12, 11, 16 become FOLDER, DUE DATE, STAR, STATUS, TIMER in that order,
    // and -2, -3, -4 start the unused group with CONTEXT, GOAL, START DATE.
    PZPrefs::setFieldDisplayOrder({1, 5, 12, 11, 16, -2, -3, -4, -6, -7, -8, -9, -10, -13, -14, -15});
    PZPrefs::setDefaultFolder(work);
    PZPrefs::setDefaultDueDate(1);
    PZPrefs::setDefaultStar(1);
    PZPrefs::setDefaultStatus(0);
    PZPrefs::setDefaultPriority(3);   // priority unused: no subtitle
    openSettings(false);
    auto* page = openPage<FieldDefaultsS1>("Fields & Defaults");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "Fields & Defaults");
    EXPECT_EQ(shownTitles(*page),
              (Titles{{"FOLDER", "DUE DATE", "STAR", "STATUS", "TIMER"},
                      {"CONTEXT", "GOAL", "START DATE", "DUE TIME", "REPEAT", "LENGTH", "PRIORITY", "TAG",
                       "START TIME", "ALARM", "LOCATION"}}));
    auto subtitles = [page](int group) {
        std::vector<std::string> out;
        for (const auto& row : page->groups()[group]->rows()) out.push_back(row->subtitle());
        return out;
    };
    // Each stored default is turned into words: the folder's row id into its name, due date 1 into
    // "Today", star 1 into "Starred". Status 0 gives an empty subtitle, and the timer has none
    // either.
    EXPECT_EQ(subtitles(0), (std::vector<std::string>{"Work", "Today", "Starred", "", ""}));
    // Priority has a stored default of 3 and must still stay blank, since an unused field shows no
    // default.
    for (const auto& subtitle : subtitles(1)) EXPECT_EQ(subtitle, "");
    const std::string text = screenText();
    EXPECT_NE(text.find("Fields Used (and default values)"), std::string::npos) << text;
    EXPECT_NE(text.find("Unused Fields"), std::string::npos) << text;

    // The timer: no disclosure, not highlighted, a tap opens nothing.
    auto timer = page->pzRowForGroupID(16);
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isDisclosureCell());
    EXPECT_TRUE(timer->highlightingDisabled());
    EXPECT_TRUE(page->pzRowForGroupID(1)->isDisclosureCell());
    EXPECT_FALSE(page->pzRowForGroupID(2)->isDisclosureCell());   // unused
    // The result of the tap is not checked, because what counts is the effect: the page stays on
    // top and no editor was made.
    tap("TIMER");
    EXPECT_EQ(top(), page);
    EXPECT_EQ(FieldDefaultsS1::lastEditor(), nullptr);
}

TEST_F(FieldsAndAlarmsPagesTest, TheRowCellsShowDisclosureDividerAndBlenderByTheField) {
    // Two used fields are enough to have both a first and a last row in the group: due date at the
    // top, timer at the bottom. Folder is the first of the unused rows.
    PZPrefs::setFieldDisplayOrder({5, 16, -1, -2, -3, -4, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15});
    openSettings(false);
    auto* page = openPage<FieldDefaultsS1>("Fields & Defaults");
    ASSERT_NE(page, nullptr);
    drawn();
    // Yields null when the row is absent or its cell is of another class, which the ASSERT below
    // catches before any cell is used. Layout is run by hand so that the frames compared further
    // down belong to the cell's present bounds.
    auto cellOf = [page](std::int32_t field) {
        auto row = page->pzRowForGroupID(field);
        auto cell = row ? std::dynamic_pointer_cast<FieldAndDefaultsCell>(row->cell()) : nullptr;
        if (cell) cell->layoutSubviews();
        return cell;
    };
    auto due = cellOf(5), timer = cellOf(16), folder = cellOf(1);
    ASSERT_TRUE(due && timer && folder);
    EXPECT_FALSE(due->disclosureIcon()->isHidden());
    EXPECT_TRUE(timer->disclosureIcon()->isHidden());
    EXPECT_TRUE(folder->disclosureIcon()->isHidden());
    // The divider goes with the used group: the due date row shows it, the unused folder row does
    // not.
    EXPECT_FALSE(due->dividerLine()->isHidden());
    EXPECT_TRUE(folder->dividerLine()->isHidden());
    // The blender takes the cell's height, 5 points less above the bottom cell's shadow.
    ASSERT_TRUE(due->blender() && timer->blender());
    EXPECT_EQ(due->position(), 0);
    EXPECT_DOUBLE_EQ(due->blender()->frame().height(), due->bounds().height());
    // The last of the two used rows reports position 4, the first reports 0. That difference
    // decides whether the blender's height is shortened by 5.
    EXPECT_EQ(timer->position(), 4);
    EXPECT_DOUBLE_EQ(timer->blender()->frame().height(), timer->bounds().height() - 5);
}

TEST_F(FieldsAndAlarmsPagesTest, AUsedFieldOpensItsDefaultEditorAndTheRowShowsTheNewDefault) {
    PZPrefs::setFieldDisplayOrder({5, 9, -1, -2, -3, -4, -6, -7, -8, -10, -11, -12, -13, -14, -15, -16});
    PZPrefs::setDefaultDueDate(0);
    openSettings(false);
    auto* page = openPage<FieldDefaultsS1>("Fields & Defaults");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->pzRowForGroupID(5)->subtitle(), "");
    ASSERT_TRUE(tap("DUE DATE"));
    ASSERT_NE(FieldDefaultsS1::lastEditor(), nullptr);
    // The same editor class serves several edit types. Here it must have been opened to edit the
    // field's default, which also gives the title "Due Date Default".
    EXPECT_EQ(FieldDefaultsS1::lastEditor()->editType(), FieldDetailEditor::kEditTypeDefault);
    EXPECT_EQ(top()->title(), "Due Date Default");
    ASSERT_TRUE(tap("Tomorrow"));
    // "Tomorrow" is stored as 2, next to 1 for "Today" and 0 for no default, which showed as an
    // empty subtitle above.
    EXPECT_EQ(PZPrefs::defaultDueDate(), 2);
    EXPECT_EQ(page->pzRowForGroupID(5)->subtitle(), "Tomorrow");   // rebuilt on the editor's notification
    // The test accepts both an editor that closes itself after a choice and one that stays open.
    // Going back only in the second case leads to the same end state, and the subtitle is checked
    // again there.
    if (top() != page) {
        ASSERT_TRUE(run("back"));
    }
    EXPECT_EQ(top(), page);
    EXPECT_EQ(page->pzRowForGroupID(5)->subtitle(), "Tomorrow");
}

TEST_F(FieldsAndAlarmsPagesTest, MovingTheLastUsedFieldLeavesTheUsedGroupEmptyButShown) {
    PZPrefs::setFieldDisplayOrder({5, -1, -2, -3, -4, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16});
    openSettings(false);
    auto* page = openPage<FieldDefaultsS1>("Fields & Defaults");
    ASSERT_NE(page, nullptr);
    // Addresses are group.row. In the unused group the row number runs one ahead of the index in
    // the page's own rows: a drop at 1.3 ends at index 2, which is where DUE DATE is looked up
    // further down. The used group has no such offset.
    ASSERT_TRUE(run("move 0.0 1.3"));
    EXPECT_TRUE(page->groups()[0]->rows().empty());
    // The empty group must keep its section. Without it there would be no place to drop a field
    // on, and the move back to 0.0 could not be made.
    EXPECT_EQ(page->sectionCount(), 2);
    const auto order = PZPrefs::fieldOrderArray();
    EXPECT_TRUE(std::all_of(order.begin(), order.end(), [](long entry) { return entry < 0; }));
    // A move changes the sign and place of an entry and must not lose or double one, so the array
    // still holds all 16 fields.
    EXPECT_EQ(order.size(), 16u);
    EXPECT_EQ(platform::TableView::inconsistencyCount(), 0) << platform::TableView::lastInconsistency();
    const std::string text = screenText();
    EXPECT_NE(text.find("Fields Used (and default values)"), std::string::npos) << text;

    // And back (it lies third among the unused): used again, with its disclosure.
    EXPECT_EQ(shownTitles(*page)[1][2], "DUE DATE");
    ASSERT_TRUE(run("move 1.3 0.0"));
    // Dropping the row in the used group turns -5 into 5 again, and being the sole used field it
    // comes first in the stored order.
    EXPECT_EQ(PZPrefs::fieldOrderArray().front(), 5);
    EXPECT_TRUE(page->pzRowForGroupID(5)->isDisclosureCell());
    EXPECT_EQ(shownTitles(*page)[0], std::vector<std::string>{"DUE DATE"});
    EXPECT_EQ(platform::TableView::inconsistencyCount(), 0) << platform::TableView::lastInconsistency();
}

TEST_F(FieldsAndAlarmsPagesTest, ReorderingInsideTheUsedGroupRewritesTheOrderAndPostsNothing) {
    PZPrefs::setFieldDisplayOrder({9, 5, 6, -1, -2, -3, -4, -7, -8, -10, -11, -12, -13, -14, -15, -16});
    openSettings(false);
    auto* page = openPage<FieldDefaultsS1>("Fields & Defaults");
    ASSERT_NE(page, nullptr);
    // The counter is installed after the page has opened and before the drag, so it sees just what
    // the move posts.
    int* changes = count(NotificationSettingsChanged);
    ASSERT_TRUE(run("move 0.0 0.2"));
    EXPECT_EQ(*changes, 0);
    const auto order = PZPrefs::fieldOrderArray();
    ASSERT_EQ(order.size(), 16u);
    // The target index counts the rows with the dragged one taken out: moving 9 from index 0 to
    // index 2 of {9, 5, 6} gives {5, 6, 9}. The unused entries follow unchanged, starting with -1.
    EXPECT_EQ(std::vector<long>(order.begin(), order.begin() + 4), (std::vector<long>{5, 6, 9, -1}));
}

TEST_F(FieldsAndAlarmsPagesTest, AMoveBetweenTheGroupsAnnouncesTheActionAndTheField) {
    PZPrefs::setFieldDisplayOrder({9, 5, -1, -2, -3, -4, -6, -7, -8, -10, -11, -12, -13, -14, -15, -16});
    openSettings(false);
    auto* page = openPage<FieldDefaultsS1>("Fields & Defaults");
    ASSERT_NE(page, nullptr);
    // The address of this vector doubles as the key under which the observer is registered and
    // later removed.
    std::vector<std::pair<std::string, std::int64_t>> seen;
    int others = 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    // The closure holds references to local variables, so it has to be removed before the test
    // ends. Otherwise a later post would write into variables that no longer exist.
    center.addObserver(
        NotificationSettingsChanged, nullptr,
        [&](const platform::Notification& n) {
            // fieldUseChange() returns null for a post that did not come from a field's move, so
            // the two counts below tell the page's own announcements from other posts of the same
            // name.
            if (const auto* change = FieldDefaultsS1::fieldUseChange(n))
                seen.emplace_back(change->at("Action").stringValue(), change->at("FieldType").integerValue());
            else
                ++others;
        },
        &seen);
    ASSERT_TRUE(run("move 1.1 0.1"));   // FOLDER becomes used, between PRIORITY and DUE DATE
    ASSERT_TRUE(run("move 0.0 1.1"));   // PRIORITY becomes unused
    // A post of another sender carries no change, whatever its object.
    const platform::Dictionary unrelated{{"Action", platform::Value("add")}};
    // This post has the right name and even an "Action" entry, yet it must end up in `others`.
    // Recognizing a change by its keys alone would make `seen` one entry longer.
    center.post(platform::Notification{NotificationSettingsChanged, &unrelated, {}});
    center.removeObserver(&seen);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::int64_t>>{{"add", 1}, {"remove", 9}}));
    EXPECT_EQ(others, 1);
    // Traced from {9, 5, -1, ...}: the first move gives {9, 1, 5, ...}, the second takes 9 out and
    // puts it at the head of the unused group, leaving {1, 5, -9, ...}.
    const auto order = PZPrefs::fieldOrderArray();
    ASSERT_EQ(order.size(), 16u);
    EXPECT_EQ(std::vector<long>(order.begin(), order.begin() + 3), (std::vector<long>{1, 5, -9}));
    // The switch state in each row's descriptor must follow the new sign of its field without
    // reopening the page.
    EXPECT_TRUE(page->pzRowForGroupID(1)->itemDescriptor()->on());
    EXPECT_FALSE(page->pzRowForGroupID(9)->itemDescriptor()->on());
}

TEST_F(FieldsAndAlarmsPagesTest, HidingAFieldResetsTheBadgeAndStartPageThatReliedOnIt) {
    struct Case {
        std::int32_t field;
        std::vector<long> alsoUsed;   // besides the field itself
        long badge;
        const char* start;
        long badgeAfter;
        const char* startAfter;
    };
    // Badges 2, 3 and 7 fall with the due date, 4 with the star, 5 with priority, 6 with status; 8
    // depends on none of the fields hidden here. Badge 1 and the hotlist page need the due date or
    // the priority, so they are reset only when the second of the two goes. A reset means badge 0
    // and start page "TasksHome".
    const Case cases[] = {
        {1, {}, 8, "TasksFolders", 8, "TasksHome"},
        {2, {}, 0, "TasksContexts", 0, "TasksHome"},
        {3, {}, 0, "TasksGoals", 0, "TasksHome"},
        {15, {}, 0, "TasksLocations", 0, "TasksHome"},
        {10, {}, 0, "TasksTags", 0, "TasksHome"},
        {1, {}, 0, "TasksStarred", 0, "TasksStarred"},            // another field's page stays
        {5, {9}, 3, "TasksDueDates", 0, "TasksHome"},             // "Due Today"
        {5, {9}, 2, "TasksAllTasks", 0, "TasksAllTasks"},
        {5, {9}, 7, "TasksAllTasks", 0, "TasksAllTasks"},
        {5, {9}, 8, "TasksAllTasks", 8, "TasksAllTasks"},         // "All Tasks" stays
        {5, {9}, 1, "TasksHotlist", 1, "TasksHotlist"},           // priority still feeds the hotlist
        {5, {}, 1, "TasksHotlist", 0, "TasksHome"},
        {9, {5}, 5, "TasksPriorities", 0, "TasksHome"},
        {9, {5}, 1, "TasksHotlist", 1, "TasksHotlist"},           // the due date still feeds it
        {9, {}, 1, "TasksHotlist", 0, "TasksHome"},
        {11, {}, 6, "TasksStatus", 0, "TasksHome"},
        {12, {}, 4, "TasksStarred", 0, "TasksHome"},
        {8, {}, 4, "TasksStarred", 4, "TasksStarred"},            // other fields change nothing
    };
    for (const Case& c : cases) {
        std::vector<long> order{c.field};
        for (long f : c.alsoUsed) order.push_back(f);
        // Fills up to all 16 fields with the ones not used, as negatives. For field 5 with 9 also
        // used the order becomes {5, 9, -1, -2, -3, -4, -6, ...}.
        for (long f = 1; f <= 16; ++f)
            if (std::find(order.begin(), order.end(), f) == order.end()) order.push_back(-f);
        PZPrefs::setFieldDisplayOrder(order);
        PZPrefs::setBadgeField(c.badge);
        PZPrefs::setStartPageName(c.start);
        // The field is already used at this point, so the call must leave the settings as they
        // are. It comes before the hiding, because afterwards the badge may already have been
        // reset.
        FieldDefaultsS1::setShowForFieldOfType(c.field, true);   // showing changes nothing
        EXPECT_EQ(PZPrefs::badgeField(), c.badge);
        // Which other fields are still in use matters at this moment: hiding 9 with 5 in the order
        // keeps the hotlist, hiding it with an order of 9 alone does not.
        FieldDefaultsS1::setShowForFieldOfType(c.field, false);
        EXPECT_EQ(PZPrefs::badgeField(), c.badgeAfter) << "field " << c.field << " badge " << c.badge;
        EXPECT_EQ(PZPrefs::startPageName().value_or(""), c.startAfter) << "field " << c.field << " " << c.start;
    }
}

TEST_F(FieldsAndAlarmsPagesTest, HidingTheDueDateByDragResetsTheDueTodayBadgeAndItsSortFields) {
    PZPrefs::setFieldDisplayOrder({5, 9, 1, -2, -3, -4, -6, -7, -8, -10, -11, -12, -13, -14, -15, -16});
    PZPrefs::setBadgeField(3);
    // Sort fields have their own numbering: priority is 8 here but 9 in the display order, while
    // the due date is 5 in both. Due date is set twice to show that every place holding it is
    // repaired, not just the first one found.
    PZPrefs::setSortFieldFirst(5);    // due date
    PZPrefs::setSortFieldSecond(8);   // priority
    PZPrefs::setSortFieldThird(5);
    openSettings(false);
    auto* page = openPage<FieldDefaultsS1>("Fields & Defaults");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(run("move 0.0 1.1"));
    EXPECT_EQ(PZPrefs::badgeField(), 0);
    EXPECT_FALSE(PZPrefs::showDueDate());
    // The first and third sort fields go from 5 to 11, and the second, priority, keeps its 8. The
    // drag thus has the same repairing effect on the badge as the direct call in the test above,
    // and mends the sort settings too.
    EXPECT_EQ(PZPrefs::sortFieldFirst(), 11);
    EXPECT_EQ(PZPrefs::sortFieldSecond(), 8);
    EXPECT_EQ(PZPrefs::sortFieldThird(), 11);
}

TEST_F(FieldsAndAlarmsPagesTest, HidingTheFolderFieldReturnsTheTaskAndNotebookStacksToTheirRoots) {
    PZPrefs::setFieldDisplayOrder({1, 5, -2, -3, -4, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16});
    openSettings(false);
    // An empty controller is enough, as only the depth of the stack is looked at: two screens now,
    // one after the return to the root.
    tasks_->pushViewController(std::make_shared<platform::ViewController>(), false);   // a folder list
    notebook_->pushViewController(std::make_shared<platform::ViewController>(), false);
    auto* page = openPage<FieldDefaultsS1>("Fields & Defaults");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(run("move 0.1 0.0"));   // within the used group: the stacks stay
    EXPECT_EQ(tasks_->viewControllers().size(), 2u);
    // The first move changed the used group from {1, 5} to {5, 1}, so FOLDER is now at 0.1 and not
    // at 0.0.
    ASSERT_TRUE(run("move 0.1 1.1"));   // FOLDER unused
    EXPECT_FALSE(PZPrefs::showFolder());
    EXPECT_EQ(tasks_->viewControllers().size(), 1u);
    EXPECT_EQ(notebook_->viewControllers().size(), 1u);
    // Just the task and notebook stacks are unwound. The settings stack, in which the user is
    // working, must still show this page.
    EXPECT_EQ(top(), page);
}

TEST_F(FieldsAndAlarmsPagesTest, TheTabletShowsThePageInTheDetailPane) {
    PZPrefs::setFieldDisplayOrder({5, -1, -2, -3, -4, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16});
    openSettings(true);
    ASSERT_TRUE(tap("Fields & Defaults"));
    // On the tablet the page is not on top of the settings stack but in the detail pane, which is
    // why openPage() is of no use here.
    auto* page = dynamic_cast<FieldDefaultsS1*>(detail());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(shownTitles(*page)[0], std::vector<std::string>{"DUE DATE"});
    // The pane's table edits from the start: its row is dragged there (the
    // driver's addresses name the column's table first).
    ASSERT_TRUE(page->table() && page->table()->isEditing());
    // Target row 1 in the unused section is the first unused place, with the same offset of one as
    // in the driver's addresses.
    ASSERT_TRUE(page->table()->moveRowByUser(IndexPath::indexPathForRow(0, 0), IndexPath::indexPathForRow(1, 1)));
    // The move went straight to the table and not through the driver, so pending work is run here
    // before the results are read.
    runUntilIdle();
    EXPECT_FALSE(PZPrefs::showDueDate());
    EXPECT_TRUE(page->groups()[0]->rows().empty());
}

TEST_F(FieldsAndAlarmsPagesTest, ASavedStackReopensThePageAndItsDefaultEditor) {
    PZPrefs::setFieldDisplayOrder({5, 9, -1, -2, -3, -4, -6, -7, -8, -10, -11, -12, -13, -14, -15, -16});
    PZPrefs::setStartPageName("WhereverIWas");
    // The saved stack from bottom to top: the settings root, this page by its name, and the
    // default editor for field 9. It must be stored before the shell is opened, since opening it
    // is what rebuilds the screens.
    UserObjects::setObjectArray(std::vector<StateItem>{AppState::stateItemWithType(StateItem::SettingsRoot),
                                                       AppState::settingsPageWithName("SettingsFieldsDefaults"),
                                                       AppState::detailEditorForFieldType(9)},
                                AppState::kRestoreStateKey);
    AppState::sharedAppState().reset();
    openSettings(false);
    ASSERT_NE(FieldDefaultsS1::lastEditor(), nullptr);
    EXPECT_EQ(FieldDefaultsS1::lastEditor()->fieldType(), 9);
    EXPECT_EQ(top()->title(), "Priority Default");
    // Root, page and editor, one screen for each saved item. Index 1 is therefore the page lying
    // below the editor.
    ASSERT_EQ(settings_->viewControllers().size(), 3u);
    auto* page = dynamic_cast<FieldDefaultsS1*>(settings_->viewControllers()[1].get());
    ASSERT_NE(page, nullptr);
    // The page names itself in its state exactly as it was named in the saved stack, so a stack
    // saved again from here would lead back to it.
    EXPECT_EQ(static_cast<StateItemProtocol*>(page)->controllerState()->pageName().value_or(""), "SettingsFieldsDefaults");
    EXPECT_FALSE(AppState::sharedAppState().restoring());
}

// ---- Alarms -------------------------------------------------------------------------------------------

TEST_F(FieldsAndAlarmsPagesTest, DeliveryRowsFollowTheLoginAndTheDevice) {
    struct Case {
        bool localNotifications;
        bool loggedIn;
        std::vector<std::string> delivery;   // empty: no delivery group
    };
    // Alarms from the device need local notifications, alarms from the website need a login. With
    // both, the two sources are listed by name; with local notifications alone the choice is
    // simply on or off; with neither there is nothing to choose and the group is left out.
    const Case cases[] = {
        {true, false, {"Task alarms off", "Task alarms on"}},
        {true, true, {"Task alarms off", "Task alarms come from device", "Task alarms come from website"}},
        {false, true, {"Task alarms off", "Task alarms come from website"}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        platform::LocalNotifications::shared().setAvailable(c.localNotifications);
        PZPrefs::setLoginUserid(c.loggedIn ? "12345" : "");
        auto groups = Sounds::groupList();
        std::vector<std::string> delivery;
        // Two groups mean that the delivery group is there, and it comes first. With one group,
        // the sounds, the list stays empty and matches the empty expectation.
        if (groups.size() == 2)
            for (const auto& row : groups[0]->rows()) delivery.push_back(row->title());
        EXPECT_EQ(delivery, c.delivery) << c.localNotifications << c.loggedIn;
        ASSERT_FALSE(groups.empty());
        // The sounds are the last group in every case and have one row for each sound loaded in
        // SetUp.
        EXPECT_EQ(groups.back()->rows().size(), PZSoundManager::sharedPZSoundManager().sounds().size());
    }
}

TEST_F(FieldsAndAlarmsPagesTest, WithoutLocalNotificationsOrLoginOnlySoundsAndAlarmsAreStoredOff) {
    platform::LocalNotifications::shared().setAvailable(false);
    // Alarms start switched on, so the 0 found below proves that opening the page stored them off
    // without a tap.
    PZPrefs::setAlertType(1);
    openSettings(false);
    auto* page = openPage<Sounds>("Date Alarms");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "Alarms");
    EXPECT_EQ(shownTitles(*page).size(), 1u);
    EXPECT_EQ(PZPrefs::alertType(), 0);
    EXPECT_EQ(alertText(),
              "Alerts Disabled: Audible alerts will only work if you have enabled synchronization with remote "
              "notifications");
    // Closes the alert, and at the same time shows that it offers an "OK" button.
    EXPECT_TRUE(answer("OK"));
}

TEST_F(FieldsAndAlarmsPagesTest, ChoosingADeliveryStoresItAndWebsiteAlarmsRegisterForPushEachTime) {
    PZPrefs::setLoginUserid("12345");
    PZPrefs::setAlertType(1);
    openSettings(false);
    auto* page = openPage<Sounds>("Date Alarms");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(alertText(), "");   // a device with a speaker
    // The first checked title belongs to the delivery group, as that group stands above the
    // sounds. Stored type 1 is the device row.
    EXPECT_EQ(checked(*page)[0], "Task alarms come from device");
    ASSERT_TRUE(tap("Task alarms come from website"));
    EXPECT_EQ(PZPrefs::alertType(), 2);
    // The row is already checked, yet the tap must register once more: two taps, two
    // registrations. Skipping a tap on the current choice would leave the count at 1.
    ASSERT_TRUE(tap("Task alarms come from website"));
    EXPECT_EQ(platform::RemoteNotifications::registrations().size(), 2u);
    EXPECT_EQ(checked(*page)[0], "Task alarms come from website");
    ASSERT_TRUE(tap("Task alarms off"));
    EXPECT_EQ(PZPrefs::alertType(), 0);
    // Switching alarms off changes the stored type but adds no registration, so the count stays at
    // 2.
    EXPECT_EQ(platform::RemoteNotifications::registrations().size(), 2u);
    ASSERT_TRUE(tap("Task alarms come from device"));
    EXPECT_EQ(PZPrefs::alertType(), 1);

    // Leaving while logged in asks the sync to register the choices again.
    int* pushes = count(NotificationSyncPush);
    ASSERT_TRUE(run("back"));
    EXPECT_EQ(*pushes, 1);
}

TEST_F(FieldsAndAlarmsPagesTest, ASoundChoiceStoresItsFileAndPlaysOnce) {
    PZPrefs::setAlertSound("chime.caf");
    openSettings(false);
    auto* page = openPage<Sounds>("Date Alarms");
    ASSERT_NE(page, nullptr);
    auto titles = checked(*page);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Chime"), titles.end());
    // Both records are emptied just before the tap, so that sounds from opening the page can't be
    // mistaken for the one played by the choice.
    platform::SystemSound::shared().clearPlayed();
    platform::OutsideEvents::reset();
    ASSERT_TRUE(tap("Bell"));
    EXPECT_EQ(PZPrefs::alertSound().value_or(""), "bell.caf");
    ASSERT_EQ(platform::SystemSound::shared().played().size(), 1u);
    EXPECT_TRUE(platform::SystemSound::shared().played()[0].alert);
    EXPECT_EQ(platform::OutsideEvents::take(), std::vector<std::string>{"(sound: bell.caf)"});
    // Read again after the tap, since the earlier list is a copy. The check mark must have moved
    // from "Chime" to "Bell", not been added to it.
    titles = checked(*page);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Bell"), titles.end());
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "Chime"), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Task alarms off"), titles.end());   // the other group kept
    // Logged out: leaving asks nothing of the sync.
    int* pushes = count(NotificationSyncPush);
    ASSERT_TRUE(run("back"));
    EXPECT_EQ(*pushes, 0);
}

TEST_F(FieldsAndAlarmsPagesTest, ADeviceWithoutASpeakerIsWarned) {
    // The machine name has to be set before the page is opened, because the warning appears on
    // opening and no row is tapped.
    platform::Device::setMachine("iPod1,1");
    openSettings(false);
    ASSERT_NE(openPage<Sounds>("Date Alarms"), nullptr);
    EXPECT_EQ(alertText(), "No Speaker: Your device does not have a speaker, so these sounds will only work via headphones.");
}

// ---- Reminders ----------------------------------------------------------------------------------------

class RemindersPageTest : public FieldsAndAlarmsPagesTest {
protected:
    // The base allows for a missing reminders object, but these tests can't do without one, so its
    // presence is asserted. It is then reset to start with no import state from before.
    void SetUp() override {
        FieldsAndAlarmsPagesTest::SetUp();
        platform::Device::setSystemVersion("7.0");
        ASSERT_NE(PZEventKit::sharedObject(), nullptr);
        PZEventKit::sharedObject()->reset();
    }
    static void addReminder(const std::string& id) {
        platform::Reminder r;
        r.calendarItemIdentifier = id;
        r.title = "Reminder " + id;
        platform::EventStore::addReminder(r);
    }
    // Lets any import that was started run to its end.
    void settleImports() {
        // Time is moved on first to let anything postponed begin. Then the main loop runs until no
        // import and no worker thread is left, and a last pass handles what they handed to the
        // main thread. The ASSERT leaves this helper only; the calling test goes on.
        advance(1);
        ASSERT_TRUE(platform::RunLoop::main().runUntil([] {
            return !PZEventKit::sharedObject()->importing() && platform::WorkerThread::runningCount() == 0;
        }));
        runUntilIdle();
    }
    static std::size_t taskCount() { return PlinkoraDB::sharedDB().findBySQL("SELECT pk FROM tasks").size(); }
    // The page is drawn first so the switch reflects the latest choice. A missing row counts as
    // not enabled.
    bool switchEnabled(RemindersViewController& page) {
        drawn();
        auto on = page.pzRowForGroupID(RemindersViewController::kOn);
        return on && on->switchEnabled();
    }
};

TEST_F(RemindersPageTest, TheSwitchIsEnabledOnlyWhileImportIsOnAndKeepsItsState) {
    PZPrefs::setReminderType(0);
    PZPrefs::setDeleteImportedReminders(true);
    openSettings(false);
    auto* page = openPage<RemindersViewController>("Reminders Syncing");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(shownTitles(*page), (Titles{{"Off", "On"}}));
    EXPECT_EQ(checked(*page), std::vector<std::string>{"Off"});
    EXPECT_FALSE(switchEnabled(*page));
    // toggle() reports false for a disabled switch, and the stored setting checked next must still
    // be true.
    EXPECT_FALSE(toggle("On"));   // disabled
    EXPECT_TRUE(PZPrefs::deleteImportedReminders());
    const std::string text = screenText();
    EXPECT_NE(text.find("(ON )"), std::string::npos) << text;   // shown disabled, in its stored state
    auto on = page->pzRowForGroupID(RemindersViewController::kOn);
    ASSERT_TRUE(on && on->cell() && on->cell()->detailTextLabel2());
    EXPECT_EQ(on->cell()->detailTextLabel2()->text(), "Delete After Import");

    // The "On" row has two controls: a tap on the row chooses import, while toggle("On") works the
    // delete switch inside the same row.
    ASSERT_TRUE(tap("On"));
    EXPECT_EQ(PZPrefs::reminderType(), 1);
    EXPECT_EQ(checked(*page), std::vector<std::string>{"On"});
    EXPECT_TRUE(switchEnabled(*page));
    ASSERT_TRUE(toggle("On"));
    EXPECT_FALSE(PZPrefs::deleteImportedReminders());
    ASSERT_TRUE(tap("Off"));
    EXPECT_EQ(PZPrefs::reminderType(), 0);
    EXPECT_FALSE(switchEnabled(*page));
    EXPECT_FALSE(PZPrefs::deleteImportedReminders());   // kept while off
}

TEST_F(RemindersPageTest, TurningImportOnStartsOneImportWhenLeaving) {
    PZPrefs::setReminderType(0);
    addReminder("r-1");
    openSettings(false);
    ASSERT_NE(openPage<RemindersViewController>("Reminders Syncing"), nullptr);
    ASSERT_TRUE(tap("On"));
    // Waiting before checking for zero tasks gives the check its meaning. Without it an import
    // wrongly started by the tap might just not have finished yet.
    settleImports();
    EXPECT_EQ(taskCount(), 0u);   // not while the page shows
    ASSERT_TRUE(run("back"));
    settleImports();
    EXPECT_EQ(taskCount(), 1u);

    // Arriving and leaving with the same choice starts none.
    addReminder("r-2");
    ASSERT_NE(openPage<RemindersViewController>("Reminders Syncing"), nullptr);
    ASSERT_TRUE(run("back"));
    settleImports();
    // The second reminder is there to be imported, so a count still at 1 shows that no import ran,
    // not that there was nothing to fetch.
    EXPECT_EQ(taskCount(), 1u);

    // "Off" never starts one.
    ASSERT_NE(openPage<RemindersViewController>("Reminders Syncing"), nullptr);
    ASSERT_TRUE(tap("Off"));
    ASSERT_TRUE(run("back"));
    settleImports();
    EXPECT_EQ(taskCount(), 1u);
}

}  // namespace
