// Vocabulary names are looked up in the interface language's string table.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Device.hpp"
#include "platform/Paths.hpp"
#include "platform/StringTable.hpp"
#include "shell/PZPrefs.hpp"
#include "tests/support/TestEnvironment.hpp"
#include "values/PZPriority.hpp"

namespace {

// Builds on the general test environment, whose root() gives the test a directory to put a bundle
// in.
class VocabularyLanguage : public TestEnvironment {};

TEST_F(VocabularyLanguage, NamesFollowTheInterfaceLanguage) {
    auto bundle = root() / "bundle";
    std::filesystem::create_directories(bundle / "nl.lproj");
    // The stream is a temporary, so the file is closed and complete before any lookup can read it.
    std::ofstream(bundle / "nl.lproj" / "Localizable.strings") << "\"High Priority\" = \"Hoge prioriteit\";\n";
    platform::Paths::setBundle(bundle.string());
    // Drops tables loaded earlier, which would otherwise hide the new bundle.
    platform::StringTable::clearCache();
    platform::Device::setPreferredLanguages({"en"});

    EXPECT_EQ(PZPriority::localizedDescriptionForPriority(2), "High Priority");
    // The user's own choice outranks the device's preferred languages, and takes effect without
    // clearing the cache again.
    PZPrefs::setUserLanguage("nl");
    EXPECT_EQ(PZPriority::localizedDescriptionForPriority(2), "Hoge prioriteit");
    EXPECT_EQ(PZPriority::localizedDescriptionForPriority(3), "Top Priority");  // no entry: the English text
}

}  // namespace
