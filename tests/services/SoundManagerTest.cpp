// The alarm sound catalogue: the bundle's sound packs, localized and sorted
// names, sounds whose file is missing, playing by catalogue name only.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/NotificationCenter.hpp"
#include "platform/Paths.hpp"
#include "platform/SystemSound.hpp"
#include "services/PZSoundManager.hpp"
#include "ui/PZTableDataRow.hpp"
#include "tests/support/TestEnvironment.hpp"

namespace {

namespace fs = std::filesystem;

// Runs each test against the shared sound catalogue, emptied before and after, because the
// singleton would otherwise carry one test's sounds into the next. The resets happen while the
// base environment is set up.
class SoundManagerTest : public TestEnvironment {
protected:
    void SetUp() override {
        TestEnvironment::SetUp();
        catalogue().reset();
    }
    void TearDown() override {
        catalogue().reset();
        TestEnvironment::TearDown();
    }
    static PZSoundManager& catalogue() { return PZSoundManager::sharedPZSoundManager(); }

    // A copy of the bundle for this test, which the test may change.
    fs::path ownBundle() {
        // Copies the bundle below the test's root, so that removing or rewriting files leaves the
        // source bundle untouched. Call this before load(), which reads whatever bundle is set at
        // that moment.
        auto bundle = root() / "bundle";
        fs::create_directories(bundle);
        fs::copy(PLINKORA_BUNDLE_DIR, bundle, fs::copy_options::recursive);
        platform::Paths::setBundle(bundle.string());
        return bundle;
    }
    static std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& sound : catalogue().sounds()) out.push_back(sound->name());
        return out;
    }
};

// Sorting runs over both packs together: Doorbell and Harp come from the second pack yet stand
// among the sounds of the first. Every load posts one reload notification.
TEST_F(SoundManagerTest, BothPacksLoadSortedWithEveryFileRegistered) {
    int reloads = 0;
    platform::NotificationCenter::defaultCenter().addObserver(PZSoundManagerDidReloadNotification, nullptr,
                                                              [&](const platform::Notification&) { ++reloads; });
    EXPECT_TRUE(catalogue().sounds().empty());
    catalogue().load();
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Alarm Clock", "Bell", "Chime", "Doorbell", "Harp", "Marimba",
                                                 "Submarine"}));
    for (const auto& sound : catalogue().sounds()) {
        SCOPED_TRACE(sound->fileName());
        // A sound ID of 0 marks a sound that could not be registered, so a nonzero ID shows that
        // the file was found in its pack's folder.
        EXPECT_NE(sound->soundID(), 0u);
    }
    auto harp = catalogue().soundNamed("harp.caf");
    ASSERT_NE(harp, nullptr);
    EXPECT_EQ(harp->subDirectory(), "SoundsExtra");
    catalogue().load();   // replaces the catalogue whole
    // Still seven, not fourteen: a second load does not append to the first.
    EXPECT_EQ(catalogue().sounds().size(), 7u);
    EXPECT_EQ(reloads, 2);
}

// Without the second pack five sounds remain. They are sorted by the translated name, so Bell
// moves behind Chime as Glocke, and names without a translation, such as Marimba, stay as they
// are. Lookup still goes by file name.
TEST_F(SoundManagerTest, OnlyTheFirstPackWithLocalizedNames) {
    auto bundle = ownBundle();
    fs::remove(bundle / "SoundPack1.plist");
    fs::create_directories(bundle / "de.lproj");
    std::ofstream(bundle / "de.lproj" / "Localizable.strings")
        << "\"Submarine\" = \"U-Boot\";\n\"Bell\" = \"Glocke\";\n\"Alarm Clock\" = \"Wecker\";\n";
    platform::Device::setPreferredLanguages({"de"});
    catalogue().load();
    EXPECT_EQ(names(), (std::vector<std::string>{"Chime", "Glocke", "Marimba", "U-Boot", "Wecker"}));
    EXPECT_EQ(catalogue().soundNamed("harp.caf"), nullptr);
    EXPECT_EQ(catalogue().soundNamed("sub.caf")->name(), "U-Boot");
}

// Lookup needs the exact file name from the catalogue; case, extension and folder all count. A
// path that leads to a real file is refused as well, since it is not a catalogue name.
TEST_F(SoundManagerTest, OnlyCatalogueNamesPlay) {
    auto bundle = ownBundle();
    fs::remove(bundle / "Sounds" / "chime.caf");   // listed, but no file
    catalogue().load();
    auto& played = platform::SystemSound::shared();
    EXPECT_EQ(catalogue().soundNamed("chime.caf")->soundID(), 0u);

    // Found and playable are separate: chime.caf stays in the catalogue with sound ID 0, so it is
    // found but plays nothing.
    struct Case {
        const char* name;
        bool found, plays;
    };
    const Case cases[] = {
        {"bell.caf", true, true},
        {"chime.caf", true, false},   // its file is missing
        {"bell", false, false},       // without the extension
        {"Bell.caf", false, false},
        {"Sounds/bell.caf", false, false},
        {"../bundle/Sounds/bell.caf", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record of played sounds is shared and grows, so it is emptied for each case;
        // otherwise the bell of the first case would be counted again.
        played.clearPlayed();
        EXPECT_EQ(catalogue().soundNamed(c.name) != nullptr, c.found);
        catalogue().playSoundNamed(c.name);
        auto sounds = played.played();
        // Stops the test on a wrong count, before sounds[0] is read below.
        ASSERT_EQ(sounds.size(), c.plays ? 1u : 0u);
        if (c.plays) {
            EXPECT_TRUE(sounds[0].alert);
            EXPECT_EQ(sounds[0].path, (bundle / "Sounds" / "bell.caf").string());
        }
    }
}

// An unreadable first pack ends loading altogether. The second pack is still intact in this
// bundle, so the empty list shows that it does not stand in for the first.
TEST_F(SoundManagerTest, AMissingFirstPackMeansNoSounds) {
    auto bundle = ownBundle();
    std::ofstream(bundle / "SoundPack0.plist", std::ios::trunc) << "not a property list";
    catalogue().load();   // the second pack is not read either
    EXPECT_TRUE(catalogue().sounds().empty());
}

// The rows mirror the sorted catalogue, and a row's group ID is 100 plus its index, so it depends
// on the sort order and not on the sound itself. Before loading there are no rows.
TEST_F(SoundManagerTest, OneRowPerSoundInCatalogueOrder) {
    EXPECT_TRUE(catalogue().tableRowArray().empty());
    catalogue().load();
    auto rows = catalogue().tableRowArray();
    const auto sounds = catalogue().sounds();
    ASSERT_EQ(rows.size(), sounds.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        // The descriptor is optional and is dereferenced on the next line, so a row without one
        // must end the test here.
        ASSERT_TRUE(rows[i]->itemDescriptor());
        const PZItemDescriptor& item = *rows[i]->itemDescriptor();
        EXPECT_EQ(rows[i]->title(), sounds[i]->name());
        EXPECT_EQ(item.title(), sounds[i]->name());
        EXPECT_EQ(item.groupID(), static_cast<std::int32_t>(100 + i));
        EXPECT_EQ(item.type(), 7);
        EXPECT_EQ(item.displayListType(), 0);
        EXPECT_EQ(item.sound(), platform::Value(sounds[i]->fileName()));
        EXPECT_EQ(item.fileName(), sounds[i]->fileName());
    }
    EXPECT_EQ(rows[2]->itemDescriptor()->groupID(), 102);
    EXPECT_EQ(rows[2]->itemDescriptor()->fileName(), "chime.caf");   // Alarm Clock, Bell, Chime
}

}  // namespace
