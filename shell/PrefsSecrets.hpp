#pragma once
// Where PZPrefs keeps what must never reach the user-defaults file: the
// account password and the session key in the platform's secret store, and
// the passcode as a salted PBKDF2-HMAC-SHA256 hash, compared in constant time.

#include <optional>
#include <string>

#include "platform/Error.hpp"

class PrefsSecrets {
public:
    PrefsSecrets() = delete;

    // "LoginPassword", "APIKey" and "Passcode".
    static bool isSecretKey(const std::string& key);

    static std::optional<std::string> read(const std::string& name);
    // False, with `error` when given, when the secret store could not write it.
    static bool write(const std::string& name, const std::string& value, platform::Error* error = nullptr);
    // Removing a secret that is not kept succeeds. False, with `error` when
    // given, when the secret store kept it (its folder cannot be written).
    static bool remove(const std::string& name, platform::Error* error = nullptr);

    // The passcode: only its salted hash is stored, under "Passcode". False,
    // with `error` when given, when it was not stored: the passcode kept
    // before (or none) stays.
    static bool storePasscode(const std::string& code, platform::Error* error = nullptr);
    static bool hasPasscode();
    static bool passcodeMatches(const std::string& code);
};
