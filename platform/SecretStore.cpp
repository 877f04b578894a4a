#include "platform/SecretStore.hpp"

#include <cerrno>
#include <mutex>

#include "platform/AtomicFile.hpp"
#include "platform/Paths.hpp"

namespace platform {

namespace {

std::mutex& storeMutex() {
    static auto* m = new std::mutex;
    return *m;
}

bool checkName(const std::string& name, Error* error) {
    if (SecretStore::isValidName(name)) return true;
    setError(error, Error(kSecretStoreErrorDomain, kSecretStoreInvalidName, "The secret name is not allowed."));
    return false;
}

std::string pathOf(const std::string& name) { return Paths::secrets() + "/" + name; }

}  // namespace

bool SecretStore::isValidName(const std::string& name) {
    if (name.empty() || name.size() > 128 || name[0] == '.') return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::optional<std::string> SecretStore::get(const std::string& name, Error* error) {
    if (!checkName(name, error)) return std::nullopt;
    std::lock_guard lock(storeMutex());
    Error readError;
    auto bytes = AtomicFile::read(pathOf(name), &readError, /*noFollow=*/true);
    if (!bytes) {
        if (readError.code() != ENOENT) setError(error, readError);
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

bool SecretStore::set(const std::string& name, const std::string& value, Error* error) {
    if (!checkName(name, error)) return false;
    std::lock_guard lock(storeMutex());
    // Written only into the private folder itself: a link there (as the
    // folder or as the secret's file) could carry the secret elsewhere.
    return AtomicFile::writeNoFollow(pathOf(name), value, 0600, error);
}

bool SecretStore::remove(const std::string& name, Error* error) {
    if (!checkName(name, error)) return false;
    std::lock_guard lock(storeMutex());
    // Not through a link either: only the private folder's own file goes.
    return AtomicFile::removeNoFollow(pathOf(name), error);
}

}  // namespace platform
