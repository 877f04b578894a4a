// plinkora_test_service: the tests' local test service run as a program, so
// that a person can create an account, log in and sync against it from the
// terminal application. It serves HTTPS on 127.0.0.1 with a certificate of
// the tests' own authority, writes that authority's certificate to a file
// the application can be told to trust, prints the service address, and
// runs until stopped (Ctrl-C or SIGTERM). Accounts can be added at start,
// each holding N tasks ("Task 1" ...) with --tasks N and N folders
// ("Folder 1" ...) with --folders N, for trying the application on an
// account in use, and a task of each title given with --task TITLE, as
// another client stored it, byte for byte. --before-declaration TEXT starts
// every reply with TEXT before its XML declaration, as a server script that
// printed a line, a notice or PHP's HTML warning first would. Each account
// numbers its records from 1, unless --numbers-across-accounts: then no two
// records of any accounts share a number, as on the real service.
//
//   plinkora_test_service [--authority FILE] [--tasks N] [--folders N] [--task TITLE]...
//                         [--before-declaration TEXT] [--numbers-across-accounts]
//                         [--account EMAIL PASSWORD]...

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/Clock.hpp"
#include "tests/support/LocalTestService.hpp"
#include "tests/support/LocalTestServiceSearches.hpp"
#include "tests/support/TestCertificates.hpp"

namespace {

int usage() {
    std::cerr << "usage: plinkora_test_service [--authority FILE] [--tasks N] [--folders N] [--task TITLE]...\n"
                 "                             [--before-declaration TEXT] [--numbers-across-accounts]\n"
                 "                             [--account EMAIL PASSWORD]...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string authority = "plinkora-test-authority.pem";
    std::vector<std::pair<std::string, std::string>> accounts;
    std::vector<std::string> titles;
    std::string beforeDeclaration;
    long tasks = 0, folders = 0;
    bool acrossAccounts = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--authority" && i + 1 < argc) {
            authority = argv[++i];
        } else if ((arg == "--tasks" || arg == "--folders") && i + 1 < argc) {
            char* end = nullptr;
            const long count = std::strtol(argv[++i], &end, 10);
            if (!end || *end != '\0' || count < 0 || count > 1000000) return usage();
            (arg == "--tasks" ? tasks : folders) = count;
        } else if (arg == "--numbers-across-accounts") {
            acrossAccounts = true;
        } else if (arg == "--task" && i + 1 < argc) {
            titles.emplace_back(argv[++i]);
        } else if (arg == "--before-declaration" && i + 1 < argc) {
            beforeDeclaration = argv[++i];
        } else if (arg == "--account" && i + 2 < argc) {
            accounts.emplace_back(argv[i + 1], argv[i + 2]);
            i += 2;
        } else {
            return usage();
        }
    }

    // The signals that stop the service are waited for, not delivered.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    LocalTestService service;
    LocalTestServiceSearches::addMethods(service);
    service.numberAcrossAccounts(acrossAccounts);
    for (const auto& [email, password] : accounts) {
        service.addAccount(email, password);
        const auto now = static_cast<long>(platform::Clock::shared().now());
        service.withAccount(email, [tasks, folders, now, &titles](LocalTestService::Account& account) {
            for (long n = 1; n <= tasks; ++n) account.kinds["tasks"].add({{"title", "Task " + std::to_string(n)}}, now);
            for (const std::string& title : titles)
                account.kinds["tasks"].add(LocalTestService::addedTaskFields({{"title", title}}), now);
            for (long n = 1; n <= folders; ++n)
                account.kinds["folders"].add({{"title", "Folder " + std::to_string(n)}}, now);
        });
    }

    if (!beforeDeclaration.empty()) service.writeBeforeDeclaration("*", beforeDeclaration);

    std::error_code error;
    std::filesystem::copy_file(TestCertificates::shared().authorityFile(), authority,
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        std::cerr << "cannot write the authority file " << authority << ": " << error.message() << "\n";
        return 1;
    }
    std::cout << "service address: " << service.address() << "\n"
              << "authority file: " << std::filesystem::absolute(authority).string() << "\n"
              << "running until stopped (Ctrl-C)" << std::endl;

    int signal = 0;
    sigwait(&stop, &signal);
    std::cout << "stopped" << std::endl;
    return 0;
}
