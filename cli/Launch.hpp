#pragma once
// The terminal application's start-up, before its first screen: the
// settings are registered and read, the device's scheduled local
// notifications are read back (those that came due meanwhile shown as the
// device showed them), and the database is opened, so that a damaged
// settings, notifications or database file is dealt with at launch (each
// case reported on the console).

#include <cstddef>
#include <string>

// False when the application cannot run (its resources folder or its
// defaults file is refused, or no database could be opened); the reason is
// on the console by then.
bool launchApplication();

// Why a file of trusted certificate authorities given at launch cannot
// serve ("" when it can): it cannot be read, is larger than
// kAuthorityFileLimit, or holds no certificate or a damaged one.
constexpr std::size_t kAuthorityFileLimit = 1024 * 1024;
std::string authorityFileProblem(const std::string& path);

// Why a service address given at launch cannot serve ("" when it can): it
// must be https, with a host name or an IP address, an optional port and no
// user information.
std::string serviceAddressProblem(const std::string& address);
