#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/AtomicFile.hpp"
#include "platform/Console.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/Paths.hpp"
#include "tests/support/DamagedPropertyLists.hpp"
#include "tests/support/TestEnvironment.hpp"
#include "tests/support/WriteTrouble.hpp"

using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::UserDefaults;
using platform::Value;

class UserDefaultsTest : public TestEnvironment {
protected:
    static UserDefaults& defaults() { return UserDefaults::standard(); }
};

TEST_F(UserDefaultsTest, StoredValuesSurviveAReloadFromDisk) {
    Value nested(Dictionary{{"list", Value(Array{Value(1), Value("two")})}, {"when", Value(platform::Date{1356998400})}});
    defaults().setInteger("count", 12);
    defaults().setString("name", "Plinkora");
    defaults().setObject("nested", nested);
    defaults().setObject("blob", Value(Data{{1, 2, 3}}));
    ASSERT_TRUE(defaults().synchronize());

    defaults().setString("unsaved", "lost on reload");
    defaults().reload();
    EXPECT_EQ(defaults().integerForKey("count"), 12);
    EXPECT_EQ(defaults().stringForKey("name"), "Plinkora");
    EXPECT_EQ(defaults().objectForKey("nested"), nested);
    EXPECT_EQ(defaults().dataForKey("blob"), (Data{{1, 2, 3}}));
    EXPECT_FALSE(defaults().hasStoredValue("unsaved"));

    // A fresh start (nothing in memory) reads the same file.
    defaults().reset();
    EXPECT_EQ(defaults().integerForKey("count"), 12);
    struct stat st {};
    ASSERT_EQ(::stat(defaults().filePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(defaults().filePath(), platform::Paths::preferences() + "/com.plinkora.plinkora.plist");
}

// A save that cannot write the file (a full disk, a folder that cannot be
// written) answers false with the reason, leaves the file as it was and
// keeps the changes, which the next save that can write writes.
TEST_F(UserDefaultsTest, ASaveThatCannotWriteSaysWhyAndTheNextOneWritesTheChanges) {
    for (auto kind : {WriteTrouble::Kind::FullDisk, WriteTrouble::Kind::FolderNotWritable}) {
        SCOPED_TRACE(WriteTrouble::name(kind));
        defaults().setInteger("count", 1);
        ASSERT_TRUE(defaults().synchronize());
        defaults().setInteger("count", 2);
        defaults().setString("name", "kept");
        platform::Error reason;
        WriteTrouble trouble;
        trouble.start(kind, platform::Paths::preferences());
        EXPECT_FALSE(defaults().synchronize(&reason));
        trouble.end();
        EXPECT_EQ(reason.domain(), platform::kPOSIXErrorDomain);
        EXPECT_NE(reason.localizedDescription().find(WriteTrouble::reason(kind)), std::string::npos)
            << reason.localizedDescription();
        EXPECT_EQ(defaults().integerForKey("count"), 2);
        auto onDisk = Value::fromPropertyList(
            platform::AtomicFile::read(defaults().filePath()).value_or(std::vector<std::uint8_t>{}));
        ASSERT_TRUE(onDisk);
        EXPECT_EQ((*onDisk)["count"].integerValue(), 1) << "the file as it was";
        EXPECT_TRUE((*onDisk)["name"].isNull());
        platform::Error none;
        ASSERT_TRUE(defaults().synchronize(&none));
        EXPECT_FALSE(none);
        defaults().reset();
        EXPECT_EQ(defaults().integerForKey("count"), 2);
        EXPECT_EQ(defaults().stringForKey("name"), "kept");
        defaults().removeObject("name");
        ASSERT_TRUE(defaults().synchronize());
    }
}

// Saves tried again and again (the autosave's, every few seconds) while
// the file cannot be written say the failure once on the console, not at
// each try: again only when the reason changes or after a save has gone
// through. Each try's temporary file has a name of its own; the reason is
// what counts.
TEST_F(UserDefaultsTest, AFailureIsSaidOnceOnTheConsoleUntilItsReasonChangesOrASaveGoesThrough) {
    using Kind = WriteTrouble::Kind;
    WriteTrouble trouble;
    // The lines three saves write, each with a change of its own, under `kind`.
    auto threeFailedSaves = [&](Kind kind) {
        trouble.start(kind, platform::Paths::preferences());
        platform::Console::startCapture();
        for (int i = 0; i < 3; ++i) {
            defaults().setInteger("count", i);
            EXPECT_FALSE(defaults().synchronize());
        }
        auto lines = platform::Console::stopCapture();
        trouble.end();
        return lines;
    };
    auto expectSaid = [](const std::vector<std::string>& lines, Kind kind) {
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines[0].rfind("Cannot save user defaults: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(WriteTrouble::reason(kind)), std::string::npos) << lines[0];
    };
    expectSaid(threeFailedSaves(Kind::FolderNotWritable), Kind::FolderNotWritable);
    // Still failing, for another reason: said, once.
    expectSaid(threeFailedSaves(Kind::FullDisk), Kind::FullDisk);
    // For the same reason again: nothing more.
    EXPECT_TRUE(threeFailedSaves(Kind::FullDisk).empty());
    // A save that goes through says nothing, and the next failure is said again.
    platform::Console::startCapture();
    EXPECT_TRUE(defaults().synchronize());
    EXPECT_TRUE(platform::Console::stopCapture().empty());
    expectSaid(threeFailedSaves(Kind::FullDisk), Kind::FullDisk);
    EXPECT_TRUE(defaults().synchronize());
    defaults().reset();
    EXPECT_EQ(defaults().integerForKey("count"), 2);
}

TEST_F(UserDefaultsTest, RegisteredDefaultsSitUnderStoredValues) {
    defaults().registerDefaults({{"sort", Value("due")}, {"limit", Value(50)}});
    EXPECT_EQ(defaults().stringForKey("sort"), "due");
    EXPECT_FALSE(defaults().hasStoredValue("sort"));
    defaults().setString("sort", "priority");
    EXPECT_EQ(defaults().stringForKey("sort"), "priority");
    defaults().removeObject("sort");
    EXPECT_EQ(defaults().stringForKey("sort"), "due");
    defaults().setObject("limit", Value());  // a null value removes
    EXPECT_EQ(defaults().integerForKey("limit"), 50);

    // Registered defaults are never written, and outlive a reload.
    defaults().setInteger("stored", 1);
    ASSERT_TRUE(defaults().synchronize());
    defaults().reload();
    EXPECT_EQ(defaults().stringForKey("sort"), "due");
    auto onDisk = Value::fromPropertyList(*platform::AtomicFile::read(defaults().filePath()));
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(*onDisk, Value(Dictionary{{"stored", Value(1)}}));
}

TEST_F(UserDefaultsTest, TypedReadsConvertAsThePlatformDoes) {
    defaults().registerDefaults({
        {"numberText", Value("12")},
        {"yesText", Value("YES")},
        {"real", Value(2.75)},
        {"flag", Value(true)},
        {"list", Value(Array{Value(1)})},
        {"map", Value(Dictionary{{"k", Value("v")}})},
    });
    struct Case {
        const char* key;
        std::int64_t integer;
        bool boolean;
        double real;
        std::optional<std::string> text;
    } cases[] = {
        {"numberText", 12, true, 12.0, "12"},
        {"yesText", 0, true, 0.0, "YES"},
        {"real", 2, true, 2.75, "2.75"},
        {"flag", 1, true, 1.0, "1"},
        {"list", 0, false, 0.0, std::nullopt},
        {"missing", 0, false, 0.0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(defaults().integerForKey(c.key), c.integer);
        EXPECT_EQ(defaults().boolForKey(c.key), c.boolean);
        EXPECT_EQ(defaults().doubleForKey(c.key), c.real);
        EXPECT_EQ(defaults().stringForKey(c.key), c.text);
    }
    EXPECT_EQ(defaults().arrayForKey("list"), Array{Value(1)});
    EXPECT_FALSE(defaults().arrayForKey("map"));
    EXPECT_EQ(defaults().dictionaryForKey("map"), (Dictionary{{"k", Value("v")}}));
    EXPECT_FALSE(defaults().dictionaryForKey("numberText"));
    EXPECT_FALSE(defaults().dataForKey("numberText"));
}

TEST_F(UserDefaultsTest, SetAndRemovePostTheChangeNotification) {
    std::vector<const void*> senders;
    platform::NotificationCenter::defaultCenter().addObserver(
        platform::kUserDefaultsDidChangeNotification, nullptr,
        [&](const platform::Notification& n) { senders.push_back(n.object); });
    defaults().setBool("a", true);
    defaults().removeObject("a");
    defaults().registerDefaults({{"b", Value(1)}});  // registering changes no stored value
    ASSERT_EQ(senders.size(), 2u);
    EXPECT_EQ(senders[0], &defaults());
}

TEST_F(UserDefaultsTest, ConcurrentSetsFromThreadsAllLand) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                UserDefaults::standard().setInteger("t" + std::to_string(t) + "-" + std::to_string(i), i);
                UserDefaults::standard().integerForKey("t0-0");
                if (i % 10 == 0) UserDefaults::standard().synchronize();
            }
        });
    for (auto& th : threads) th.join();
    ASSERT_TRUE(defaults().synchronize());
    defaults().reload();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(defaults().integerForKey("t" + std::to_string(t) + "-" + std::to_string(i)), i);
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsSetAsideNotOverwritten) {
    std::ofstream(defaults().filePath()) << "not a property list";
    platform::Console::startCapture();
    EXPECT_FALSE(defaults().hasStoredValue("anything"));
    EXPECT_EQ(platform::Console::stopCapture().size(), 1u);
    defaults().setInteger("fresh", 1);
    ASSERT_TRUE(defaults().synchronize());
    std::ifstream aside(defaults().filePath() + ".unreadable");
    std::string kept((std::istreambuf_iterator<char>(aside)), {});
    EXPECT_EQ(kept, "not a property list");
}

namespace {

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    auto bytes = platform::AtomicFile::read(path);
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

}  // namespace

TEST_F(UserDefaultsTest, ADamagedFileIsKeptAsFoundAndTheNextStartIsClean) {
    for (const auto& file : damaged::settingsFiles()) {
        SCOPED_TRACE(file.name);
        std::filesystem::remove_all(platform::Paths::preferences());
        const std::string path = defaults().filePath();
        ASSERT_TRUE(platform::AtomicFile::write(path, file.bytes, 0600));

        defaults().reset();
        platform::Console::startCapture();
        bool stored = defaults().hasStoredValue(file.key);
        auto console = platform::Console::stopCapture();
        ASSERT_EQ(console.size(), 1u);

        if (file.repairable) {
            // Repaired in place; the file as found is kept beside it.
            EXPECT_TRUE(stored);
            EXPECT_EQ(defaults().stringForKey(file.key), file.value);
            EXPECT_EQ(fileBytes(path + ".before-repair"), file.bytes);
            EXPECT_NE(console[0].find(path + ".before-repair"), std::string::npos) << console[0];
        } else {
            // Refused: moved aside as found; the settings start empty.
            EXPECT_FALSE(stored);
            EXPECT_FALSE(std::filesystem::exists(path));
            EXPECT_EQ(fileBytes(path + ".unreadable"), file.bytes);
            EXPECT_NE(console[0].find("NUL"), std::string::npos) << console[0];
        }

        // The next start reads without a word, and a value written back reads back equal.
        defaults().setInteger("saved", 1);
        ASSERT_TRUE(defaults().synchronize());
        defaults().reset();
        platform::Console::startCapture();
        EXPECT_EQ(defaults().integerForKey("saved"), 1);
        if (file.repairable) {
            EXPECT_EQ(defaults().stringForKey(file.key), file.value);
        }
        EXPECT_TRUE(platform::Console::stopCapture().empty());
    }
}

TEST_F(UserDefaultsTest, AFileKeptAsideEarlierIsNeverReplaced) {
    const std::string path = defaults().filePath();
    for (const char* text : {"first damaged file", "second damaged file"}) {
        std::ofstream(path) << text;
        defaults().reset();
        platform::Console::startCapture();
        defaults().hasStoredValue("anything");
        platform::Console::stopCapture();
    }
    auto text = [](const std::string& p) {
        auto bytes = fileBytes(p);
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_EQ(text(path + ".unreadable"), "first damaged file");
    EXPECT_EQ(text(path + ".unreadable-2"), "second damaged file");
}

// Another copy of the application saved its settings to the same file after
// this one read it (a login, a removal): a save here writes only what this
// process changed onto the file as it is then. A key changed by both takes
// the last save's value.
TEST_F(UserDefaultsTest, ASaveKeepsWhatAnotherCopySavedMeanwhile) {
    defaults().setString("LoginEmail", "old@example.com");
    defaults().setInteger("shared", 1);
    defaults().setInteger("leftAlone", 7);
    ASSERT_TRUE(defaults().synchronize());
    defaults().reset();
    EXPECT_EQ(defaults().integerForKey("leftAlone"), 7);   // read here

    // The other copy's save: a new login, a key removed, another changed.
    const Dictionary other{{"LoginEmail", Value("new@example.com")},
                           {"LoginUserid", Value("12345")},
                           {"shared", Value(2)}};
    ASSERT_TRUE(platform::AtomicFile::write(defaults().filePath(), Value(other).toBinaryPropertyList(), 0600));

    defaults().setInteger("mine", 3);
    defaults().setInteger("shared", 4);
    defaults().removeObject("gone");
    ASSERT_TRUE(defaults().synchronize());
    auto onDisk = Value::fromPropertyList(fileBytes(defaults().filePath()));
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(*onDisk, Value(Dictionary{{"LoginEmail", Value("new@example.com")},
                                        {"LoginUserid", Value("12345")},
                                        {"mine", Value(3)},
                                        {"shared", Value(4)}}));
    // What this process read stays what it answers until it reads again.
    EXPECT_EQ(defaults().stringForKey("LoginEmail"), "old@example.com");
    EXPECT_EQ(defaults().integerForKey("leftAlone"), 7);
    // Nothing changed since: a save writes nothing.
    ASSERT_TRUE(platform::AtomicFile::write(defaults().filePath(), Value(other).toBinaryPropertyList(), 0600));
    ASSERT_TRUE(defaults().synchronize());
    EXPECT_EQ(*Value::fromPropertyList(fileBytes(defaults().filePath())), Value(other));
}

// Two processes saving the same file over and over, each its own keys: no
// save writes the file without what the other had saved, so every key of
// both is there at the end.
TEST_F(UserDefaultsTest, TwoProcessesSavingAtOnceLoseNothing) {
    constexpr int kSaves = 60;
    auto saveMany = [](const std::string& prefix) {
        for (int i = 0; i < kSaves; ++i) {
            UserDefaults::standard().setInteger(prefix + std::to_string(i), i);
            if (!UserDefaults::standard().synchronize()) return false;
        }
        return true;
    };
    ASSERT_TRUE(defaults().synchronize());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(saveMany("child") ? 0 : 1);
    EXPECT_TRUE(saveMany("parent"));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    defaults().reload();
    for (const char* prefix : {"parent", "child"})
        for (int i = 0; i < kSaves; ++i)
            ASSERT_EQ(defaults().integerForKey(prefix + std::to_string(i)), i) << prefix << i;
}
