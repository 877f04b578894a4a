#pragma once
// Where the application keeps its files. Every folder can be overridden, so
// that each test works in its own temporary folder.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.hpp"

namespace platform {

// Why a bundle resource could not be had (Error::code).
inline constexpr const char* kResourceErrorDomain = "ResourceErrorDomain";
enum ResourceError : long {
    kResourceMissing = 1,     // no such file
    kResourceRefused = 2,     // it, the bundle folder or a folder above them is not trusted
    kResourceUnreadable = 3,  // opened, but reading it failed
};

class Paths {
public:
    // Default: $XDG_DATA_HOME/plinkora/Documents, else ~/.local/share/plinkora/Documents.
    static std::string documents();
    // Default: $XDG_CONFIG_HOME/plinkora, else ~/.config/plinkora (the user-defaults file lives here).
    static std::string preferences();
    // A private folder for secrets, mode 0700 (its files are written 0600).
    // Default: <XDG data>/plinkora/Private.
    static std::string secrets();
    // What the device keeps for the application outside the application's
    // own folders (its scheduled local notifications).
    // Default: <XDG data>/plinkora/Device.
    static std::string device();
    // The read-only bundle resources (copied from resources/ at build time):
    // the folder "bundle" beside the executable, else the build's.
    static std::string bundle();
    // The bundle and every resource read from it are used only where
    // TrustedPath trusts them: they belong to the user or root, no one else
    // can write to them, and no other account can change a folder above
    // them. Why the bundle folder is not used, as a line for the person
    // that names what is at fault and what to do; "" when it is used, or
    // when there is none (its resources are missing then).
    static std::string bundleProblem();
    // A temporary folder of the application's own.
    static std::string temporary();
    // The path of a bundle resource, "" when the file does not exist or is
    // refused (as openResource refuses it).
    static std::string pathForResource(const std::string& name, const std::string& type);
    // A descriptor open for reading on a bundle resource (the caller closes
    // it), else -1 and an error of kResourceErrorDomain. A resource refused
    // (it, the bundle folder or a folder above them is not trusted) is
    // never opened; its error holds a line for the person, which is also
    // written on the console (once for each file and reason).
    static int openResource(const std::string& name, const std::string& type, Error* error = nullptr);
    // The whole of a bundle resource, read as openResource opens it.
    static std::optional<std::vector<std::uint8_t>> contentsOfResource(const std::string& name,
                                                                       const std::string& type,
                                                                       Error* error = nullptr);

    // Overrides (empty restores the default). Folders are created on first use.
    static void setDocuments(const std::string& path);
    static void setPreferences(const std::string& path);
    static void setSecrets(const std::string& path);
    static void setDevice(const std::string& path);
    static void setBundle(const std::string& path);
    static void setTemporary(const std::string& path);
    // Points documents, preferences, secrets, device and temporary at subfolders of root.
    static void useRoot(const std::string& root);
};

}  // namespace platform
