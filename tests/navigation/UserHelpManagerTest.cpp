/*
 * Checks how often a help hint may be seen: the hint for key 3 can be read until its count reaches
 * two, and then gives no text. Keys outside the known range give none either. The counts are kept
 * in the user defaults as an array indexed by key.
 */
#include <gtest/gtest.h>

#include "navigation/PZUserHelpManager.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/Value.hpp"
#include "tests/shell/ShellTestEnvironment.hpp"

namespace {

class UserHelpManagerTest : public ShellTest {};

TEST_F(UserHelpManagerTest, HelpHintCounts) {
    PZUserHelpManager& help = PZUserHelpManager::sharedUserHelpManager();
    help.resetHelpCounts();
    platform::UserDefaults::standard().removeObject("UserHelpCounts");
    EXPECT_EQ(help.userHelpStringForKey(3), std::string("Please visit the settings\nsection to add or edit locations."));
    help.incrementHelpCountForKey(3);
    EXPECT_TRUE(help.userHelpStringForKey(3).has_value());
    help.incrementHelpCountForKey(3);
    EXPECT_FALSE(help.userHelpStringForKey(3).has_value());
    EXPECT_TRUE(help.userHelpStringForKey(0).has_value());
    EXPECT_FALSE(help.userHelpStringForKey(5).has_value());
    EXPECT_FALSE(help.userHelpStringForKey(-1).has_value());

    platform::UserDefaults::standard().removeObject("UserHelpCounts");
    help.incrementHelpCountForKey(4);
    auto stored = platform::UserDefaults::standard().arrayForKey("UserHelpCounts");
    ASSERT_TRUE(stored);
    // Counting key 4 with nothing stored fills the places of keys 0 to 3 with zeros, so position
    // and key stay the same.
    EXPECT_EQ(platform::Value(*stored), platform::Value(platform::Array{0, 0, 0, 0, 1}));
    help.resetHelpCounts();
    EXPECT_EQ(help.helpCountForKey(4), 0);
}

}  // namespace
