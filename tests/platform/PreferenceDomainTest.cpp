/*
 * Checks single values stored by domain name and key, with one file per domain. Writing creates or
 * updates that file, and reading gives a null value when the domain, the key or a readable file is
 * absent. Domain names become file names, so unsuitable ones are refused by the path, write and
 * read calls alike.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "platform/PreferenceDomain.hpp"
#include "tests/support/TestEnvironment.hpp"

namespace {

using platform::PreferenceDomain;
using platform::Value;

class PreferenceDomainTest : public TestEnvironment {};

TEST_F(PreferenceDomainTest, ValuesAreKeptPerDomainInAPrivateFile) {
    EXPECT_TRUE(PreferenceDomain::valueForKey("com.example.other", "switch").isNull());
    ASSERT_TRUE(PreferenceDomain::setValueForKey("com.example.other", "switch", Value(true)));
    ASSERT_TRUE(PreferenceDomain::setValueForKey("com.example.other", "level", Value(3)));
    EXPECT_EQ(PreferenceDomain::valueForKey("com.example.other", "switch"), Value(true));
    EXPECT_TRUE(PreferenceDomain::valueForKey("com.example.third", "switch").isNull());
    struct stat info {};
    ASSERT_EQ(::stat(PreferenceDomain::filePath("com.example.other").c_str(), &info), 0);
    // 0600 lets only the owner read and write the values.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A null value removes the key and keeps the others.
    ASSERT_TRUE(PreferenceDomain::setValueForKey("com.example.other", "switch", Value()));
    EXPECT_TRUE(PreferenceDomain::valueForKey("com.example.other", "switch").isNull());
    EXPECT_EQ(PreferenceDomain::valueForKey("com.example.other", "level"), Value(3));
}

TEST_F(PreferenceDomainTest, NamesThatCouldLeaveTheFolderAreRefusedAndDamagedFilesReadAsEmpty) {
    // Covers an empty name, a step to the parent, a slash, a leading dot and a space.
    for (const char* name : {"", "../escape", "a/b", ".hidden", "com.example other"}) {
        EXPECT_EQ(PreferenceDomain::filePath(name), "") << name;
        EXPECT_FALSE(PreferenceDomain::setValueForKey(name, "k", Value(1))) << name;
        EXPECT_TRUE(PreferenceDomain::valueForKey(name, "k").isNull()) << name;
    }
    // The plist is cut off in the middle. The temporary stream closes at the end of the statement,
    // so the text is in the file before it is read.
    std::ofstream(PreferenceDomain::filePath("com.example.broken")) << "<plist><dict><key>k</key>";
    EXPECT_TRUE(PreferenceDomain::valueForKey("com.example.broken", "k").isNull());
    // A damaged file does not block writing: the new value is stored and can be read back.
    EXPECT_TRUE(PreferenceDomain::setValueForKey("com.example.broken", "k", Value(2)));
    EXPECT_EQ(PreferenceDomain::valueForKey("com.example.broken", "k"), Value(2));
}

}  // namespace
