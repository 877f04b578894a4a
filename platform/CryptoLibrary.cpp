#include "platform/CryptoLibrary.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "platform/SharedLibrary.hpp"

namespace platform {

namespace {

using Loaded = LoadedLibrary<CryptoLibrary>;

Loaded load() {
    Loaded loaded;
    SharedLibrary shared(CryptoLibrary::kFileName, "the cryptography library");
    CryptoLibrary& l = loaded.functions;
    const bool all = shared.isOpen() && shared.bind("PKCS5_PBKDF2_HMAC", l.pbkdf2_hmac) &&
                     shared.bind("EVP_sha256", l.sha256) && shared.bind("EVP_md5", l.md5) &&
                     shared.bind("EVP_Digest", l.digest);
    if (!all) loaded.problem = shared.problem();
    return loaded;
}

}  // namespace

const CryptoLibrary* CryptoLibrary::shared() { return Loaded::once<load>().usable(); }

const std::string& CryptoLibrary::problem() { return Loaded::once<load>().problem; }

bool randomBytes(unsigned char* bytes, std::size_t count) {
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got = ::getrandom(bytes + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            wipe(bytes, count);
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

void wipe(void* bytes, std::size_t count) { ::explicit_bzero(bytes, count); }

bool sameSecret(const unsigned char* a, const unsigned char* b, std::size_t count) {
    unsigned char difference = 0;
    for (std::size_t i = 0; i < count; ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    // Read through a volatile so that the loop is not cut short on a difference.
    volatile unsigned char result = difference;
    return result == 0;
}

}  // namespace platform
