/*
 * Builds two separate chains, each a self-signed authority and a loopback server certificate it
 * signed, and writes what the tests need as PEM files. The first call of shared() does it all: the
 * constructor makes the folder, registers its removal at exit, creates keys and certificates in
 * memory, then writes them. An authority has to exist before the certificate it signs, since its
 * name, key identifier and private key go into that one. The authorities' private keys are never
 * written, so nothing more can be issued once the constructor ends.
 */
#include "tests/support/TestCertificates.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)>;
using CertPtr = std::unique_ptr<X509, void (*)(X509*)>;

// The returned pointer owns the key and frees it; a failed generation throws, so callers never
// hold null.
KeyPtr newKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) throw std::runtime_error("EC key generation failed");
    return KeyPtr(key, EVP_PKEY_free);
}

// The context hands OpenSSL both certificates, because some values are computed: "hash" needs the
// public key of cert set already, and "keyid:always" needs the subject key identifier of issuer.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("certificate extension failed");
    // X509_add_ext appends a copy (-1 means at the end), so ext is still ours to free.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A null issuer makes the certificate self-signed; issuerKey must then be the private half of key
// itself.
CertPtr newCertificate(const char* commonName, long serial, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                       bool authority) {
    CertPtr cert(X509_new(), X509_free);
    // The field counts from zero: 2 means X.509 version 3, the one that has extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago until 7 * 24 * 3600 = 604800 seconds from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Plinkora tests"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                               0);
    X509* signer = issuer ? issuer : cert.get();
    // Has to follow the subject entries: when self-signed, the issuer name is copied from this
    // certificate's own subject.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (authority) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    }
    // The signature covers all the fields above, so it comes last. X509_sign returns 0 on failure.
    if (!X509_sign(cert.get(), issuerKey, EVP_sha256())) throw std::runtime_error("certificate signing failed");
    return cert;
}

void writeCertificate(const std::string& path, X509* cert) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f || !PEM_write_X509(f, cert)) throw std::runtime_error("cannot write " + path);
    std::fclose(f);
}

void writeKey(const std::string& path, EVP_PKEY* key) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f || !PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr))
        throw std::runtime_error("cannot write " + path);
    std::fclose(f);
    ::chmod(path.c_str(), 0600);
}

// Allocated and never deleted, so the string still exists when the exit handler reads it, whatever
// statics are destroyed before.
std::string& folderToRemove() {
    static std::string* folder = new std::string;
    return *folder;
}

}  // namespace

const TestCertificates& TestCertificates::shared() {
    static TestCertificates* certificates = new TestCertificates();
    return *certificates;
}

TestCertificates::TestCertificates() {
    std::random_device rd;
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("plinkora-ca-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(folder);
    // Narrowed to the owner before any private key is written into it.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    folder_ = folder.string();
    folderToRemove() = folder_;
    // std::atexit takes a plain function without captures, hence the path passed through
    // folderToRemove(). The error_code overload keeps a failed removal from throwing during exit.
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folderToRemove(), ec);
    });

    KeyPtr caKey = newKey();
    CertPtr ca = newCertificate("Plinkora Test Authority", 1, caKey.get(), nullptr, caKey.get(), true);
    KeyPtr serverKey = newKey();
    CertPtr server = newCertificate("127.0.0.1", 2, serverKey.get(), ca.get(), caKey.get(), false);

    // The stranger's server certificate has the same common name, serial and alternative names as
    // the real one, so a client refusing it does so for its issuer and not for its host name.
    KeyPtr strangerCaKey = newKey();
    CertPtr strangerCa = newCertificate("Stranger Authority", 1, strangerCaKey.get(), nullptr, strangerCaKey.get(), true);
    KeyPtr strangerKey = newKey();
    CertPtr stranger = newCertificate("127.0.0.1", 2, strangerKey.get(), strangerCa.get(), strangerCaKey.get(), false);

    authorityFile_ = folder_ + "/authority.pem";
    certificateFile_ = folder_ + "/server.pem";
    keyFile_ = folder_ + "/server.key";
    strangerCertificateFile_ = folder_ + "/stranger.pem";
    strangerKeyFile_ = folder_ + "/stranger.key";
    writeCertificate(authorityFile_, ca.get());
    writeCertificate(certificateFile_, server.get());
    writeKey(keyFile_, serverKey.get());
    writeCertificate(strangerCertificateFile_, stranger.get());
    writeKey(strangerKeyFile_, strangerKey.get());
}
