// The add and edit group screen on a seeded database, presented in its own
// navigation sheet over a phone's tasks stack as its openers present it, and
// driven as a user would: the texts and controls of each kind, the length
// limits, the goal term, the folder order, the save outcomes (a name in use,
// a failed write, nothing changed), Cancel putting back an existing record,
// the map opened and played, an address arriving while shown, and no
// observation of the record outliving the screen.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/AlertView.hpp"
#include "platform/Device.hpp"
#include "platform/Driver.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/SystemSound.hpp"
#include "screens/editing/AddGroupController.hpp"
#include "screens/editing/EditLocationController.hpp"
#include "screens/editing/FieldDetailEditor.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Context.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/Location.hpp"
#include "store/ModelUtilities.hpp"
#include "store/Task.hpp"
#include "sync/SyncBarController.hpp"
#include "tests/screens/ListScreenFixture.hpp"
#include "ui/PZTableViewController.hpp"

namespace {

// The opener: records what it is told and dismisses the sheet, as the field
// editor and the notebook page editor do.
struct Opener : AddGroupDelegate {
    std::vector<std::shared_ptr<Group>> told;   // null for a cancel
    void addGroupViewControllerDidFinishWithNewGroupItem(AddGroupController& screen,
                                                         std::shared_ptr<Group> group) override {
        // The result is recorded before the dismissal, so a test sees it even if dismissing
        // releases the screen.
        told.push_back(std::move(group));
        // The controller to dismiss is the one that was presented: the navigation controller when
        // the screen sits in one, the screen itself when it was presented alone. The cast gives
        // both arms of the conditional one pointer type.
        platform::ViewController* shown = screen.navigationController()
                                              ? static_cast<platform::ViewController*>(screen.navigationController())
                                              : &screen;
        // A controller that nobody presented has no presenter, and then there is nothing to
        // dismiss.
        if (auto* presenter = shown->presentingViewController()) presenter->dismissModalViewControllerAnimated(false);
    }
};

// Shared ground for the tests below: a small seeded database, the tasks stack the sheet goes over,
// a recording delegate and a log of two notifications. The tests drive the screen with text
// commands and check it from three sides: what the delegate was told, what is stored and what was
// posted.
class AddGroupTest : public ListScreenFixture {
protected:
    void SetUp() override {
        ListScreenFixture::SetUp();
        // The values are picked so that results can be told apart: folder orders 3 and 7 make
        // "after the last" differ from "count plus one", Office has a position and an address, and
        // Park has neither. Task 1 starts in folder 1, which the field editor test changes.
        prepare("INSERT INTO folders (pk, name, ord) VALUES (1, 'Work', 3), (2, 'Home', 7);"
                "INSERT INTO contexts (pk, name) VALUES (1, 'Phone');"
                "INSERT INTO goals (pk, name, level) VALUES (1, 'Run a marathon', 2);"
                "INSERT INTO locations (pk, name, lat, lon, geocode) VALUES "
                "(1, 'Office', 52.37, 4.89, 'Dam 1, Amsterdam'), (2, 'Park', 0, 0, '');"
                "INSERT INTO tasks (pk, title, folder) VALUES (1, 'plain', 1);");
        showTasksStack();
        // Registered last, so nothing posted while the stack is being built gets into the log. The
        // callback keeps two names only, in order of arrival, so tests can compare the sequence as
        // well as the content.
        observer = platform::NotificationCenter::defaultCenter().addObserver(
            "", nullptr, [this](const platform::Notification& n) {
                if (n.name == NotificationUpdatedDataEntry || n.name == NotificationSyncNow) posted.push_back(n);
            });
    }
    // The observer's callback holds a bare pointer to this fixture, so it goes first. Alerts,
    // sound counts and the device kind are shared by the whole process and would otherwise carry
    // over into the next test.
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(observer);
        platform::AlertView::reset();
        platform::SystemSound::shared().reset();
        platform::Device::setKind(platform::DeviceKind::Phone);
        dropTasksStack();
        ListScreenFixture::TearDown();
    }

    // Presents the screen for the type (editing `group` when given) in a
    // navigation sheet over the tasks stack.
    std::shared_ptr<AddGroupController> open(std::int32_t type, std::shared_ptr<Group> group = nullptr) {
        // The record and the delegate are set before presenting, so the screen appears with both
        // in place. With a null group, setGroupItem is not called at all and the screen makes its
        // own record.
        auto screen = AddGroupController::addGroupControllerForType(type);
        if (group) screen->setGroupItem(std::move(group));
        screen->setDelegate(opener);
        shownScreen = screen;
        tasksStack->presentModalViewController(std::make_shared<platform::NavigationController>(screen), false);
        // Lets the presentation finish before the test types or taps.
        runUntilIdle();
        return screen;
    }
    bool sheetShown() const { return tasksStack->modalViewController() != nullptr; }
    static std::string screen() { return platform::ScreenRenderer::renderKeyWindow(); }
    static void run(const std::string& command) {
        // A fatal assertion here leaves only this helper. The calling test goes on with its next
        // line, so one refused command can be followed by further failures; the first message is
        // the one to read.
        auto result = platform::Driver::run(command);
        ASSERT_TRUE(result.ok) << command << ": " << result.message << "\n" << screen();
    }
    // The columns of every row, in order, each followed by ";".
    static std::string stored(const std::string& sql) {
        // NULL becomes an empty column and rows run on without a mark between them: one row of
        // Errands and 8 gives "Errands;8;", and no rows give an empty string.
        std::string out;
        sqlite3_exec(
            PlinkoraDB::sharedDB().sqliteDB(), sql.c_str(),
            [](void* o, int n, char** v, char**) {
                // The lambda captures nothing, as a C callback requires, so the string travels
                // through the void pointer. Returning 0 asks SQLite for the next row; another
                // value would stop the query.
                for (int i = 0; i < n; ++i) *static_cast<std::string*>(o) += std::string(v[i] ? v[i] : "") + ";";
                return 0;
            },
            &out, nullptr);
        return out;
    }
    static void clearField(AddGroupController& screen) {
        // The length is read once, before the first backspace shortens the text: "Work" takes
        // four. One backspace for each unit of size() is right for the plain ASCII names used
        // here.
        for (auto n = screen.textField()->text().size(); n > 0; --n) run("backspace");
    }
    // Opens the screen on an existing group, types `name` over its name and
    // taps Done, which is refused with an alert; the alert is answered.
    std::shared_ptr<AddGroupController> renameRefused(std::int32_t type, std::shared_ptr<Group> group,
                                                      const std::string& name) {
        // The caller must first arrange the refusal, by picking a name in use or by making the
        // write fail. The screen is still open on return, with the refused name in its field, so
        // the caller has to cancel it.
        auto shown = open(type, std::move(group));
        clearField(*shown);
        run("type " + name);
        run("tap Done");
        EXPECT_NE(platform::AlertView::frontmostAlert(), nullptr);
        // Answers by button index; a button's title works as well, as in "answer OK".
        run("answer 0");
        EXPECT_TRUE(sheetShown()) << "the screen stays";
        return shown;
    }
    std::vector<std::string> postedNames() const {
        std::vector<std::string> names;
        for (const auto& n : posted) names.push_back(n.name);
        return names;
    }

    // One opener serves every screen a test opens, so its list grows across them. Tests either
    // clear it or count the earlier cancels in.
    std::shared_ptr<Opener> opener = std::make_shared<Opener>();
    // Weak, so the fixture never keeps a screen alive and expired() can show that it was released.
    // Each open() points it at the newest screen.
    std::weak_ptr<AddGroupController> shownScreen;
    platform::ObserverToken observer = 0;
    std::vector<platform::Notification> posted;
};

TEST_F(AddGroupTest, EachKindShowsItsTitlePlaceholderAndControlsAndCancelTellsNothingMade) {
    struct Case {
        // The kind of record: 1 folder, 2 context, 3 goal, 15 location.
        std::int32_t type;
        std::uint32_t edited;   // 0: adding
        const char* title;
        const char* placeholder;
        const char* name;
        bool goalTerm, locationButton;
        const char* buttonTitle;
    };
    // For a location the button shows the stored address, and "Set Location" when there is none,
    // which is why both Office and Park are listed.
    const Case cases[] = {
        {1, 0, "Add Folder", "Folder", "", false, false, ""},
        {1, 1, "Edit Folder", "Folder", "Work", false, false, ""},
        {2, 0, "Add Context", "Context", "", false, false, ""},
        {2, 1, "Edit Context", "Context", "Phone", false, false, ""},
        {3, 0, "Add Goal", "Goal", "", true, false, ""},
        {3, 1, "Edit Goal", "Goal", "Run a marathon", true, false, ""},
        {15, 0, "Add Location", "Location", "", false, true, "Set Location"},
        {15, 1, "Edit Location", "Location", "Office", false, true, "Dam 1, Amsterdam"},
        {15, 2, "Edit Location", "Location", "Park", false, true, "Set Location"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title + std::string(" ") + c.name);
        std::shared_ptr<Group> group;
        // The lookup gives the base model type. The cast holds because the class comes from the
        // same type number that opens the screen.
        if (c.edited) group = std::static_pointer_cast<Group>(
                          DBModelObject::findObjectWithID(*ModelUtilities::classForFieldType(c.type), c.edited));
        auto shown = open(c.type, group);
        EXPECT_EQ(shown->title(), c.title);
        EXPECT_EQ(shown->textField()->placeholder(), c.placeholder);
        EXPECT_EQ(shown->textField()->text(), c.name);
        EXPECT_TRUE(shown->textField()->isEditing()) << "the field has the keyboard";
        EXPECT_EQ(!shown->goalTermSegment()->isHidden(), c.goalTerm);
        EXPECT_EQ(!shown->editLocationButton()->isHidden(), c.locationButton);
        if (c.locationButton) {
            EXPECT_EQ(shown->editLocationButton()->currentTitle(), c.buttonTitle);
        }
        if (c.goalTerm) {
            // The segment index equals the stored level: 2 for the seeded goal, 0 for a new one.
            EXPECT_EQ(shown->goalTermSegment()->selectedSegmentIndex(), c.edited ? 2 : 0);
        }
        ASSERT_NE(shown->groupItem(), nullptr) << "a record to add is made when none is given";
        // A record that has not been stored has row id 0, the same value the table uses for
        // adding.
        EXPECT_EQ(shown->groupItem()->rowid(), c.edited);
        const std::string text = screen();
        EXPECT_NE(text.find(c.title), std::string::npos) << text;
        EXPECT_NE(text.find("Cancel"), std::string::npos) << text;
        EXPECT_NE(text.find("Done"), std::string::npos) << text;
        if (c.locationButton) {
            EXPECT_NE(text.find(c.buttonTitle), std::string::npos) << text;
        }
        if (c.goalTerm) {
            EXPECT_NE(text.find("Long-term"), std::string::npos) << text;
        }

        // Cleared for each case, so the single entry expected below belongs to this cancel.
        opener->told.clear();
        run("tap Cancel");
        ASSERT_EQ(opener->told.size(), 1u);
        EXPECT_EQ(opener->told[0], nullptr);
        EXPECT_FALSE(sheetShown());
        // The test's own strong reference must go first, or the weak pointer could not expire.
        shown.reset();
        EXPECT_TRUE(shownScreen.expired()) << "nothing else holds the screen";
    }
    // Each kind was opened for adding and cancelled, so the records made for that purpose must not
    // have reached the tables.
    EXPECT_EQ(stored("SELECT count(*) FROM folders"), "2;");
    EXPECT_EQ(stored("SELECT count(*) FROM locations"), "2;");
    EXPECT_TRUE(posted.empty());
}

TEST_F(AddGroupTest, AFolderAddedUnderManualOrderGoesAfterAllFoldersAndARenamedOneKeepsItsOrder) {
    PZPrefs::setFolderManualSorting(true);
    PZPrefs::setSyncOnEditType(false);   // sync after each edit
    open(1);
    run("type Errands");
    run("tap Done");
    // The highest seeded order is 7, so the new folder gets 8. Counting the folders would have
    // given 3.
    EXPECT_EQ(stored("SELECT name, ord FROM folders WHERE name = 'Errands'"), "Errands;8;");
    ASSERT_EQ(opener->told.size(), 1u);
    ASSERT_NE(opener->told[0], nullptr);
    EXPECT_EQ(opener->told[0]->name(), "Errands");
    EXPECT_NE(opener->told[0]->rowid(), 0u);
    EXPECT_FALSE(sheetShown());
    // The order matters in this comparison: the sync request is posted before the update.
    EXPECT_EQ(postedNames(), (std::vector<std::string>{NotificationSyncNow, NotificationUpdatedDataEntry}));

    // Renaming keeps the order; without sync after each edit only the update is announced.
    PZPrefs::setSyncOnEditType(true);
    posted.clear();
    // The screen is held in a variable here because it is questioned after Done has dismissed the
    // sheet.
    auto renaming = open(1, Folder::findObjectWithID(1));
    clearField(*renaming);
    run("type Office");
    run("tap Done");
    // Manual order is still on, so this shows that only a new folder is given an order; the
    // renamed one keeps its 3.
    EXPECT_EQ(stored("SELECT name, ord FROM folders WHERE pk = 1"), "Office;3;");
    EXPECT_EQ(renaming->recordID(), 1u);
    EXPECT_EQ(postedNames(), std::vector<std::string>{NotificationUpdatedDataEntry});
    // The notification carries the screen as its object, not the saved folder.
    EXPECT_EQ(posted[0].object, renaming.get());

    // Without manual order a new folder is given none.
    PZPrefs::setFolderManualSorting(false);
    open(1);
    run("type Garden");
    run("tap Done");
    // With manual order still on, the folder would have followed Errands' 8 and been given 9.
    EXPECT_EQ(stored("SELECT ord FROM folders WHERE name = 'Garden'"), "0;");
}

TEST_F(AddGroupTest, ANameTakesThe32CharactersOfItsClassAndAGoal255) {
    struct Case {
        std::int32_t type;
        std::size_t limit;
        const char* table;
    };
    for (const Case& c : {Case{1, 32, "folders"}, Case{2, 32, "contexts"}, Case{15, 32, "locations"},
                          Case{3, 255, "goals"}}) {
        SCOPED_TRACE(c.table);
        // The count has to start from zero for each kind, since one vibration is expected per
        // pass.
        platform::SystemSound::shared().reset();
        auto shown = open(c.type);
        // One character over the limit: 33 for the shorter names, 256 for a goal. Exactly one
        // keystroke is refused, hence one vibration.
        const std::string typed(c.limit + 1, 'n');
        run("type " + typed);
        EXPECT_EQ(shown->textField()->text(), typed.substr(0, c.limit)) << "the last character was refused";
        EXPECT_EQ(platform::SystemSound::shared().vibrations(), 1);
        run("tap Done");
        // No seeded name starts with "nnn", so the pattern finds just the new row. Measuring in
        // the database shows that saving did not shorten the name further.
        EXPECT_EQ(stored(std::string("SELECT length(name) FROM ") + c.table + " WHERE name LIKE 'nnn%'"),
                  std::to_string(c.limit) + ";");
    }
}

TEST_F(AddGroupTest, AGoalsTermIsTheSegmentChosenAndTheReturnKeySaves) {
    // The returned pointer is dropped on purpose: holding it would keep the screen alive and
    // defeat the expiry check after the return key.
    open(3);
    run("type Learn Dutch");
    run("segment Short-term");
    // lock() gives a temporary reference that ends with this statement, so it does not keep the
    // screen alive either.
    EXPECT_EQ(shownScreen.lock()->goalType(), 2);
    run("return");   // the sheet goes while the field reports the key
    EXPECT_TRUE(shownScreen.expired());
    EXPECT_EQ(stored("SELECT level FROM goals WHERE name = 'Learn Dutch'"), "2;");
    ASSERT_EQ(opener->told.size(), 1u);
    EXPECT_NE(opener->told[0], nullptr);

    auto editing = open(3, Goal::findObjectWithID(1));
    EXPECT_EQ(editing->goalType(), 2);
    // Only the term is changed, and that alone is enough for Done to write the record. The index
    // of the segment is stored as the level, here 0.
    run("segment Lifelong");
    run("tap Done");
    EXPECT_EQ(stored("SELECT name, level FROM goals WHERE pk = 1"), "Run a marathon;0;");
}

TEST_F(AddGroupTest, ANameInUseShowsTheRecordLayersTextsKeepsTheScreenAndCancelPutsTheNameBack) {
    open(1);
    run("type work");   // "Work" in other letters
    run("tap Done");
    auto alert = platform::AlertView::frontmostAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Name in Use");
    EXPECT_EQ(alert->message(),
              "This item cannot be saved. The name 'work' is already in use.\nPlease choose a different name.");
    EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"OK"});
    run("answer OK");
    EXPECT_TRUE(opener->told.empty()) << "the delegate is not told";
    EXPECT_TRUE(sheetShown());
    EXPECT_EQ(shownScreen.lock()->textField()->text(), "work");
    // Still 0, because the refused record was not stored.
    EXPECT_EQ(shownScreen.lock()->recordID(), 0u);
    run("tap Cancel");
    EXPECT_EQ(stored("SELECT count(*) FROM folders"), "2;");

    // An existing folder renamed to a name in use: Cancel leaves the cached record as stored.
    auto home = Folder::findObjectWithID(2);
    auto renaming = renameRefused(1, home, "Work");
    EXPECT_EQ(renaming->recordID(), 2u);
    EXPECT_TRUE(opener->told.size() == 1u && opener->told[0] == nullptr) << "only the first cancel";
    run("tap Cancel");
    EXPECT_EQ(home->name(), "Home");
    EXPECT_FALSE(home->needsSaving()) << "no later save writes the cancelled name";
    // With the old name back there is nothing to write, and save() reports that as 0.
    EXPECT_EQ(home->save(), 0u);
    EXPECT_EQ(stored("SELECT name, dirty FROM folders WHERE pk = 2"), "Home;0;");
    EXPECT_TRUE(posted.empty());
}

TEST_F(AddGroupTest, AFailedWriteShowsAnAlertInTheInterfaceLanguageAndNothingChangedIsASuccess) {
    // The triggers make SQLite abort each insert and update on contexts with a known text, while
    // reads and the other tables work as usual. They stay in place for the rest of the test.
    for (const char* change : {"INSERT", "UPDATE"})
        PlinkoraDB::sharedDB().executeSQL(std::string("CREATE TRIGGER refuse_") + change + " BEFORE " + change +
                                          " ON contexts BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    // Only the general message gets a Dutch text. The alert's title comes from the database error
    // and is expected to carry the trigger's words as they are.
    addStrings("nl", "\"The item could not be saved.\" = \"Het item kon niet worden bewaard.\";\n");
    platform::Device::setPreferredLanguages({"nl"});

    // A new record whose write fails: the record layer's description, the general message.
    auto adding = open(2);
    run("type Errand");
    run("tap Done");
    auto alert = platform::AlertView::frontmostAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_NE(alert->title().find("disk says no"), std::string::npos) << alert->title();
    EXPECT_EQ(alert->message(), "Het item kon niet worden bewaard.");
    run("answer 0");
    EXPECT_TRUE(opener->told.empty());
    EXPECT_TRUE(sheetShown());
    EXPECT_EQ(adding->recordID(), 0u);
    run("tap Cancel");

    // An existing record whose update fails: the same, and Cancel puts the name back.
    auto phone = Context::findObjectWithID(1);
    renameRefused(2, phone, "Mobile");
    EXPECT_EQ(opener->told.size(), 1u) << "only the first cancel";
    run("tap Cancel");
    EXPECT_EQ(phone->name(), "Phone");
    EXPECT_FALSE(phone->needsSaving());

    // Done on an unchanged record: nothing to write is no failure.
    opener->told.clear();
    // The update trigger is still active, so a needless write here would fail and raise an alert.
    // Having no alert therefore shows that nothing was written.
    open(2, phone);
    run("tap Done");
    EXPECT_EQ(platform::AlertView::frontmostAlert(), nullptr);
    ASSERT_EQ(opener->told.size(), 1u);
    EXPECT_EQ(opener->told[0], phone);
    EXPECT_FALSE(sheetShown());
    EXPECT_TRUE(posted.empty()) << "no change to announce";
}

TEST_F(AddGroupTest, TheMapOpensByPositionAndCancellingAfterItsSaveSavesNothing) {
    // Plays the map as its user does: the pin dropped at a position whose
    // address arrives, then Save (which writes both into the record it was given).
    auto saveOnMap = [this](double lat, double lon, const std::string& address) {
        // Two levels of presentation: the sheet over the tasks stack, and the map over the sheet.
        // The cast gives null if something else is on top, and the assertion then leaves the
        // lambda, not the test.
        auto* map = dynamic_cast<EditLocationController*>(tasksStack->modalViewController()->modalViewController());
        ASSERT_NE(map, nullptr);
        ASSERT_NE(map->locationToEdit(), nullptr);
        map->dropNewPin({lat, lon});
        // Setting the address on the dropped pin by hand takes the place of a lookup's answer, so
        // the test needs no network.
        auto pin = map->editableLocation();
        ASSERT_NE(pin, nullptr);
        pin->setGeocode(address);
        map->saveAction();
        runUntilIdle();
    };

    // A new place: style 4, the typed name in the record; Cancel after the map's Save stores nothing.
    auto adding = open(15);
    run("type Gym");
    run("tap Set Location");
    auto map = adding->mapController();
    ASSERT_NE(map, nullptr);
    // The map is presented on its own, not in a navigation controller, so it is itself the inner
    // modal controller.
    EXPECT_EQ(tasksStack->modalViewController()->modalViewController(), map.get());
    EXPECT_EQ(map->mapStyle(), EditLocationController::kMapStyleNewPin);
    EXPECT_EQ(map->locationToEdit(), adding->groupItem());
    EXPECT_EQ(map->delegate(), adding.get());
    // The typed name has been copied into the record before the map opens, although Done has not
    // been tapped.
    EXPECT_EQ(adding->groupItem()->name(), "Gym");
    saveOnMap(52.3, 4.9, "Gym Street 5");
    EXPECT_EQ(tasksStack->modalViewController()->modalViewController(), nullptr) << "the map is dismissed";
    EXPECT_EQ(adding->editLocationButton()->currentTitle(), "Gym Street 5");
    // The map's Save changes the position and address of the shared record; the name typed earlier
    // must survive the return to this screen.
    EXPECT_EQ(adding->textField()->text(), "Gym");
    run("tap Cancel");
    EXPECT_EQ(stored("SELECT count(*) FROM locations"), "2;");

    // The same place saved with Done: its position and address are stored.
    open(15);
    run("type Gym");
    run("tap Set Location");
    saveOnMap(52.3, 4.9, "Gym Street 5");
    run("tap Done");
    EXPECT_EQ(stored("SELECT name, lat, lon, geocode FROM locations WHERE name = 'Gym'"), "Gym;52.3;4.9;Gym Street 5;");

    // A place with a position: style 5; a place without one: style 4.
    auto park = Location::findObjectWithID(2);
    auto parkScreen = open(15, park);
    run("tap Set Location");
    EXPECT_EQ(parkScreen->mapController()->mapStyle(), EditLocationController::kMapStyleNewPin);
    parkScreen->mapController()->cancelAction();
    runUntilIdle();
    EXPECT_EQ(tasksStack->modalViewController()->modalViewController(), nullptr);
    run("tap Cancel");

    // Cancelling after the map's Save leaves the cached record as stored.
    auto office = Location::findObjectWithID(1);
    auto editing = open(15, office);
    // Drops the last letter, turning "Office" into "Offic", so that the name too has a change for
    // Cancel to undo.
    run("backspace");
    run("tap Dam 1, Amsterdam");
    EXPECT_EQ(editing->mapController()->mapStyle(), EditLocationController::kMapStyleMovePin);
    EXPECT_EQ(office->name(), "Offic") << "the typed name goes with the record to the map";
    saveOnMap(48.85, 2.35, "Rue de Rivoli 1");
    EXPECT_EQ(editing->editLocationButton()->currentTitle(), "Rue de Rivoli 1");
    run("tap Cancel");
    EXPECT_EQ(office->name(), "Office");
    // Exact comparison is fine for these doubles, since the values are put back and not calculated
    // again.
    EXPECT_EQ(office->lat(), 52.37);
    EXPECT_EQ(office->lon(), 4.89);
    EXPECT_EQ(office->geocode(), "Dam 1, Amsterdam");
    EXPECT_FALSE(office->needsSaving());
    EXPECT_EQ(stored("SELECT name, lat, lon, geocode, dirty FROM locations WHERE pk = 1"),
              "Office;52.37;4.89;Dam 1, Amsterdam;0;");
    // The lookup returns the very same object, so the record was restored in place and other
    // holders of it see the old values as well.
    EXPECT_EQ(Location::findObjectWithID(1), office) << "the cached record";
}

TEST_F(AddGroupTest, AnAddressArrivingWhileShownRetitlesTheButtonAndNoObservationOutlivesTheScreen) {
    auto office = Location::findObjectWithID(1);
    auto shown = open(15, office);
    EXPECT_TRUE(shown->observingRecord());
    EXPECT_EQ(office->observers().size(), 1u);
    // Set on the main thread, the change reaches the button within the call, with no need to run
    // the loop. The change from another thread below does need it.
    office->setGeocode(std::string("Dam 2, Amsterdam"));
    EXPECT_EQ(shown->editLocationButton()->currentTitle(), "Dam 2, Amsterdam");
    EXPECT_NE(screen().find("Dam 2, Amsterdam"), std::string::npos);

    // An address from another thread reaches the button on the main thread.
    std::thread([office] { office->setGeocode(std::string("Dam 3, Amsterdam")); }).join();
    runUntilIdle();
    EXPECT_EQ(shown->editLocationButton()->currentTitle(), "Dam 3, Amsterdam");

    // The map over the screen and back: still one observation.
    run("tap Dam 3, Amsterdam");
    EXPECT_FALSE(shown->observingRecord()) << "not while the map covers the screen";
    shown->mapController()->cancelAction();
    runUntilIdle();
    EXPECT_TRUE(shown->observingRecord());
    // Coming back must not add a second observation to one left from before, which would make this
    // 2.
    EXPECT_EQ(office->observers().size(), 1u);
    run("tap Cancel");
    // The test still holds the screen here, so it is leaving that ends the observation, not
    // destruction.
    EXPECT_TRUE(office->observers().empty()) << "ended when the screen left";
    shown.reset();
    EXPECT_TRUE(shownScreen.expired());

    // Presented on its own (no navigation sheet): dismissed and gone, nothing left behind.
    {
        auto alone = AddGroupController::addGroupControllerForType(15);
        alone->setGroupItem(office);
        tasksStack->presentModalViewController(alone, false);
        runUntilIdle();
        EXPECT_EQ(office->observers().size(), 1u);
        // Another record given while shown: the first one is left.
        auto park = Location::findObjectWithID(2);
        alone->setGroupItem(park);
        EXPECT_TRUE(office->observers().empty());
        // Called by hand because the screen is already up; after it the new record has exactly one
        // observer.
        alone->viewWillAppear(false);
        EXPECT_EQ(park->observers().size(), 1u);
        tasksStack->dismissModalViewControllerAnimated(false);
        runUntilIdle();
        alone->viewWillAppear(false);   // shown again by an opener that kept it
        EXPECT_EQ(park->observers().size(), 1u);
    }
    EXPECT_TRUE(Location::findObjectWithID(2)->observers().empty()) << "ended with the screen";
}

TEST_F(AddGroupTest, FromTheFieldEditorANewFolderIsSavedAndPickedForTheTask) {
    // Field 1 of the task is its folder. Here the editor opens the add screen by itself, so the
    // fixture's opener plays no part.
    auto editor = FieldDetailEditor::taskFieldDetailEditorForField(1, Task::taskWithID(1), tasksStack.get(), nullptr);
    runUntilIdle();
    run("tap +");
    // The editor presents the screen inside a navigation controller, the same arrangement open()
    // builds for the other tests.
    auto* sheet = dynamic_cast<platform::NavigationController*>(tasksStack->modalViewController());
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(dynamic_cast<AddGroupController*>(sheet->topViewController()), nullptr);
    run("type Errands");
    run("tap Done");
    EXPECT_EQ(tasksStack->modalViewController(), nullptr);
    // Follows the task's folder to its name, which proves two things at once: the folder was
    // stored, and the task moved to it from "Work".
    EXPECT_EQ(stored("SELECT name FROM folders WHERE pk = (SELECT folder FROM tasks WHERE pk = 1)"), "Errands;");
    auto* list = dynamic_cast<PZTableViewController*>(tasksStack->topViewController());
    ASSERT_NE(list, nullptr);
    const std::string text = screen();
    EXPECT_NE(text.find("Errands"), std::string::npos) << text;
}

TEST_F(AddGroupTest, OnATabletTheScreenIsAPageSheetAndRotatesFreely) {
    struct Case {
        platform::DeviceKind kind;
        bool locked;
        bool landscape;
    };
    // The rotation lock matters on a phone only: unlocked it allows landscape, locked it does not,
    // and a tablet allows it even when locked.
    for (const Case& c : {Case{platform::DeviceKind::Phone, false, true}, Case{platform::DeviceKind::Phone, true, false},
                          Case{platform::DeviceKind::Tablet, true, true}}) {
        // The kind is set before the controller is made, so each case gets a controller built for
        // its own device. TearDown puts the phone back.
        platform::Device::setKind(c.kind);
        PZPrefs::setLockRotation(c.locked);
        auto made = AddGroupController::addGroupControllerForType(1);
        EXPECT_EQ(made->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::LandscapeLeft),
                  c.landscape);
        EXPECT_TRUE(made->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::Portrait));
        const bool tablet = c.kind == platform::DeviceKind::Tablet;
        EXPECT_EQ(made->modalPresentationStyle() == platform::ModalPresentationStyle::PageSheet, tablet);
        EXPECT_EQ(made->nibName().find("_iPad") != std::string::npos, tablet);
        // Asking for the view is enough to have it built, so nothing is presented in this test.
        // The tablet layout is 540 wide, while the popover width below stays 320 on both devices.
        EXPECT_EQ(made->view()->frame().width(), tablet ? 540 : 320);
        EXPECT_EQ(made->contentSizeForViewInPopover().width, 320);
    }
}

}  // namespace
