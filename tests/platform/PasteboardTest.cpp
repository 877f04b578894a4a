/*
 * Checks pasteboards that are looked up by name, hold values by type and can be kept in a file.
 * Each name has one shared object, so a change made through one lookup is seen through another.
 * resetAll drops what is in memory, after which a lookup finds only what a persistent pasteboard
 * had written to disk.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "platform/Console.hpp"
#include "platform/Pasteboard.hpp"
#include "tests/platform/TempRoot.hpp"

using platform::Data;
using platform::Pasteboard;
using platform::Value;
using ::testing::ElementsAre;

// Pasteboards are shared by the whole process, so they are dropped on both sides of each test.
// That happens inside the temporary root: after the base is set up and before it is torn down.
class PasteboardTest : public TempRoot {
protected:
    void SetUp() override {
        TempRoot::SetUp();
        Pasteboard::resetAll();
    }
    void TearDown() override {
        Pasteboard::resetAll();
        TempRoot::TearDown();
    }
};

TEST_F(PasteboardTest, HoldsValuesByType) {
    auto general = Pasteboard::general();
    EXPECT_FALSE(general->string());
    general->setString("copied text");
    EXPECT_EQ(Pasteboard::general()->string(), "copied text");
    // Text set as a string can also be read as its bytes under the plain text type.
    EXPECT_EQ(general->dataForType(platform::kPasteboardTypePlainText), (Data{{'c', 'o', 'p', 'i', 'e', 'd', ' ', 't', 'e', 'x', 't'}}));

    auto board = Pasteboard::withName("com.example.shared");
    EXPECT_EQ(Pasteboard::withName("com.example.shared"), board);  // one per name
    board->setData(Data{{'A', 'B'}}, "UUID");
    EXPECT_TRUE(board->containsType("UUID"));
    EXPECT_FALSE(board->containsType("other"));
    EXPECT_THAT(board->types(), ElementsAre("UUID"));
    board->setItems({Value(platform::Dictionary{{"a", Value(1)}, {platform::kPasteboardTypePlainText, Value(Data{{'h', 'i'}})}}),
                     Value(platform::Dictionary{{"b", Value(2)}})});
    EXPECT_EQ(board->items().size(), 2u);
    EXPECT_EQ(board->string(), "hi");  // UTF-8 data read as text
    EXPECT_EQ(board->valueForType("a"), Value(1));
    EXPECT_FALSE(board->valueForType("b"));  // only the first item answers

    // With false as second argument a lookup does not create the pasteboard and gives null when
    // there is none.
    EXPECT_FALSE(Pasteboard::withName("not.there", false));
}

TEST_F(PasteboardTest, PersistentPasteboardsSurviveARestart) {
    auto board = Pasteboard::withName("com.example.uuid");
    board->setData(Data{{'X', 'Y'}}, "UUID");
    board->setPersistent(true);
    auto transient = Pasteboard::withName("com.example.transient");
    transient->setString("gone after restart");

    Pasteboard::resetAll();  // as a new process would start
    auto again = Pasteboard::withName("com.example.uuid", false);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isPersistent());
    EXPECT_EQ(again->dataForType("UUID"), (Data{{'X', 'Y'}}));
    // Without the false this lookup would create an empty pasteboard and hide that the old one is
    // gone.
    EXPECT_FALSE(Pasteboard::withName("com.example.transient", false));

    again->setString("changed");  // persistent changes are written at once
    Pasteboard::resetAll();
    EXPECT_EQ(Pasteboard::withName("com.example.uuid")->string(), "changed");

    // Removal takes the file too; otherwise the next lookup would bring the pasteboard back from
    // disk.
    Pasteboard::remove("com.example.uuid");
    EXPECT_FALSE(std::filesystem::exists(Pasteboard::filePathForName("com.example.uuid")));
    EXPECT_FALSE(Pasteboard::withName("com.example.uuid", false));
}

TEST_F(PasteboardTest, NamesBecomeSafeFileNames) {
    std::string folder = platform::Paths::preferences() + "/pasteboards/";
    EXPECT_EQ(Pasteboard::filePathForName("com.snipora.touch.settings"), folder + "com.snipora.touch.settings.plist");
    // A leading dot becomes %2E, a slash %2F and a space %20, while the second dot stays. With no
    // slash left, the name cannot point outside the folder.
    EXPECT_EQ(Pasteboard::filePathForName("../up/and away"), folder + "%2E.%2Fup%2Fand%20away.plist");
    auto board = Pasteboard::withName("../escape");
    board->setString("x");
    board->setPersistent(true);
    EXPECT_TRUE(std::filesystem::exists(folder + "%2E.%2Fescape.plist"));
    // Where "../escape" would have landed if joined to the folder unescaped.
    EXPECT_FALSE(std::filesystem::exists(root() / "Preferences" / "escape.plist"));
}

TEST_F(PasteboardTest, AnUnreadableFileCountsAsMissing) {
    std::string path = Pasteboard::filePathForName("com.example.broken");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "garbage";
    platform::Console::startCapture();
    // The damaged file gives null and one line on the console, not an exception. A creating lookup
    // then starts with an empty pasteboard.
    EXPECT_FALSE(Pasteboard::withName("com.example.broken", false));
    EXPECT_EQ(platform::Console::stopCapture().size(), 1u);
    auto board = Pasteboard::withName("com.example.broken");
    EXPECT_FALSE(board->string());
}

TEST_F(PasteboardTest, ConcurrentWritersLeaveOneWholeValue) {
    auto board = Pasteboard::withName("com.example.race");
    board->setPersistent(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // Each writer looks the pasteboard up again, so all four threads change the same
            // object and the same file.
            for (int i = 0; i < 20; ++i) Pasteboard::withName("com.example.race")->setString(std::to_string(t));
        });
    for (auto& th : threads) th.join();
    // Which thread writes last is open, so the final value is read from memory and then compared
    // with what the file gives after a reset.
    std::string last = *board->string();
    Pasteboard::resetAll();
    EXPECT_EQ(Pasteboard::withName("com.example.race")->string(), last);
}
