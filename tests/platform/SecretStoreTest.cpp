#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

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

// A private folder that is a link, or a secret's file that is one, is refused
// with a clear error, and nothing reaches the link's target: nothing is
// written or removed there.
TEST_F(SecretStoreTest, RefusesAPrivateFolderOrSecretFileThatIsALink) {
    namespace fs = std::filesystem;
    const fs::path elsewhere = root() / "elsewhere";
    fs::create_directories(elsewhere);
    const std::string secrets = platform::Paths::secrets();

    // The secret's own file is a link to a file elsewhere.
    const fs::path target = elsewhere / "target";
    std::ofstream(target) << "kept";
    ASSERT_EQ(::symlink(target.c_str(), (secrets + "/account.password").c_str()), 0);
    Error fileError;
    EXPECT_FALSE(SecretStore::set("account.password", "s3cret", &fileError));
    EXPECT_NE(fileError.description().find("symbolic link"), std::string::npos) << fileError.description();
    EXPECT_TRUE(fs::is_symlink(secrets + "/account.password"));
    std::string kept;
    std::getline(std::ifstream(target), kept);
    EXPECT_EQ(kept, "kept");

    // The private folder itself is a link to a folder elsewhere.
    fs::remove_all(secrets);
    ASSERT_EQ(::symlink(elsewhere.c_str(), secrets.c_str()), 0);
    ::chmod(elsewhere.c_str(), 0755);
    EXPECT_EQ(platform::Paths::secrets(), secrets);
    for (const char* name : {"account.password", "session.key"}) {
        SCOPED_TRACE(name);
        Error error;
        EXPECT_FALSE(SecretStore::set(name, "s3cret", &error));
        EXPECT_EQ(error.code(), ELOOP);
        EXPECT_NE(error.description().find("symbolic link"), std::string::npos) << error.description();
        Error readError;
        EXPECT_FALSE(SecretStore::get(name, &readError));
    }
    // Nor removed through it: the target's file stays, and the removal says why.
    Error removeError;
    EXPECT_FALSE(SecretStore::remove("target", &removeError));
    EXPECT_EQ(removeError.code(), ELOOP);
    EXPECT_TRUE(fs::exists(target));
    // Nothing was written through the link, and its target's mode was left alone.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(elsewhere)) files += entry.path().filename() != "target";
    EXPECT_EQ(files, 0u);
    EXPECT_EQ(permissions(elsewhere.string()), 0755u);
}
