#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Paths.hpp"
#include "platform/SecretStore.hpp"
#include "tests/platform/TempRoot.hpp"

using platform::Error;
using platform::SecretStore;

namespace {
mode_t permissions(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}
}  // namespace

class SecretStoreTest : public TempRoot {};

TEST_F(SecretStoreTest, KeepsSecretsInPrivateFiles) {
    EXPECT_FALSE(SecretStore::get("account.password"));
    ASSERT_TRUE(SecretStore::set("account.password", "s3cr\xC3\xA9t\n with spaces"));
    EXPECT_EQ(SecretStore::get("account.password"), "s3cr\xC3\xA9t\n with spaces");
    ASSERT_TRUE(SecretStore::set("account.password", "changed"));
    EXPECT_EQ(SecretStore::get("account.password"), "changed");

    EXPECT_EQ(permissions(platform::Paths::secrets()), 0700u);
    EXPECT_EQ(permissions(platform::Paths::secrets() + "/account.password"), 0600u);

    EXPECT_TRUE(SecretStore::remove("account.password"));
    EXPECT_FALSE(SecretStore::get("account.password"));
    EXPECT_TRUE(SecretStore::remove("account.password"));  // already gone
}

TEST_F(SecretStoreTest, RefusesNamesOutsideTheSafeSet) {
    for (const char* name : {"", "..", "../escape", "a/b", ".hidden", "with space", "nul\x01", "é"}) {
        SCOPED_TRACE(name);
        Error error;
        EXPECT_FALSE(SecretStore::set(name, "x", &error));
        EXPECT_EQ(error.code(), platform::kSecretStoreInvalidName);
        EXPECT_FALSE(SecretStore::get(name));
        EXPECT_FALSE(SecretStore::remove(name));
    }
    EXPECT_FALSE(SecretStore::isValidName(std::string(129, 'a')));
    EXPECT_TRUE(SecretStore::isValidName("session_key-2.v1"));
    EXPECT_FALSE(std::filesystem::exists(root() / "escape"));
}

TEST_F(SecretStoreTest, DoesNotFollowALinkPlantedInItsFolder) {
    std::string target = (root() / "elsewhere").string();
    std::ofstream(target) << "not a secret";
    ASSERT_EQ(::symlink(target.c_str(), (platform::Paths::secrets() + "/planted").c_str()), 0);
    Error error;
    EXPECT_FALSE(SecretStore::get("planted", &error));
    EXPECT_TRUE(error);
}
