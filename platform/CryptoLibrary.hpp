#pragma once
// libcrypto, loaded when a passcode is hashed or a sync signs a request
// rather than when the process starts (loading it costs a launch several
// milliseconds). Only the library's header is used at build time; the
// functions are looked up once, on first use, from the shared library
// (kFileName). When it is missing or lacks a function, shared() answers
// nothing and problem() says why; it is not looked for again.
//
// Random bytes come from the system's generator and secrets are wiped and
// compared here without the library, so that neither needs it.

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/safestack.h>
#include <openssl/x509.h>

#include <cstddef>
#include <string>

namespace platform {

struct CryptoLibrary {
    static constexpr const char* kFileName = "libcrypto.so.3";

    // The loaded library; nullptr when it cannot be loaded.
    static const CryptoLibrary* shared();
    // Why shared() answers nothing ("" when it loaded).
    static const std::string& problem();

    decltype(&PKCS5_PBKDF2_HMAC) pbkdf2_hmac = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_md5) md5 = nullptr;
    decltype(&EVP_Digest) digest = nullptr;
    decltype(&BIO_new_mem_buf) bio_new_mem_buf = nullptr;
    decltype(&BIO_free) bio_free = nullptr;
    decltype(&PEM_X509_INFO_read_bio) pem_x509_info_read_bio = nullptr;
    decltype(&X509_INFO_free) x509_info_free = nullptr;
    decltype(&OPENSSL_sk_num) stack_num = nullptr;
    decltype(&OPENSSL_sk_value) stack_value = nullptr;
    decltype(&OPENSSL_sk_free) stack_free = nullptr;
};

// The number of certificates in PEM text, read as the TLS library reads a
// file of trusted authorities: -1 when a block of it cannot be read (a cut
// or damaged certificate) or the library cannot be loaded.
int certificatesInPEM(const std::string& pem);

// Fills `bytes` from the system's cryptographic random generator; false
// when it cannot (nothing usable is left in `bytes` then).
bool randomBytes(unsigned char* bytes, std::size_t count);
// Wipes a secret so that the compiler cannot leave the clearing out.
void wipe(void* bytes, std::size_t count);
// Whether two secrets of `count` bytes are equal, in a time that does not
// depend on where they differ.
bool sameSecret(const unsigned char* a, const unsigned char* b, std::size_t count);

}  // namespace platform
