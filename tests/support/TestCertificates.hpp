#pragma once
// A certificate authority of the tests' own and a server certificate it
// issued for 127.0.0.1 and localhost: P-256 keys, made with OpenSSL once per
// test program in a private temporary folder (removed at exit). The client
// trusts the authority through HTTPConnection::setTrustedCertificatesFile.

#include <string>

class TestCertificates {
public:
    static const TestCertificates& shared();

    const std::string& authorityFile() const { return authorityFile_; }  // the CA's certificate (PEM)
    const std::string& certificateFile() const { return certificateFile_; }  // the server's certificate (PEM)
    const std::string& keyFile() const { return keyFile_; }  // the server's private key (PEM)
    // A second authority, not trusted by anyone: its server certificate must be refused.
    const std::string& strangerCertificateFile() const { return strangerCertificateFile_; }
    const std::string& strangerKeyFile() const { return strangerKeyFile_; }

private:
    TestCertificates();
    std::string folder_;
    std::string authorityFile_;
    std::string certificateFile_;
    std::string keyFile_;
    std::string strangerCertificateFile_;
    std::string strangerKeyFile_;
};
