/*
 * Looks up the libcrypto functions at run time and counts PEM certificates through the resulting
 * table; filling, wiping and comparing secret bytes needs no such table. Both static accessors go
 * through the same load step, one for the table and one for the reason it failed. Callers must
 * check the table for null before using a pointer from it, as the certificate count does.
 */
#include "platform/CryptoLibrary.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/SharedLibrary.hpp"

namespace platform {

namespace {

using Loaded = LoadedLibrary<CryptoLibrary>;

Loaded load() {
    Loaded loaded;
    SharedLibrary shared(CryptoLibrary::kFileName, "the cryptography library");
    CryptoLibrary& l = loaded.functions;
    // The chain stops at the first name that fails to bind, leaving the later pointers null.
    const bool all = shared.isOpen() && shared.bind("PKCS5_PBKDF2_HMAC", l.pbkdf2_hmac) &&
                     shared.bind("EVP_sha256", l.sha256) && shared.bind("EVP_md5", l.md5) &&
                     shared.bind("EVP_Digest", l.digest) && shared.bind("BIO_new_mem_buf", l.bio_new_mem_buf) &&
                     shared.bind("BIO_free", l.bio_free) &&
                     shared.bind("PEM_X509_INFO_read_bio", l.pem_x509_info_read_bio) &&
                     shared.bind("X509_INFO_free", l.x509_info_free) && shared.bind("OPENSSL_sk_num", l.stack_num) &&
                     shared.bind("OPENSSL_sk_value", l.stack_value) && shared.bind("OPENSSL_sk_free", l.stack_free);
    if (!all) loaded.problem = shared.problem();
    return loaded;
}

}  // namespace

const CryptoLibrary* CryptoLibrary::shared() { return Loaded::once<load>().usable(); }

const std::string& CryptoLibrary::problem() { return Loaded::once<load>().problem; }

int certificatesInPEM(const std::string& pem) {
    const CryptoLibrary* crypto = CryptoLibrary::shared();
    // The length is passed as an int, and libcrypto takes a negative one to mean NUL-terminated
    // text.
    if (!crypto || pem.size() > static_cast<std::size_t>(INT32_MAX)) return -1;
    BIO* input = crypto->bio_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!input) return -1;
    STACK_OF(X509_INFO)* items = crypto->pem_x509_info_read_bio(input, nullptr, nullptr, nullptr);
    crypto->bio_free(input);
    if (!items) return -1;
    int certificates = 0;
    // The generic stack functions are called through the table, since the typed sk_ macros would
    // need libcrypto at link time.
    const OPENSSL_STACK* stack = reinterpret_cast<const OPENSSL_STACK*>(items);
    for (int i = 0; i < crypto->stack_num(stack); ++i) {
        auto* item = static_cast<X509_INFO*>(crypto->stack_value(stack, i));
        // An entry may hold only a key or a revocation list, which is not counted.
        if (item->x509) ++certificates;
        crypto->x509_info_free(item);
    }
    // Frees only the stack itself; its entries were freed in the loop.
    crypto->stack_free(reinterpret_cast<OPENSSL_STACK*>(items));
    return certificates;
}

bool randomBytes(unsigned char* bytes, std::size_t count) {
    std::size_t filled = 0;
    while (filled < count) {
        // May return fewer bytes than asked: with 300 wanted and 256 got, the next call asks for
        // 44 at offset 256.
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
    // Differing bits accumulate: 0x41 against 0x43 leaves 0x02, which later equal bytes cannot
    // clear.
    for (std::size_t i = 0; i < count; ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    // Read through a volatile so that the loop is not cut short on a difference.
    volatile unsigned char result = difference;
    return result == 0;
}

}  // namespace platform
