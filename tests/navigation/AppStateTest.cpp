// The saved navigation state: what a stack of screens saves, how the saved
// list is read back and consumed, the page-name tables, and archives that
// cannot be read.

#include <gtest/gtest.h>

#include "tests/navigation/DescribedScreen.hpp"

#include <random>

#include "navigation/AppState.hpp"
#include "platform/NavigationController.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/ViewController.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/UserObjects.hpp"
#include "tests/shell/ShellTestEnvironment.hpp"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// Drives the shared AppState through saving, reading back and consuming a list of StateItems. Most
// tests wrap items in DescribedScreen objects, hand them to saveState, which writes an archive to
// the user defaults, and then reset the state so that the list is read from there again. Looking
// and popping use up that list, and running out of items is what ends restoring. Other tests put
// bytes of their own under the same key to see what the reader makes of them. As AppState is one
// shared object, it is reset around every test.
std::shared_ptr<platform::ViewController> described(std::optional<StateItem> item) {
    return std::make_shared<DescribedScreen>(std::move(item));
}

class AppStateTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Runs after the base setup, and TearDown goes the other way round, so the state is reset
        // while the shell environment is still up.
        state().reset();
    }
    void TearDown() override {
        state().reset();
        ShellTest::TearDown();
    }
    static AppState& state() { return AppState::sharedAppState(); }
    // Uses the raw type, which still carries the detail mark, so that a comparison of these lists
    // also shows which items came from the detail pane.
    static std::vector<std::int32_t> rawTypes(const std::vector<StateItem>& items) {
        std::vector<std::int32_t> types;
        for (const StateItem& item : items) types.push_back(item.rawType());
        return types;
    }
    // The items stored now, read back as a new process would.
    static std::vector<StateItem> storedItems() {
        state().reset();
        return state().restoreStack();
    }
    // Writes past saveState, straight into the defaults. AppState does not take up the new bytes
    // until the caller uses resetRestore or reset.
    static void storeData(std::vector<std::uint8_t> bytes) {
        platform::UserDefaults::standard().setObject(AppState::kRestoreStateKey, Value(platform::Data{std::move(bytes)}));
    }
};

// Five screens give three items: a plain controller and a screen that describes itself as nothing
// are both skipped, and neither leaves a gap in the list.
TEST_F(AppStateTest, APhoneStackSavesTheItemsOfTheScreensThatDescribeThemselvesInOrder) {
    std::vector<std::shared_ptr<platform::ViewController>> stack = {
        described(AppState::stateItemWithType(StateItem::TasksHome)),
        std::make_shared<platform::ViewController>(),   // says nothing of itself
        described(std::nullopt),                         // describes itself as nothing
        described(AppState::groupListWithType(1, 12)),
        described(AppState::taskWithID(40)),
    };
    // The second argument is the screen of the detail pane. With a null pointer no item gets the
    // detail mark.
    state().saveState(stack, nullptr);

    auto items = storedItems();
    EXPECT_EQ(rawTypes(items), (std::vector<std::int32_t>{6, 2, 3}));
    // The group list was made from list type 1 and row 12. The item carries the type as a page
    // name, and the row id separately.
    EXPECT_EQ(items[1].pageName(), "TasksFolders");
    EXPECT_EQ(items[1].rowid(), 12);
    EXPECT_EQ(items[2].pageName(), "TasksTaskDetail");
    EXPECT_EQ(items[2].rowid(), 40);
    EXPECT_FALSE(items[2].isDetail());
}

TEST_F(AppStateTest, AModalScreenOverTheLastDescribedScreenIsSavedAfterIt) {
    auto window = std::make_shared<platform::Window>(platform::Screen::bounds());
    auto home = described(AppState::stateItemWithType(StateItem::TasksHome));
    auto list = described(AppState::pageForListType(100));
    auto nav = std::make_shared<platform::NavigationController>(home);
    nav->pushViewController(list, false);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // The modal screen goes over the list, which is the last screen of the stack and describes
    // itself. Both conditions matter for it to be saved.
    list->presentModalViewController(described(AppState::detailEditorForFieldType(5)), false);
    // Lets pending work finish, so the modal screen is in place before the stack is saved.
    runUntilIdle();

    // The navigation controller hands over two screens only. The third item, of type 4, comes from
    // the modal screen, which is not part of that stack.
    state().saveState(nav->viewControllers(), nullptr);
    auto items = storedItems();
    // An assertion that stops the test is needed here, because the lines below index the items
    // without a check of their own.
    ASSERT_EQ(rawTypes(items), (std::vector<std::int32_t>{6, 1, 4}));
    EXPECT_EQ(items[1].pageName(), "TasksAllTasks");
    EXPECT_EQ(items[2].fieldType(), 5);

    // Under a last screen that does not describe itself, the modal screen is not saved.
    state().saveState({home, std::make_shared<platform::ViewController>()}, nullptr);
    EXPECT_EQ(rawTypes(storedItems()), (std::vector<std::int32_t>{6}));
}

// The detail screen follows the items of the stack, and its mark is a bit added to the raw type:
// 0x80 | 3 = 0x83. type() leaves the mark out and gives 3, so code that asks for the kind sees an
// ordinary task item.
TEST_F(AppStateTest, TheDetailPaneScreenIsSavedWithTheDetailMarkAndReadsBackAsItsKind) {
    auto detail = described(AppState::taskWithID(7));
    // saveState gets a plain pointer, so the local shared pointer has to keep the detail screen
    // alive during the call.
    state().saveState({described(AppState::pageForListType(101))}, detail.get());

    auto items = storedItems();
    ASSERT_EQ(rawTypes(items), (std::vector<std::int32_t>{1, 0x83}));
    EXPECT_EQ(items[1].type(), 3);
    EXPECT_TRUE(items[1].isDetail());
    EXPECT_EQ(items[1].rowid(), 7);
    EXPECT_FALSE(items[0].isDetail());
}

// The three items cover text outside ASCII, a negative row id and a page name that was never set,
// each of which an archive format could lose or change.
TEST_F(AppStateTest, EveryFieldSurvivesTheArchive) {
    StateItem map = AppState::locationForMapType(2, 31, "Café « Zürich »");
    StateItem tag = AppState::tagGroupWithTitle("erledigt ✓");
    StateItem negative = AppState::stateItemWithType(StateItem::Page);
    negative.setRowid(-5);
    state().saveState({described(map), described(tag), described(negative)}, nullptr);

    auto items = storedItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], map);
    EXPECT_EQ(items[1], tag);
    EXPECT_EQ(items[1].pageName(), "TasksTags");
    EXPECT_EQ(items[2], negative);
    // An unset page name comes back as no value and not as an empty text.
    EXPECT_FALSE(items[2].pageName());
}

TEST_F(AppStateTest, EmptyDataRestoresNothingAtTheNextStart) {
    state().saveState({described(AppState::stateItemWithType(StateItem::TasksHome))}, nullptr);
    state().saveEmptyState();
    // The empty state is stored as data of length zero and the key is not removed, so the lookup
    // succeeds and only the bytes are missing.
    auto stored = platform::UserDefaults::standard().dataForKey(AppState::kRestoreStateKey);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->bytes.empty());

    state().reset();   // the next start
    // Restoring counts as under way from the reset on, even with nothing to restore. It ends when
    // the first look finds no item.
    EXPECT_TRUE(state().restoring());
    EXPECT_FALSE(state().lookAtNextRestoreState());
    EXPECT_FALSE(state().restoring());
}

// Restoring and push animation end by separate steps. Taking the last item ends neither: restoring
// stays true until one more pop finds the stack empty, and that pop also turns animation on.
TEST_F(AppStateTest, ConsumingTheStackEndsRestoringAndTheLastPopTurnsAnimatedPushesBackOn) {
    state().saveState({described(AppState::stateItemWithType(StateItem::TasksHome)),
                       described(AppState::pageForListType(12))},
                      nullptr);
    state().reset();
    EXPECT_TRUE(state().restoring());
    EXPECT_FALSE(state().shouldAnimateControllerPushes());

    EXPECT_EQ(state().lookAtNextRestoreState()->type(), 6);
    EXPECT_EQ(state().lookAtNextRestoreState()->type(), 6);   // looking takes nothing
    EXPECT_EQ(state().popNextRestoreState()->type(), 6);
    // Reports one screen as restored. Animation comes back here only when no items are left, and
    // the starred list is still waiting.
    state().finishedRestoringView();
    EXPECT_FALSE(state().shouldAnimateControllerPushes());    // one item is left
    EXPECT_EQ(state().popNextRestoreState()->pageName(), "TasksStarred");
    EXPECT_TRUE(state().restoring());

    EXPECT_FALSE(state().popNextRestoreState());
    EXPECT_FALSE(state().restoring());
    EXPECT_TRUE(state().shouldAnimateControllerPushes());
}

// Unlike a pop, a look at an empty stack leaves animation off. finishedRestoringView then turns it
// on, as there are no items left.
TEST_F(AppStateTest, LookingAtAnEmptyStackEndsRestoringButLeavesPushesAlone) {
    EXPECT_FALSE(state().lookAtNextRestoreState());
    EXPECT_FALSE(state().restoring());
    EXPECT_TRUE(state().NOTRestoring());
    EXPECT_FALSE(state().shouldAnimateControllerPushes());

    state().finishedRestoringView();
    EXPECT_TRUE(state().shouldAnimateControllerPushes());
}

TEST_F(AppStateTest, ClearingEmptiesTheStackAndResetRestoreReadsItAgain) {
    state().saveState({described(AppState::stateItemWithType(StateItem::TasksHome))}, nullptr);
    state().reset();
    // Empties only the list in memory and ends restoring. The archive in the defaults stays, which
    // is why resetRestore can bring the one item back below.
    state().clearRestore();
    EXPECT_TRUE(state().restoreStack().empty());
    EXPECT_FALSE(state().restoring());

    state().resetRestore();
    EXPECT_TRUE(state().restoring());
    EXPECT_EQ(state().restoreStack().size(), 1u);
}

// Two conditions must both hold: the start page is "WhereverIWas", and the saved stack is exactly
// the home screen. A home screen with a task above it, an empty stack or another start page all
// give false.
TEST_F(AppStateTest, TheStartPageIsHomeOnlyForWhereverIWasAndTheHomeScreenAlone) {
    struct Case {
        const char* startPage;
        std::vector<StateItem> stack;
        bool expected;
    };
    const StateItem home = AppState::stateItemWithType(StateItem::TasksHome);
    const Case cases[] = {
        {"WhereverIWas", {home}, true},
        {"WhereverIWas", {home, AppState::taskWithID(3)}, false},
        {"WhereverIWas", {AppState::pageForListType(100)}, false},
        {"WhereverIWas", {}, false},
        {"TasksHome", {home}, false},
    };
    for (const Case& c : cases) {
        PZPrefs::setStartPageName(c.startPage);
        std::vector<std::shared_ptr<platform::ViewController>> screens;
        for (const StateItem& item : c.stack) screens.push_back(described(item));
        state().saveState(screens, nullptr);
        // Without the reset the answer could come from a list read in an earlier round.
        state().reset();
        EXPECT_EQ(state().startWhereWasIsHomePage(), c.expected) << c.startPage << " " << c.stack.size();
    }
}

// A name that is not in the table gives 0, and the match is case-sensitive, so "taskshome" is as
// unknown as the empty name. The two directions do not mirror each other: "Settings" gives 103 and
// "TasksAddTask" gives 104, yet neither number gives a name back.
TEST_F(AppStateTest, PageNamesAndListTypes) {
    const std::pair<const char*, std::int32_t> names[] = {
        {"SettingsAbout", 19},     {"TasksTaskDetail", 0},     {"TasksHome", 106},   {"TasksAllTasks", 100},
        {"TaskTimer", 16},         {"NotebookFolderList", 4097}, {"NotebookRecentList", 4198},
        {"SettingsLocationAlarms", 11}, {"SettingsPurgeData", 20}, {"SettingsReminders", 10}, {"Settings", 103},
        {"TasksAddTask", 104},
        {"SavedSearch", 117},      {"", 0},                    {"taskshome", 0},     {"NotebookDetail", 0},
    };
    for (const auto& [name, type] : names) EXPECT_EQ(AppState::listTypeForPageName(name), type) << name;

    EXPECT_EQ(AppState::pageNameForType(117), "SavedSearch");
    EXPECT_EQ(AppState::pageNameForType(4196), "NotebookAll");
    for (std::int32_t none : {0, 4, 6, 103, 104, 4098, -1}) EXPECT_FALSE(AppState::pageNameForType(none)) << none;

    // Every list page saved under its name reads back as its list type (the
    // notebook's all-pages list is opened by name only).
    for (std::int32_t type : {1, 2, 3, 5, 9, 10, 11, 12, 15, 16, 100, 101, 102, 106, 114, 117, 200, 4097, 4198}) {
        StateItem item = AppState::groupListWithType(type, 4);
        EXPECT_EQ(item.displayType(), type) << type;
    }
}

// Tab 1 takes the notebook pages and tab 2 the settings pages. Tab 0 is also the fallback, which
// is where an item without a page name goes.
TEST_F(AppStateTest, TheTabOfAnItemFollowsItsPageName) {
    const std::pair<std::optional<std::string>, int> cases[] = {
        {"TasksFolders", 0}, {"NotebookDetail", 1}, {"NotebookFolderList", 1}, {"SettingsAbout", 2},
        {"Settings", 2},     {"TaskTimer", 0},      {"SavedSearch", 0},        {std::nullopt, 0},
    };
    for (const auto& [name, tab] : cases) {
        StateItem item;
        item.setPageName(name);
        EXPECT_EQ(item.tab(), tab) << name.value_or("(none)");
    }
}

TEST_F(AppStateTest, ForeignOrDamagedArchivesRestoreNothing) {
    const StateItem good = AppState::taskWithID(9);
    // Builds one array element in the archive's own layout, a class name beside a dictionary of
    // fields. A case can then spoil the class or a single field and leave the rest well formed.
    auto elementArchive = [](Value fields, const char* className = "StateItem") {
        return Value(Dictionary{{"$class", Value(className)}, {"fields", std::move(fields)}});
    };
    auto arrayArchive = [](Array elements) {
        return UserObjects::archivedData("NSArray", Value(std::move(elements))).bytes;
    };
    // The cases damage one layer at a time: the bytes, the root, the class of an element, its
    // fields and their types. The row id of 1 << 40 does not fit a 32-bit number. One bad element
    // is enough to reject the whole list, so the good item beside it is not restored either.
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"random bytes", {0x13, 0x37, 0x00, 0xFF, 0x42}},
        {"a text list", [] { auto t = std::string("<plist><string>x</string></plist>"); return std::vector<std::uint8_t>(t.begin(), t.end()); }()},
        {"a single item", UserObjects::archivedData("StateItem", Value(good.encodeWithCoder())).bytes},
        {"another class's items", arrayArchive({elementArchive(Value(good.encodeWithCoder()), "UsedItem")})},
        {"an element that is a number", arrayArchive({Value(3)})},
        {"fields that are no dictionary", arrayArchive({elementArchive(Value("type=3"))})},
        {"a type that is text", arrayArchive({elementArchive(Value(Dictionary{{"type", Value("3")}}))})},
        {"a row id beyond 32 bits", arrayArchive({elementArchive(Value(Dictionary{{"rowid", Value(std::int64_t{1} << 40)}}))})},
        {"a page name that is a number", arrayArchive({elementArchive(Value(Dictionary{{"page_name", Value(5)}}))})},
        {"one good item and one bad", arrayArchive({elementArchive(Value(good.encodeWithCoder())), Value("x")})},
        {"a root that is no array", UserObjects::archivedData("NSArray", Value(Dictionary{{"0", Value(1)}})).bytes},
    };
    for (const auto& [what, bytes] : cases) {
        // A stack left from before is not kept either.
        state().saveState({described(good)}, nullptr);
        state().reset();
        // Shows that the stack really held an item before the bad bytes went in, so the empty
        // stack below is the result of reading them.
        ASSERT_EQ(state().restoreStack().size(), 1u);
        storeData(bytes);
        state().resetRestore();
        EXPECT_TRUE(state().restoreStack().empty()) << what;
        EXPECT_FALSE(state().lookAtNextRestoreState()) << what;
        EXPECT_FALSE(state().popNextRestoreState()) << what;
    }
}

TEST_F(AppStateTest, RandomlyDamagedArchivesNeverBreakTheReader) {
    std::vector<std::shared_ptr<platform::ViewController>> screens = {
        described(AppState::stateItemWithType(StateItem::TasksHome)), described(AppState::groupListWithType(1, 3)),
        described(AppState::tagGroupWithTitle("home")), described(AppState::taskWithID(77))};
    state().saveState(screens, nullptr);
    const std::vector<std::uint8_t> valid = platform::UserDefaults::standard().dataForKey(AppState::kRestoreStateKey)->bytes;

    // The fixed seed gives the same sequence on every run, so a failing round number can be
    // reproduced.
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> bytes = valid;
        // Rounds take the four kinds of damage in turn, 750 of each.
        switch (round % 4) {
            case 0:   // flipped bytes
                // The mask runs from 1 to 255 and is never 0, so a single flip does change its
                // byte.
                for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
                break;
            case 1:   // cut short
                // The new length is below the full one and can be 0, which leaves an empty
                // archive.
                bytes.resize(random() % bytes.size());
                break;
            case 2:   // overwritten runs
                // A run covers at most 15 bytes and stops at the end of the data, so a start near
                // the end writes fewer.
                for (std::size_t at = random() % bytes.size(), n = random() % 16; n > 0 && at < bytes.size(); --n, ++at)
                    bytes[at] = static_cast<std::uint8_t>(random());
                break;
            default:  // noise
                bytes.assign(random() % 200, 0);
                for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
                break;
        }
        storeData(bytes);
        state().resetRestore();
        auto decoded = UserObjects::unarchiveArray<StateItem>(platform::Data{bytes});
        // What is restored is exactly what reads whole, or nothing.
        if (bytes.empty()) continue;
        // Damage may still leave a readable archive, for example with one changed letter in a
        // title. The test therefore decodes the same bytes separately and expects the same items,
        // or an empty stack when that decoding fails.
        EXPECT_EQ(state().restoreStack(), decoded.value_or(std::vector<StateItem>())) << "round " << round;
        // Uses up whatever was read, so odd items also pass through popping. The loop ends because
        // a pop on an empty stack returns nothing.
        while (state().popNextRestoreState()) {
        }
    }
}

TEST_F(AppStateTest, AStateItemArchivedUnderAKeyReadsBackOnlyAsAStateItem) {
    StateItem item = AppState::notebookPageWithID(5);
    UserObjects::setStateItem(item, "OneItem");
    EXPECT_EQ(UserObjects::stateItemForKey("OneItem"), item);
    // Stores a different kind of object under its own key. Reading it as a state item gives no
    // value, the same answer as for a key that was never written.
    UserObjects::setIndexPath({1, 2}, "Other");
    EXPECT_FALSE(UserObjects::stateItemForKey("Other"));
    EXPECT_FALSE(UserObjects::stateItemForKey("Missing"));
}

}  // namespace
