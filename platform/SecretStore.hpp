#pragma once
// Named secrets (passwords, session keys): one file per name, readable only
// by the user (0600), inside the private folder Paths::secrets() (0700).
// Secrets never go to user defaults or logs. A private folder or secret
// file that is a symbolic link is refused: nothing is read or written
// through it.

#include <optional>
#include <string>

#include "platform/Error.hpp"

namespace platform {

inline constexpr const char* kSecretStoreErrorDomain = "SecretStoreErrorDomain";
inline constexpr long kSecretStoreInvalidName = 1;

class SecretStore {
public:
    // Names are 1 to 128 of A-Z a-z 0-9 . _ - and do not start with a dot;
    // anything else (a '/', "..") is refused.
    static bool isValidName(const std::string& name);

    // The secret, or nullopt when none is kept (no error) or it cannot be read (error set).
    static std::optional<std::string> get(const std::string& name, Error* error = nullptr);
    static bool set(const std::string& name, const std::string& value, Error* error = nullptr);
    // Removing a secret that is not kept succeeds.
    static bool remove(const std::string& name, Error* error = nullptr);
};

}  // namespace platform
