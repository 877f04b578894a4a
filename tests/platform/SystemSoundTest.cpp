/*
 * Registers sound files with the shared SystemSound, plays them by id and checks what was
 * recorded. A file becomes an id through createSystemSoundID, and each successful play adds an
 * entry to played() and, for a file's sound, a note in OutsideEvents. The ids and records live in
 * one shared object, so the fixture resets it before and after each test.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/OutsideEvents.hpp"
#include "platform/SystemSound.hpp"
#include "tests/platform/TempRoot.hpp"

using platform::SystemSound;

class SystemSoundTest : public TempRoot {
protected:
    void SetUp() override {
        TempRoot::SetUp();
        SystemSound::shared().reset();
    }
    void TearDown() override {
        SystemSound::shared().reset();
        TempRoot::TearDown();
    }
};

TEST_F(SystemSoundTest, RegisteredFilesPlayAndAreRecorded) {
    auto path = (root() / "bundle" / "sub.caf").string();
    // The content is no real audio; registering needs the file to exist, as the next test shows
    // with a path that has none.
    std::ofstream(path) << "caf";
    auto& sounds = SystemSound::shared();
    auto id = sounds.createSystemSoundID(path);
    ASSERT_NE(id, 0u);
    EXPECT_NE(id, platform::kSystemSoundVibrate);
    sounds.playAlertSound(id);
    // Vibration has a fixed id and needs no registration. It appears in played() and is counted in
    // vibrations() too.
    sounds.playSystemSound(platform::kSystemSoundVibrate);
    auto played = sounds.played();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].path, path);
    EXPECT_TRUE(played[0].alert);
    EXPECT_EQ(played[1].soundID, platform::kSystemSoundVibrate);
    EXPECT_EQ(sounds.vibrations(), 1);
}

TEST_F(SystemSoundTest, MissingFilesAndUnknownIdsPlayNothing) {
    auto& sounds = SystemSound::shared();
    // Zero means that no sound was made, so playing id 0 below must leave no record either.
    EXPECT_EQ(sounds.createSystemSoundID((root() / "bundle" / "none.caf").string()), 0u);
    EXPECT_EQ(sounds.createSystemSoundID(""), 0u);
    sounds.playSystemSound(0);
    sounds.playAlertSound(77);
    auto path = (root() / "bundle" / "gone.caf").string();
    std::ofstream(path) << "caf";
    auto id = sounds.createSystemSoundID(path);
    // Disposal ends the id's use although its file is still on disk.
    sounds.disposeSystemSoundID(id);
    sounds.playSystemSound(id);
    EXPECT_TRUE(sounds.played().empty());
}

TEST_F(SystemSoundTest, APlayedSoundIsNotedByItsFileOrTheNameItWasGiven) {
    auto path = (root() / "bundle" / "tmp.x7Q2pA").string();
    std::ofstream(path) << "FORM";
    auto& sounds = SystemSound::shared();
    // One path registered twice gives two ids, each with its own label: the given name for one,
    // the file's last path component for the other.
    auto named = sounds.createSystemSoundID(path, "snippet expansion");
    auto plain = sounds.createSystemSoundID(path);
    // Clears earlier notes so that take() returns just the two plays below, in order.
    platform::OutsideEvents::reset();
    sounds.playSystemSound(named);
    sounds.playSystemSound(plain);
    EXPECT_EQ(platform::OutsideEvents::take(),
              (std::vector<std::string>{"(sound: snippet expansion)", "(sound: tmp.x7Q2pA)"}));
    EXPECT_EQ(sounds.played().at(0).path, path);
}
