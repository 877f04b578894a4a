/*
 * Checks where the application's folders lie, who may enter them and which bundle files may be
 * read. With a root set, the folders lie under it; without one they follow environment variables,
 * which the tests set for a limited scope. Folders are made when first asked for, so the
 * environment tests point the variables into the temporary root to keep real ones untouched.
 * Resource lookups are tried with paths that leave the bundle and with files whose mode lets other
 * accounts write.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "platform/Console.hpp"
#include "platform/Paths.hpp"
#include "tests/platform/TempRoot.hpp"

using platform::Paths;
namespace fs = std::filesystem;

namespace {
// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // A null value unsets the variable for the scope instead of setting it to an empty string.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string, because the pointer from getenv may no longer hold once setenv
        // changes the variable.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Objects end in reverse order, so nested scopes for the same variable each put back the value
    // they found.
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass literals.
    const char* name_;
    // Empty when the variable was not set before, which differs from set to an empty string.
    std::optional<std::string> old_;
};
}  // namespace

class PathsTest : public TempRoot {};

TEST_F(PathsTest, DefaultsFollowTheXDGFolders) {
    // An empty root switches the override off, so the paths come from the environment again.
    Paths::useRoot("");
    std::string home = (root() / "home").string();
    ScopedEnv h("HOME", home.c_str());
    {
        ScopedEnv data("XDG_DATA_HOME", nullptr), config("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(Paths::documents(), home + "/.local/share/plinkora/Documents");
        EXPECT_EQ(Paths::preferences(), home + "/.config/plinkora");
        EXPECT_EQ(Paths::secrets(), home + "/.local/share/plinkora/Private");
        EXPECT_EQ(Paths::device(), home + "/.local/share/plinkora/Device");
    }
    std::string xdgData = (root() / "data").string(), xdgConfig = (root() / "config").string();
    ScopedEnv data("XDG_DATA_HOME", xdgData.c_str()), config("XDG_CONFIG_HOME", xdgConfig.c_str());
    EXPECT_EQ(Paths::documents(), xdgData + "/plinkora/Documents");
    EXPECT_EQ(Paths::preferences(), xdgConfig + "/plinkora");
    EXPECT_EQ(Paths::secrets(), xdgData + "/plinkora/Private");
    EXPECT_EQ(Paths::device(), xdgData + "/plinkora/Device");
    {
        // The fallback is the default below HOME, not the absolute value that the outer scope had
        // set.
        ScopedEnv relative("XDG_DATA_HOME", "relative/path");  // not absolute: ignored
        EXPECT_EQ(Paths::documents(), home + "/.local/share/plinkora/Documents");
    }
    EXPECT_TRUE(fs::is_directory(xdgData + "/plinkora/Documents"));  // made on first use
    // The folder for secrets must be open to its owner alone: 0700 gives group and others nothing.
    struct stat st {};
    ASSERT_EQ(::stat(Paths::secrets().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PathsTest, OverridesAndRootPointIntoOneFolder) {
    std::string r = root().string();
    EXPECT_EQ(Paths::documents(), r + "/Documents");
    EXPECT_EQ(Paths::preferences(), r + "/Preferences");
    EXPECT_EQ(Paths::secrets(), r + "/Private");
    EXPECT_EQ(Paths::device(), r + "/Device");
    EXPECT_EQ(Paths::temporary(), r + "/tmp");
    for (auto folder : {"Documents", "Preferences", "Private", "Device", "tmp"}) EXPECT_TRUE(fs::is_directory(root() / folder));
    // A folder set by itself wins over the one derived from the root.
    Paths::setDocuments(r + "/elsewhere");
    EXPECT_EQ(Paths::documents(), r + "/elsewhere");
    // An empty bundle path goes back to the folder fixed at build time.
    Paths::setBundle("");
    EXPECT_EQ(Paths::bundle(), PLINKORA_BUNDLE_DIR);
}

TEST_F(PathsTest, ResourcesAreFoundOnlyInsideTheBundle) {
    writeBundleFile("Defaults.plist", "x");
    writeBundleFile("en.lproj/Localizable.strings", "x");
    std::string bundle = (root() / "bundle").string();
    EXPECT_EQ(Paths::pathForResource("Defaults", "plist"), bundle + "/Defaults.plist");
    // The extension may be part of the name when the type is empty.
    EXPECT_EQ(Paths::pathForResource("Defaults.plist", ""), bundle + "/Defaults.plist");
    EXPECT_EQ(Paths::pathForResource("en.lproj/Localizable", "strings"), bundle + "/en.lproj/Localizable.strings");
    EXPECT_EQ(Paths::pathForResource("Missing", "plist"), "");
    EXPECT_EQ(Paths::pathForResource("en.lproj", ""), "");  // a folder is not a resource
    // Both this path and the absolute one below lead to a file that exists, so the empty answer
    // shows that the form of the path is refused.
    EXPECT_EQ(Paths::pathForResource("../bundle/Defaults", "plist"), "");
    EXPECT_EQ(Paths::pathForResource(bundle + "/Defaults", "plist"), "");
}

// A bundle that another account can have changed is not read: the folder
// as a whole, or one file of it (through a subfolder open to all too); each
// refusal is said once on the console, naming what is at fault and what to
// do, while what is sound is still read and what is missing is only missing.
TEST_F(PathsTest, ResourcesThatOthersCanChangeAreNotRead) {
    writeBundleFile("Defaults.plist", "defaults");
    writeBundleFile("Open.plist", "open to all");
    writeBundleFile("en.lproj/Localizable.strings", "strings");
    const std::string bundle = (root() / "bundle").string();
    // 0666 lets group and others write the file, while the folder around it is still sound.
    ASSERT_EQ(::chmod((bundle + "/Open.plist").c_str(), 0666), 0);
    platform::Console::startCapture();
    EXPECT_EQ(Paths::bundleProblem(), "");
    const auto sound = Paths::contentsOfResource("Defaults", "plist");
    ASSERT_TRUE(sound);
    EXPECT_EQ(std::string(sound->begin(), sound->end()), "defaults");
    platform::Error error;
    // Asks twice through three calls each. These six refusals must add just one line to the
    // console, which the count at the end checks.
    for (int ask = 0; ask < 2; ++ask) {
        EXPECT_FALSE(Paths::contentsOfResource("Open", "plist", &error));
        EXPECT_EQ(error.code(), platform::kResourceRefused);
        EXPECT_EQ(Paths::openResource("Open", "plist"), -1);
        EXPECT_EQ(Paths::pathForResource("Open", "plist"), "");
    }
    const std::string line = "The resource " + bundle + "/Open.plist is not used: it can be written by other "
                             "accounts (mode 0666). ";
    // rfind from position 0 finds the text only at the very start, so this tests a prefix.
    EXPECT_EQ(error.localizedDescription().rfind(line, 0), 0u) << error.localizedDescription();
    EXPECT_NE(error.localizedDescription().find("chmod go-w"), std::string::npos);
    // A missing file has its own code and adds no line to the console.
    EXPECT_FALSE(Paths::contentsOfResource("Missing", "plist", &error));
    EXPECT_EQ(error.code(), platform::kResourceMissing);

    // The file itself is unchanged now; its subfolder is open to all, so the message names the
    // folder and not the file.
    ASSERT_EQ(::chmod((bundle + "/en.lproj").c_str(), 0777), 0);
    EXPECT_FALSE(Paths::contentsOfResource("en.lproj/Localizable", "strings", &error));
    EXPECT_EQ(error.code(), platform::kResourceRefused);
    EXPECT_NE(error.localizedDescription().find(bundle + "/en.lproj can be written by other accounts (mode 0777) "
                                                         "and has no sticky bit"),
              std::string::npos)
        << error.localizedDescription();

    // With the bundle folder itself open to all, even Defaults.plist, which was read above, is
    // refused, and the error repeats the text of bundleProblem.
    ASSERT_EQ(::chmod(bundle.c_str(), 0777), 0);
    const std::string folderLine = Paths::bundleProblem();
    EXPECT_EQ(folderLine.rfind("The resources folder " + bundle +
                                   " is not used: it can be written by other accounts (mode 0777). ",
                               0),
              0u)
        << folderLine;
    EXPECT_FALSE(Paths::contentsOfResource("Defaults", "plist", &error));
    EXPECT_EQ(error.code(), platform::kResourceRefused);
    EXPECT_EQ(error.localizedDescription(), folderLine);
    EXPECT_EQ(Paths::pathForResource("Defaults", "plist"), "");
    const auto lines = platform::Console::stopCapture();
    // One line each for Open.plist, the en.lproj folder and the whole bundle, in that order.
    ASSERT_EQ(lines.size(), 3u) << "each refusal once";
    EXPECT_EQ(lines[0].rfind(line, 0), 0u) << lines[0];
    EXPECT_EQ(lines[2], folderLine);
    ASSERT_EQ(::chmod(bundle.c_str(), 0755), 0);
}

TEST_F(PathsTest, DefaultTemporaryFolderIsPrivate) {
    Paths::useRoot("");
    // The user id in the name keeps accounts that share one temporary folder apart.
    std::string own = "plinkora-" + std::to_string(::getuid());
    struct stat st {};

    std::string fresh = (root() / "fresh").string();
    fs::create_directories(fresh);
    {
        ScopedEnv tmp("TMPDIR", fresh.c_str());
        EXPECT_EQ(Paths::temporary(), fresh + "/" + own);
        // lstat looks at the entry itself, so a symbolic link would not pass with the mode of its
        // target.
        ASSERT_EQ(::lstat(Paths::temporary().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // A folder of that name open to others is not used.
    std::string shared = (root() / "shared").string();
    // Made in advance under the name the code would choose. The mode is set separately, because
    // the umask may narrow what create_directories gives.
    fs::create_directories(shared + "/" + own);
    ::chmod((shared + "/" + own).c_str(), 0777);
    ScopedEnv tmp("TMPDIR", shared.c_str());
    std::string chosen = Paths::temporary();
    // The replacement has the same name followed by a dash and more, so only its beginning can be
    // compared.
    EXPECT_EQ(chosen.rfind(shared + "/" + own + "-", 0), 0u) << chosen;
    ASSERT_EQ(::lstat(chosen.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::remove_all(chosen);
}
