/*
 * Drives PZPrefs through setting, changing, removing and migrating a login password, an API key
 * and a passcode, and checks that they end up in platform::SecretStore and not in the defaults
 * file or the logs. Values go in through the PZPrefs setters, or are planted directly in
 * UserDefaults or a preset file, and are then checked both through the accessors and in the raw
 * file text or store entries. FullDisk and LockedFolder make writes fail for as long as the object
 * lives, so the braces around them decide which calls meet the trouble. The defaults and the store
 * are shared by all cases of a table, so each loop sets its starting values again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/Paths.hpp"
#include "platform/SecretStore.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/ErrorLogger.hpp"
#include "shell/FileLoggerBase.hpp"
#include "shell/PZFileLogger.hpp"
#include "shell/PZPrefs.hpp"
#include "tests/shell/ShellTestEnvironment.hpp"
#include "tests/support/LockedFolder.hpp"
#include "tests/support/WriteTrouble.hpp"

namespace {

// Adds nothing to ShellTest; the separate type gives these tests a suite name of their own.
class SecretsTest : public ShellTest {};

// This value and the key are searched for as raw text in whole files, so they must be distinctive
// enough not to turn up there by chance.
const std::string kPassword = "Hunter2-pass";
const std::string kKey = "91702e37dcb26f581efc4b4b5524e3ca";

TEST_F(SecretsTest, LoginSequenceLeavesNoSecretInPreferencesOrLogs) {
    ErrorLogger::sharedErrorLogger().openLogFile();
    FileLogger::sharedFileLogger().openLogFile();
    PZFileLogger& network = PZFileLogger::sharedLogger();
    network.openLogFile();

    PZPrefs::setLoginEmail("user@example.com");
    PZPrefs::setLoginPassword(kPassword);
    PZPrefs::setLoginUserid("12345");
    PZPrefs::setAPIKey(kKey);
    PZPrefs::setAPIKeyExpires(1767239600);
    PZPrefs::setPasscode("4321");
    // The defaults file is read as raw text further down, so the settings have to be on disk by
    // then.
    PZPrefs::save();

    // What a service client would log of its requests.
    network.outputSubDivider();
    network.LogToFileWithTimestamp("GET /api_iphone.php?method=getToken;email=user@example.com;pass=" + kPassword);
    network.LogToFile("https://api.plinkora.com/api_iphone.php?method=getTasks;after=0;key=" + kKey);
    // The secrets follow ';' in the calls above, '&' here, a space in the next call and '?' in the
    // error's description, so redaction is tried after four different separators.
    ErrorLogger::sharedErrorLogger().log("request failed: ...&pass=" + kPassword + "&key=" + kKey);
    FileLogger::sharedFileLogger().LogToFile("pass=" + kPassword + " key=" + kKey);
    platform::Error failure("Network", 3, "bad reply for ?key=" + kKey);
    ErrorLogger::sharedErrorLogger().LogNSError(&failure);

    // The accessors answer, from the secret store.
    EXPECT_EQ(PZPrefs::loginPassword(), kPassword);
    EXPECT_EQ(PZPrefs::apiKey(), kKey);
    EXPECT_TRUE(PZPrefs::isPasscodeSet());

    std::string prefs = readFile(platform::UserDefaults::standard().filePath());
    // The e-mail must be found: it proves that the file was written and read. Without it the
    // searches for absent text below would also pass on an empty string.
    EXPECT_NE(prefs.find("user@example.com"), std::string::npos);
    for (const char* key : {"LoginPassword", "APIKey", "Passcode"})
        EXPECT_FALSE(platform::UserDefaults::standard().hasStoredValue(key)) << key;
    EXPECT_EQ(prefs.find("LoginPassword"), std::string::npos);
    EXPECT_EQ(prefs.find("Passcode"), std::string::npos);
    std::string logs = readFile(docPath("Network.log")) + readFile(docPath("plinkora_error.log")) +
                       readFile(docPath("plinkora_location.log"));
    // Finding the masks shows that the lines did reach the logs with their values replaced, rather
    // than being dropped.
    EXPECT_NE(logs.find("pass=***"), std::string::npos);
    EXPECT_NE(logs.find("key=***"), std::string::npos);
    // Nowhere outside the secret store: not in preferences, logs or temporary files.
    std::string everything;
    // Gathers the text of each folder directly under the test root except the secrets folder, the
    // one place where the password and key may stand.
    for (const auto& entry : std::filesystem::directory_iterator(root()))
        if (entry.is_directory() && entry.path() != std::filesystem::path(platform::Paths::secrets()))
            everything += everyFileUnder(entry.path());
    everything += prefs + logs;
    EXPECT_EQ(everything.find(kPassword), std::string::npos);
    EXPECT_EQ(everything.find(kKey), std::string::npos);
    // The passcode is held to a stricter rule than the password and key: even inside the secrets
    // folder its digits must not be readable, since only a hash is stored.
    EXPECT_EQ(everyFileUnder(platform::Paths::secrets()).find("4321"), std::string::npos);
}

TEST_F(SecretsTest, PasscodeIsAHashComparedWholly) {
    EXPECT_FALSE(PZPrefs::isPasscodeSet());
    // With no passcode set, an empty entry must not count as a match.
    EXPECT_FALSE(PZPrefs::passcodeMatches(""));
    PZPrefs::setPasscode("1a2b");
    EXPECT_TRUE(PZPrefs::isPasscodeSet());
    // The wrong codes are near misses: "1a2c" differs in its last character, "1a2" is only a
    // prefix and "1A2B" differs in case. A comparison that stopped at the shorter length would
    // accept "1a2".
    const std::pair<const char*, bool> attempts[] = {
        {"1a2b", true}, {"1a2c", false}, {"1a2", false}, {"1A2B", false}};
    for (const auto& [code, ok] : attempts) EXPECT_EQ(PZPrefs::passcodeMatches(code), ok) << code;

    // Each setting has its own salt.
    auto first = platform::SecretStore::get("Passcode");
    PZPrefs::setPasscode("1a2b");
    // The same code stored twice gives two different entries, and the code still matches
    // afterwards, so a match cannot be decided by comparing two stored entries.
    EXPECT_NE(platform::SecretStore::get("Passcode"), first);
    EXPECT_TRUE(PZPrefs::passcodeMatches("1a2b"));

    // Turning the passcode off removes it.
    PZPrefs::setPasscode("");
    EXPECT_FALSE(PZPrefs::isPasscodeSet());
    EXPECT_FALSE(PZPrefs::passcodeMatches("1a2b"));
    // A passcode is set again first so that passcodeRemove() has something to remove; it must have
    // the same effect as setting an empty code.
    PZPrefs::setPasscode("9999");
    PZPrefs::passcodeRemove();
    EXPECT_FALSE(PZPrefs::isPasscodeSet());
}

// Every write of a secret while the secrets folder cannot be written (its
// disk full; the folder locked) answers false with the reason, and the
// secret store keeps what it held.
TEST_F(SecretsTest, AWriteTheSecretStoreRefusesSaysWhyAndKeepsWhatItHeld) {
    struct Case {
        const char* name;
        // Name of the store entry that is compared before and after the refused write.
        const char* secret;
        std::function<bool(platform::Error*)> write;
        bool fullDisk;   // else the folder locked (a removal needs no room)
    };
    // Setting an empty passcode is a removal, so "passcode off" needs the locked folder. The code
    // "8642" is written under both kinds of trouble, once on the full disk and once in the locked
    // folder.
    const Case cases[] = {
        {"password", "LoginPassword",
         [](platform::Error* e) { return PZPrefs::setLoginPassword("a-new-and-longer-password", e); }, true},
        {"password removed", "LoginPassword", [](platform::Error* e) { return PZPrefs::loginPasswordRemove(e); }, false},
        {"key", "APIKey", [](platform::Error* e) { return PZPrefs::setAPIKey("0123456789abcdef0123456789", e); }, true},
        {"key removed", "APIKey", [](platform::Error* e) { return PZPrefs::apiKeyRemove(e); }, false},
        {"passcode set", "Passcode", [](platform::Error* e) { return PZPrefs::setPasscode("8642", e); }, true},
        {"passcode changed", "Passcode", [](platform::Error* e) { return PZPrefs::setPasscode("8642", e); }, false},
        {"passcode off", "Passcode", [](platform::Error* e) { return PZPrefs::setPasscode("", e); }, false},
        {"passcode removed", "Passcode", [](platform::Error* e) { return PZPrefs::passcodeRemove(e); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These writes run before each case's trouble begins and must succeed, which also shows
        // that the trouble of the case before has ended.
        ASSERT_TRUE(PZPrefs::setLoginPassword(kPassword));
        ASSERT_TRUE(PZPrefs::setAPIKey(kKey));
        ASSERT_TRUE(PZPrefs::setPasscode("1357"));
        const auto kept = platform::SecretStore::get(c.secret);
        platform::Error reason;
        // Starts as true so that the check below passes only if the write itself answered false.
        bool written = true;
        if (c.fullDisk) {
            FullDisk full;
            written = c.write(&reason);
        } else {
            LockedFolder locked(platform::Paths::secrets());
            // GTEST_SKIP returns from the whole test, so on such a file system the remaining cases
            // are not run either.
            if (!locked.locked()) GTEST_SKIP() << "this file system keeps no immutable flag";
            written = c.write(&reason);
        }
        EXPECT_FALSE(written);
        EXPECT_NE(reason.localizedDescription().find(c.fullDisk ? FullDisk::kReason : LockedFolder::kReason),
                  std::string::npos)
            << reason.localizedDescription();
        // For the passcode this compares salted hashes, so even storing the same code afresh would
        // show up as a change.
        EXPECT_EQ(platform::SecretStore::get(c.secret), kept);
        EXPECT_TRUE(PZPrefs::passcodeMatches("1357"));
    }
}

// What a launch finds in the settings file decides which secrets still
// belong to a login: the password and key of none go, the key of a login
// without a user id (one not done, or failed) goes, a whole login keeps
// both. The passcode is no login's. A secret the store keeps (its folder
// locked) is tried again at the next launch.
TEST_F(SecretsTest, ALaunchRemovesTheSecretsOfALoginTheSettingsNoLongerName) {
    struct Case {
        const char* name;
        // nullopt leaves the setting out of the file altogether, while an empty string stores it
        // with no text; the table expects both to count as missing.
        std::optional<std::string> email, userid;
        bool passwordStays, keyStays;
    };
    // The e-mail decides about the password, and both settings together decide about the key. So
    // an empty e-mail loses both secrets although the user id is "12345", while an e-mail with an
    // empty user id loses only the key.
    const Case cases[] = {
        {"no login", std::nullopt, std::nullopt, false, false},
        {"an empty e-mail", "", "12345", false, false},
        {"e-mail only", "ann@example.com", std::nullopt, true, false},
        {"e-mail and an empty user id", "ann@example.com", "", true, false},
        {"whole login", "ann@example.com", "12345", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& defaults = platform::UserDefaults::standard();
        // A case with nullopt calls no setter, so without this removal it would inherit the login
        // of the case before.
        for (const char* key : {"LoginEmail", "LoginUserid"}) defaults.removeObject(key);
        if (c.email) PZPrefs::setLoginEmail(*c.email);
        if (c.userid) PZPrefs::setLoginUserid(*c.userid);
        // The settings must reach the file before reload() reads it back.
        ASSERT_TRUE(defaults.synchronize());
        defaults.reload();   // as a launch reads it
        ASSERT_TRUE(PZPrefs::setLoginPassword(kPassword));
        ASSERT_TRUE(PZPrefs::setAPIKey(kKey));
        ASSERT_TRUE(PZPrefs::setPasscode("1357"));
        // Where the password is due to go, a first attempt runs against the locked folder and must
        // leave it in place. The call after this block then plays the next launch and has to
        // finish the removal.
        if (!c.passwordStays) {
            LockedFolder locked(platform::Paths::secrets());
            if (!locked.locked()) GTEST_SKIP() << "this file system keeps no immutable flag";
            PZPrefs::forgetSecretsOfNoLogin();
            EXPECT_EQ(platform::SecretStore::get("LoginPassword"), kPassword) << "kept by its folder";
        }
        PZPrefs::forgetSecretsOfNoLogin();
        EXPECT_EQ(platform::SecretStore::get("LoginPassword").has_value(), c.passwordStays);
        EXPECT_EQ(platform::SecretStore::get("APIKey").has_value(), c.keyStays);
        EXPECT_TRUE(PZPrefs::passcodeMatches("1357"));
        // Only secrets are removed: the e-mail setting reads back as it was, absent, empty or
        // filled.
        EXPECT_EQ(PZPrefs::loginEmail(), c.email);
    }
}

TEST_F(SecretsTest, SecretsLeftInTheDefaultsFileMoveToTheSecretStore) {
    auto& defaults = platform::UserDefaults::standard();
    // Planted directly in the defaults, past the PZPrefs setters, and synchronized so that the
    // plain text really is in the file before the accessors run.
    defaults.setString("LoginPassword", "old-pass");
    defaults.setString("APIKey", "old-key");
    defaults.setString("Passcode", "2468");
    defaults.synchronize();

    EXPECT_EQ(PZPrefs::loginPassword(), std::string("old-pass"));
    EXPECT_EQ(PZPrefs::apiKey(), std::string("old-key"));
    EXPECT_TRUE(PZPrefs::isPasscodeSet());
    EXPECT_TRUE(PZPrefs::passcodeMatches("2468"));
    // Nothing here calls synchronize() after the reads, so the accessors that move the secrets
    // must also have rewritten the defaults file.
    std::string prefs = readFile(defaults.filePath());
    for (const char* text : {"old-pass", "old-key", "2468"}) EXPECT_EQ(prefs.find(text), std::string::npos) << text;

    PZPrefs::loginPasswordRemove();
    PZPrefs::apiKeyRemove();
    // A copy left behind in the defaults would be picked up again here and bring the removed
    // secret back.
    EXPECT_FALSE(PZPrefs::loginPassword().has_value());
    EXPECT_FALSE(PZPrefs::apiKey().has_value());
}

// A secret an older version left in the defaults file moves whole or not
// at all: while the secret store cannot take it (a full disk), the
// defaults file keeps it and it is answered from there; it moves once the
// store can take it.
TEST_F(SecretsTest, ASecretLeftInTheDefaultsStaysThereUntilTheSecretStoreTakesIt) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString("LoginPassword", "an-old-password-of-some-length");
    defaults.setString("Passcode", "2468");
    defaults.synchronize();
    {
        FullDisk full;
        // These reads attempt the move and fail, yet must still answer correctly. The passcode is
        // compared just as strictly in this state: "2469" is refused.
        EXPECT_EQ(PZPrefs::loginPassword(), std::string("an-old-password-of-some-length"));
        EXPECT_TRUE(PZPrefs::isPasscodeSet());
        EXPECT_TRUE(PZPrefs::passcodeMatches("2468"));
        EXPECT_FALSE(PZPrefs::passcodeMatches("2469"));
    }
    for (const char* key : {"LoginPassword", "Passcode"}) {
        EXPECT_TRUE(defaults.hasStoredValue(key)) << key;
        EXPECT_FALSE(platform::SecretStore::get(key).has_value()) << key;
    }
    // The same accessors are simply called again with the disk writable; reading is what completes
    // the move, with no separate migration call.
    EXPECT_EQ(PZPrefs::loginPassword(), std::string("an-old-password-of-some-length"));
    EXPECT_TRUE(PZPrefs::passcodeMatches("2468"));
    for (const char* key : {"LoginPassword", "Passcode"}) {
        EXPECT_FALSE(defaults.hasStoredValue(key)) << key;
        EXPECT_TRUE(platform::SecretStore::get(key).has_value()) << key;
    }
}

TEST_F(SecretsTest, PresetFilesKeepSecretsOutOfTheDefaults) {
    writeFile((ownBundle() / "Preset.plist").string(),
              platform::Value(platform::Dictionary{{"LoginEmail", "p@example.com"},
                                                   {"LoginPassword", "preset-pass"},
                                                   {"Passcode", "1357"},
                                                   {"hotlistpriority", 2}})
                  .toXMLPropertyList());
    PZPrefs::loadPrefsFromFile("Preset");
    // Loading a preset that does not exist must leave the values of the one loaded before
    // untouched.
    PZPrefs::loadPrefsFromFile("NoSuchPreset");
    PZPrefs::save();
    EXPECT_EQ(PZPrefs::loginEmail(), std::string("p@example.com"));
    EXPECT_EQ(PZPrefs::hotlistPriority(), 2);
    EXPECT_EQ(PZPrefs::loginPassword(), std::string("preset-pass"));
    EXPECT_TRUE(PZPrefs::passcodeMatches("1357"));
    std::string prefs = readFile(platform::UserDefaults::standard().filePath());
    // The preset's secrets have to be diverted to the secret store while its ordinary settings,
    // such as hotlistpriority, go the usual way.
    EXPECT_EQ(prefs.find("preset-pass"), std::string::npos);
    EXPECT_EQ(prefs.find("1357"), std::string::npos);
}

TEST_F(SecretsTest, RedactionTable) {
    // A value ends at ';' in the first row, so the e-mail after it survives, and at the end of the
    // text in the second. An empty value is masked too. The name must stand whole and directly
    // before '=': "apikey=" and "monkey=" merely end in key, and "keyboard=" and "passport="
    // merely begin like a secret's name.
    const std::pair<const char*, const char*> cases[] = {
        {"?method=getToken;pass=abc;email=x", "?method=getToken;pass=***;email=x"},
        {"a=1&key=deadbeef", "a=1&key=***"},
        {"key=", "key=***"},
        {"apikey=zz monkey=1", "apikey=zz monkey=1"},
        {"keyboard=3 passport=4", "keyboard=3 passport=4"},
        {"nothing secret", "nothing secret"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(FileLoggerBase::redactSecrets(in), out) << in;
}

}  // namespace
