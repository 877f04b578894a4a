/*
 * Keeps named secrets in the platform's secret store and carries over values it finds in the user
 * defaults. Reading asks the secret store first and turns to the defaults only when it has
 * nothing; hasPasscode() and passcodeMatches() read the same way, so either can set off the move.
 * hashed() packs the iteration count, a new salt and the hash into one text, and passcodeMatches()
 * unpacks it with parse() and repeats derive() with the same salt and count. Writing and removing
 * change the secret store first and touch the defaults only once that has worked.
 */
#include "shell/PrefsSecrets.hpp"

#include <cstdio>
#include <vector>

#include "platform/CryptoLibrary.hpp"
#include "platform/SecretStore.hpp"
#include "platform/UserDefaults.hpp"

namespace {

constexpr const char* kPasscode = "Passcode";
// Goes into each stored text, so a new count here affects only hashes made from then on; older
// ones are checked with the count they carry.
constexpr int kIterations = 100000;
constexpr std::size_t kSaltBytes = 16;
// Both the length asked of PBKDF2 and the length parse() insists on: with another value, hashes
// already stored no longer parse.
constexpr std::size_t kHashBytes = 32;
// The code of a passcode the crypto library could not hash (in the secret store's domain).
constexpr long kPasscodeNotHashed = 100;

// High half first, in lower case: 0xAF becomes "af". unhex() takes no capitals, so the two have to
// change together.
std::string hex(const unsigned char* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

std::optional<std::vector<unsigned char>> unhex(const std::string& text) {
    // Empty text passes and gives an empty vector; only an odd length or a character outside 0-9
    // and a-f gives nullopt.
    if (text.size() % 2) return std::nullopt;
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return out;
}

bool derive(const std::string& code, const unsigned char* salt, std::size_t saltLen, int iterations,
            unsigned char* out) {
    const platform::CryptoLibrary* crypto = platform::CryptoLibrary::shared();
    return crypto && crypto->pbkdf2_hmac(code.data(), static_cast<int>(code.size()), salt, static_cast<int>(saltLen),
                                         iterations, crypto->sha256(), static_cast<int>(kHashBytes), out) == 1;
}

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>"
struct StoredHash {
    int iterations = 0;
    std::vector<unsigned char> salt;
    std::vector<unsigned char> hash;
};

std::optional<StoredHash> parse(const std::string& text) {
    const std::string prefix = "pbkdf2-sha256$";
    if (text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    // With 100000 iterations a is 14, b is 20 and, after 32 salt digits, c is 53.
    std::size_t a = prefix.size();
    std::size_t b = text.find('$', a);
    if (b == std::string::npos) return std::nullopt;
    std::size_t c = text.find('$', b + 1);
    if (c == std::string::npos) return std::nullopt;
    StoredHash h;
    try {
        h.iterations = std::stoi(text.substr(a, b - a));
    } catch (...) {
        return std::nullopt;
    }
    auto salt = unhex(text.substr(b + 1, c - b - 1));
    auto hash = unhex(text.substr(c + 1));
    // The length check keeps the comparison of kHashBytes in passcodeMatches() inside the vector.
    if (h.iterations <= 0 || !salt || !hash || hash->size() != kHashBytes) return std::nullopt;
    h.salt = *salt;
    h.hash = *hash;
    return h;
}

// The code's salted hash as it is stored; nullopt when the crypto library could not make it.
std::optional<std::string> hashed(const std::string& code) {
    // A new salt on each call gives the same code a different text each time, so stored texts
    // cannot be compared with one another to check a passcode.
    unsigned char salt[kSaltBytes];
    unsigned char hash[kHashBytes];
    if (!platform::randomBytes(salt, sizeof salt) || !derive(code, salt, sizeof salt, kIterations, hash))
        return std::nullopt;
    std::string text = "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + hex(salt, sizeof salt) + "$" +
                       hex(hash, sizeof hash);
    platform::wipe(hash, sizeof hash);
    return text;
}

}  // namespace

bool PrefsSecrets::isSecretKey(const std::string& key) {
    return key == "LoginPassword" || key == "APIKey" || key == kPasscode;
}

std::optional<std::string> PrefsSecrets::read(const std::string& name) {
    if (auto secret = platform::SecretStore::get(name)) return secret;
    // A store written by an older version may still hold the value in the
    // defaults file: move it to the secret store (the passcode as its hash),
    // whole or not at all. While the secret store cannot take it, the
    // defaults file keeps it and it is answered from there.
    auto& defaults = platform::UserDefaults::standard();
    if (!defaults.hasStoredValue(name)) return std::nullopt;
    const std::string legacy = defaults.stringForKey(name).value_or("");
    std::optional<std::string> value;
    if (!legacy.empty()) value = name == kPasscode ? hashed(legacy) : legacy;
    if (value && !platform::SecretStore::set(name, *value)) return value;
    defaults.removeObject(name);
    defaults.synchronize();
    return value;
}

// Stores the value as given: a passcode has to come through storePasscode(), or parse() would
// refuse it later.
bool PrefsSecrets::write(const std::string& name, const std::string& value, platform::Error* error) {
    if (!platform::SecretStore::set(name, value, error)) return false;
    // A value left in the defaults file by an older version goes away with the first write.
    if (platform::UserDefaults::standard().hasStoredValue(name)) platform::UserDefaults::standard().removeObject(name);
    return true;
}

bool PrefsSecrets::remove(const std::string& name, platform::Error* error) {
    if (!platform::SecretStore::remove(name, error)) return false;
    // Without this, read() would find the old value in the defaults and bring the removed secret
    // back.
    if (platform::UserDefaults::standard().hasStoredValue(name)) platform::UserDefaults::standard().removeObject(name);
    return true;
}

bool PrefsSecrets::storePasscode(const std::string& code, platform::Error* error) {
    const std::optional<std::string> hash = hashed(code);
    if (!hash) {
        platform::setError(error, platform::Error(platform::kSecretStoreErrorDomain, kPasscodeNotHashed,
                                                  "The passcode could not be hashed."));
        return false;
    }
    return write(kPasscode, *hash, error);
}

// Not a plain look-up: read() may hash and move a passcode still in the defaults.
bool PrefsSecrets::hasPasscode() { return read(kPasscode).has_value(); }

bool PrefsSecrets::passcodeMatches(const std::string& code) {
    auto stored = read(kPasscode);
    if (!stored) return false;
    auto h = parse(*stored);
    if (!h) return false;
    unsigned char hash[kHashBytes];
    if (!derive(code, h->salt.data(), h->salt.size(), h->iterations, hash)) return false;
    bool same = platform::sameSecret(hash, h->hash.data(), kHashBytes);
    platform::wipe(hash, sizeof hash);
    return same;
}
