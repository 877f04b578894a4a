#include <gtest/gtest.h>

#include "platform/Paths.hpp"
#include "platform/SecretStore.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/ErrorLogger.hpp"
#include "shell/FileLoggerBase.hpp"
#include "shell/PZFileLogger.hpp"
#include "shell/PZPrefs.hpp"
#include "tests/shell/ShellTestEnvironment.hpp"

namespace {

class SecretsTest : public ShellTest {};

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
    PZPrefs::save();

    // What a service client would log of its requests.
    network.outputSubDivider();
    network.LogToFileWithTimestamp("GET /api_iphone.php?method=getToken;email=user@example.com;pass=" + kPassword);
    network.LogToFile("https://api.plinkora.com/api_iphone.php?method=getTasks;after=0;key=" + kKey);
    ErrorLogger::sharedErrorLogger().log("request failed: ...&pass=" + kPassword + "&key=" + kKey);
    FileLogger::sharedFileLogger().LogToFile("pass=" + kPassword + " key=" + kKey);
    platform::Error failure("Network", 3, "bad reply for ?key=" + kKey);
    ErrorLogger::sharedErrorLogger().LogNSError(&failure);

    // The accessors answer, from the secret store.
    EXPECT_EQ(PZPrefs::loginPassword(), kPassword);
    EXPECT_EQ(PZPrefs::apiKey(), kKey);
    EXPECT_TRUE(PZPrefs::isPasscodeSet());

    std::string prefs = readFile(platform::UserDefaults::standard().filePath());
    EXPECT_NE(prefs.find("user@example.com"), std::string::npos);
    for (const char* key : {"LoginPassword", "APIKey", "Passcode"})
        EXPECT_FALSE(platform::UserDefaults::standard().hasStoredValue(key)) << key;
    EXPECT_EQ(prefs.find("LoginPassword"), std::string::npos);
    EXPECT_EQ(prefs.find("Passcode"), std::string::npos);
    std::string logs = readFile(docPath("Network.log")) + readFile(docPath("plinkora_error.log")) +
                       readFile(docPath("plinkora_location.log"));
    EXPECT_NE(logs.find("pass=***"), std::string::npos);
    EXPECT_NE(logs.find("key=***"), std::string::npos);
    // Nowhere outside the secret store: not in preferences, logs or temporary files.
    std::string everything;
    for (const auto& entry : std::filesystem::directory_iterator(root()))
        if (entry.is_directory() && entry.path() != std::filesystem::path(platform::Paths::secrets()))
            everything += everyFileUnder(entry.path());
    everything += prefs + logs;
    EXPECT_EQ(everything.find(kPassword), std::string::npos);
    EXPECT_EQ(everything.find(kKey), std::string::npos);
    EXPECT_EQ(everyFileUnder(platform::Paths::secrets()).find("4321"), std::string::npos);
}

TEST_F(SecretsTest, PasscodeIsAHashComparedWholly) {
    EXPECT_FALSE(PZPrefs::isPasscodeSet());
    EXPECT_FALSE(PZPrefs::passcodeMatches(""));
    PZPrefs::setPasscode("1a2b");
    EXPECT_TRUE(PZPrefs::isPasscodeSet());
    const std::pair<const char*, bool> attempts[] = {
        {"1a2b", true}, {"1a2c", false}, {"1a2", false}, {"1A2B", false}};
    for (const auto& [code, ok] : attempts) EXPECT_EQ(PZPrefs::passcodeMatches(code), ok) << code;

    // Each setting has its own salt.
    auto first = platform::SecretStore::get("Passcode");
    PZPrefs::setPasscode("1a2b");
    EXPECT_NE(platform::SecretStore::get("Passcode"), first);
    EXPECT_TRUE(PZPrefs::passcodeMatches("1a2b"));

    // Turning the passcode off removes it.
    PZPrefs::setPasscode("");
    EXPECT_FALSE(PZPrefs::isPasscodeSet());
    EXPECT_FALSE(PZPrefs::passcodeMatches("1a2b"));
    PZPrefs::setPasscode("9999");
    PZPrefs::passcodeRemove();
    EXPECT_FALSE(PZPrefs::isPasscodeSet());
}

TEST_F(SecretsTest, SecretsLeftInTheDefaultsFileMoveToTheSecretStore) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString("LoginPassword", "old-pass");
    defaults.setString("APIKey", "old-key");
    defaults.setString("Passcode", "2468");
    defaults.synchronize();

    EXPECT_EQ(PZPrefs::loginPassword(), std::string("old-pass"));
    EXPECT_EQ(PZPrefs::apiKey(), std::string("old-key"));
    EXPECT_TRUE(PZPrefs::isPasscodeSet());
    EXPECT_TRUE(PZPrefs::passcodeMatches("2468"));
    std::string prefs = readFile(defaults.filePath());
    for (const char* text : {"old-pass", "old-key", "2468"}) EXPECT_EQ(prefs.find(text), std::string::npos) << text;

    PZPrefs::loginPasswordRemove();
    PZPrefs::apiKeyRemove();
    EXPECT_FALSE(PZPrefs::loginPassword().has_value());
    EXPECT_FALSE(PZPrefs::apiKey().has_value());
}

TEST_F(SecretsTest, PresetFilesKeepSecretsOutOfTheDefaults) {
    writeFile((ownBundle() / "Preset.plist").string(),
              platform::Value(platform::Dictionary{{"LoginEmail", "p@example.com"},
                                                   {"LoginPassword", "preset-pass"},
                                                   {"Passcode", "1357"},
                                                   {"hotlistpriority", 2}})
                  .toXMLPropertyList());
    PZPrefs::loadPrefsFromFile("Preset");
    PZPrefs::loadPrefsFromFile("NoSuchPreset");
    PZPrefs::save();
    EXPECT_EQ(PZPrefs::loginEmail(), std::string("p@example.com"));
    EXPECT_EQ(PZPrefs::hotlistPriority(), 2);
    EXPECT_EQ(PZPrefs::loginPassword(), std::string("preset-pass"));
    EXPECT_TRUE(PZPrefs::passcodeMatches("1357"));
    std::string prefs = readFile(platform::UserDefaults::standard().filePath());
    EXPECT_EQ(prefs.find("preset-pass"), std::string::npos);
    EXPECT_EQ(prefs.find("1357"), std::string::npos);
}

TEST_F(SecretsTest, RedactionTable) {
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
